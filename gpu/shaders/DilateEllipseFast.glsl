// stage: fragment
// vertex: VertexBiTexture
// One step of the fast elliptic dilation: the current picture (unit 0) against its shrunk, blurred
// copy (unit 1), sampled at (2 nStepX + 1) x (2 nStepY + 1) points of the ellipse of radii radiusX
// by radiusY texels of unit 0 about the texel; the maximum (maxFilter = 1) or the minimum of them
// and the texel itself. alphaOnly = 1 filters only alpha and keeps the texel's colours.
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
            vec4 v = texture2D(Texture1_texture, TEX_AT_NORM(Texture1, at));
            best = maxFilter == 1 ? max(best, v) : min(best, v);
        }
    gl_FragColor = alphaOnly == 1 ? vec4(centre.rgb, best.a) : best;
}
