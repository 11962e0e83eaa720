// stage: fragment
// vertex: VertexDefault
// One direction of the bilateral filter: each channel the weighted mean of the window's samples,
// a neighbour i texels away with value n weighing exp(fPosScale i^2 + fPosAdjustment +
// fValScale (n - centre)^2). The centre weighs exp(fPosAdjustment) whatever fValScale is, so a
// range sigma of 0 leaves each texel as it was rather than dividing zero by zero.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

#define BILATERAL_AXIS vec2(1.0, 0.0)
#include "BilateralFast.glsl"
