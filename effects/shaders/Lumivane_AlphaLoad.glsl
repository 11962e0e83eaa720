// stage: fragment
// vertex: VertexBiTexture
// The colour of unit 1 with the alpha of unit 0: the halo picture gets the source's alpha.
#version 120
#include "Prelude.glsl"

uniform int SwapChannelsSrc0;
uniform int SwapChannelsSrc1;
varying vec2 vTexCoord0;
varying vec2 vTexCoord1;

void main()
{
    vec4 source = ApplySwap(SwapChannelsSrc0, texture2D(Texture0_texture, vTexCoord0));
    vec4 halo = ApplySwap(SwapChannelsSrc1, texture2D(Texture1_texture, vTexCoord1));
    gl_FragColor = vec4(halo.rgb, source.a);
}
