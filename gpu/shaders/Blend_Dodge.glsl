// stage: fragment
// vertex: VertexDefault
// Layer blend "Dodge" of unit 1 (b) over unit 0 (a), in true colour order; the result keeps a's
// alpha:
//   a / (1 - b), 1 where b is 1; Monochrome = 1 writes red's result to all three
#version 120
#include "Prelude.glsl"

uniform int Monochrome;

vec3 BlendColours(vec4 a, vec4 b)
{
    vec3 c;
    for (int i = 0; i < 3; ++i)
        c[i] = b[i] >= 1.0 ? 1.0 : min(a[i] / (1.0 - b[i]), 1.0);
    if (Monochrome == 1)
        c = vec3(c.r);
    return c;
}

#include "BlendLayer.glsl"
