// stage: fragment
// vertex: VertexDefault
// Layer blend "Multiply" of unit 1 (b) over unit 0 (a), in true colour order; the result keeps a's
// alpha:
//   ab
#version 120
#include "Prelude.glsl"

vec3 BlendColours(vec4 a, vec4 b)
{
    vec3 c = a.rgb * b.rgb;
    return c;
}

#include "BlendLayer.glsl"
