// stage: fragment
// vertex: VertexDefault
// One channel of unit 0 (nChannel: 0 red, 1 green, 2 blue, 3 alpha of the true colour when
// SwapChannels says the source is swapped) in all four channels.
#version 120
#include "Prelude.glsl"

uniform int SwapChannels;
uniform int nChannel;
varying vec2 vTexCoord0;

void main()
{
    vec4 c = ApplySwap(SwapChannels, texture2D(Texture0_texture, vTexCoord0));
    gl_FragColor = vec4(c[nChannel]);
}
