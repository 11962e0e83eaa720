// The primitives under the drawing and painting operations, against scalar references and the rules
// written in Imaging.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "platform/imaging/Imaging.h"

using namespace imaging;

namespace {

// Fills every byte a test has not set. Finding it afterwards in a skipped alpha, in row padding or
// in the guard shows that the function did not write there.
constexpr uint8_t kMark = 0xA5;

// An 8-bit picture of `channels` samples per pixel with a border of `bx` columns and `by` rows
// around the roi that windowed filters read, spare bytes per row and a guard after the last row.
struct Bordered {
    // The step counts border and padding: 4 pixels of 4 channels with bx = 2 give (4 + 4) * 4 + 5
    // = 37 bytes. The default padding makes it odd for four channels, so rows do not all start
    // aligned.
    Bordered(int w, int h, int ch, int bx = 0, int by = 0, int pad = 5)
        : width(w), height(h), channels(ch), bx(bx), by(by), step((w + 2 * bx) * ch + pad),
          bytes(size_t(step) * (h + 2 * by) + 16, kMark) {}
    // (x, y) relative to the roi; the border lies at negative and past-the-end coordinates.
    uint8_t& at(int x, int y, int c = 0) { return bytes[size_t(y + by) * step + size_t(x + bx) * channels + c]; }
    // Filters get this pointer and reach the border through negative offsets from it, so the
    // border must be at least as wide as their reach.
    uint8_t* roi() { return &at(0, 0); }
    IppiSize size() const { return {width, height}; }
    // Fills the border as well as the roi, since windowed filters read both; row padding and guard
    // keep their mark. A small span gives dark pictures or many equal samples.
    void Fill(uint32_t seed, int span = 256) {
        for (int y = -by; y < height + by; ++y)
            for (int x = -bx; x < width + bx; ++x)
                for (int c = 0; c < channels; ++c) {
                    // A linear congruential step that wraps at 32 bits, so a seed gives the same
                    // picture on every run. The sample comes from the top byte, as the low bits of
                    // such a generator repeat quickly.
                    seed = seed * 1664525u + 1013904223u;
                    at(x, y, c) = uint8_t((seed >> 24) % span);
                }
    }
    // Members are initialised in declaration order: step needs the sizes before it, and bytes
    // below needs step. Moving bytes ahead of them would size the buffer from unset values.
    int width, height, channels, bx, by, step;
    std::vector<uint8_t> bytes;
};

// Takes a copy because nth_element reorders it. For an even count this is the upper of the two
// middle samples: with 8 samples index 4, the fifth smallest. The filter has to follow the same
// convention for even windows. The vector must not be empty.
uint8_t MedianOf(std::vector<uint8_t> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Median

TEST(ImagingMedian, EqualsTheSortedMiddleOverEveryWindowShape) {
    // Shapes include even sides, an anchor off the centre, 16-bit and 32-bit window counts, and a
    // roi wider than one stripe of column histograms (about 480 columns).
    const struct {
        int w, h, mw, mh, ax, ay, span;
    } cases[] = {
        {7, 5, 1, 1, 0, 0, 256},  {9, 6, 3, 3, 1, 1, 256},  {8, 7, 5, 3, 4, 0, 256},  {6, 9, 2, 4, 0, 3, 256},
        {11, 4, 7, 1, 3, 0, 16},  {5, 5, 1, 9, 0, 4, 3},    {600, 3, 3, 3, 1, 1, 256}, {520, 2, 45, 3, 22, 1, 40},
        {3, 2, 257, 257, 128, 128, 256},
        // Windows of up to 49 samples and 9 x 9, taken sample by sample: 3 x 3 and selection
        // networks, rows longer than the 64 pixels worked at once, and the smallest window past them.
        {1, 1, 3, 3, 1, 1, 256},  {70, 3, 3, 3, 0, 2, 256},  {67, 4, 5, 5, 2, 2, 256}, {65, 5, 7, 7, 3, 3, 256},
        {13, 6, 9, 5, 8, 0, 256}, {4, 9, 1, 49, 0, 24, 256}, {66, 3, 7, 8, 3, 4, 256}, {130, 2, 3, 1, 1, 0, 2},
        {69, 4, 9, 9, 4, 2, 256},
    };
    for (const auto& c : cases) {
        for (bool allFour : {false, true}) {
            // A border of a whole mask on each side covers any anchor inside the mask, as a window
            // reaches at most mask - 1 pixels past the roi.
            Bordered src(c.w, c.h, 4, c.mw, c.mh), dst(c.w, c.h, 4);
            src.Fill(uint32_t(c.w * 31 + c.mw), c.span);
            const IppiSize mask{c.mw, c.mh};
            const IppiPoint anchor{c.ax, c.ay};
            const IppStatus s = allFour ? ippiFilterMedian_8u_C4R(src.roi(), src.step, dst.roi(), dst.step, dst.size(), mask, anchor)
                                        : ippiFilterMedian_8u_AC4R(src.roi(), src.step, dst.roi(), dst.step, dst.size(), mask, anchor);
            ASSERT_EQ(s, ippStsNoErr);
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    for (int ch = 0; ch < 4; ++ch) {
                        // The AC4 form skips the fourth channel, so the destination must still
                        // hold the mark there.
                        if (ch == 3 && !allFour) {
                            ASSERT_EQ(dst.at(x, y, 3), kMark);
                            continue;
                        }
                        std::vector<uint8_t> window;
                        // The anchor is the window cell lying over the output pixel. A 5 x 3 mask
                        // anchored at (4, 0) covers columns x - 4 to x and rows y to y + 2.
                        for (int j = 0; j < c.mh; ++j)
                            for (int i = 0; i < c.mw; ++i)
                                window.push_back(src.at(x - c.ax + i, y - c.ay + j, ch));
                        ASSERT_EQ(dst.at(x, y, ch), MedianOf(window))
                            << c.w << "x" << c.h << " mask " << c.mw << "x" << c.mh << " at " << x << "," << y << "," << ch;
                    }
            // The last guard byte catches a write running past the end of the picture.
            EXPECT_EQ(dst.bytes.back(), kMark);
        }
    }
}

// A mask side must be at least 1 and an anchor must lie from 0 to side - 1. The first two rows
// break both rules and expect the mask error, so the mask has to be checked before the anchor.
TEST(ImagingMedian, RefusesBadMasksAndAnchors) {
    Bordered src(4, 4, 4, 2, 2), dst(4, 4, 4);
    const struct {
        IppiSize mask;
        IppiPoint anchor;
        IppStatus expected;
    } cases[] = {
        {{0, 3}, {0, 1}, ippStsMaskSizeErr}, {{3, -1}, {1, 0}, ippStsMaskSizeErr}, {{3, 3}, {3, 1}, ippStsAnchorErr},
        {{3, 3}, {1, -1}, ippStsAnchorErr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ippiFilterMedian_8u_C4R(src.roi(), src.step, dst.roi(), dst.step, dst.size(), c.mask, c.anchor), c.expected);
    EXPECT_EQ(ippiFilterMedian_8u_AC4R(nullptr, src.step, dst.roi(), dst.step, dst.size(), {3, 3}, {1, 1}), ippStsNullPtrErr);
    // A refused call must leave the destination untouched, so arguments are checked before the
    // first write.
    EXPECT_TRUE(std::all_of(dst.bytes.begin(), dst.bytes.end(), [](uint8_t b) { return b == kMark; }));
}

// ---------------------------------------------------------------------------------------------
// Sharpen

TEST(ImagingSharpen, TheFixedKernelRoundsHalvesToEvenAndSaturates) {
    // (16 * centre - the eight neighbours) / 8.
    const struct {
        // The ring enters eight times, so the result is 2 * centre - ring before limiting: 255 in
        // 0 gives 510 and saturates to 255, while 0 in 255 gives -255 and ends at 0.
        int centre, ring;  // every neighbour has the value `ring`
        int expected;
    } cases[] = {
        {100, 60, 140}, {60, 60, 60}, {255, 0, 255}, {0, 255, 0}, {10, 13, 7},  // 7: (160 - 104) / 8
        {1, 1, 1},      {3, 5, 1},    // (48 - 40) / 8 = 1
    };
    for (const auto& c : cases) {
        Bordered src(1, 1, 4, 1, 1), dst(1, 1, 4);
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x)
                for (int ch = 0; ch < 4; ++ch)
                    src.at(x, y, ch) = uint8_t(x == 0 && y == 0 ? c.centre : c.ring);
        ASSERT_EQ(ippiFilterSharpen_8u_AC4R(src.roi(), src.step, dst.roi(), dst.step, dst.size()), ippStsNoErr);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(dst.at(0, 0, ch), c.expected) << c.centre << " in " << c.ring;
        EXPECT_EQ(dst.at(0, 0, 3), kMark);
    }
    // Halves go to the even neighbour: 4 / 8 -> 0, 12 / 8 -> 2, 20 / 8 -> 2, -4 / 8 -> 0.
    const struct {
        int centre;
        // Neighbours not listed are zero. Centre 1 with four 3s gives 16 - 12 = 4, and centre 2
        // with two 6s gives 32 - 12 = 20, so the quotients fall exactly on a half.
        uint8_t ring[8];
        int expected;
    } halves[] = {{1, {3, 3, 3, 3}, 0}, {1, {1, 1, 1, 1}, 2}, {2, {6, 6}, 2}, {1, {10, 10}, 0}};
    for (const auto& c : halves) {
        Bordered src(1, 1, 4, 1, 1), dst(1, 1, 4);
        std::fill(src.bytes.begin(), src.bytes.end(), 0);
        src.at(0, 0, 0) = uint8_t(c.centre);
        // Offsets of the eight neighbours, the centre left out. Their order does not matter, as
        // all of them carry the same weight.
        const int ring[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
        for (int i = 0; i < 8; ++i)
            src.at(ring[i][0], ring[i][1], 0) = c.ring[i];
        ASSERT_EQ(ippiFilterSharpen_8u_AC4R(src.roi(), src.step, dst.roi(), dst.step, dst.size()), ippStsNoErr);
        EXPECT_EQ(dst.at(0, 0, 0), c.expected) << "centre " << c.centre;
    }
}

// ---------------------------------------------------------------------------------------------
// Separable filter

namespace {

// The direct form: weight column[j] * row[i] meets source pixel (x + ax - i, y + ay - j).
double Direct(Bordered& src, int x, int y, int c, const std::vector<float>& row, int ax, const std::vector<float>& col, int ay) {
    // Sums in double, unrounded and unlimited; the caller clamps before comparing.
    double sum = 0;
    for (size_t j = 0; j < col.size(); ++j)
        for (size_t i = 0; i < row.size(); ++i)
            sum += double(col[j]) * row[i] * src.at(x + ax - int(i), y + ay - int(j), c);
    return sum;
}

// Picks the entry point by channel count, with every count other than 1 and 3 going to the
// four-channel form. The roi size comes from dst, so src must be at least as large and have a
// border covering the kernel.
IppStatus Separable(int channels, Bordered& src, Bordered& dst, const std::vector<float>& row, int ax,
                    const std::vector<float>& col, int ay) {
    auto f = channels == 1 ? ippiFilterSeparable32f_8u_C1R : channels == 3 ? ippiFilterSeparable32f_8u_C3R : ippiFilterSeparable32f_8u_C4R;
    return f(src.roi(), src.step, dst.roi(), dst.step, dst.size(), row.data(), int(row.size()), ax, col.data(),
             int(col.size()), ay);
}

// Returns 2 * radius + 1 weights with 1 at the centre, not divided by their sum. Gauss(5, 1.0f)
// sums to about 2.5, so two such passes brighten a flat area about 6.3 times.
std::vector<float> Gauss(int radius, float sigma) {
    std::vector<float> k;
    for (int i = -radius; i <= radius; ++i)
        k.push_back(std::exp(-float(i * i) / (2 * sigma * sigma)));
    return k;
}

}  // namespace

TEST(ImagingSeparable, MatchesTheDirectFormWithinOne) {
    // Dark pictures, so that the unnormalised sums stay below saturation; odd and even heights
    // (rows come in pairs), widths past one stripe, and a kernel that is not symmetric.
    const struct {
        int channels, w, h;
        std::vector<float> row, col;
        // Samples stay below this value. In the first row the kernels sum to about 2.5 and 1.27,
        // so samples up to 11 give at most about 35, well under 255.
        int span;
    } cases[] = {
        {1, 37, 9, Gauss(5, 1.0f), Gauss(2, 0.5f), 12},
        {3, 23, 6, Gauss(5, 1.0f), Gauss(5, 1.0f), 12},
        {4, 310, 5, Gauss(27, 8.5f), Gauss(27, 8.5f), 2},
        {4, 9, 4, {0.25f, 1.5f, -0.5f, 0.125f}, {0.5f, 0.75f}, 120},
    };
    for (const auto& c : cases) {
        // For an even length the anchor falls right of the middle: four weights give 2 and two
        // give 1, which exercises an uneven reach.
        const int ax = int(c.row.size()) / 2, ay = int(c.col.size()) / 2;
        Bordered src(c.w, c.h, c.channels, int(c.row.size()), int(c.col.size())), dst(c.w, c.h, c.channels);
        src.Fill(7, c.span);
        ASSERT_EQ(Separable(c.channels, src, dst, c.row, ax, c.col, ay), ippStsNoErr);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                for (int ch = 0; ch < c.channels; ++ch) {
                    // The filter limits its output to 0..255, so the reference is clamped the same
                    // way; the negative weight in the last kernel can pull a sum below zero. The
                    // tolerance of 1 leaves room for rounding and for float sums.
                    const double expected = std::clamp(Direct(src, x, y, ch, c.row, ax, c.col, ay), 0.0, 255.0);
                    ASSERT_NEAR(dst.at(x, y, ch), expected, 1.0) << c.channels << " channels at " << x << "," << y;
                }
    }
}

TEST(ImagingSeparable, IsATrueConvolutionAndAPixelsResultDoesNotDependOnTheRoi) {
    // Weight i meets the pixel anchor - i to the right: {1, 0, 0} with anchor 1 reads x + 1, and
    // the column kernel {0, 0, 1} with anchor 1 reads the row above.
    Bordered src(5, 4, 1, 3, 3), dst(5, 4, 1);
    src.Fill(3);
    // Single-weight kernels turn the filter into a shift, so any mistake in direction shows at
    // once. For the column, j = 2 meets y + 1 - 2 = y - 1.
    const std::vector<float> right{1, 0, 0}, up{0, 0, 1};
    ASSERT_EQ(Separable(1, src, dst, right, 1, up, 1), ippStsNoErr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(dst.at(x, y), src.at(x + 1, y - 1)) << x << "," << y;

    // The same pixels filtered in a wide and a narrow roi, of odd and even heights, come out alike:
    // vector body, tail and the pairing of rows compute each sample alike.
    const std::vector<float> k = Gauss(6, 2.3f);
    // The narrow picture is cut from the wide one at (60, 5), border included: its last border
    // row, 14, comes from row 19, the last one the wide picture has. The odd row offset makes rows
    // pair differently in the two runs.
    Bordered wide(70, 7, 4, 13, 13), narrow(3, 2, 4, 13, 13);
    wide.Fill(11, 3);
    for (int y = -13; y < 2 + 13; ++y)
        for (int x = -13; x < 3 + 13; ++x)
            for (int c = 0; c < 4; ++c)
                narrow.at(x, y, c) = wide.at(x + 60, y + 5, c);
    Bordered wideOut(70, 7, 4), narrowOut(3, 2, 4);
    ASSERT_EQ(Separable(4, wide, wideOut, k, 6, k, 6), ippStsNoErr);
    ASSERT_EQ(Separable(4, narrow, narrowOut, k, 6, k, 6), ippStsNoErr);
    // Compared for equality, without a tolerance: rounding that depended on a pixel's place in the
    // row or on its partner row would show here.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(narrowOut.at(x, y, c), wideOut.at(x + 60, y + 5, c)) << x << "," << y << "," << c;
}

TEST(ImagingSeparable, RefusesBadKernels) {
    // One channel on purpose: the rows take 15 and 9 bytes, fewer than the 16 that four pixels of
    // four channels need, which is what the C4R call below has to refuse.
    Bordered src(4, 4, 1, 3, 3), dst(4, 4, 1);
    const float k[3] = {1, 1, 1};
    EXPECT_EQ(ippiFilterSeparable32f_8u_C1R(src.roi(), src.step, dst.roi(), dst.step, dst.size(), nullptr, 3, 1, k, 3, 1), ippStsNullPtrErr);
    EXPECT_EQ(ippiFilterSeparable32f_8u_C1R(src.roi(), src.step, dst.roi(), dst.step, dst.size(), k, 0, 0, k, 3, 1), ippStsMaskSizeErr);
    // With three weights the valid anchors are 0 to 2, so 3 is the first one refused.
    EXPECT_EQ(ippiFilterSeparable32f_8u_C1R(src.roi(), src.step, dst.roi(), dst.step, dst.size(), k, 3, 3, k, 3, 1), ippStsAnchorErr);
    EXPECT_EQ(ippiFilterSeparable32f_8u_C4R(src.roi(), src.step, dst.roi(), dst.step, dst.size(), k, 3, 1, k, 3, 1), ippStsStepErr);
    EXPECT_TRUE(std::all_of(dst.bytes.begin(), dst.bytes.end(), [](uint8_t b) { return b == kMark; }));
}

// ---------------------------------------------------------------------------------------------
// Gray, negation, channel copy

TEST(ImagingGray, WeightsChannelZeroAsRed) {
    // The values follow the weights 0.299, 0.587 and 0.114, rounded to nearest: (10, 20, 30) gives
    // 2.99 + 11.74 + 3.42 = 18.15, so 18, and full green gives 149.7, so 150.
    const struct {
        uint8_t c0, c1, c2;
        uint8_t gray;
    } cases[] = {{255, 0, 0, 76}, {0, 255, 0, 150}, {0, 0, 255, 29}, {255, 255, 255, 255}, {10, 20, 30, 18}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        // The fourth sample is a bright 200 so that a version which mixed alpha into the sum would
        // differ from the three-channel result.
        const uint8_t three[3] = {c.c0, c.c1, c.c2}, four[4] = {c.c0, c.c1, c.c2, 200};
        uint8_t a = kMark, b = kMark;
        ASSERT_EQ(ippiRGBToGray_8u_C3C1R(three, 3, &a, 1, {1, 1}), ippStsNoErr);
        ASSERT_EQ(ippiRGBToGray_8u_AC4C1R(four, 4, &b, 1, {1, 1}), ippStsNoErr);
        EXPECT_EQ(a, c.gray) << int(c.c0) << "," << int(c.c1) << "," << int(c.c2);
        EXPECT_EQ(b, c.gray);
    }
}

TEST(ImagingGray, NotAndThePlaneIntoOneOfThreeChannels) {
    Bordered plane(3, 2, 1), rgb(3, 2, 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            plane.at(x, y) = uint8_t(x * 100 + y);
    // Starting one byte into the roi selects channel 1 of each pixel. The copy must come before
    // the negation, which works in place and destroys the values compared below.
    ASSERT_EQ(ippiCopy_8u_C1C3R(plane.roi(), plane.step, rgb.roi() + 1, rgb.step, plane.size()), ippStsNoErr);
    ASSERT_EQ(ippiNot_8u_C1IR(plane.roi(), plane.step, plane.size()), ippStsNoErr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(rgb.at(x, y, 1), x * 100 + y);
            EXPECT_EQ(rgb.at(x, y, 0), kMark);
            EXPECT_EQ(rgb.at(x, y, 2), kMark);
            EXPECT_EQ(plane.at(x, y), 255 - (x * 100 + y));
        }
    EXPECT_EQ(plane.bytes[3], kMark);  // the row's padding
}

// ---------------------------------------------------------------------------------------------
// 16-bit

TEST(Imaging16u, ConversionsSaturateAndScalingRoundsHalvesToEven) {
    const Ipp16u wide[4] = {255, 256, 65535, 7};
    Ipp8u narrow[4];
    ASSERT_EQ(ippiConvert_16u8u_C4R(wide, 8, narrow, 4, {1, 1}), ippStsNoErr);
    EXPECT_EQ(std::vector<int>(narrow, narrow + 4), (std::vector<int>{255, 255, 255, 7}));
    Ipp16u back[4];
    // Widening keeps the number as it is: 7 stays 7 and is not stretched to the 16-bit range.
    ASSERT_EQ(ippiConvert_8u16u_C4R(narrow, 4, back, 8, {1, 1}), ippStsNoErr);
    EXPECT_EQ(back[3], 7);

    const struct {
        Ipp16u x, value;
        // The product is divided by 2 to this power: 3 * 64 / 128 = 1.5 rounds to 2, and 5 * 64 /
        // 128 = 2.5 also to 2. A negative scale multiplies, 5 * 1 * 4 = 20, and a scale of 40
        // brings even 65535 * 65535 down to 0.
        int scale;
        Ipp16u expected;
    } cases[] = {
        {1, 64, 7, 0},       {3, 64, 7, 2},    {5, 64, 7, 2},          {200, 128, 7, 200}, {200, 192, 7, 300},
        {65535, 256, 7, 65535}, {300, 3, 0, 900}, {40000, 2, 0, 65535}, {5, 1, -2, 20},     {65535, 65535, 40, 0},
    };
    for (const auto& c : cases) {
        // The fourth sample is not scaled and must still be 9 afterwards; only three factors are
        // passed.
        Ipp16u px[4] = {c.x, c.x, c.x, 9};
        const Ipp16u values[3] = {c.value, c.value, 1};
        ASSERT_EQ(ippiMulC_16u_AC4IRSfs(values, px, 8, {1, 1}, c.scale), ippStsNoErr);
        EXPECT_EQ(px[0], c.expected) << c.x << " * " << c.value << " >> " << c.scale;
        EXPECT_EQ(px[3], 9);
    }
}

TEST(Imaging16u, HSVKeepsHueAndSaturationOverSixteenBitsAndValueInTheInputsUnits) {
    // Channel 0 is read as red; 120 degrees is 21845, 240 degrees 43690.
    const struct {
        // A full turn of hue is 65535, so 30 degrees is 5461. Saturation is (max - min) / max over
        // the same range, 127 / 255 giving 32639, and value is simply the maximum. Greys and black
        // have hue and saturation 0.
        Ipp16u rgb[3], hsv[3];
    } cases[] = {
        {{200, 0, 0}, {0, 65535, 200}},     {{0, 200, 0}, {21845, 65535, 200}}, {{0, 0, 200}, {43690, 65535, 200}},
        {{90, 90, 90}, {0, 0, 90}},         {{0, 0, 0}, {0, 0, 0}},             {{200, 100, 0}, {5461, 65535, 200}},
        {{255, 128, 128}, {0, 32639, 255}}, {{60000, 0, 30000}, {60074, 65535, 60000}},  // 330 degrees
    };
    for (const auto& c : cases) {
        const Ipp16u px[4] = {c.rgb[0], c.rgb[1], c.rgb[2], 7};
        // The fourth samples are preset to 4242 in both outputs, as both conversions must leave
        // the destination's alpha alone, whatever the source holds.
        Ipp16u hsv[4] = {1, 1, 1, 4242}, rgb[4] = {1, 1, 1, 4242};
        ASSERT_EQ(ippiRGBToHSV_16u_AC4R(px, 8, hsv, 8, {1, 1}), ippStsNoErr);
        EXPECT_EQ(std::vector<int>(hsv, hsv + 4), (std::vector<int>{c.hsv[0], c.hsv[1], c.hsv[2], 4242}))
            << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2];
        ASSERT_EQ(ippiHSVToRGB_16u_AC4R(hsv, 8, rgb, 8, {1, 1}), ippStsNoErr);
        for (int ch = 0; ch < 3; ++ch)  // hue steps of 1/65535 turn; exact for 8-bit values
            EXPECT_NEAR(rgb[ch], c.rgb[ch], c.rgb[ch] > 255 ? 3 : 0) << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2];
        EXPECT_EQ(rgb[3], 4242);
    }
    // A value scaled past 255 comes back in its own units, for the 8-bit conversion to saturate:
    // 120 degrees at a third saturation and value 400.
    const Ipp16u bright[4] = {21845, 21845, 400, 0};
    Ipp16u out[4];
    ASSERT_EQ(ippiHSVToRGB_16u_AC4R(bright, 8, out, 8, {1, 1}), ippStsNoErr);
    EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{267, 400, 267}));
}

TEST(Imaging16u, EveryEightBitColourSurvivesTheHSVRoundTrip) {
    // Red goes in steps of 3 and green in steps of 5 while blue takes all 256 levels, giving 86 *
    // 52 * 256 = 1144832 colours.
    std::vector<Ipp16u> px, hsv, back;
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; ++b)
                px.insert(px.end(), {Ipp16u(r), Ipp16u(g), Ipp16u(b), 0});
    const int n = int(px.size() / 4);
    hsv.resize(px.size());
    back.resize(px.size());
    // The colours form one row of n pixels, with a step of 8 bytes per pixel of four 16-bit
    // samples.
    ASSERT_EQ(ippiRGBToHSV_16u_AC4R(px.data(), n * 8, hsv.data(), n * 8, {n, 1}), ippStsNoErr);
    ASSERT_EQ(ippiHSVToRGB_16u_AC4R(hsv.data(), n * 8, back.data(), n * 8, {n, 1}), ippStsNoErr);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(back[4 * i + c], px[4 * i + c]) << px[4 * i] << "," << px[4 * i + 1] << "," << px[4 * i + 2];
}

// The one-pass HSV scaling against the five steps it stands for, byte for byte: sizes from one pixel
// to odd widths with padded rows, factors that shrink, keep, saturate and wrap the hue, every
// 8-bit colour of a grid and, with few levels, greys and channels that tie.
TEST(Imaging16u, TheOnePassHSVScalingGivesTheFiveStepsBytes) {
    // Factors are divided by 128, in the order hue, saturation, value. {128, 128, 128} keeps the
    // colour, {141, 115, 154} is about 1.10, 0.90 and 1.20, and 65535 drives the products into
    // saturation.
    const Ipp16u factors[][3] = {{128, 128, 128}, {141, 115, 154}, {0, 0, 0}, {65535, 65535, 65535}, {256, 300, 64}, {127, 129, 1}};
    const struct {
        int w, h, span;
    } sizes[] = {{1, 1, 256}, {7, 3, 256}, {33, 5, 4}, {96, 224, 256}};
    for (const auto& size : sizes)
        for (const auto& f : factors) {
            // Built anew for every set of factors, since the in-place run at the end overwrites
            // src. The destination has a padding of 3 against 5, so mixing up the two steps would
            // misplace rows.
            Bordered src(size.w, size.h, 4), dst(size.w, size.h, 4, 0, 0, 3), steps(size.w, size.h, 4);
            src.Fill(uint32_t(size.w * 131 + f[0]), size.span);
            if (size.w == 96)  // a grid of every fourth level of each channel, 21504 colours
                for (int y = 0; y < size.h; ++y)
                    for (int x = 0; x < size.w; ++x) {
                        const int i = y * size.w + x;
                        // Red and green sweep 64 levels each, while blue and the low bits of red
                        // move on once per 4096 pixels: pixel 4096 becomes (1, 0, 7). The fourth
                        // channel keeps its random fill.
                        src.at(x, y, 0) = uint8_t(4 * (i % 64) + i / (64 * 64) % 4);
                        src.at(x, y, 1) = uint8_t(4 * (i / 64 % 64));
                        src.at(x, y, 2) = uint8_t(4 * (i / 64 / 64) + 3);
                    }
            // In bytes: 8 per pixel and 6 spare, that is three unused samples per row. It has to
            // stay even, because the vectors below are sized in samples by halving it.
            const int wideStep = size.w * 8 + 6;
            std::vector<Ipp16u> a(size_t(wideStep / 2) * size.h), b(a.size());
            ASSERT_EQ(ippiConvert_8u16u_C4R(src.roi(), src.step, a.data(), wideStep, src.size()), ippStsNoErr);
            ASSERT_EQ(ippiRGBToHSV_16u_AC4R(a.data(), wideStep, b.data(), wideStep, src.size()), ippStsNoErr);
            ASSERT_EQ(ippiMulC_16u_AC4IRSfs(f, b.data(), wideStep, src.size(), 7), ippStsNoErr);
            // Goes back into a, not into a new buffer: a still holds the alpha from the widening
            // step, which neither HSV conversion writes. The alpha in b is zero and would be lost
            // in the comparison.
            ASSERT_EQ(ippiHSVToRGB_16u_AC4R(b.data(), wideStep, a.data(), wideStep, src.size()), ippStsNoErr);
            ASSERT_EQ(ippiConvert_16u8u_C4R(a.data(), wideStep, steps.roi(), steps.step, src.size()), ippStsNoErr);
            ASSERT_EQ(ScaleHSV_8u_C4R(src.roi(), src.step, dst.roi(), dst.step, src.size(), f), ippStsNoErr);
            for (int y = 0; y < size.h; ++y)
                for (int x = 0; x < size.w; ++x)
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(dst.at(x, y, c), steps.at(x, y, c))
                            << size.w << "x" << size.h << " factors " << f[0] << "," << f[1] << "," << f[2] << " at " << x
                            << "," << y << "," << c;
            EXPECT_EQ(dst.bytes.back(), kMark);
            // In place, the same bytes.
            ASSERT_EQ(ScaleHSV_8u_C4R(src.roi(), src.step, src.roi(), src.step, src.size(), f), ippStsNoErr);
            // Compares pixels only, row by row, so the padding between rows does not take part.
            for (int y = 0; y < size.h; ++y)
                ASSERT_EQ(0, std::memcmp(&src.at(0, y), &steps.at(0, y), size_t(size.w) * 4)) << y;
        }
    const Ipp8u px[4] = {};
    Ipp8u out[4];
    // Both a missing factor array and a missing source must give the null pointer error.
    EXPECT_EQ(ScaleHSV_8u_C4R(px, 4, out, 4, {1, 1}, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ScaleHSV_8u_C4R(nullptr, 4, out, 4, {1, 1}, factors[0]), ippStsNullPtrErr);
}
