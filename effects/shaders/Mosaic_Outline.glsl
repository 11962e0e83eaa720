// stage: geometry
// vertex: Mosaic_Vertex
// fragment: Mosaic_Fragment
// The edges of one tile per point, as a closed dark line.
#version 150 compatibility
#include "Prelude.glsl"
#include "Region.glsl"
#include "MosaicTile.glsl"

layout(points) in;
layout(line_strip, max_vertices = 7) out;

void main()
{
    Tile t = TileOf(vIndex[0]);
    vec3 black = vec3(0.0);
    for (int i = 0; i <= 2; ++i)
        Emit(Corner(t.lower, t.left + i), black);
    for (int i = 2; i >= 0; --i)
        Emit(Corner(t.lower + 1, t.left + i), black);
    Emit(Corner(t.lower, t.left), black);
    EndPrimitive();
}
