// stage: fragment
// vertex: VertexBiTexture
// The line image (unit 1) into the paint (unit 0), in the processor's 8-bit steps: where the line
// is darker than the paint's luminance (76 R + 149 G + 30 B) / 256, each colour moves towards the
// line by the weight k = 255 fMix (held at 255): (line k + colour (255 - k)) / 256, truncated.
#version 120
#include "Prelude.glsl"

uniform float fMix;
varying vec2 vTexCoord0;
varying vec2 vTexCoord1;

void main()
{
    vec4 p = texture2D(Texture0_texture, vTexCoord0);
    vec3 c = floor(p.rgb * 255.0 + 0.5);
    float ink = floor(texture2D(Texture1_texture, vTexCoord1).r * 255.0 + 0.5);
    float k = min(floor(255.0 * fMix), 255.0);
    float luminance = floor((76.0 * c.r + 149.0 * c.g + 30.0 * c.b) / 256.0);
    if (ink < luminance)
        c = floor((ink * k + c * (255.0 - k)) / 256.0);
    gl_FragColor = vec4(c / 255.0, p.a);
}
