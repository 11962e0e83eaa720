// stage: fragment
// vertex: VertexDefault
// The paint's and the lines' contrast curve, applied twice to each colour channel; alpha is kept.
// An entry is the processor's table entry: T(i) = 256 (fContrast S(e) + (1 - fContrast) e), with
// e = (i / 256)^p, p = fPower^(2 fOffset - 1) and S(e) = (sin(pi e - pi / 2) + 1) / 2.
#version 120
#include "Prelude.glsl"

uniform float fContrast;
uniform float fOffset;
uniform float fPower;
varying vec2 vTexCoord0;

const float kPi = 3.14159265358979;

float Entry(float i, float p)
{
    float e = i > 0.0 ? pow(i / 256.0, p) : 0.0;
    float s = (sin(e * kPi - kPi / 2.0) + 1.0) / 2.0;
    // A thousandth of a level keeps the float power from dropping an exact entry (p = 1 is the
    // identity) to the one below.
    return clamp(floor(256.0 * (fContrast * s + (1.0 - fContrast) * e) + 0.001), 0.0, 255.0);
}

void main()
{
    vec4 c = texture2D(Texture0_texture, vTexCoord0);
    float p = pow(fPower, 2.0 * fOffset - 1.0);
    vec3 i = floor(c.rgb * 255.0 + 0.5);
    vec3 o = vec3(Entry(Entry(i.r, p), p), Entry(Entry(i.g, p), p), Entry(Entry(i.b, p), p));
    gl_FragColor = vec4(o / 255.0, c.a);
}
