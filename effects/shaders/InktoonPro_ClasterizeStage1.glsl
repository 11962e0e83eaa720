// stage: fragment
// vertex: VertexBiTexture
// Colour to the library's HSV form, as the processor's 8-bit conversion makes it: hue, saturation
// and value in the first three components, computed with blue in the place of red (hue 0 is blue,
// 1/3 green, 2/3 red), 255 standing for the whole turn. The value goes third, where the histogram
// counts it.
#version 120
#include "Prelude.glsl"

varying vec2 vTexCoord0;

// Halves to even, as the processor's 8-bit results round.
float RoundEven(float x)
{
    float f = floor(x + 0.5);
    return f - x == 0.5 && mod(f, 2.0) == 1.0 ? f - 1.0 : f;
}

void main()
{
    vec4 c = texture2D(Texture0_texture, vTexCoord0);
    vec3 p = floor(c.rgb * 255.0 + 0.5);
    float r = p.b, g = p.g, b = p.r;
    float v = max(r, max(g, b));
    float m = min(r, min(g, b));
    float span = v - m;
    float q = span > 0.0 ? 60.0 / span : 60.0;
    float h = r == v ? (g - b) * q : (g == v ? 120.0 + (b - r) * q : 240.0 + (r - g) * q);
    h = h < 0.0 ? h + 360.0 : h;
    float H = span > 0.0 ? RoundEven(h * (255.0 / 360.0)) : 0.0;
    float S = span > 0.0 ? RoundEven(255.0 * span / v) : 0.0;
    gl_FragColor = vec4(H / 255.0, S / 255.0, v / 255.0, c.a);
}
