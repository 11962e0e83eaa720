// stage: fragment
// vertex: VertexTriTexture
// The painted picture: where the stroke image (unit 1) holds a stroke's number, that stroke's
// colour from the colour table (unit 2, nTableWidth entries a row); elsewhere the source (unit 0).
#version 150 compatibility
#include "Prelude.glsl"
#include "Region.glsl"

uniform int nTableWidth;
varying vec2 vRTCoord;

// Texel `index` of a unit's region, read exactly.
vec4 Texel(sampler2D s, TexInf U, ivec2 index)
{
    ivec2 origin = ivec2(floor(U.roiLeftTop * vec2(textureSize(s, 0))));
    return texelFetch(s, origin + index, 0);
}

void main()
{
    ivec2 t = ivec2(TargetTexel(vRTCoord));
    ivec4 code = ivec4(floor(Texel(Texture1_texture, Texture1, t) * 255.0 + 0.5));
    int number = code.r | (code.g << 8) | (code.b << 16) | (code.a << 24);
    if (number == 0) {
        gl_FragColor = Texel(Texture0_texture, Texture0, t);
    } else {
        int i = number - 1;
        gl_FragColor = Texel(Texture2_texture, Texture2, ivec2(i % nTableWidth, i / nTableWidth));
    }
}
