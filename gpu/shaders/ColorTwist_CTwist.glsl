// stage: fragment
// vertex: VertexDefault
// An affine colour matrix on the true colours, alpha kept: colorMatrix1..3 are the matrix's columns
// for red, green and blue in, colorMatrix4 its offsets (red-first rows out). The colours end in
// 0..1, as the processor's twist saturates its 8-bit and clamps its float results.
#version 120
#include "Prelude.glsl"

uniform int SwapChannelsSrc;
uniform int SwapChannelsDst;
uniform vec3 colorMatrix1;
uniform vec3 colorMatrix2;
uniform vec3 colorMatrix3;
uniform vec3 colorMatrix4;
varying vec2 vTexCoord0;

void main()
{
    vec4 c = ApplySwap(SwapChannelsSrc, texture2D(Texture0_texture, vTexCoord0));
    vec3 t = c.r * colorMatrix1 + c.g * colorMatrix2 + c.b * colorMatrix3 + colorMatrix4;
    gl_FragColor = ApplySwap(SwapChannelsDst, vec4(clamp(t, 0.0, 1.0), c.a));
}
