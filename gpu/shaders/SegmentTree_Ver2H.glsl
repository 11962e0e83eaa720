// stage: fragment
// vertex: VertexDefault
// One doubling-shift pass along the rows: each texel plus the texel fPixelShift before it (nothing
// before the region's start). Passes with shifts 1, 2, 4, ... turn each row into its running sums.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform float fPixelShift;
varying vec2 vRTCoord;
varying vec2 vTexCoord0;

void main()
{
    vec4 sum = texture2D(Texture0_texture, vTexCoord0);
    if (floor(vRTCoord.x * vRTSize.x) >= fPixelShift)
        sum += SampleNear(Texture0_texture, Texture0, vTexCoord0, -fPixelShift * vec2(1.0, 0.0));
    gl_FragColor = sum;
}
