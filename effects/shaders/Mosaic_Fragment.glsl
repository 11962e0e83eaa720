// stage: fragment
// vertex: Mosaic_Vertex
// One flat colour per tile (or black on an outline), with the source's own alpha at the pixel.
#version 150 compatibility
#include "Prelude.glsl"

uniform int SwapChannelsSrc2;
flat in vec3 vColour;
in vec2 vSourceCoord;

void main()
{
    float alpha = ApplySwap(SwapChannelsSrc2, texture2D(Texture2_texture, vSourceCoord)).a;
    gl_FragColor = vec4(vColour, alpha);
}
