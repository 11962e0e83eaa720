// stage: fragment
// vertex: VertexBiTexture
// A layer's mask: 1 where the level of the grey picture (unit 0) is at least fLayerValue, else 0.
// The level is the fourth float of the level table (unit 1, 256 texels) at the grey value's index:
// the byte itself for an 8-bit grey picture, the value times 255 truncated for a float one.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform float fLayerValue;
uniform int bFloatGrey;
varying vec2 vTexCoord0;

void main()
{
    float grey = texture2D(Texture0_texture, vTexCoord0).r * 255.0;
    float index = clamp(bFloatGrey == 1 ? floor(grey) : floor(grey + 0.5), 0.0, 255.0);
    float level = texture2D(Texture1_texture, TexelAt(Texture1, vec2(index, 0.0))).a;
    float cover = level >= fLayerValue ? 1.0 : 0.0;
    gl_FragColor = vec4(cover, cover, cover, 1.0);
}
