// stage: fragment
// The fragment side of GeometryProbe, built only with it.
#version 150 compatibility
#include "Prelude.glsl"

in vec2 gTexCoord;

void main()
{
    gl_FragColor = ApplySwap(0, texture2D(Texture0_texture, gTexCoord));
}
