// stage: geometry
// vertex: Mosaic_Vertex
// fragment: Mosaic_Fragment
// One tile per point, filled with its colour.
#version 150 compatibility
#include "Prelude.glsl"
#include "Region.glsl"
#include "MosaicTile.glsl"

layout(points) in;
layout(triangle_strip, max_vertices = 6) out;

void main()
{
    Tile t = TileOf(vIndex[0]);
    vec3 colour = TileColour(t);
    // Bottom and top corners in turn: four triangles over the two halves of the tile.
    for (int i = 0; i <= 2; ++i) {
        Emit(Corner(t.lower, t.left + i), colour);
        Emit(Corner(t.lower + 1, t.left + i), colour);
    }
    EndPrimitive();
}
