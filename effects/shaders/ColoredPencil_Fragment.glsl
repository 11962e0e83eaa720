// stage: fragment
// vertex: VertexDefault
// The pencil shading of unit 0: each colour channel's value i and its largest difference j to the
// same channel of the texels above, at and below it in its own column and the one to its left
// (edges repeat) give ((255 - i) / (1 + j / (3 sqrt(i + 1))) - j q) * fIntensity + i, q the
// hundreds of i, truncated into 0..255. The processor reads the same formula from its table.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform float fIntensity;
varying vec2 vTexCoord0;

vec3 Levels(vec4 c)
{
    return floor(c.rgb * 255.0 + 0.5);
}

void main()
{
    vec4 p = SampleNear(Texture0_texture, Texture0, vTexCoord0, vec2(0.0));
    vec3 i = Levels(p);
    vec3 lo = i, hi = i;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 0; ++dx) {
            vec3 n = Levels(SampleNear(Texture0_texture, Texture0, vTexCoord0, vec2(float(dx), float(dy))));
            lo = min(lo, n);
            hi = max(hi, n);
        }
    vec3 j = max(hi - i, i - lo);
    vec3 q = floor((i + 0.5) / 100.0);
    vec3 v = ((255.0 - i) / (1.0 + j / (3.0 * sqrt(i + 1.0))) - j * q) * fIntensity + i;
    // The small lift keeps whole-number entries whole where single precision lands just below.
    gl_FragColor = vec4(clamp(floor(v + 0.001), 0.0, 255.0) / 255.0, p.a);
}
