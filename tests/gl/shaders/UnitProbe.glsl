// stage: fragment
// vertex: VertexTriTexture
// Unit 0, 1 or 2 as it is, chosen by Unit: shows where each unit is sampled.
#version 120
#include "Prelude.glsl"

uniform int Unit;
varying vec2 vTexCoord0;
varying vec2 vTexCoord1;
varying vec2 vTexCoord2;

void main()
{
    vec4 c0 = texture2D(Texture0_texture, vTexCoord0);
    vec4 c1 = texture2D(Texture1_texture, vTexCoord1);
    vec4 c2 = texture2D(Texture2_texture, vTexCoord2);
    gl_FragColor = Unit == 0 ? c0 : (Unit == 1 ? c1 : c2);
}
