// stage: fragment
// vertex: VertexDefault
// Unit 0 as it is, or with its channel order turned when exactly one of source and target is a
// channel-swapped format (SwapChannels = 1).
#version 120
#include "Prelude.glsl"

uniform int SwapChannels;
varying vec2 vTexCoord0;

void main()
{
    gl_FragColor = ApplySwap(SwapChannels, texture2D(Texture0_texture, vTexCoord0));
}
