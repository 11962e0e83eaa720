// stage: fragment
// vertex: VertexDefault
// The diagonal mode filter, first step: target texel (j, b) counts the pixels of luminance bucket b
// (0 to MAX_BUCKET) in the window of nKernelSize rows and columns about the j-th texel of diagonal
// nDiagId of the source (unit 0), for j from nFrom to nTill.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform float MAX_BUCKET;
uniform int nDiagId;
uniform int nHeight;
uniform int nKernelSize;
uniform int nFrom;
uniform int nTill;
varying vec2 vRTCoord;

float Bucket(vec4 c)
{
    return floor(dot(c.rgb, vec3(0.30078125, 0.5859375, 0.11328125)) * MAX_BUCKET + 0.5);
}

void main()
{
    vec2 target = TargetTexel(vRTCoord);
    float j = target.x;
    if (j < float(nFrom) || j > float(nTill))
        discard;
    vec2 at = vec2(float(nDiagId - (nHeight - 1)) + j, j);
    int reach = nKernelSize / 2;
    float count = 0.0;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            count += Bucket(texture2D(Texture0_texture, TexelAt(Texture0, at + vec2(dx, dy)))) == target.y ? 1.0 : 0.0;
    gl_FragColor = vec4(count);
}
