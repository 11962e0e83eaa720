// stage: vertex
// The points carry nothing: the geometry stage knows each tile by the point's index alone.
#version 150 compatibility

flat out int vIndex;

void main()
{
    vIndex = gl_VertexID;
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
