// stage: fragment
// vertex: VertexDefault
// Layer blend "Pop" of unit 1 (b) over unit 0 (a), in true colour order; the result keeps a's
// alpha:
//   overlay, 2ab where a is below one half, else 1 - 2(1 - a)(1 - b)
#version 120
#include "Prelude.glsl"

vec3 BlendColours(vec4 a, vec4 b)
{
    vec3 low = 2.0 * a.rgb * b.rgb;
    vec3 high = 1.0 - 2.0 * (1.0 - a.rgb) * (1.0 - b.rgb);
    vec3 c = vec3(a.r < 0.5 ? low.r : high.r, a.g < 0.5 ? low.g : high.g, a.b < 0.5 ? low.b : high.b);
    return c;
}

#include "BlendLayer.glsl"
