// stage: fragment
// vertex: VertexDefault
// One 4 x 4 tile of a larger kernel: the sum of fMatrix[dx][dy] * unit 0 at texel offset
// vShift + (dx, dy), dx across and dy down. The tiles' sums add up in the target by blending.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform mat4 fMatrix;
uniform ivec2 vShift;
varying vec2 vTexCoord0;

void main()
{
    vec4 sum = vec4(0.0);
    for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 4; ++dx) {
            float w = fMatrix[dx][dy];
            if (w != 0.0)
                sum += w * SampleNear(Texture0_texture, Texture0, vTexCoord0, vec2(vShift + ivec2(dx, dy)));
        }
    gl_FragColor = sum;
}
