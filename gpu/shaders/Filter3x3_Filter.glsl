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
    // The step and the region's bounds once, not at every tap.
    vec2 step = TexelStep(Texture0);
    vec2 first = Texture0.vShift, last = Texture0.vShift + Texture0.vScale;
    vec4 sum = vec4(0.0);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            sum += fMatrix[dx + 1][dy + 1] * texture2D(Texture0_texture, clamp(vTexCoord0 + vec2(dx, dy) * step, first, last));
    gl_FragColor = sum;
}
