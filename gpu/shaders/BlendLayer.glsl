// The rest of every layer blend stage, included last, after the stage's own
//   vec3 BlendColours(vec4 a, vec4 b)
// of unit 0 (a) and unit 1 (b) in true colour order. The result is clamped and keeps a's alpha.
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
    gl_FragColor = ApplySwap(SwapChannelsDst, vec4(clamp(BlendColours(a, b), 0.0, 1.0), a.a));
}
