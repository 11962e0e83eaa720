// stage: fragment
// vertex: VertexDefault
// The diagonal mode filter, first step: target texel (j, b) counts the pixels of luminance bucket b
// (0 to MAX_BUCKET) in the window of nKernelSize rows and columns about the j-th texel of diagonal
// nDiagId of the source (unit 0), for j from nFrom to nTill.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"
#include "OilBuckets.glsl"

varying vec2 vRTCoord;

void main()
{
    vec2 target = TargetTexel(vRTCoord);
    float j = target.x;
    if (!InPass(j))
        discard;
    vec2 at = vec2(DiagonalX(j), j);
    int reach = nKernelSize / 2;
    float count = 0.0;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            count += Bucket(texture2D(Texture0_texture, TexelAt(Texture0, at + vec2(dx, dy)))) == target.y ? 1.0 : 0.0;
    gl_FragColor = vec4(count);
}
