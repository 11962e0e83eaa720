// stage: fragment
// vertex: VertexBiTexture
// Unit 0 through the 3 x 3 kernel whose rows, top to bottom, are fMat0, fMat1 and fMat2, held to
// 0..1 as the processor's 8-bit filter saturates, then mixed with unit 1: the filtered picture
// weighs 1 - fBlend and unit 1 fBlend. Both kernels the effect hands over are symmetric about their
// centre, so correlation and convolution agree.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform vec3 fMat0;
uniform vec3 fMat1;
uniform vec3 fMat2;
uniform float fBlend;
uniform int SwapChannelsSrc0;
uniform int SwapChannelsSrc1;
varying vec2 vTexCoord0;
varying vec2 vTexCoord1;

vec4 Tap(float dx, float dy)
{
    return SampleNear(Texture0_texture, Texture0, vTexCoord0, vec2(dx, dy));
}

void main()
{
    vec4 sum = fMat0.x * Tap(-1.0, -1.0) + fMat0.y * Tap(0.0, -1.0) + fMat0.z * Tap(1.0, -1.0) +
               fMat1.x * Tap(-1.0, 0.0) + fMat1.y * Tap(0.0, 0.0) + fMat1.z * Tap(1.0, 0.0) +
               fMat2.x * Tap(-1.0, 1.0) + fMat2.y * Tap(0.0, 1.0) + fMat2.z * Tap(1.0, 1.0);
    vec4 filtered = clamp(ApplySwap(SwapChannelsSrc0, sum), 0.0, 1.0);
    vec4 other = ApplySwap(SwapChannelsSrc1, texture2D(Texture1_texture, vTexCoord1));
    gl_FragColor = mix(filtered, other, fBlend);
}
