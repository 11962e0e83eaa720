// stage: fragment
// vertex: VertexDefault
// Layer blend "Screen" of unit 1 (b) over unit 0 (a), in true colour order; the result keeps a's
// alpha:
//   1 - (1 - a)(1 - b)
#version 120
#include "Prelude.glsl"

uniform int SwapChannelsSrc0;
uniform int SwapChannelsSrc1;
uniform int SwapChannelsDst;
varying vec2 vRTCoord;
varying vec2 vTexCoord0;

void main()
{
    vec4 a = ApplySwap(SwapChannelsSrc0, texture2D(Texture0_texture, vTexCoord0));
    // src1 may be of another size: it is sampled through its own region.
    vec2 at1 = TEX_AT_NORM(Texture1, RT_NORM(vRTCoord));
    vec4 b = ApplySwap(SwapChannelsSrc1, texture2D(Texture1_texture, at1));
    vec3 c = 1.0 - (1.0 - a.rgb) * (1.0 - b.rgb);
    gl_FragColor = ApplySwap(SwapChannelsDst, vec4(clamp(c, 0.0, 1.0), a.a));
}
