// stage: fragment
// vertex: VertexDefault
// A 3 x 3 kernel about the texel: the sum of fMatrix[dx + 1][dy + 1] * unit 0 at offset (dx, dy),
// dx across and dy down.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform mat3 fMatrix;
varying vec2 vTexCoord0;

void main()
{
    vec4 sum = vec4(0.0);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            sum += fMatrix[dx + 1][dy + 1] * SampleNear(Texture0_texture, Texture0, vTexCoord0, vec2(dx, dy));
    gl_FragColor = sum;
}
