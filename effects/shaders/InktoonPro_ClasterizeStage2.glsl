// stage: fragment
// vertex: VertexBiTexture
// The library's HSV form (unit 0) back to colour, as the processor's 8-bit steps go: the value
// through the band table on unit 1 (only up to 1.96 layers, fDetail), the saturation scaled by
// 2^(4 fSaturate - 2) and held at 255, the hue turned by fHue of the full circle in whole steps of
// 1/256, then the conversion with blue in the place of red.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform float fDetail;
uniform float fHue;
uniform float fSaturate;
varying vec2 vTexCoord0;

// Halves to even, as the processor's 8-bit results round.
float RoundEven(float x)
{
    float f = floor(x + 0.5);
    return f - x == 0.5 && mod(f, 2.0) == 1.0 ? f - 1.0 : f;
}

float Channel(float n, float h6, float s, float v)
{
    float k = n + h6;
    k = k >= 6.0 ? k - 6.0 : k;
    return RoundEven(v * (1.0 - s * clamp(min(k, 4.0 - k), 0.0, 1.0)));
}

void main()
{
    vec4 c = texture2D(Texture0_texture, vTexCoord0);
    vec3 hsv = floor(c.rgb * 255.0 + 0.5);
    float V = hsv.z;
    if (fDetail <= 1.96)
        V = floor(texture2D(Texture1_texture, TexelAt(Texture1, vec2(V, 0.0))).r * 255.0 + 0.5);
    float S = min(floor(hsv.y * pow(2.0, 4.0 * fSaturate - 2.0) + 0.001), 255.0);
    float H = mod(hsv.x + float(int(fHue * 256.0)), 256.0);
    float h6 = H * (6.0 / 255.0);
    float s = S / 255.0;
    // Channels 0, 1 and 2 of the library's form are blue, green and red.
    vec3 bgr = vec3(Channel(5.0, h6, s, V), Channel(3.0, h6, s, V), Channel(1.0, h6, s, V));
    gl_FragColor = vec4(bgr.z / 255.0, bgr.y / 255.0, bgr.x / 255.0, c.a);
}
