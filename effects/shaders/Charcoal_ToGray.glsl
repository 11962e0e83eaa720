// stage: fragment
// vertex: VertexDefault
// The source as an opaque gray picture, weighted as the processor's gray conversion weights the
// channels in memory order (0.299, 0.587, 0.114 for channels 0, 1 and 2: blue, green, red).
#version 120
#include "Prelude.glsl"

uniform int SwapChannelsSrc;
varying vec2 vTexCoord0;

void main()
{
    vec4 c = ApplySwap(SwapChannelsSrc, texture2D(Texture0_texture, vTexCoord0));
    float gray = 0.299 * c.b + 0.587 * c.g + 0.114 * c.r;
    gl_FragColor = vec4(gray, gray, gray, 1.0);
}
