// stage: fragment
// vertex: VertexDefault
// The diagonal mode filter, write-back: each texel of diagonal nDiagId takes the colour of the last
// pixel of its mode bucket (unit 1, one texel per diagonal position) in its window of the source
// (unit 0), rows top to bottom; every other texel is left as it was.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"
#include "OilBuckets.glsl"

varying vec2 vRTCoord;

void main()
{
    vec2 at = TargetTexel(vRTCoord);
    if (at.x - at.y != float(nDiagId - (nHeight - 1)))
        discard;
    float mode = floor(texture2D(Texture1_texture, TexelAt(Texture1, vec2(at.y, 0.0))).r * MAX_BUCKET + 0.5);
    int reach = nKernelSize / 2;
    vec4 colour = texture2D(Texture0_texture, TexelAt(Texture0, at));
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            vec4 c = texture2D(Texture0_texture, TexelAt(Texture0, at + vec2(dx, dy)));
            if (Bucket(c) == mode)
                colour = c;
        }
    gl_FragColor = colour;
}
