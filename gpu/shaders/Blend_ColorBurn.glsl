// stage: fragment
// vertex: VertexDefault
// Layer blend "ColorBurn" of unit 1 (b) over unit 0 (a), in true colour order; the result keeps a's
// alpha:
//   1 - (1 - a) / b, 1 where a is 1, else 0 where b is 0
#version 120
#include "Prelude.glsl"

vec3 BlendColours(vec4 a, vec4 b)
{
    vec3 c;
    for (int i = 0; i < 3; ++i)
        c[i] = a[i] >= 1.0 ? 1.0 : (b[i] <= 0.0 ? 0.0 : 1.0 - (1.0 - a[i]) / b[i]);
    return c;
}

#include "BlendLayer.glsl"
