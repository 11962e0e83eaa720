// stage: fragment
// vertex: VertexDefault
// Up to 32 taps of a one-dimensional kernel along vAxis: the sum of w[k] * unit 0 at texel offset
// nFirst + k, w[k] being fWeights0[k / 4][k % 4] for k < 16 and fWeights1 likewise past it. Longer
// kernels draw several of these into a float target that adds them up by blending.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform mat4 fWeights0;
uniform mat4 fWeights1;
uniform int nFirst;
uniform vec2 vAxis;
varying vec2 vTexCoord0;

void main()
{
    // The step and the region's bounds once, not at every tap.
    vec2 step = vAxis * TexelStep(Texture0);
    vec2 first = Texture0.vShift, last = Texture0.vShift + Texture0.vScale;
    vec2 start = vTexCoord0 + step * float(nFirst);
    vec4 sum = vec4(0.0);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float w0 = fWeights0[c][r];
            if (w0 != 0.0)
                sum += w0 * texture2D(Texture0_texture, clamp(start + step * float(4 * c + r), first, last));
            float w1 = fWeights1[c][r];
            if (w1 != 0.0)
                sum += w1 * texture2D(Texture0_texture, clamp(start + step * float(16 + 4 * c + r), first, last));
        }
    gl_FragColor = sum;
}
