// stage: fragment
// vertex: VertexBiTexture
// The drawing: the blurred edge picture (unit 1, not yet inverted) becomes strokes, the Charcoal
// colour (vPaperColor) fills the dark places and the Surface colour (vPenColor) the bright ones,
// fColorPen moves the dark part toward the source's colour (unit 0), and the contrast curve of
// strength fContrast finishes it. The arithmetic follows the processor's 8-bit steps, truncating
// where they truncate, so both paths draw the same picture.
#version 120
#include "Prelude.glsl"

uniform int SwapChannelsSrc0;
uniform int SwapChannelsDst;
uniform float fA;
uniform float fB;
uniform float fColorPen;
uniform float fContrast;
uniform float fMaxAtan;
uniform vec3 vPenColor;
uniform vec3 vPaperColor;
varying vec2 vTexCoord0;
varying vec2 vTexCoord1;

float Byte(float x)
{
    return floor(clamp(x, 0.0, 1.0) * 255.0 + 0.5);
}

// One entry of the contrast table: an S-curve through the middle, point-symmetric, so entries
// above 127 are 255 less the curve at the mirrored input.
float Curve(float i)
{
    bool upper = i > 127.5;
    float j = upper ? 255.0 - i : i;
    float t = j / 255.0;
    float y;
    if (fContrast == 0.0) {
        y = 256.0 * t;
    } else {
        float s = sin(t * 0.15707964);
        float u = 2.5 * t * fContrast - 1.25 * fContrast;
        float g = atan(u, 0.1) * (1.0 - s);
        float h = u * 0.85 * (4.0 * s);
        y = 256.0 * ((h + g + fMaxAtan) / (2.0 * fMaxAtan));
    }
    return upper ? floor(255.0 - y) : floor(y);
}

void main()
{
    vec4 source = ApplySwap(SwapChannelsSrc0, texture2D(Texture0_texture, vTexCoord0));
    float stroke = 255.0 - Byte(texture2D(Texture1_texture, vTexCoord1).r);
    // The ramp of 96 steps over the gray's three samples summed and divided by 8.
    float T = floor(255.0 * (floor(3.0 * stroke / 8.0) / 96.0));
    float N = floor(255.0 * fColorPen);
    float k = floor(N * (255.0 - T) / 256.0);
    float m = 255.0 - T - k;
    vec3 p = vec3(Byte(source.r), Byte(source.g), Byte(source.b));
    vec3 q = floor((floor(vPaperColor * 255.0 + 0.5) * m + floor(vPenColor * 255.0 + 0.5) * T + p * k) / 256.0);
    vec3 drawn = vec3(Curve(q.r), Curve(q.g), Curve(q.b)) / 255.0;
    vec4 colour = vec4(drawn, source.a) * fA + vec4(fB);
    gl_FragColor = ApplySwap(SwapChannelsDst, colour);
}
