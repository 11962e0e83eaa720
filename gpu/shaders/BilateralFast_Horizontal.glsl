// stage: fragment
// vertex: VertexDefault
// One direction of the bilateral filter: each channel the weighted mean of the window's samples,
// a neighbour i texels away with value n weighing exp(fPosScale i^2 + fPosAdjustment +
// fValScale (n - centre)^2). The centre weighs exp(fPosAdjustment) whatever fValScale is, so a
// range sigma of 0 leaves each texel as it was rather than dividing zero by zero.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform int SwapChannels;
uniform int nKernelHalfSize;
uniform float fPosScale;
uniform float fValScale;
uniform float fPosAdjustment;
varying vec2 vTexCoord0;

void main()
{
    vec2 axis = vec2(1.0, 0.0);
    vec4 centre = SampleNear(Texture0_texture, Texture0, vTexCoord0, vec2(0.0));
    float w0 = exp(fPosAdjustment);
    vec4 sum = centre * w0;
    vec4 total = vec4(w0);
    for (int i = 1; i <= nKernelHalfSize; ++i) {
        float position = fPosScale * float(i * i) + fPosAdjustment;
        for (int side = -1; side <= 1; side += 2) {
            vec4 n = SampleNear(Texture0_texture, Texture0, vTexCoord0, axis * float(side * i));
            vec4 d = n - centre;
            vec4 w = exp(vec4(position) + fValScale * d * d);
            sum += w * n;
            total += w;
        }
    }
    gl_FragColor = ApplySwap(SwapChannels, sum / total);
}
