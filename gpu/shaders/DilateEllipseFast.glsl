// stage: fragment
// vertex: VertexBiTexture
// One step of the fast elliptic dilation: the maximum (maxFilter = 1) or the minimum over the
// nPoints points e of the ellipse of radii radiusX by radiusY texels about the texel (at e times
// the radii, e inside the unit circle), each read from the current picture (unit 0) and from its
// shrunk, blurred copy (unit 1). The points come two to a column of vPoints0 to vPoints3, at most
// 32, so only points inside the ellipse are read. The picture keeps bright detail at full strength where the points fall; the blurred
// copy covers what lies between them. alphaOnly = 1 filters only alpha and keeps the texel's
// colours.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform int radiusX;
uniform int radiusY;
uniform mat4 vPoints0;
uniform mat4 vPoints1;
uniform mat4 vPoints2;
uniform mat4 vPoints3;
uniform int nPoints;
uniform int maxFilter;
uniform int alphaOnly;
varying vec2 vRTCoord;
varying vec2 vTexCoord0;

vec2 Point(int k)
{
    int c = k / 2;
    vec4 column = c < 4 ? vPoints0[c] : c < 8 ? vPoints1[c - 4] : c < 12 ? vPoints2[c - 8] : vPoints3[c - 12];
    return k == 2 * c ? column.xy : column.zw;
}

void main()
{
    vec4 centre = texture2D(Texture0_texture, vTexCoord0);
    vec2 norm = RT_NORM(vRTCoord);
    vec2 texel = NormStep(Texture0) * vec2(float(radiusX), float(radiusY));
    vec4 best = centre;
    for (int k = 0; k < 32; ++k) {
        if (k >= nPoints)
            break;
        vec2 e = Point(k);
        vec2 at = clamp(norm + e * texel, 0.0, 1.0);
        vec4 fine = texture2D(Texture0_texture, TEX_AT_NORM(Texture0, at));
        vec4 coarse = texture2D(Texture1_texture, TEX_AT_NORM(Texture1, at));
        best = maxFilter == 1 ? max(best, max(fine, coarse)) : min(best, min(fine, coarse));
    }
    gl_FragColor = alphaOnly == 1 ? vec4(centre.rgb, best.a) : best;
}
