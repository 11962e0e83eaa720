// stage: fragment
// vertex: VertexDefault
// Hue, saturation and value of unit 0 multiplied by fHUE, fSaturation and fLightness in steps of
// 1/128, as the processor scales them: in the library's HSV form, which reads the colour as
// (b, g, r), so hue 0 is blue. A hue or saturation pushed past the top of its range stays there
// (the hue does not turn round the wheel); the value is held only when the picture is written.
#version 120
#include "Prelude.glsl"

uniform float fHUE;
uniform float fSaturation;
uniform float fLightness;
uniform int SwapChannelsSrc;
varying vec2 vTexCoord0;

float Steps(float factor)
{
    return floor(128.0 * factor) / 128.0;
}

void main()
{
    vec4 c = ApplySwap(SwapChannelsSrc, texture2D(Texture0_texture, vTexCoord0));
    vec3 x = c.bgr;
    float v = max(x.r, max(x.g, x.b));
    float span = v - min(x.r, min(x.g, x.b));
    float h = 0.0;
    float s = 0.0;
    if (span > 0.0) {
        // Ties go to the first channel, then the second, as on the processor.
        h = x.r == v ? (x.g - x.b) / span : x.g == v ? 2.0 + (x.b - x.r) / span : 4.0 + (x.r - x.g) / span;
        h = h < 0.0 ? h / 6.0 + 1.0 : h / 6.0;
        s = span / v;
    }
    h = min(h * Steps(fHUE), 1.0);
    s = min(s * Steps(fSaturation), 1.0);
    v = v * Steps(fLightness);
    // Channel n (the first 5, the second 3, the third 1) is v (1 - s ramp(k)), k = (n + 6 h) mod 6.
    vec3 k = mod(vec3(5.0, 3.0, 1.0) + 6.0 * h, 6.0);
    vec3 ramp = clamp(min(k, 4.0 - k), 0.0, 1.0);
    vec3 y = v * (1.0 - s * ramp);
    gl_FragColor = vec4(y.bgr, c.a);
}
