// stage: fragment
// vertex: VertexDefault
// The luminance of the line image: 0.114 blue, 0.587 green and 0.299 red, opaque.
#version 120
#include "Prelude.glsl"

varying vec2 vTexCoord0;

void main()
{
    vec4 c = texture2D(Texture0_texture, vTexCoord0);
    float gray = 0.114 * c.b + 0.587 * c.g + 0.299 * c.r;
    gl_FragColor = vec4(gray, gray, gray, 1.0);
}
