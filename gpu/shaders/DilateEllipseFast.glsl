// stage: fragment
// vertex: VertexBiTexture
// One step of the fast elliptic dilation: the maximum (maxFilter = 1) or the minimum over
// (2 nStepX + 1) x (2 nStepY + 1) points of the ellipse of radii radiusX by radiusY texels about
// the texel, each read from the current picture (unit 0) and from its shrunk, blurred copy
// (unit 1). The picture keeps bright detail at full strength where the points fall; the blurred
// copy covers what lies between them. alphaOnly = 1 filters only alpha and keeps the texel's
// colours.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform int radiusX;
uniform int radiusY;
uniform int nStepX;
uniform int nStepY;
uniform int maxFilter;
uniform int alphaOnly;
varying vec2 vRTCoord;
varying vec2 vTexCoord0;

void main()
{
    vec4 centre = texture2D(Texture0_texture, vTexCoord0);
    vec2 norm = RT_NORM(vRTCoord);
    vec2 texel = NormStep(Texture0) * vec2(float(radiusX), float(radiusY));
    vec4 best = centre;
    for (int j = -nStepY; j <= nStepY; ++j)
        for (int i = -nStepX; i <= nStepX; ++i) {
            vec2 e = vec2(float(i) / float(nStepX), float(j) / float(nStepY));
            if (dot(e, e) > 1.0)
                continue;
            vec2 at = clamp(norm + e * texel, 0.0, 1.0);
            vec4 fine = texture2D(Texture0_texture, TEX_AT_NORM(Texture0, at));
            vec4 coarse = texture2D(Texture1_texture, TEX_AT_NORM(Texture1, at));
            best = maxFilter == 1 ? max(best, max(fine, coarse)) : min(best, min(fine, coarse));
        }
    gl_FragColor = alphaOnly == 1 ? vec4(centre.rgb, best.a) : best;
}
