// Included by the Mosaic geometry stages after Prelude.glsl and Region.glsl: where a tile of the
// staggered grid lies and what colour it takes.
//
// The grid, in normalised device coordinates: vGridSize.y rows of tiles vCellSize.x wide, their
// centres 2 / (rows - 1) = vCellSize.y x 1.15 apart from the bottom edge to the top one, so the
// first and last rows are cut in half by the picture's edges. Row 0, 2, ... holds vGridSize.x + 1
// tiles shifted half a tile left, the rows between vGridSize.x tiles, like bricks in a wall:
//
//      |____|____|____|       boundary b + 1
//    __|__|____|____|__|__    row r between boundaries b and b + 1
//      |____|____|____|       boundary b
//
// Along each boundary between two rows lie corners every half tile (index m), each moved by a
// pseudo-random amount within vRange read from the noise (unit 0) at a place that fSeed
// varies (up and down always away from the middle of the tile whose top or bottom edge the corner
// halves). A tile is the six corners of its two boundaries at m = left, left + 1, left + 2, and the
// tiles around it share those corners, so the tiles meet without gaps. Corners on the picture's
// sides keep their x. K is the share of the corner spacing a corner never moves into, so
// neighbouring corners cannot cross.
//
// The colour: with nWFlag 1 the mean of the source over the tile's unjittered rectangle, read from
// the summed-area table on unit 1; with nWFlag 0 the source at the tile's centre (unit 2).

uniform ivec2 vGridSize;
uniform int nWFlag;
uniform vec2 vCellSize;
uniform vec2 vRange;
uniform float K;
uniform float fSeed;
uniform int SwapChannelsSrc1;
uniform int SwapChannelsSrc2;

flat in int vIndex[];
flat out vec3 vColour;
out vec2 vSourceCoord;

struct Tile {
    int lower;  // the boundary below the tile's row
    int left;   // the corner index of its left side
};

Tile TileOf(int n)
{
    int perPair = 2 * vGridSize.x + 1;
    int pair = n / perPair;
    int k = n - pair * perPair;
    Tile t;
    if (k <= vGridSize.x) {
        t.lower = 2 * pair;
        t.left = 2 * k - 1;
    } else {
        t.lower = 2 * pair + 1;
        t.left = 2 * (k - vGridSize.x - 1);
    }
    return t;
}

float RowPitch()
{
    return vCellSize.y * 1.15;
}

// Corner m of boundary b before it is moved.
vec2 GridCorner(int b, int m)
{
    return vec2(-1.0 + float(m) * 0.5 * vCellSize.x, -1.0 + (float(b) - 0.5) * RowPitch());
}

vec2 Corner(int b, int m)
{
    vec2 noise = textureLod(Texture0_texture, fract(vec2(float(m), float(b)) * K + vec2(fSeed, 0.5 * fSeed)), 0.0).rg;
    vec2 reach = (0.5 - K) * vec2(0.5 * vCellSize.x, RowPitch());
    // Across: centred on the grid. Up and down: the middle corner of a tile's top edge rises and
    // that of its bottom edge sinks, which gives the tiles their pointed tops and bottoms.
    float rise = (m + b + 2) % 2 == 1 ? 1.0 : -1.0;  // m is -1 at the least
    vec2 moved = clamp(vec2((noise.x - 0.5) * vRange.x, rise * noise.y * vRange.y), -reach, reach);
    if (m <= 0 || m >= 2 * vGridSize.x)
        moved.x = 0.0;
    return GridCorner(b, m) + moved;
}

// The summed-area table at texel (x, y) of the region; 0 left of or below the region.
vec4 Summed(int x, int y)
{
    if (x < 0 || y < 0)
        return vec4(0.0);
    return textureLod(Texture1_texture, TexelAt(Texture1, vec2(float(x), float(y))), 0.0);
}

vec3 TileColour(Tile t)
{
    vec2 low = GridCorner(t.lower, t.left), high = GridCorner(t.lower + 1, t.left + 2);
    vec2 size = max(vRTSize, vec2(1.0));
    if (nWFlag == 0) {
        vec2 centre = 0.5 * (low + high) * 0.5 + 0.5;
        vec2 c = TEX_AT_NORM(Texture2, clamp(RT_NORM(centre), 0.0, 1.0));
        return ApplySwap(SwapChannelsSrc2, textureLod(Texture2_texture, c, 0.0)).rgb;
    }
    // The pixels whose centres lie inside the rectangle, at least one, inside the picture.
    vec2 from = clamp(ceil((low * 0.5 + 0.5) * size - 0.5), vec2(0.0), size - 1.0);
    vec2 to = clamp(ceil((high * 0.5 + 0.5) * size - 0.5) - 1.0, from, size - 1.0);
    int x0 = int(from.x), y0 = int(from.y), x1 = int(to.x), y1 = int(to.y);
    vec4 sum = Summed(x1, y1) - Summed(x0 - 1, y1) - Summed(x1, y0 - 1) + Summed(x0 - 1, y0 - 1);
    float area = float((x1 - x0 + 1) * (y1 - y0 + 1));
    return clamp(ApplySwap(SwapChannelsSrc1, sum / area).rgb, 0.0, 1.0);
}

void Emit(vec2 p, vec3 colour)
{
    vColour = colour;
    vSourceCoord = TEX_AT_NORM(Texture2, RT_NORM(p * 0.5 + 0.5));
    gl_Position = vec4(p, 0.0, 1.0);
    EmitVertex();
}
