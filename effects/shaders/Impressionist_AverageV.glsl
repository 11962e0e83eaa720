// stage: vertex
// One stroke record (as the stroke program takes it) becomes one point at the stroke's place in
// the colour table, texel (i mod W, i / W) for stroke i, handing the record on to the fragment
// stage, which works out the stroke's colour.
#version 150 compatibility

uniform int nTableWidth;   // W
uniform int nTableHeight;  // H
in float fInWidth;
flat out vec4 vEnds;
flat out float vHalfWidth;

void main()
{
    vEnds = gl_Vertex;
    vHalfWidth = fInWidth;
    int i = gl_VertexID;
    vec2 size = vec2(float(nTableWidth), float(nTableHeight));
    vec2 at = (vec2(float(i % nTableWidth), float(i / nTableWidth)) + 0.5) / size;
    gl_Position = vec4(at * 2.0 - 1.0, 0.0, 1.0);
}
