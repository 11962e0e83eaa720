// stage: fragment
// vertex: VertexDefault
// A shrunk copy of unit 0 through a 3 x 3 Gaussian (1 2 1, 2 4 2, 1 2 1 over 16 source texels about
// the sampled point), so that shrinking to half size keeps what falls between the samples; channels
// turned round when SwapChannels is set.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform int SwapChannels;
varying vec2 vTexCoord0;

void main()
{
    vec4 sum = vec4(0.0);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            sum += float((2 - abs(dx)) * (2 - abs(dy))) *
                   SampleNear(Texture0_texture, Texture0, vTexCoord0, vec2(dx, dy));
    gl_FragColor = ApplySwap(SwapChannels, sum / 16.0);
}
