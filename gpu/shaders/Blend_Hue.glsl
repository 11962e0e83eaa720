// stage: fragment
// vertex: VertexDefault
// Layer blend "Hue" of unit 1 (b) over unit 0 (a), in true colour order; the result keeps a's
// alpha:
//   b's hue with a's saturation and luminosity (luminosity 0.3 r + 0.59 g + 0.11 b)
#version 120
#include "Prelude.glsl"

float Lum(vec3 c) { return dot(c, vec3(0.3, 0.59, 0.11)); }
float Sat(vec3 c) { return max(c.r, max(c.g, c.b)) - min(c.r, min(c.g, c.b)); }

// c moved along the grey axis to luminosity l, pulled in towards its own luminosity where that
// would leave 0..1.
vec3 SetLum(vec3 c, float l)
{
    c += l - Lum(c);
    float lum = Lum(c);
    float lo = min(c.r, min(c.g, c.b));
    float hi = max(c.r, max(c.g, c.b));
    if (lo < 0.0)
        c = lum + (c - lum) * lum / (lum - lo);
    if (hi > 1.0)
        c = lum + (c - lum) * (1.0 - lum) / (hi - lum);
    return c;
}

// c with saturation s, its hue kept: the smallest channel goes to 0, the largest to s.
vec3 SetSat(vec3 c, float s)
{
    float lo = min(c.r, min(c.g, c.b));
    float hi = max(c.r, max(c.g, c.b));
    return hi > lo ? (c - lo) * s / (hi - lo) : vec3(0.0);
}

vec3 BlendColours(vec4 a, vec4 b)
{
    vec3 c = SetLum(SetSat(b.rgb, Sat(a.rgb)), Lum(a.rgb));
    return c;
}

#include "BlendLayer.glsl"
