// stage: fragment
// vertex: VertexDefault
// The diagonal mode filter, the mode: for the j-th texel of the diagonal (target column j) the
// lowest of the buckets with the largest count in its histogram column (unit 0), as bucket /
// MAX_BUCKET.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"
#include "OilBuckets.glsl"

varying vec2 vRTCoord;

void main()
{
    float j = TargetTexel(vRTCoord).x;
    if (!InPass(j))
        discard;
    float best = 0.0;
    float most = -1.0;
    for (float b = 0.0; b <= MAX_BUCKET; b += 1.0) {
        float n = texture2D(Texture0_texture, TexelAt(Texture0, vec2(j, b))).r;
        if (n > most) {
            most = n;
            best = b;
        }
    }
    gl_FragColor = vec4(best / MAX_BUCKET);
}
