// stage: fragment
// vertex: VertexDefault
// 1 - x in the colour channels; alpha is kept.
#version 120
#include "Prelude.glsl"

varying vec2 vTexCoord0;

void main()
{
    vec4 c = texture2D(Texture0_texture, vTexCoord0);
    gl_FragColor = vec4(1.0 - c.rgb, c.a);
}
