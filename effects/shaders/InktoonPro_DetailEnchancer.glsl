// stage: fragment
// vertex: VertexBiTexture
// The unsharp mask: picture (unit 0) plus fWeighting times its difference from the blurred picture
// (unit 1), in the processor's 8-bit steps (e = 10000 fWeighting, f(i) = e i / 10000 truncated),
// clamped; alpha is kept.
#version 120
#include "Prelude.glsl"

uniform float fWeighting;
varying vec2 vTexCoord0;
varying vec2 vTexCoord1;

void main()
{
    vec4 p = texture2D(Texture0_texture, vTexCoord0);
    vec3 c = floor(p.rgb * 255.0 + 0.5);
    vec3 blurred = floor(texture2D(Texture1_texture, vTexCoord1).rgb * 255.0 + 0.5);
    float e = floor(fWeighting * 10000.0);
    vec3 o = clamp(c + floor(e * c / 10000.0) - floor(e * blurred / 10000.0), 0.0, 255.0);
    gl_FragColor = vec4(o / 255.0, p.a);
}
