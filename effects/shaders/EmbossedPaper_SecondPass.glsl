// stage: fragment
// vertex: VertexBiTexture
// A sheet: fColor where the layer's mask (unit 1) covers the canvas (unit 0), the canvas elsewhere;
// alpha is the source's (unit 2, channels swapped when SwapChannelsSrc2 is 1).
#version 120
#include "Prelude.glsl"

uniform vec4 fColor;
uniform int SwapChannelsSrc2;
varying vec2 vRTCoord;
varying vec2 vTexCoord0;
varying vec2 vTexCoord1;

void main()
{
    vec4 canvas = texture2D(Texture0_texture, vTexCoord0);
    float cover = texture2D(Texture1_texture, vTexCoord1).r;
    vec4 source = ApplySwap(SwapChannelsSrc2, texture2D(Texture2_texture, TEX_AT_NORM(Texture2, RT_NORM(vRTCoord))));
    gl_FragColor = vec4(cover > 0.5 ? fColor.rgb : canvas.rgb, source.a);
}
