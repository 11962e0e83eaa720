// stage: fragment
// vertex: VertexBiTexture
// clamp(c0 * unit 0 + c1 * unit 1, low, high) in every channel, true colour order:
// vCoefficients = (c0, c1), vClamp = (low, high).
#version 120
#include "Prelude.glsl"

uniform int SwapChannelsSrc0;
uniform int SwapChannelsSrc1;
uniform int SwapChannelsDst;
uniform vec2 vCoefficients;
uniform vec2 vClamp;
varying vec2 vTexCoord0;
varying vec2 vTexCoord1;

void main()
{
    vec4 a = ApplySwap(SwapChannelsSrc0, texture2D(Texture0_texture, vTexCoord0));
    vec4 b = ApplySwap(SwapChannelsSrc1, texture2D(Texture1_texture, vTexCoord1));
    vec4 c = clamp(vCoefficients.x * a + vCoefficients.y * b, vClamp.x, vClamp.y);
    gl_FragColor = ApplySwap(SwapChannelsDst, c);
}
