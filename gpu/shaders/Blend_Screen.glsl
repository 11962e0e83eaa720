// stage: fragment
// vertex: VertexDefault
// Layer blend "Screen" of unit 1 (b) over unit 0 (a), in true colour order; the result keeps a's
// alpha:
//   1 - (1 - a)(1 - b)
#version 120
#include "Prelude.glsl"

vec3 BlendColours(vec4 a, vec4 b)
{
    vec3 c = 1.0 - (1.0 - a.rgb) * (1.0 - b.rgb);
    return c;
}

#include "BlendLayer.glsl"
