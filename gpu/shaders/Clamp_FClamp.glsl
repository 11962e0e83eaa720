// stage: fragment
// vertex: VertexDefault
// Every channel of unit 0 into fMin..fMax.
#version 120
#include "Prelude.glsl"

uniform float fMin;
uniform float fMax;
varying vec2 vTexCoord0;

void main()
{
    gl_FragColor = clamp(texture2D(Texture0_texture, vTexCoord0), fMin, fMax);
}
