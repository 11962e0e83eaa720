// Border fills and the square, row and column convolutions of the Processors layer: where they read
// and write for every geometry, and the geometries they refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/Processors.h"
#include "processors_fixture.h"

using namespace Processors;
using easeltest::TestFrame;

namespace {

constexpr PixelFormat F0 = kPixelFormatBGRA8, F1 = kPixelFormatARGB8, F3 = kPixelFormatBGRA32F,
                      F4 = kPixelFormatARGB32F, F6 = kPixelFormatGray8, F7 = kPixelFormatGray32F;
const PixelFormat kAllFormats[] = {F0, F1, F3, F4, F6, F7};

std::string Name(PixelFormat f) { return "format " + std::to_string(int(f)); }

// Pixels outside the rectangle (and the padding) still hold the sentinel.
bool IntactOutsideRect(const TestFrame& f, int x0, int y0, int w, int h) {
    for (int y = 0; y < f.m_height; ++y)
        for (int x = 0; x < f.m_width; ++x)
            if (!(x >= x0 && x < x0 + w && y >= y0 && y < y0 + h))
                for (int c = 0; c < f.Channels(); ++c)
                    if (!f.IsSentinel(x, y, c))
                        return false;
    return f.IntactOutside(f.m_width, f.m_height);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CFillBorder

TEST(FillBorder, OneFrameSpreadsItsInteriorOverItsMargin) {
    for (PixelFormat format : kAllFormats) {
        SCOPED_TRACE(Name(format));
        TestFrame f(7, 8, format);
        f.FillPattern(3);
        std::vector<easeltest::Pixel> before;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 7; ++x)
                before.push_back(f.Get(x, y));
        ASSERT_TRUE(CFillBorder().Process(&f.frame, &f.frame, 2, 3));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(f.Get(x, y), before[std::clamp(y, 3, 4) * 7 + std::clamp(x, 2, 4)]) << x << "," << y;
        EXPECT_TRUE(f.IntactOutside(7, 8));
    }
}

TEST(FillBorder, ASmallerSourceGoesToTheOffsetWithEveryBorderReplicated) {
    // Into a frame wider and taller than the image plus the left and top borders, and from a
    // separate frame of the destination's size (whose interior is then the image).
    const struct {
        int sw, sh, dw, dh, x, y;
        bool interior;
    } cases[] = {{4, 3, 8, 5, 2, 1, false}, {4, 3, 9, 7, 2, 1, false}, {1, 1, 3, 4, 1, 2, false}, {6, 5, 6, 5, 1, 1, true}};
    for (PixelFormat format : kAllFormats)
        for (const auto& c : cases) {
            SCOPED_TRACE(Name(format) + " case " + std::to_string(&c - cases));
            TestFrame src(c.sw, c.sh, format), dst(c.dw, c.dh, format);
            src.FillPattern(8);
            ASSERT_TRUE(CFillBorder().Process(&src.frame, &dst.frame, c.x, c.y));
            const int ox = c.interior ? c.x : 0, oy = c.interior ? c.y : 0;
            const int iw = c.interior ? c.sw - 2 * c.x : c.sw, ih = c.interior ? c.sh - 2 * c.y : c.sh;
            for (int y = 0; y < c.dh; ++y)
                for (int x = 0; x < c.dw; ++x)
                    ASSERT_EQ(dst.Get(x, y), src.Get(ox + std::clamp(x - c.x, 0, iw - 1), oy + std::clamp(y - c.y, 0, ih - 1)))
                        << x << "," << y;
            EXPECT_TRUE(dst.IntactOutside(c.dw, c.dh));
        }
}

TEST(FillBorder, GeometriesThatDoNotFitAreRefusedUntouched) {
    const struct {
        PixelFormat s, d;
        int sw, sh, dw, dh, x, y;
    } cases[] = {
        {F3, F3, 4, 3, 5, 4, 2, 1},  // the image does not fit at (2, 1)
        {F7, F7, 4, 3, 6, 3, 1, 1},
        {F0, F0, 4, 3, 5, 4, 2, 1},
        {F6, F6, 4, 3, 4, 5, 0, 3},
        {F3, F3, 5, 5, 5, 5, 3, 1},   // one frame size: no interior left
        {F0, F0, 4, 4, 4, 4, 1, 2},
        {F3, F3, 4, 3, 8, 8, -1, 1},  // negative border
        {F0, F0, 4, 3, 8, 8, 1, -1},
        {F3, F0, 4, 3, 8, 8, 1, 1},   // mismatched depths
        {F0, F6, 4, 3, 8, 8, 1, 1},
        {F7, F0, 4, 3, 8, 8, 1, 1},   // same depth, float source: 4-byte pixels are a float path
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("case " + std::to_string(&c - cases));
        TestFrame src(c.sw, c.sh, c.s), dst(c.dw, c.dh, c.d);
        src.FillPattern(1);
        const bool ok = CFillBorder().Process(&src.frame, &dst.frame, c.x, c.y);
        if (c.s == F7 && c.d == F0) {
            EXPECT_TRUE(ok);  // the float path copies 4-byte pixels whatever the destination calls them
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(dst.Intact());
    }
    TestFrame f(4, 4, F0);
    EXPECT_FALSE(CFillBorder().Process(nullptr, &f.frame, 1, 1));
    EXPECT_FALSE(CFillBorder().Process(&f.frame, nullptr, 1, 1));
}

// ---------------------------------------------------------------------------------------------
// CFilter

TEST(Filter, ResultSizeAndPlaceForOddAndEvenSizes) {
    // A kernel with a single 1 at (i0, j0) is a shifted copy: with h = n / 2 and the true
    // convolution, result pixel (x, y) is source pixel (2h + x - j0, 2h + y - i0).
    for (PixelFormat format : {F0, F1, F3, F6})
        for (int n : {1, 2, 3, 4, 5})
            for (bool atOrigin : {false, true}) {
                SCOPED_TRACE(Name(format) + " n " + std::to_string(n) + (atOrigin ? " at origin" : ""));
                const int W = 9, H = 8, h = n / 2, i0 = n - 1, j0 = 0;
                TestFrame src(W, H, format), dst(W, H, format);
                src.FillPattern(n);
                std::vector<float> kernel(n * n, 0.0f);
                kernel[i0 * n + j0] = 1.0f;
                ASSERT_TRUE(CFilter().Process(&src.frame, &dst.frame, kernel.data(), n, atOrigin));
                const int o = atOrigin ? 0 : h, rw = W - 2 * h, rh = H - 2 * h;
                for (int y = 0; y < rh; ++y)
                    for (int x = 0; x < rw; ++x)
                        ASSERT_EQ(dst.Get(o + x, o + y), src.Get(2 * h + x - j0, 2 * h + y - i0)) << x << "," << y;
                EXPECT_TRUE(IntactOutsideRect(dst, o, o, rw, rh));
            }
}

TEST(Filter, FiltersAllChannelsWithRoundedSums) {
    // A 3 x 3 box of ninths over 8-bit samples rounds the mean; alpha is filtered like the colours.
    TestFrame src(3, 3, F0), dst(1, 1, F0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            src.Set(x, y, {double(x + 3 * y), 10, 0, 250});
    const std::vector<float> box(9, 1.0f / 9);
    ASSERT_TRUE(CFilter().Process(&src.frame, &dst.frame, box.data(), 3, true));
    EXPECT_EQ(dst.Get(0, 0), (easeltest::Pixel{4, 10, 0, 250}));
}

TEST(Filter, RefusesWhatItCannotHoldOrRead) {
    const std::vector<float> k(25, 0.1f);
    const struct {
        PixelFormat s, d;
        int sw, sh, dw, dh, n;
        bool atOrigin;
    } cases[] = {
        {F3, F3, 8, 8, 5, 6, 3, false},  // 6 x 6 result at (1, 1) needs 7 x 7
        {F0, F0, 8, 8, 5, 6, 3, true},   // 6 x 6 at the origin
        {F6, F6, 4, 4, 4, 4, 5, false},  // kernel larger than the source
        {F0, F0, 8, 8, 8, 8, 0, false},
        {F0, F6, 8, 8, 8, 8, 3, false},  // kinds differ
        {F3, F0, 8, 8, 8, 8, 3, false},
        {F7, F7, 8, 8, 8, 8, 3, false},  // not offered
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("case " + std::to_string(&c - cases));
        TestFrame src(c.sw, c.sh, c.s), dst(c.dw, c.dh, c.d);
        src.FillPattern(1);
        EXPECT_FALSE(CFilter().Process(&src.frame, &dst.frame, k.data(), c.n, c.atOrigin));
        EXPECT_TRUE(dst.Intact());
    }
    TestFrame a(8, 8, F0), b(8, 8, F0);
    EXPECT_FALSE(CFilter().Process(&a.frame, &b.frame, nullptr, 3, false));
}

// ---------------------------------------------------------------------------------------------
// CFilterRow and CFilterColumn

namespace {

struct LineCase {
    bool row;
    int length, xb, yb, sw, sh, dw, dh;
    // expected: result size and destination origin, or w = 0 for a refusal
    int w, r, dx, dy;
};

// Row:    w = min(sw - L + L % 2, dw), r = min(sh - 2 yb, dh); origin x = xb + (dw - w - L) / 2 when
//         dw - w >= L, else 0; y = yb when dh - r >= 2 yb, else 0.
// Column: w = min(sw - 2 xb, dw), r = min(sh - L, dh); origin x = xb when dw - w >= 2 xb, else 0;
//         y = yb + (dh - r - L) / 2 when dh - r >= L, else 0.
const LineCase kLineCases[] = {
    // The blur's two steps: between frames of one size with borders of half the length, then into
    // the picture's size.
    {false, 5, 3, 2, 16, 14, 16, 14, 10, 9, 3, 2},
    {false, 4, 3, 2, 16, 14, 16, 14, 10, 10, 3, 2},
    {true, 7, 3, 2, 16, 14, 10, 10, 10, 10, 0, 0},
    {true, 6, 3, 2, 16, 14, 10, 10, 10, 10, 0, 0},
    // Destinations with room to spare centre the row result and inset the column result.
    {true, 3, 1, 0, 8, 5, 20, 9, 6, 5, 6, 0},
    {false, 3, 0, 1, 6, 9, 10, 20, 6, 6, 0, 6},
    {true, 1, 0, 0, 5, 4, 5, 4, 5, 4, 0, 0},
    {false, 1, 0, 0, 5, 4, 5, 4, 5, 3, 0, 0},
    // Refused: reading left of or above the frame, an anchor outside the kernel, nothing to write.
    {true, 3, 0, 0, 8, 8, 8, 8, 0, 0, 0, 0},
    {false, 5, 0, 1, 8, 8, 8, 8, 0, 0, 0, 0},
    {true, 3, 3, 0, 8, 8, 8, 8, 0, 0, 0, 0},
    {false, 3, 0, 5, 16, 16, 16, 16, 0, 0, 0, 0},
    {true, 9, 4, 0, 8, 8, 8, 8, 0, 0, 0, 0},
    {false, 3, 5, 1, 10, 8, 8, 8, 0, 0, 0, 0},
    {false, 4, 0, 3, 6, 8, 8, 8, 0, 0, 0, 0},  // the anchor reaches past the last row
};

}  // namespace

TEST(FilterLine, ResultSizeAndPlaceFollowTheBordersForOddAndEvenLengths) {
    for (const LineCase& c : kLineCases)
        for (PixelFormat format : {F0, F4, F6, F7}) {
            SCOPED_TRACE(std::string(c.row ? "row" : "column") + " case " + std::to_string(&c - kLineCases) + " " + Name(format));
            TestFrame src(c.sw, c.sh, format), dst(c.dw, c.dh, format);
            src.FillPattern(c.length);
            // A single 1 at index j0: a copy shifted by the anchor minus j0 along the filter.
            const int j0 = c.length - 1;
            std::vector<int32_t> ik(c.length, 0);
            std::vector<float> fk(c.length, 0.0f);
            ik[j0] = 1;
            fk[j0] = 1.0f;
            const bool isFloat = format == F4 || format == F7;
            bool ok;
            if (c.row)
                ok = isFloat ? CFilterRow().Process(&src.frame, &dst.frame, fk.data(), c.length, c.xb, c.yb, 1, true)
                             : CFilterRow().Process(&src.frame, &dst.frame, ik.data(), c.length, c.xb, c.yb, 1, true);
            else
                ok = isFloat ? CFilterColumn().Process(&src.frame, &dst.frame, fk.data(), c.length, c.xb, c.yb, 1, true)
                             : CFilterColumn().Process(&src.frame, &dst.frame, ik.data(), c.length, c.xb, c.yb, 1, true);
            if (c.w == 0) {
                EXPECT_FALSE(ok);
                EXPECT_TRUE(dst.Intact());
                continue;
            }
            ASSERT_TRUE(ok);
            for (int y = 0; y < c.r; ++y)
                for (int x = 0; x < c.w; ++x) {
                    const int sx = c.row ? 2 * c.xb + x - j0 : c.xb + x, sy = c.row ? c.yb + y : 2 * c.yb + y - j0;
                    ASSERT_EQ(dst.Get(c.dx + x, c.dy + y), src.Get(sx, sy)) << x << "," << y;
                }
            EXPECT_TRUE(IntactOutsideRect(dst, c.dx, c.dy, c.w, c.r));
        }
}

TEST(FilterLine, WithoutFilterAlphaTheDestinationsAlphaStays) {
    const int32_t ik[3] = {1, 1, 1};
    const float fk[3] = {1, 1, 1};
    for (PixelFormat format : {F0, F1, F3, F4})
        for (bool row : {true, false}) {
            SCOPED_TRACE(Name(format) + (row ? " row" : " column"));
            const bool isFloat = format == F3 || format == F4;
            const int alpha = IsSwappedFormat(format) ? 0 : 3;
            TestFrame src(6, 6, format), dst(6, 6, format);
            src.FillPattern(2);
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 6; ++x)
                    dst.Set(x, y, alpha, isFloat ? 0.5 : 77);
            bool ok = row ? (isFloat ? CFilterRow().Process(&src.frame, &dst.frame, fk, 3, 1, 0, 3, false)
                                     : CFilterRow().Process(&src.frame, &dst.frame, ik, 3, 1, 0, 3, false))
                          : (isFloat ? CFilterColumn().Process(&src.frame, &dst.frame, fk, 3, 0, 1, 3, false)
                                     : CFilterColumn().Process(&src.frame, &dst.frame, ik, 3, 0, 1, 3, false));
            ASSERT_TRUE(ok);
            // Row: a 4 x 6 result at (0, 0), pixel x centred on source column x + 1; column: 6 x 3
            // at (0, 1), centred on the same row.
            const int x = row ? 2 : 1, y = row ? 1 : 2, cx = row ? x + 1 : x;
            EXPECT_EQ(dst.Get(x, y, alpha), isFloat ? 0.5 : 77);
            const int colour = alpha == 0 ? 1 : 0;
            double sum = 0;
            for (int k = -1; k <= 1; ++k)
                sum += row ? src.Get(cx + k, y, colour) : src.Get(cx, y + k, colour);
            EXPECT_NEAR(dst.Get(x, y, colour), isFloat ? sum : std::floor(sum / 3 + 0.5), isFloat ? 1e-6 : 0.5);
        }
}

TEST(FilterLine, AKernelOfTheOtherSampleTypeIsRefused) {
    const int32_t ik[3] = {1, 1, 1};
    const float fk[3] = {1, 1, 1};
    TestFrame f8(6, 6, F0), g8(6, 6, F0), f32(6, 6, F3), g32(6, 6, F3), mixed(6, 6, F1);
    EXPECT_FALSE(CFilterRow().Process(&f8.frame, &g8.frame, fk, 3, 1, 0, 3, true));
    EXPECT_FALSE(CFilterColumn().Process(&f32.frame, &g32.frame, ik, 3, 0, 1, 3, true));
    EXPECT_FALSE(CFilterRow().Process(&f32.frame, &g8.frame, fk, 3, 1, 0, 3, true));
    EXPECT_FALSE(CFilterRow().Process(&f8.frame, &g8.frame, static_cast<const int32_t*>(nullptr), 3, 1, 0, 3, true));
    EXPECT_TRUE(g8.Intact() && g32.Intact());
    EXPECT_TRUE(CFilterRow().Process(&f8.frame, &mixed.frame, ik, 3, 1, 0, 3, true));  // BGRA and ARGB are one kind
}
