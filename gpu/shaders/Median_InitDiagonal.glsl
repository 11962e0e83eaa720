// stage: fragment
// vertex: VertexDefault
// The diagonal median, first step: the histograms of the windows about the texels of one diagonal
// of the source (unit 0). Diagonal nDiagId of a picture nHeight rows high holds the texels with
// x - y = nDiagId - (nHeight - 1), from row nDiagStart on. Target texel (b, j): how many texels of
// the (2 nRadius + 1)-square window about the diagonal's j-th texel have the 8-bit value b, per
// channel.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform int nDiagId;
uniform int nDiagStart;
uniform int nHeight;
uniform int nRadius;
varying vec2 vRTCoord;

void main()
{
    vec2 target = TargetTexel(vRTCoord);
    float y = float(nDiagStart) + target.y;
    vec2 at = vec2(float(nDiagId - (nHeight - 1)) + y, y);
    vec4 count = vec4(0.0);
    for (int dy = -nRadius; dy <= nRadius; ++dy)
        for (int dx = -nRadius; dx <= nRadius; ++dx) {
            vec4 v = floor(texture2D(Texture0_texture, TexelAt(Texture0, at + vec2(dx, dy))) * 255.0 + 0.5);
            count += vec4(equal(v, vec4(target.x)));
        }
    gl_FragColor = count;
}
