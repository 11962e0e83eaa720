// stage: geometry
// vertex: VertexDefault
// fragment: GeometryProbeFragment
// Passes the quad's triangles through: the prelude as geometry stages see it.
#version 150 compatibility
#include "Prelude.glsl"

layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
in vec2 vTexCoord0[];
out vec2 gTexCoord;

void main()
{
    for (int i = 0; i < 3; ++i) {
        gl_Position = gl_in[i].gl_Position;
        gTexCoord = vTexCoord0[i] + 0.0 * Texture0.texelSize;
        EmitVertex();
    }
    EndPrimitive();
}
