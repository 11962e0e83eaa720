// stage: fragment
// vertex: VertexTriTexture
// The diagonal median, next diagonal: each texel's window is its left neighbour's on the previous
// diagonal (unit 0, whose diagonal starts at row nPrevStart) with the column entering on the right
// counted in and the one leaving on the left counted out, from the source (unit 1). Texels in the
// first column have no left neighbour and take the histograms made afresh for them (unit 2).
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform int nDiagId;
uniform int nDiagStart;
uniform int nPrevStart;
uniform int nHeight;
uniform int nRadius;
varying vec2 vRTCoord;

void main()
{
    vec2 target = TargetTexel(vRTCoord);
    float y = float(nDiagStart) + target.y;
    float x = float(nDiagId - (nHeight - 1)) + y;
    if (x < 0.5) {
        gl_FragColor = texture2D(Texture2_texture, TexelAt(Texture2, target));
        return;
    }
    vec4 count = texture2D(Texture0_texture, TexelAt(Texture0, vec2(target.x, y - float(nPrevStart))));
    for (int dy = -nRadius; dy <= nRadius; ++dy) {
        vec2 in1 = TexelAt(Texture1, vec2(x + float(nRadius), y + float(dy)));
        vec2 out1 = TexelAt(Texture1, vec2(x - float(nRadius) - 1.0, y + float(dy)));
        vec4 entering = floor(texture2D(Texture1_texture, in1) * 255.0 + 0.5);
        vec4 leaving = floor(texture2D(Texture1_texture, out1) * 255.0 + 0.5);
        count += vec4(equal(entering, vec4(target.x))) - vec4(equal(leaving, vec4(target.x)));
    }
    gl_FragColor = count;
}
