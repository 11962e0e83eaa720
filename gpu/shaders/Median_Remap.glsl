// stage: fragment
// vertex: VertexDefault
// The diagonal median, write-back: the medians of one diagonal (one row of unit 0, the diagonal's
// j-th texel at j) into their texels of the picture; every other texel is left as it was.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform int nDiagId;
uniform int nDiagStart;
uniform int nHeight;
varying vec2 vRTCoord;

void main()
{
    vec2 at = TargetTexel(vRTCoord);
    if (at.x - at.y != float(nDiagId - (nHeight - 1)) || at.y < float(nDiagStart))
        discard;
    gl_FragColor = texture2D(Texture0_texture, TexelAt(Texture0, vec2(at.y - float(nDiagStart), 0.0)));
}
