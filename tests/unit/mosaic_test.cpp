// Mosaic on the processor: both paths' tile grids, the flood fill primitive, the line operations,
// and whole renders of flat and textured frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "effects/Mosaic.h"
#include "host/VideoHost.h"
#include "platform/imaging/Imaging.h"

namespace {

using Grid = CStainedGlass::Grid;
using GPUGrid = CStainedGlass::GPUGrid;

// z and j of Size and Shape as the render computes them.
float TileSize(float size) { return 0.98f * size + 0.02f; }
// Shape 1 gives no jitter and shape 0 the most, 0.68; the 0.5 used by the grid tests gives 0.34.
float Jitter(float shape) { return (1 - shape) * 0.68f; }

// Here z = 0.98 x 0.5 + 0.02 = 0.51 and j = 0.34. The last part repeats the frame with Size 0,
// where z falls to 0.02. The two paths agree on the columns but not on the rows.
TEST(MosaicGrid, DefaultsAndSmallestTilesAt1080p) {
    const float z = TileSize(0.5f), j = Jitter(0.5f);
    const Grid p = CStainedGlass::ProcessorGrid(1920, 1080, z, j, j, 1);
    EXPECT_NEAR(p.w0, 165.24f, 1e-3f);
    // Only whole tiles count: 1920 / 165.24 = 11.6 is cut to 11, and the tile width is then
    // stretched to 1920 / 11 = 174.545 so that the tiles fill the row.
    EXPECT_EQ(p.cols, 11);
    EXPECT_NEAR(p.tw, 174.545f, 1e-3f);
    EXPECT_EQ(p.rows, 3);
    // The height is shared out the same way: 1080 / 3 rows = 360.
    EXPECT_FLOAT_EQ(p.th, 360);
    EXPECT_EQ(p.cx, 57);
    EXPECT_EQ(p.cy, 118);

    const GPUGrid g = CStainedGlass::GPUGridFor(1920, 1080, z, j, 1);
    EXPECT_EQ(g.cols, 11);
    EXPECT_EQ(g.rows, 6);
    EXPECT_FLOAT_EQ(g.th, 180);
    // These fit half the columns rounded down, 11 / 2 = 5, and half the rows plus one, 6 / 2 + 1 =
    // 4. The small grid below agrees: 296 / 2 = 148 and 166 / 2 + 1 = 84.
    EXPECT_EQ(g.hc, 5);
    EXPECT_EQ(g.hr, 4);
    // The count is hc x hr plus half of hr: 5 x 4 + 2 = 22 here, and 148 x 84 + 42 = 12474 for the
    // small grid.
    EXPECT_EQ(g.count, 22);
    EXPECT_NEAR(g.cellX, 0.4f, 1e-6f);
    EXPECT_NEAR(g.cellY, 0.57971f, 1e-5f);
    // jx is twice the processor grid's cx, 2 x 57, while jy equals its cy.
    EXPECT_EQ(g.jx, 114);
    EXPECT_EQ(g.jy, 118);
    EXPECT_NEAR(g.rangeX, 2 * 114 * 0.85f / 1920, 1e-7f);
    EXPECT_NEAR(g.rangeY, 2 * 118 * 0.73f / 1080, 1e-7f);
    EXPECT_NEAR(g.seed, z + j, 1e-7f);

    const Grid small = CStainedGlass::ProcessorGrid(1920, 1080, TileSize(0), j, j, 1);
    // The unstretched width is proportional to z: 324 x 0.51 = 165.24 above, 324 x 0.02 = 6.48
    // here.
    EXPECT_NEAR(small.w0, 6.48f, 1e-4f);
    EXPECT_EQ(small.cols, 296);
    EXPECT_EQ(small.rows, 97);
    const GPUGrid gs = CStainedGlass::GPUGridFor(1920, 1080, TileSize(0), j, 1);
    EXPECT_EQ(gs.rows, 166);
    EXPECT_EQ(gs.hc, 148);
    EXPECT_EQ(gs.hr, 84);
    EXPECT_EQ(gs.count, 12474);
}

TEST(MosaicGrid, APixelAspectOfTwoMakesTheTilesTwiceAsWide) {
    const float z = TileSize(0.5f), j = Jitter(0.5f);
    const Grid one = CStainedGlass::ProcessorGrid(1920, 1080, z, j, j, 1);
    const Grid two = CStainedGlass::ProcessorGrid(1920, 1080, z, j, j, 2);
    EXPECT_FLOAT_EQ(two.w0, 2 * one.w0);
    // The doubled width gives 1920 / 330.48 = 5.8, cut to 5 columns.
    EXPECT_EQ(two.cols, static_cast<int>(1920 / (2 * one.w0)));
    EXPECT_FLOAT_EQ(CStainedGlass::GPUGridFor(1920, 1080, z, j, 2).w0,
                    2 * CStainedGlass::GPUGridFor(1920, 1080, z, j, 1).w0);
}

// Two rules are held: a tiny or narrow frame still gets at least one tile with finite sizes, and
// an aspect that is zero, negative, not a number, infinite or absurdly large gives the same grid
// as aspect 1.
TEST(MosaicGrid, EveryFrameAndAspectGetsASoundGrid) {
    struct Case {
        int width, height;
        double aspect;
    } cases[] = {
        {100, 1080, 1}, {3, 7, 1}, {1, 1, 1}, {1080, 100, 1}, {1920, 1080, 0}, {1920, 1080, -1},
        {1920, 1080, std::numeric_limits<double>::quiet_NaN()}, {1920, 1080, 1e300},
        {1920, 1080, std::numeric_limits<double>::infinity()},
    };
    const float z = TileSize(0.5f), j = Jitter(0.5f);
    // The grids at aspect 1 are what the odd aspects at 1920 x 1080 are compared with.
    const Grid unit = CStainedGlass::ProcessorGrid(1920, 1080, z, j, j, 1);
    const GPUGrid unitGPU = CStainedGlass::GPUGridFor(1920, 1080, z, j, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", aspect " << c.aspect);
        for (float size : {0.0f, 0.5f, 1.0f}) {
            const Grid p = CStainedGlass::ProcessorGrid(c.width, c.height, TileSize(size), j, j, c.aspect);
            EXPECT_GE(p.cols, 1);
            EXPECT_GE(p.rows, 1);
            // Upper bounds keep a tile at least 2 pixels wide and 3 high where the frame allows
            // it. The max with 1 covers frames smaller than that: a width of 1 gives 1 / 2 = 0,
            // yet one column must remain.
            EXPECT_LE(p.cols, std::max(1, c.width / 2));
            EXPECT_LE(p.rows, std::max(1, c.height / 3));
            // A zero or non-finite aspect that slipped into a division would show up here as an
            // infinity or a NaN.
            EXPECT_TRUE(std::isfinite(p.tw) && std::isfinite(p.th) && p.cx >= 1 && p.cy >= 1);
            const GPUGrid g = CStainedGlass::GPUGridFor(c.width, c.height, TileSize(size), j, c.aspect);
            EXPECT_GE(g.hc, 1);
            EXPECT_GE(g.hr, 2);
            EXPECT_GT(g.count, 0);
            EXPECT_TRUE(std::isfinite(g.cellX) && std::isfinite(g.cellY) && std::isfinite(g.rangeX) &&
                        std::isfinite(g.rangeY));
        }
        // This picks the odd aspects out of the table, as they share the full frame size; the
        // small frames have no reference grid.
        if (c.width == 1920 && c.height == 1080) {
            const Grid p = CStainedGlass::ProcessorGrid(1920, 1080, z, j, j, c.aspect);
            EXPECT_EQ(p.cols, unit.cols);
            EXPECT_EQ(p.rows, unit.rows);
            EXPECT_EQ(CStainedGlass::GPUGridFor(1920, 1080, z, j, c.aspect).count, unitGPU.count);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The flood fill primitive

using imaging::Ipp8u;

// A picture of four-byte pixels drawn from a map: '.' is 0x10101010, '#' is 0x20202020.
struct Map {
    // The width comes from the first row alone, so the map needs at least one row and the others
    // must be no shorter.
    int width, height;
    std::vector<uint32_t> pixels;
    // Four equal bytes make each pixel read the same in either byte order. A character other than
    // '#', including the '*' of an expected map, becomes the '.' value.
    explicit Map(const std::vector<const char*>& rows)
        : width(static_cast<int>(std::strlen(rows[0]))), height(static_cast<int>(rows.size())) {
        for (const char* row : rows)
            for (int x = 0; x < width; ++x)
                pixels.push_back(row[x] == '#' ? 0x20202020u : 0x10101010u);
    }
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    Ipp8u* Data() { return reinterpret_cast<Ipp8u*>(pixels.data()); }
};

// A fill with a work buffer of exactly the size asked for, so the sanitized build sees any overrun.
imaging::IppStatus Fill(Map& map, imaging::IppiSize roi, imaging::IppiPoint seed, imaging::IppiConnectedComp* region) {
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns a status.
    int bytes = 0;
    EXPECT_EQ(imaging::ippiFloodFillGetSize(roi, &bytes), imaging::ippStsNoErr);
    std::vector<Ipp8u> buffer(static_cast<size_t>(bytes));
    const Ipp8u value[4] = {0x7F, 0x7F, 0x7F, 0x7F};
    // The step is the map's full row, not the roi's, so a roi narrower than the map still finds
    // its next row.
    return imaging::ippiFloodFill_4Con_8u_C4IR(map.Data(), map.width * 4, roi, seed, value, region, buffer.data());
}

// Each map is compared pixel by pixel, so a fill that leaks and one that stops early both fail. In
// the winding case row 0 is reached only by going down from the seed, along the bottom and up the
// right-hand column, which needs moves in all four directions.
TEST(FloodFill, FillsTheFourConnectedRegionAndNothingElse) {
    const uint32_t filled = 0x7F7F7F7F;
    struct Case {
        const char* what;
        std::vector<const char*> map;
        imaging::IppiSize roi;
        imaging::IppiPoint seed;
        std::vector<const char*> expected;  // '*' filled
        double area;
    } cases[] = {
        {"a diagonal gap is not crossed", {"..#..", "..#..", "###..", ".#...", "#...."}, {5, 5}, {0, 0},
         {"**#..", "**#..", "###..", ".#...", "#...."}, 4},
        {"a region that winds back", {".....", "####.", "...#.", ".#.#.", ".#..."}, {5, 5}, {0, 2},
         {"*****", "####*", "***#*", "*#*#*", "*#***"}, 17},
        {"the roi's edge stops it", {".....", ".....", "....."}, {3, 2}, {1, 1}, {"***..", "***..", "....."}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Map map(c.map);
        imaging::IppiConnectedComp region{};
        ASSERT_EQ(Fill(map, c.roi, c.seed, &region), imaging::ippStsNoErr);
        const Map expected(c.expected);
        for (int y = 0; y < map.height; ++y)
            for (int x = 0; x < map.width; ++x) {
                // The star is tested first because the expected map holds the '.' value at starred
                // places, not the filled one.
                const bool star = c.expected[y][x] == '*';
                ASSERT_EQ(map.At(x, y), star ? filled : expected.At(x, y)) << x << "," << y;
            }
        EXPECT_EQ(region.area, c.area);
        // The region reports the new value, not the 0x10 that was replaced.
        EXPECT_EQ(region.value[0], 0x7F);
    }
}

// Nothing is left to mark a pixel as visited when the new value equals the old, so the call must
// end with success and no work. Fill always writes 0x7F, so the primitive is called directly here.
TEST(FloodFill, ANewValueEqualToTheOldChangesNothing) {
    Map map({"....", "...."});
    const std::vector<uint32_t> before = map.pixels;
    int bytes = 0;
    ASSERT_EQ(imaging::ippiFloodFillGetSize({4, 2}, &bytes), imaging::ippStsNoErr);
    std::vector<Ipp8u> buffer(static_cast<size_t>(bytes));
    const Ipp8u same[4] = {0x10, 0x10, 0x10, 0x10};
    imaging::IppiConnectedComp region{};
    // A start value of -1 shows that the call itself wrote the 0 expected below.
    region.area = -1;
    EXPECT_EQ(imaging::ippiFloodFill_4Con_8u_C4IR(map.Data(), 16, {4, 2}, {1, 1}, same, &region, buffer.data()),
              imaging::ippStsNoErr);
    EXPECT_EQ(map.pixels, before);
    EXPECT_EQ(region.area, 0);
}

// The seed is the foot of the first tooth, so the fill has to climb it, cross the top row and go
// down the other teeth. Fill allocates just the bytes asked for, which makes the comb a test of
// that size.
TEST(FloodFill, ACombOverThePictureFillsWithinTheBufferOfItsSize) {
    // Teeth one pixel wide hanging from a full top row: the most runs a row can hold at once.
    for (int width : {1, 2, 7, 64, 101}) {
        SCOPED_TRACE(width);
        const int height = 37;
        std::vector<std::string> rows(height, std::string(width, '.'));
        for (int y = 1; y < height; ++y)
            for (int x = 1; x < width; x += 2)
                rows[y][x] = '#';
        // The pointers are taken only once the rows are final, and the strings must outlive the
        // map's constructor, which reads through them.
        std::vector<const char*> pointers;
        for (const std::string& r : rows)
            pointers.push_back(r.c_str());
        Map map(pointers);
        imaging::IppiConnectedComp region{};
        ASSERT_EQ(Fill(map, {width, height}, {0, height - 1}, &region), imaging::ippStsNoErr);
        // The full top row plus one pixel per tooth in each lower row. Teeth stand at even x, so
        // width 7 and height 37 give 7 + 36 x 4 = 151.
        EXPECT_EQ(region.area, width + (height - 1) * ((width + 1) / 2));
        EXPECT_EQ(region.rect.width, width);
        EXPECT_EQ(region.rect.height, height);
        for (int x = 0; x < width; x += 2)
            ASSERT_EQ(map.At(x, height - 1), 0x7F7F7F7Fu) << x;
    }
}

// Each call has one bad argument of its own: a seed at x = 3, one past a width of 3; a seed at y =
// -1; no work buffer; and a step of 8 bytes where three pixels need 12. The picture is compared
// once, after the four fills.
TEST(FloodFill, RefusesBadArgumentsWithoutWriting) {
    Map map({"...", "..."});
    const std::vector<uint32_t> before = map.pixels;
    std::vector<Ipp8u> buffer(1024);
    const Ipp8u value[4] = {1, 2, 3, 4};
    using imaging::ippiFloodFill_4Con_8u_C4IR;
    EXPECT_EQ(ippiFloodFill_4Con_8u_C4IR(map.Data(), 12, {3, 2}, {3, 0}, value, nullptr, buffer.data()),
              imaging::ippStsOutOfRangeErr);
    EXPECT_EQ(ippiFloodFill_4Con_8u_C4IR(map.Data(), 12, {3, 2}, {0, -1}, value, nullptr, buffer.data()),
              imaging::ippStsOutOfRangeErr);
    EXPECT_EQ(ippiFloodFill_4Con_8u_C4IR(map.Data(), 12, {3, 2}, {0, 0}, value, nullptr, nullptr),
              imaging::ippStsNullPtrErr);
    EXPECT_EQ(ippiFloodFill_4Con_8u_C4IR(map.Data(), 8, {3, 2}, {0, 0}, value, nullptr, buffer.data()),
              imaging::ippStsStepErr);
    EXPECT_EQ(map.pixels, before);
    int bytes = 0;
    EXPECT_EQ(imaging::ippiFloodFillGetSize({0, 5}, &bytes), imaging::ippStsSizeErr);
    EXPECT_EQ(imaging::ippiFloodFillGetSize({5, 5}, nullptr), imaging::ippStsNullPtrErr);
}

// ---------------------------------------------------------------------------------------------
// Lines

struct Picture {
    // The frame points into bytes, so the vector must not be resized, and a copied Picture would
    // still draw into the original's pixels.
    int width, height;
    std::vector<unsigned char> bytes;
    CFrame frame;
    Picture(int w, int h, unsigned char value) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 4, value) {
        frame.Init(bytes.data(), w, h, w * 4, 4, kPixelFormatBGRA8, false);
    }
    // Returns the blue byte, with green, red and alpha after it. Coordinates are not checked.
    unsigned char* At(int x, int y) { return &bytes[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Coordinates run from 0 to one less than the size: x = 3 in a frame 3 wide is outside and returns
// false. The factor 0.5 becomes 127, as 0.5 x 255 is cut to a whole number.
TEST(MosaicLines, DrawPixelScalesTheColoursOnlyInsideTheFrame) {
    Picture p(3, 2, 200);
    EXPECT_TRUE(CStainedGlass::DrawPixel(p.frame, 1, 1, 0.5));
    EXPECT_EQ(p.At(1, 1)[0], 99);  // 200 x 127 >> 8
    EXPECT_EQ(p.At(1, 1)[2], 99);
    EXPECT_EQ(p.At(1, 1)[3], 200) << "alpha is untouched";
    EXPECT_FALSE(CStainedGlass::DrawPixel(p.frame, 3, 0, 0.5));
    EXPECT_FALSE(CStainedGlass::DrawPixel(p.frame, 0, -1, 0.5));
}

// Both ends belong to the line, so x from 0 to 3 is four pixels. The result packs red in the
// lowest byte and blue in the third, the reverse of the frame's byte order.
TEST(MosaicLines, TheAverageColourOfALine) {
    Picture p(4, 3, 0);
    for (int x = 0; x < 4; ++x) {
        p.At(x, 1)[0] = static_cast<unsigned char>(10 * x);  // blue
        p.At(x, 1)[2] = 90;                                   // red
    }
    // Blue (0 + 10 + 20 + 30) / 4 = 15, red 90.
    EXPECT_EQ(CStainedGlass::GetAverageLineColor8u(p.frame, 0, 1, 3, 1), 90u | 15u << 16);
    // A line with an end outside is not clipped: the result is 0, which can't be told from a black
    // line.
    EXPECT_EQ(CStainedGlass::GetAverageLineColor8u(p.frame, 0, 1, 4, 1), 0u) << "an end outside";
    EXPECT_EQ(CStainedGlass::GetAverageLineColor8u(p.frame, -1, 1, 3, 1), 0u);
}

// The line at x = 2 covers y from 1 to 6 and touches only its own column and the one to its right;
// the left column and the alpha stay as they were.
TEST(MosaicLines, AVerticalWuLineDarkensItsPixelsAndHalvesItsNeighboursAtTheEnds) {
    Picture p(6, 8, 255);
    CStainedGlass::Drawwuline(p.frame, 2, 1, 2, 6);
    for (int y = 0; y < 8; ++y) {
        SCOPED_TRACE(y);
        const bool on = y >= 1 && y <= 6;
        EXPECT_EQ(p.At(2, y)[1], on ? 0 : 255);
        // Full brightness still loses one step, 255 x 255 >> 8 = 254, and half brightness at the
        // two ends gives 255 x 127 >> 8 = 126.
        EXPECT_EQ(p.At(3, y)[1], !on ? 255 : (y == 1 || y == 6) ? 126 : 254);
        EXPECT_EQ(p.At(1, y)[1], 255);
        EXPECT_EQ(p.At(2, y)[3], 255);
    }
}

// A line pixel is one whose colours are 0. Its mean leaves out neighbours that are themselves line
// pixels, so (1, 0) is (30 + 90) / 2 = 60.
TEST(MosaicLines, RemovingBordersGivesLinePixelsTheMeanOfTheirNeighbours) {
    Picture p(3, 3, 0);
    // Row 0: 30, 0 (line), 90; the line pixel's neighbours below and above are lines too.
    std::memset(p.At(0, 0), 30, 4);
    std::memset(p.At(2, 0), 90, 4);
    std::memset(p.At(0, 2), 10, 12);
    // The repair works in place, row by row from the left, so later pixels see earlier results:
    // (1, 1) needs both the 60 from (1, 0) and the 20 from (0, 1). Reading from an untouched copy
    // would give it 10.
    CStainedGlass::RemoveBordersBGRA8(p.frame);
    EXPECT_EQ(p.At(1, 0)[0], 60);
    EXPECT_EQ(p.At(1, 0)[3], 0) << "alpha stays 0";
    // (0, 1): above 30 and below 10; its left is itself (the edge) and its right a line pixel.
    EXPECT_EQ(p.At(0, 1)[0], 20);
    // (1, 1): the pixel repaired above it counts, with row 2 below: (60 + 10 + 20) / 3.
    EXPECT_EQ(p.At(1, 1)[0], 30);
}

// ---------------------------------------------------------------------------------------------
// Renders

struct Frames {
    // The records s and d point into src and dst, so a Frames object must not be copied or its
    // vectors resized. The order of the members matters too, as dst takes its size from src.
    int width, height;
    std::vector<unsigned char> src, dst;
    FrameParams s, d;
    Frames(int w, int h) : width(w), height(h), src(static_cast<size_t>(w) * h * 4), dst(src.size(), 0x5A) {
        s = FrameParams{src.data(), w, h, w * 4, 4, 0, 0, kPixelFormatBGRA8, false};
        d = FrameParams{dst.data(), w, h, w * 4, 4, 0, 0, kPixelFormatBGRA8, false};
    }
    void Flat(const unsigned char bgra[4]) {
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = bgra[i % 4];
    }
    // Gradients and a checker, no sample above 200.
    void Textured() {
        // The colours peak at 199, 199 and 180, since x * 200 / width stays below 200. A tile
        // averaged from them can't be near white, which EveryRegionTakesAColourFromTheSource
        // relies on.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                unsigned char* p = &src[(static_cast<size_t>(y) * width + x) * 4];
                p[0] = static_cast<unsigned char>(x * 200 / width);
                p[1] = static_cast<unsigned char>(y * 200 / height);
                p[2] = ((x / 16 + y / 16) % 2) ? 180 : 40;
                p[3] = static_cast<unsigned char>(x + y);
            }
    }
};

// The other members are zero, so no render flag is set and dPixelAspect has no flag to announce
// it; the aspect test adds that flag.
RenderInfo NoFields() {
    RenderInfo info{};
    info.nFieldMode = 3;
    return info;
}

// Parameters 0, 1 and 2 are size, shape and borders. LoadDefaults has to come first or it would
// overwrite them. Effect and host are new for each call, so no render inherits state from another.
bool RenderMosaic(Frames& f, float size, float shape, bool borders, RenderInfo info = NoFields()) {
    CStainedGlass effect;
    host::VideoHost video;
    video.LoadDefaults(&effect);
    video.SetFloat(0, size);
    video.SetFloat(1, shape);
    video.SetCheck(2, borders);
    return effect.Render(&video, &f.s, nullptr, &f.d, &info);
}

TEST(MosaicRender, AFlatPictureStaysFlatWithoutBordersAndGetsBlackJointsWithThem) {
    const unsigned char grey[4] = {120, 130, 140, 77};
    Frames plain(160, 90), lined(160, 90);
    plain.Flat(grey);
    lined.Flat(grey);
    ASSERT_TRUE(RenderMosaic(plain, 0.5f, 0.5f, false));
    ASSERT_TRUE(RenderMosaic(lined, 0.5f, 0.5f, true));
    // The whole buffers are compared, so the tiles' averages must be exact and the alpha copied.
    EXPECT_EQ(plain.dst, plain.src);
    int black = 0, darkened = 0;
    for (size_t i = 0; i < lined.dst.size(); i += 4) {
        ASSERT_EQ(lined.dst[i + 3], 77) << "the source's alpha";
        black += lined.dst[i] == 0 && lined.dst[i + 1] == 0 && lined.dst[i + 2] == 0;
        // Black pixels are counted here as well, so darkened > black below demands some partly
        // darkened pixels beside the joints.
        darkened += lined.dst[i + 1] < 130;
        ASSERT_LE(lined.dst[i + 1], 130);
    }
    EXPECT_GT(black, 160) << "the joints' centres are black";
    EXPECT_GT(darkened, black);
}

// Points moved above the first row took the colour of a line outside the picture: black tiles
// along the top.
TEST(MosaicRender, UntangledPointsStayInsideTheFrameSoNoTileTurnsBlack) {
    const unsigned char grey[4] = {128, 128, 128, 255};
    Frames f(640, 360);
    f.Flat(grey);
    ASSERT_TRUE(RenderMosaic(f, 0, 0, false));
    for (size_t i = 0; i < f.dst.size(); i += 4)
        ASSERT_GE(f.dst[i + 1], 128) << "pixel " << i / 4 % 640 << "," << i / 4 / 640;
}

// Tiles no seed reaches (a seed with every neighbour on a joint, wedges at the edges) stayed white.
TEST(MosaicRender, EveryRegionTakesAColourFromTheSource) {
    Frames f(1920, 1080);
    f.Textured();
    // Shape 1 means no jitter, and borders are off so that joints can't hide an unfilled tile.
    ASSERT_TRUE(RenderMosaic(f, 0.25f, 1, false));
    for (size_t i = 0; i < f.dst.size(); i += 4)
        ASSERT_FALSE(f.dst[i] > 200 && f.dst[i + 1] > 200 && f.dst[i + 2] > 200)
            << "white at " << i / 4 % 1920 << "," << i / 4 / 1920;
}

// The reference is rendered without the aspect flag, the others with the flag and a bad value;
// equal bytes mean that the bad value counts as 1.
TEST(MosaicRender, UnusablePixelAspectsReadAsOne) {
    Frames reference(96, 64);
    reference.Textured();
    ASSERT_TRUE(RenderMosaic(reference, 0.2f, 0.7f, true));
    for (double aspect : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(aspect);
        Frames f(96, 64);
        f.Textured();
        RenderInfo info = NoFields();
        info.nRenderFlags = kRenderFlagPixelAspect;
        info.dPixelAspect = aspect;
        ASSERT_TRUE(RenderMosaic(f, 0.2f, 0.7f, true, info));
        EXPECT_EQ(f.dst, reference.dst);
    }
}

TEST(MosaicRender, RendersOnTwoThreadsAtOnceGiveTheOneThreadPicture) {
    Frames one(200, 120);
    one.Textured();
    ASSERT_TRUE(RenderMosaic(one, 0.1f, 0.8f, true));
    // The threads share the effect and the host, while frames, render info and result flags belong
    // to one thread each. Working data kept in the effect would be overwritten by the other render
    // and change the picture.
    CStainedGlass effect;  // one object, as a host may use it
    host::VideoHost video;
    video.LoadDefaults(&effect);
    video.SetFloat(0, 0.1f);
    video.SetFloat(1, 0.8f);
    video.SetCheck(2, true);
    Frames a(200, 120), b(200, 120);
    a.Textured();
    b.Textured();
    RenderInfo ia = NoFields(), ib = NoFields();
    bool okA = false, okB = false;
    std::thread first([&] {
        for (int i = 0; i < 20; ++i)
            okA = effect.Render(&video, &a.s, nullptr, &a.d, &ia);
    });
    std::thread second([&] {
        for (int i = 0; i < 20; ++i)
            okB = effect.Render(&video, &b.s, nullptr, &b.d, &ib);
    });
    // The joins come before the flags and pictures are read; reading them earlier would be a data
    // race.
    first.join();
    second.join();
    EXPECT_TRUE(okA && okB);
    EXPECT_EQ(a.dst, one.dst);
    EXPECT_EQ(b.dst, one.dst);
}

// Both formats have four bytes per pixel and the sizes agree, so the format alone causes the
// refusal. The 0x5A fill shows that it comes before the first write.
TEST(MosaicRender, AMismatchedDestinationIsRefusedUntouched) {
    Frames f(16, 16);
    f.Textured();
    f.d.pfPixelFormat = kPixelFormatARGB8;
    EXPECT_FALSE(RenderMosaic(f, 0.5f, 0.5f, false));
    for (unsigned char b : f.dst)
        ASSERT_EQ(b, 0x5A);
}

// The two slots differ only in the lowest bit, off and on, and the bits above it must survive.
// Presets end at 4 and parameters at 2, so 5 and 3 are refused.
TEST(MosaicTables, CheckBoxPresetSlotsKeepTheirWholeWord) {
    CStainedGlass effect;
    EffectParam borders{};
    ASSERT_TRUE(effect.EnumPresetData(2, 2, &borders));
    EXPECT_STREQ(effect.EnumPreset(2), "Pebbles");
    EXPECT_EQ(borders.Value.llValue, 0x3F014700u);
    ASSERT_TRUE(effect.EnumPresetData(4, 2, &borders));
    EXPECT_EQ(borders.Value.llValue, 0x3F014701u);
    EXPECT_FALSE(effect.EnumPresetData(5, 0, &borders));
    EXPECT_FALSE(effect.EnumPresetData(0, 3, &borders));
}

}  // namespace
