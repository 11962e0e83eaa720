// stage: fragment
// vertex: VertexDefault
// The tent blur down the columns: a window of 2 * blurSize + isOdd texels (Region.glsl, Tent). The four
// channels alike, in the order they are stored.
#version 120
#include "Prelude.glsl"
#include "Region.glsl"

uniform int blurSize;
uniform int isOdd;
varying vec2 vTexCoord0;

void main()
{
    gl_FragColor = Tent(Texture0_texture, Texture0, vTexCoord0, vec2(0.0, 1.0), blurSize, isOdd);
}
