// stage: vertex
// The quad of GPUHelper::BuildQuad, with unit 0 mapped into its texture's region.
#version 120
#include "Prelude.glsl"

varying vec2 vRTCoord;
varying vec2 vTexCoord0;

void main()
{
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    vRTCoord = gl_MultiTexCoord0.xy;
    vTexCoord0 = TEX_AT_NORM(Texture0, RT_NORM(vRTCoord));
}
