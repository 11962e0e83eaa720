// stage: fragment
// vertex: VertexTriTexture
// The diagonal mode filter, next diagonal: each texel's histogram is its left neighbour's on the
// previous diagonal (unit 0) with the column entering on the right counted in and the one leaving
// on the left counted out, from the source (unit 1); texels of the first column take the
// histograms made afresh for them (unit 2).
#version 120
#include "Prelude.glsl"
#include "Region.glsl"
#include "OilBuckets.glsl"

uniform int nDiagLength;
varying vec2 vRTCoord;

void main()
{
    vec2 target = TargetTexel(vRTCoord);
    float j = target.x;
    if (!InPass(j) || j >= float(nDiagLength))
        discard;
    float x = DiagonalX(j);
    if (x < 0.5) {
        gl_FragColor = texture2D(Texture2_texture, TexelAt(Texture2, target));
        return;
    }
    int reach = nKernelSize / 2;
    vec4 count = texture2D(Texture0_texture, TexelAt(Texture0, target));
    for (int dy = -reach; dy <= reach; ++dy) {
        vec2 entering = TexelAt(Texture1, vec2(x + float(reach), j + float(dy)));
        vec2 leaving = TexelAt(Texture1, vec2(x - float(reach) - 1.0, j + float(dy)));
        count += (Bucket(texture2D(Texture1_texture, entering)) == target.y ? 1.0 : 0.0) -
                 (Bucket(texture2D(Texture1_texture, leaving)) == target.y ? 1.0 : 0.0);
    }
    gl_FragColor = count;
}
