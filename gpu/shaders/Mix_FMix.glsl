// stage: fragment
// vertex: VertexBiTexture
// (1 - w) * unit 0 + w * unit 1 per channel, true colour order: vMix holds w for red, green, blue
// and alpha.
#version 120
#include "Prelude.glsl"

uniform int SwapChannelsSrc0;
uniform int SwapChannelsSrc1;
uniform int SwapChannelsDst;
uniform vec4 vMix;
varying vec2 vTexCoord0;
varying vec2 vTexCoord1;

void main()
{
    vec4 a = ApplySwap(SwapChannelsSrc0, texture2D(Texture0_texture, vTexCoord0));
    vec4 b = ApplySwap(SwapChannelsSrc1, texture2D(Texture1_texture, vTexCoord1));
    gl_FragColor = ApplySwap(SwapChannelsDst, mix(a, b, vMix));
}
