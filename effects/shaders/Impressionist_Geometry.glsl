// stage: geometry
// vertex: Impressionist_Vertex
// fragment: Impressionist_Fragment
// A stroke as one quad. The processor's walk steps along the stroke's longer axis and paints a span
// of ceil(width) pixels across it at each step, starting at trunc(centre - width / 2); the quad is
// the band those spans make, its long edges along the stroke's line. Only the rounding of the walk
// at each step is left out, so an edge can land a pixel off. The first column (or row) of the walk
// is not part of the stroke, as on the processor.
#version 150 compatibility

layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

uniform float fAspect;
uniform int nTableWidth;   // W
uniform int nTableHeight;  // H
uniform int bMirror;       // the picture's rows run bottom-up in the target

in vec4 vEnds[];
in float vHalfWidth[];
flat in int vNumber[];
flat out vec4 gCode;

vec2 region;  // W, H in pixels

// A point in pixels (x across, y down the picture) as a clip coordinate of the target.
void Emit(float x, float y)
{
    float row = bMirror == 1 ? region.y - y : y;
    gl_Position = vec4(2.0 * x / region.x - 1.0, 2.0 * row / region.y - 1.0, 0.0, 1.0);
    EmitVertex();
}

void main()
{
    region = vec2(float(nTableWidth), float(nTableHeight));
    // The end points as the integers they were: each was multiplied by 1 / max(size - 1, 1).
    vec2 span = max(region - 1.0, vec2(1.0));
    vec2 p0 = floor(vEnds[0].xy * span + 0.5);
    vec2 p1 = floor(vEnds[0].zw * span + 0.5);
    float dx = abs(p1.x - p0.x);
    float dya = floor(abs(p1.y - p0.y) * fAspect);
    float width = 2.0 * vHalfWidth[0];
    float across = ceil(width);
    int n = vNumber[0];
    gCode = vec4(float(n & 255), float((n >> 8) & 255), float((n >> 16) & 255), float((n >> 24) & 255)) / 255.0;

    if (dx >= dya) {
        if (dx == 0.0)
            return;
        vec2 s = p0.x <= p1.x ? p0 : p1;
        vec2 e = p0.x <= p1.x ? p1 : p0;
        // Rows per column: the walk steps 1 / a rows dya times over dx columns.
        float slope = sign(e.y - s.y) * dya / (fAspect * dx);
        float left = s.x + 1.0, right = e.x + 1.0;
        float bottomLeft = s.y + (left - 0.5 - s.x) * slope - 0.5 * width;
        float bottomRight = s.y + (right - 0.5 - s.x) * slope - 0.5 * width;
        Emit(left, bottomLeft);
        Emit(left, bottomLeft + across);
        Emit(right, bottomRight);
        Emit(right, bottomRight + across);
    } else {
        vec2 s = p0.y <= p1.y ? p0 : p1;
        vec2 e = p0.y <= p1.y ? p1 : p0;
        // Columns per row: the walk steps one column dx times over dya error steps.
        float slope = sign(e.x - s.x) * dx / dya;
        float top = s.y + 1.0, bottom = e.y + 1.0;
        float leftTop = s.x + (top - 0.5 - s.y) * slope - 0.5 * width;
        float leftBottom = s.x + (bottom - 0.5 - s.y) * slope - 0.5 * width;
        Emit(leftTop, top);
        Emit(leftTop + across, top);
        Emit(leftBottom, bottom);
        Emit(leftBottom + across, bottom);
    }
    EndPrimitive();
}
