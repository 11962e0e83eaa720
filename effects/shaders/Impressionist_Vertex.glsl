// stage: vertex
// One stroke record: its end points in 0..1 of the region (gl_Vertex: x0, y0, x1, y1) and half its
// width in pixels. The geometry stage turns it into the stroke; the stroke's number in draw order,
// counted from 1, is what the stroke image keeps.
#version 150 compatibility

in float fInWidth;
out vec4 vEnds;
out float vHalfWidth;
flat out int vNumber;

void main()
{
    vEnds = gl_Vertex;
    vHalfWidth = fInWidth;
    vNumber = gl_VertexID + 1;
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
