// stage: fragment
// vertex: VertexDefault
// Every colour channel of unit 0 reduced to nLevel levels with the processor's ordered dither: with
// t = v x (L - 1) / 255 the level is floor(t), one higher where the fraction of t exceeds
// (B + 0.5) / 16, B the 4 x 4 Bayer matrix from the picture's top-left pixel.
#version 120
#include "Prelude.glsl"

uniform int nLevel;
varying vec2 vRTCoord;
varying vec2 vTexCoord0;

// B = 8 (x0 ^ y0) + 4 y0 + 2 (x1 ^ y1) + y1 from the low two bits of x and y:
//   0  8  2 10
//  12  4 14  6
//   3 11  1  9
//  15  7 13  5
float Bayer(vec2 p)
{
    vec2 low = mod(p, 2.0);
    vec2 high = floor(mod(p, 4.0) / 2.0);
    return 8.0 * abs(low.x - low.y) + 4.0 * low.y + 2.0 * abs(high.x - high.y) + high.y;
}

void main()
{
    vec4 c = texture2D(Texture0_texture, vTexCoord0);
    float steps = float(nLevel - 1);
    float b = Bayer(floor(vRTCoord * vRTSize));
    vec3 t = floor(c.rgb * 255.0 + 0.5) * steps;
    vec3 q = floor((t + 0.5) / 255.0);
    vec3 r = t - 255.0 * q;
    // 32 r and (2 B + 1) 255 are whole numbers, one even and one odd: never equal.
    vec3 k = q + step(vec3((2.0 * b + 1.0) * 255.0 + 0.5), 32.0 * r);
    // Level k is k x 255 / (L - 1) rounded half up; a quarter of the smallest fraction (1 / (2 (L - 1)))
    // keeps an inexact division from falling below a whole number.
    vec3 level = floor((510.0 * k + steps) / (2.0 * steps) + 0.25 / steps);
    gl_FragColor = vec4(level / 255.0, c.a);
}
