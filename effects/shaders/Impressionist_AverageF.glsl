// stage: fragment
// vertex: Impressionist_AverageV
// The mean source colour of one stroke, whose record the point carries. The stroke's spans are
// walked exactly as on the processor, each summed from the summed-area table of the source (unit
// 0: entry (x, t) sums columns 0..x of texel rows 0..t). The work is done here rather than in the
// vertex stage, so it spreads over every thread that shades fragments.
#version 150 compatibility
#include "Prelude.glsl"

uniform float fAspect;
uniform int nTableWidth;   // W
uniform int nTableHeight;  // H
uniform int bMirror;       // the picture's rows run bottom-up in the textures
flat in vec4 vEnds;
flat in float vHalfWidth;

ivec2 tableOrigin;

vec4 Table(int x, int t)
{
    return x < 0 || t < 0 ? vec4(0.0) : texelFetch(Texture0_texture, tableOrigin + ivec2(x, t), 0);
}

// The sum over columns xa..xb of picture rows ja..jb.
vec4 Block(int xa, int xb, int ja, int jb)
{
    int ta = bMirror == 1 ? nTableHeight - 1 - jb : ja;
    int tb = bMirror == 1 ? nTableHeight - 1 - ja : jb;
    return Table(xb, tb) - Table(xa - 1, tb) - Table(xb, ta - 1) + Table(xa - 1, ta - 1);
}

void main()
{
    int W = nTableWidth, H = nTableHeight;
    // The table's region may sit inside a larger texture.
    tableOrigin = ivec2(floor(Texture0.roiLeftTop * vec2(textureSize(Texture0_texture, 0))));
    vec2 span = vec2(float(max(W - 1, 1)), float(max(H - 1, 1)));
    ivec2 p0 = ivec2(floor(vEnds.xy * span + 0.5));
    ivec2 p1 = ivec2(floor(vEnds.zw * span + 0.5));
    float width = 2.0 * vHalfWidth;
    float halfWidth = vHalfWidth;
    int across = int(ceil(width));
    int dx = abs(p1.x - p0.x);
    int dya = int(float(abs(p1.y - p0.y)) * fAspect);
    vec4 sum = vec4(0.0);
    int count = 0;
    // The walk runs over steps outside the region too, to keep its place.
    if (dx >= dya) {
        bool fromStart = p0.x <= p1.x;
        ivec2 s = fromStart ? p0 : p1;
        ivec2 e = fromStart ? p1 : p0;
        float step = e.y > s.y ? 1.0 / fAspect : -1.0 / fAspect;
        int err = 2 * dya - dx;
        float y = float(s.y);
        int yr = s.y;
        for (int x = s.x + 1; x <= e.x; ++x) {
            if (err < 0) {
                err += 2 * dya;
            } else {
                y += step;
                yr = int(y);
                err += 2 * (dya - dx);
            }
            int j0 = int(float(yr) - halfWidth);
            int ja = max(j0, 0), jb = min(j0 + across, H) - 1;
            if (x >= 0 && x < W && ja <= jb) {
                sum += Block(x, x, ja, jb);
                count += jb - ja + 1;
            }
        }
    } else {
        bool fromStart = p0.y <= p1.y;
        ivec2 s = fromStart ? p0 : p1;
        ivec2 e = fromStart ? p1 : p0;
        int step = e.x > s.x ? 1 : -1;
        int err = 2 * dx - dya;
        int x = s.x;
        for (int y = s.y + 1; y <= e.y; ++y) {
            if (err < 0) {
                err += 2 * dx;
            } else {
                x += step;
                err += 2 * (dx - dya);
            }
            int i0 = int(float(x) - halfWidth);
            int ia = max(i0, 0), ib = min(i0 + across, W) - 1;
            if (y >= 0 && y < H && ia <= ib) {
                sum += Block(ia, ib, y, y);
                count += ib - ia + 1;
            }
        }
    }
    // A stroke whose walk stays outside the region has no colour on the processor, but its quad
    // may still touch the region's edge by a pixel: it takes the source nearest its middle.
    if (count == 0) {
        ivec2 middle = clamp((p0 + p1) / 2, ivec2(0), ivec2(W - 1, H - 1));
        sum = Block(middle.x, middle.x, middle.y, middle.y);
        count = 1;
    }
    // The processor's 8-bit mean truncates; the small allowance keeps a whole level whole through
    // the float table.
    vec4 mean = sum / float(count);
    gl_FragColor = vec4(floor(mean.rgb * 255.0 + 0.02) / 255.0, 1.0);
}
