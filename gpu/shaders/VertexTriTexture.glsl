// stage: vertex
// The quad of GPUHelper::BuildQuad, with units 0, 1 and 2 mapped into their textures' regions.
#version 120
#include "Prelude.glsl"

varying vec2 vRTCoord;
varying vec2 vTexCoord0;
varying vec2 vTexCoord1;
varying vec2 vTexCoord2;

void main()
{
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    vRTCoord = gl_MultiTexCoord0.xy;
    vec2 norm = RT_NORM(vRTCoord);
    vTexCoord0 = TEX_AT_NORM(Texture0, norm);
    vTexCoord1 = TEX_AT_NORM(Texture1, norm);
    vTexCoord2 = TEX_AT_NORM(Texture2, norm);
}
