// stage: fragment
// vertex: VertexDefault
// The smoothing's tone curve on the colours, alpha kept: with v = fContrast,
//   y = (1 - v) x + v (0.5 sin((x - 0.5) pi) + 0.5), raised by trunc(5 v) / 255, at most 1
// (the processor's curve; v = 0 leaves the colours as they are).
#version 120
#include "Prelude.glsl"

uniform int SwapChannelsSrc;
uniform int SwapChannelsDst;
uniform float fContrast;
varying vec2 vTexCoord0;

void main()
{
    vec4 c = ApplySwap(SwapChannelsSrc, texture2D(Texture0_texture, vTexCoord0));
    vec3 s = 0.5 * sin((c.rgb - 0.5) * 3.1415927) + 0.5;
    vec3 y = (1.0 - fContrast) * c.rgb + fContrast * s + floor(5.0 * fContrast) / 255.0;
    gl_FragColor = ApplySwap(SwapChannelsDst, vec4(min(y, 1.0), c.a));
}
