// The summed-area table, the fast elliptic dilation and the diagonal scanner: their pass plans as
// tables, their pictures against sums made here and against invariants.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "gpu/GPUImageScanner.h"
#include "gpu_ops_support.h"

namespace {

using namespace GPUProcessors;
using opstest::Image;

// The fixture serves the tests that draw. The dilation's pass plan and the diagonal scanner are
// checked by plain TESTs, which need no GPU helper.
class MorphOps : public opstest::OpsTest {};
EASEL_OPS_SUITE(MorphOps);

// ---------------------------------------------------------------------------------------------
// Segment tree

TEST_P(MorphOps, TheSegmentTreeHoldsTheSumsOverTheRegionUpToEachTexel) {
    struct Case {
        int width;
        int height;
        PixelFormat source;
        PixelFormat target;
    };
    // The targets are float because the sums pass 1 quickly: 301 x 2 texels can add up to 602,
    // which a normalised 8-bit texture cannot hold. The single row, column and texel cover an axis
    // with nothing to add.
    const Case cases[] = {
        {13, 7, kPixelFormatBGRA8, kPixelFormatBGRA32F},
        {6, 5, kPixelFormatBGRA32F, kPixelFormatBGRA32F},
        {9, 4, kPixelFormatARGB8, kPixelFormatARGB32F},  // channels summed in the order they are stored
        {1, 3, kPixelFormatBGRA8, kPixelFormatBGRA32F},
        {1, 1, kPixelFormatBGRA8, kPixelFormatBGRA32F},
        {301, 2, kPixelFormatBGRA8, kPixelFormatBGRA32F},  // rows of many blocks, a short last one
        {2, 130, kPixelFormatBGRA8, kPixelFormatBGRA32F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " from " << c.source);
        const Image in = opstest::Patterned(c.width, c.height, c.source, 5);
        TextureParams src = Texture(in);
        TextureParams dst = Texture(c.target, c.width, c.height);
        ASSERT_TRUE(Run(dst, [&] { return CSegmentTree(gpu()).Process(src, dst); }));
        Image expected = opstest::Blank(c.width, c.height, c.target);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    // Every texel is summed afresh over its whole rectangle, its own row and
                    // column included. That is slow but shares no running sum with the table under
                    // test, so an error cannot cancel out. Channels are taken by storage position,
                    // which works because each case pairs a source and target of the same channel
                    // order.
                    double sum = 0;
                    for (int j = 0; j <= y; ++j)
                        for (int i = 0; i <= x; ++i)
                            sum += in.at(i, j, ch);
                    expected.at(x, y, ch) = static_cast<float>(sum);
                }
        opstest::ExpectNear(Fetch(dst), expected, 1e-4f);
    }
}

// ---------------------------------------------------------------------------------------------
// Dilation

TEST(DilationSteps, GrowByShrinkingStepsUntilHalfTheSizeIsReached) {
    using Steps = std::vector<std::tuple<int, int, int, int, int, int>>;  // radii, samples, shrunk size
    // Flattens each planned pass into a tuple so that whole plans can be compared at once, in the
    // order radii, samples, shrunk size.
    auto steps = [](int size, bool halve, int w, int h) {
        Steps out;
        for (const CDilateEllipseFast::Iteration& it : CDilateEllipseFast::Iterations(size, halve, w, h))
            out.emplace_back(it.nRadiusX, it.nRadiusY, it.nStepX, it.nStepY, it.nWidth, it.nHeight);
        return out;
    };
    // Size 10: half 5, a first step of 5 / 4 + 1 = 2, then the remaining 3 (below 15) at once.
    EXPECT_EQ(steps(10, false, 40, 30), (Steps{{2, 2, 1, 1, 20, 15}, {3, 3, 1, 1, 13, 10}}));
    // Halving acts on the vertical radius alone: 2 and 3 both become 1. The height then stays 30,
    // while the width still shrinks to 40 / 2 = 20 and 40 / 3 = 13.
    EXPECT_EQ(steps(10, true, 40, 30), (Steps{{2, 1, 1, 1, 20, 30}, {3, 1, 1, 1, 13, 30}}));
    // Size 0 plans no pass at all, whereas size 1 still takes one pass of radius 1 on a copy that
    // is not shrunk.
    EXPECT_EQ(steps(0, false, 40, 30), Steps{});
    EXPECT_EQ(steps(1, false, 40, 30), (Steps{{1, 1, 1, 1, 40, 30}}));
    // Size 100: half 51 in steps of 8 while more than 14 remain, then 5, 5 and the last 1.
    const Steps large = steps(100, false, 64, 48);
    std::vector<int> radii;
    int total = 0;
    for (const auto& s : large) {
        radii.push_back(std::get<0>(s));
        total += std::get<0>(s);
    }
    // The radii must add up to the half size, (100 >> 1) | 1 = 51, or the dilation would stop
    // short or go too far. The shrunk size is the picture divided by the radius, so the first pass
    // works on 64 / 8 by 48 / 8 texels and the last on the full picture.
    EXPECT_EQ(radii, (std::vector<int>{8, 8, 8, 8, 8, 5, 5, 1}));
    EXPECT_EQ(total, 51);
    EXPECT_EQ(large.front(), std::make_tuple(8, 8, 3, 3, 8, 6));
    EXPECT_EQ(large.back(), std::make_tuple(1, 1, 1, 1, 64, 48));

    // Up to here nothing is shrunk; above 20 the excess counts only to the power 0.75. Size 30
    // gives (5.62 + 20) / 30, about 0.85.
    EXPECT_EQ(CDilateEllipseFast::ResizeFactor(20), 1.0);
    EXPECT_EQ(CDilateEllipseFast::ResizeFactor(100), 0.5);  // (80^0.75 + 20) / 100 is below the half
    EXPECT_NEAR(CDilateEllipseFast::ResizeFactor(30), (std::pow(10.0, 0.75) + 20) / 30, 1e-12);
}

// A dark picture with a bright square of side 6 at (17, 12), opaque.
Image Square(PixelFormat format, int w = 40, int h = 30) {
    Image i = opstest::Blank(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Columns 17 to 22 and rows 12 to 17. Outside() below repeats these bounds as
            // literals, so the two must change together.
            const bool inside = x >= 17 && x < 23 && y >= 12 && y < 18;
            i.setRgba(x, y, 0, inside ? 1.0f : 0.0f);
            i.setRgba(x, y, 1, inside ? 0.6f : 0.0f);
            // The same inside and outside the square, which lets the dilation test see whether a
            // channel with nothing to grow is left alone.
            i.setRgba(x, y, 2, 0.2f);
            i.setRgba(x, y, 3, 1.0f);
        }
    return i;
}

// How far (x, y) lies outside the square, in texels (0 inside): straight, and along the farther
// axis.
double Outside(int x, int y, bool straight = true) {
    // Counted from the outermost bright texel, so the first dark one is 1 away. (14, 20) is 3 off
    // on both axes: 4.24 straight and 3 along the farther axis.
    const int dx = x < 17 ? 17 - x : (x > 22 ? x - 22 : 0);
    const int dy = y < 12 ? 12 - y : (y > 17 ? y - 17 : 0);
    return straight ? std::hypot(dx, dy) : std::max(dx, dy);
}

TEST_P(MorphOps, TheDilationGrowsABrightSquareByAboutHalfItsSizeAndNoFurther) {
    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced" : "full size");
        // Size 12 gives a half of 6 | 1 = 7 and size 24 gives 13, the same odd half that the pass
        // plan adds up to.
        const int size = reduced ? 24 : 12, half = ((size >> 1) | 1);
        const Image in = Square(kPixelFormatBGRA8);
        TextureParams src = Texture(in);
        TextureParams dst = Texture(kPixelFormatBGRA8, 40, 30);
        ASSERT_TRUE(Run(dst, [&] {
            CDilateEllipseFast dilate(gpu());
            return reduced ? dilate.ProcessResize(src, dst, size, false, false, true, nullptr, nullptr)
                           : dilate.Process(src, dst, size, false, false, true, nullptr, nullptr);
        }));
        const Image out = Fetch(dst);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                // The shrunk copies are blurred, so the grown edge falls off softly rather than
                // stopping dead; far beyond the size only a trace is left.
                const double d = Outside(x, y);
                const float red = out.rgba(x, y, 0);
                // Only the inner half of the growth is held to being bright: for size 12 that is
                // up to 3.5 texels out. Between there and the outer limit of 14 any value passes,
                // because the falloff is soft.
                const float least = d <= half / 2.0 ? 0.9f : 0.0f;
                const float most = Outside(x, y, false) > 2 * half ? 0.1f : 1.0f;
                ASSERT_GE(red, least) << "(" << x << ", " << y << "), " << d << " outside";
                ASSERT_LE(red, most) << "(" << x << ", " << y << "), " << d << " outside";
                ASSERT_NEAR(out.rgba(x, y, 2), opstest::Quantised(0.2f), 0.5f / 255) << "a flat channel stays flat";
                ASSERT_EQ(out.rgba(x, y, 3), 1.0f);
            }
    }
}

TEST_P(MorphOps, AConstantPictureSurvivesDilationAndErosion) {
    // 0.4 is exactly 102 / 255, so the picture is stored without rounding. With a tolerance below
    // one 8-bit step, a blur or max that drifts by a single step in any channel fails.
    const Image grey = opstest::Blank(37, 23, kPixelFormatBGRA8, 0.4f);
    TextureParams src = Texture(grey);
    TextureParams dst = Texture(kPixelFormatBGRA8, 37, 23);
    struct Case {
        int size;
        bool maxFilter;
        bool reduced;
    };
    // Size 0 has no passes to run, yet the picture must still arrive in the separate target. The
    // other cases are a dilation, an erosion and the path through a reduced copy.
    for (const Case& c : {Case{0, true, false}, Case{10, true, false}, Case{10, false, false}, Case{60, true, true}}) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << (c.maxFilter ? " dilation" : " erosion"));
        ASSERT_TRUE(Run(dst, [&] {
            CDilateEllipseFast dilate(gpu());
            return c.reduced ? dilate.ProcessResize(src, dst, c.size, true, false, c.maxFilter, nullptr, nullptr)
                             : dilate.Process(src, dst, c.size, true, false, c.maxFilter, nullptr, nullptr);
        }));
        opstest::ExpectNear(Fetch(dst), grey, 0.51f / 255);
    }
}

TEST_P(MorphOps, AnErosionRemovesASquareSmallerThanItsSize) {
    TextureParams src = Texture(Square(kPixelFormatBGRA8));
    TextureParams dst = Texture(kPixelFormatBGRA8, 40, 30);
    // No texel of the six-wide square is more than 3 away from a dark one, and an erosion of size
    // 14 has a half of 7, so darkness reaches even the middle.
    ASSERT_TRUE(Run(dst, [&] {
        return CDilateEllipseFast(gpu()).Process(src, dst, 14, false, false, false, nullptr, nullptr);
    }));
    const Image out = Fetch(dst);
    // The middle is only required to be nearly dark, as the shrunk copies are soft; a texel far
    // from the square has nothing but zeros around it and must be exactly 0.
    EXPECT_LT(out.rgba(19, 14, 0), 0.05f) << "the square's middle";
    EXPECT_EQ(out.rgba(2, 2, 0), 0.0f);
}

TEST_P(MorphOps, ASwappedSourceDilatesAsItsTwinDoes) {
    // Regression: the work textures are the unswapped twin of a swapped source, and the blur of the
    // shrunk copy compared their formats strictly, so a swapped source failed without a picture.
    const Image plain = Square(kPixelFormatBGRA8);
    // Filled colour by colour, so both textures show the same picture while storing its channels
    // in different orders.
    Image swapped = opstest::Blank(40, 30, kPixelFormatARGB8);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            for (int c = 0; c < 4; ++c)
                swapped.setRgba(x, y, c, plain.rgba(x, y, c));
    TextureParams a = Texture(plain), b = Texture(swapped);
    TextureParams outA = Texture(kPixelFormatBGRA8, 40, 30), outB = Texture(kPixelFormatARGB8, 40, 30);
    TextureParams given = Texture(kPixelFormatARGB8, 40, 30);
    // The second round hands in a temporary in the source's own swapped format, so both ways of
    // getting a work texture are covered.
    for (bool withTemporary : {false, true}) {
        SCOPED_TRACE(withTemporary ? "a temporary given" : "temporaries made");
        ASSERT_TRUE(Run(outA, [&] {
            return CDilateEllipseFast(gpu()).Process(a, outA, 12, false, false, true, nullptr, nullptr);
        }));
        ASSERT_TRUE(Run(outB, [&] {
            return CDilateEllipseFast(gpu()).Process(b, outB, 12, false, false, true, withTemporary ? &given : nullptr,
                                                     nullptr);
        }));
        const Image ra = Fetch(outA), rb = Fetch(outB);
        Image asTwin = opstest::Blank(40, 30, kPixelFormatBGRA8);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                for (int c = 0; c < 4; ++c)
                    asTwin.setRgba(x, y, c, rb.rgba(x, y, c));
        // No tolerance: the channel order may change where a value is stored, but not the value.
        opstest::ExpectNear(asTwin, ra, 0);
    }
}

TEST_P(MorphOps, AnAlphaOnlyDilationKeepsTheColours) {
    Image in = opstest::Patterned(24, 18, kPixelFormatBGRA8, 2);
    // Alpha becomes a patch of 4 x 2 opaque texels in a transparent picture; the patterned colours
    // stay as they are.
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 24; ++x)
            in.setRgba(x, y, 3, x >= 10 && x < 14 && y >= 8 && y < 10 ? 1.0f : 0.0f);
    TextureParams src = Texture(in);
    TextureParams dst = Texture(kPixelFormatBGRA8, 24, 18);
    ASSERT_TRUE(Run(dst, [&] {
        // The fifth argument, false in the other dilations here, is what limits this one to alpha.
        return CDilateEllipseFast(gpu()).Process(src, dst, 8, false, true, true, nullptr, nullptr);
    }));
    const Image out = Fetch(dst);
    int grown = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 24; ++x) {
            // The colours must match to the bit, also where alpha grew, and no texel may lose
            // alpha.
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(out.rgba(x, y, c), in.rgba(x, y, c)) << "(" << x << ", " << y << ")";
            ASSERT_GE(out.rgba(x, y, 3), in.rgba(x, y, 3));
            grown += out.rgba(x, y, 3) > 0 && in.rgba(x, y, 3) == 0;
        }
    // The patch itself has 8 texels, so more than 20 newly covered ones means growth all round and
    // not a stray texel at its rim.
    EXPECT_GT(grown, 20) << "the opaque patch grew";
}

// ---------------------------------------------------------------------------------------------
// Diagonal scanner

class RecordingScanner : public GPUImageDiagonalScanner {
public:
    // The helper can be null because the override below replaces the drawing: the base class only
    // decides which diagonal comes next.
    RecordingScanner(int width, int height) : GPUImageDiagonalScanner(nullptr, width, height) {}
    // Called through Iterate. The diagonal is recorded before the answer is returned, so one whose
    // pass fails appears in `seen` as well.
    bool ProcessDiagonal(int index, int start, int length) override {
        seen.emplace_back(index, start, length);
        return answer;
    }
    std::vector<std::tuple<int, int, int>> seen;
    bool answer = true;
};

TEST(DiagonalScanner, HandsOutEveryDiagonalWithItsStartAndLength) {
    using Diagonals = std::vector<std::tuple<int, int, int>>;  // index, start row, length
    struct Case {
        int width;
        int height;
        Diagonals expected;
    };
    // The start row is height - 1 - index, held at 0, and the lengths rise, level off at the
    // shorter side and fall again. In each table they add up to width * height, so no texel is
    // missed or visited twice: 1 + 2 + 3 + 3 + 2 + 1 = 12 for 4 x 3.
    const Case cases[] = {
        {4, 3, {{0, 2, 1}, {1, 1, 2}, {2, 0, 3}, {3, 0, 3}, {4, 0, 2}, {5, 0, 1}}},
        {3, 4, {{0, 3, 1}, {1, 2, 2}, {2, 1, 3}, {3, 0, 3}, {4, 0, 2}, {5, 0, 1}}},
        {2, 5, {{0, 4, 1}, {1, 3, 2}, {2, 2, 2}, {3, 1, 2}, {4, 0, 2}, {5, 0, 1}}},
        {1, 1, {{0, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        RecordingScanner scanner(c.width, c.height);
        EXPECT_EQ(scanner.DiagonalsNumber(), c.width + c.height - 1);
        // This is the height even when the width is smaller, so it is an upper bound and not the
        // longest diagonal met: 5 for 2 x 5, whose diagonals have at most 2 texels.
        EXPECT_EQ(scanner.MaxDiagonalLength(), c.height);
        // The body is empty because Iterate does the work. With every pass answering true, false
        // can only mean that the diagonals have run out.
        while (scanner.Iterate()) {
        }
        EXPECT_EQ(scanner.seen, c.expected);
        EXPECT_FALSE(scanner.Iterate()) << "once all are handed out";
        EXPECT_EQ(scanner.seen.size(), c.expected.size());
    }
}

TEST(DiagonalScanner, AnswersWhatItsPassAnswersAndStartsAgainOnReset) {
    RecordingScanner scanner(4, 3);
    scanner.answer = false;
    // A failed pass and the end of the scan both come back as false, so a loop over Iterate stops
    // at the first failure.
    EXPECT_FALSE(scanner.Iterate());
    scanner.answer = true;
    EXPECT_TRUE(scanner.Iterate());
    EXPECT_EQ(std::get<0>(scanner.seen.back()), 1) << "a failed pass still moves on";
    // Only the position goes back to the first diagonal; the scanner's size is kept and the
    // recording goes on after the earlier entries.
    scanner.Reset();
    EXPECT_TRUE(scanner.Iterate());
    EXPECT_EQ(std::get<0>(scanner.seen.back()), 0);
}

}  // namespace
