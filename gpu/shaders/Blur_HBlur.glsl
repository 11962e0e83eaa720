// stage: fragment
// vertex: VertexDefault
// The tent blur along the rows: a window of 2 * blurSize + isOdd texels (Region.glsl, Tent). The four
// channels alike, in the order they are stored.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform int blurSize;
uniform int isOdd;
varying vec2 vTexCoord0;

void main()
{
    gl_FragColor = Tent(Texture0_texture, Texture0, vTexCoord0, vec2(1.0, 0.0), blurSize, isOdd);
}
