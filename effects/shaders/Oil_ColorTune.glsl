// stage: fragment
// vertex: VertexDefault
// Hue, saturation and value of unit 0 scaled by vScale, as the processor's 16-bit HSV scales them:
// the hue is that of the colour with blue and red exchanged, a hue scaled to a full turn or past it
// is the turn itself (the same as 0), saturation stops at 1, and the value is clipped only once the
// colour is made again. Alpha passes through.
#version 120
#include "Prelude.glsl"

uniform vec3 vScale;
varying vec2 vTexCoord0;

vec3 ToHSV(vec3 c)
{
    float hi = max(c.r, max(c.g, c.b));
    float lo = min(c.r, min(c.g, c.b));
    float d = hi - lo;
    if (hi <= 0.0 || d <= 0.0)
        return vec3(0.0, 0.0, hi);
    float h;
    if (c.r == hi)
        h = (c.g - c.b) / d;
    else if (c.g == hi)
        h = 2.0 + (c.b - c.r) / d;
    else
        h = 4.0 + (c.r - c.g) / d;
    if (h < 0.0)
        h += 6.0;
    return vec3(h / 6.0, d / hi, hi);
}

vec3 FromHSV(vec3 hsv)
{
    float v = hsv.z;
    if (hsv.y <= 0.0)
        return vec3(v);
    float h = hsv.x >= 1.0 ? 0.0 : hsv.x * 6.0;
    float i = floor(h);
    float f = h - i;
    float p = v * (1.0 - hsv.y);
    float q = v * (1.0 - hsv.y * f);
    float t = v * (1.0 - hsv.y * (1.0 - f));
    if (i < 1.0)
        return vec3(v, t, p);
    if (i < 2.0)
        return vec3(q, v, p);
    if (i < 3.0)
        return vec3(p, v, t);
    if (i < 4.0)
        return vec3(p, q, v);
    if (i < 5.0)
        return vec3(t, p, v);
    return vec3(v, p, q);
}

void main()
{
    vec4 c = texture2D(Texture0_texture, vTexCoord0);
    vec3 hsv = ToHSV(c.bgr);
    hsv = vec3(min(hsv.x * vScale.x, 1.0), min(hsv.y * vScale.y, 1.0), hsv.z * vScale.z);
    gl_FragColor = vec4(min(FromHSV(hsv), vec3(1.0)).bgr, c.a);
}
