// stage: fragment
// vertex: VertexDefault
// The grey picture of unit 0 times Color in the three colour channels, with the luminance weights
// of the processor's tinted monochrome; alpha passes through. For an 8-bit target (bTruncate 1)
// the grey is cut down to its byte, as the processor's is, rather than rounded on the way out.
#version 120
#include "Prelude.glsl"

uniform int SwapChannelsSrc;
uniform int SwapChannelsDst;
uniform vec3 Color;
uniform int bTruncate;
varying vec2 vTexCoord0;

void main()
{
    vec4 c = ApplySwap(SwapChannelsSrc, texture2D(Texture0_texture, vTexCoord0));
    float lum = min(0.298 * c.r + 0.586 * c.g + 0.113 * c.b, 1.0);
    vec3 grey = Color * lum;
    if (bTruncate == 1)
        grey = floor(grey * 255.0 + 0.0001) / 255.0;
    gl_FragColor = ApplySwap(SwapChannelsDst, vec4(grey, c.a));
}
