// stage: fragment
// vertex: VertexBiTexture
// The blend with the source: (1 - fMix) source (unit 0) + fMix cartoon (unit 1), with the source's
// alpha.
#version 120
#include "Prelude.glsl"

uniform float fMix;
varying vec2 vTexCoord0;
varying vec2 vTexCoord1;

void main()
{
    vec4 source = texture2D(Texture0_texture, vTexCoord0);
    vec4 cartoon = texture2D(Texture1_texture, vTexCoord1);
    gl_FragColor = vec4(mix(source.rgb, cartoon.rgb, fMix), source.a);
}
