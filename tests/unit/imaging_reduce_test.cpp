// Bit reduction and the float <-> 16-bit conversions: the level placement, the three diffusions'
// weights and rounding, the Bayer cells, what a roi keeps apart, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/imaging/Imaging.h"

using namespace imaging;

namespace {

// A width x height picture of four samples per pixel, rows tight.
template <class T>
struct Pixels {
    // The width is widened to size_t before multiplying, so the sample count is not computed in
    // int. The fill also covers channel 3, which lets a test notice writes to it.
    Pixels(int w, int h, T fill = 0) : width(w), height(h), samples(size_t(w) * h * 4, fill) {}
    // Samples are interleaved: in a picture 3 wide, at(1, 2, 3) is index (2 x 3 + 1) x 4 + 3 = 31.
    T& at(int x, int y, int c) { return samples[(size_t(y) * width + x) * 4 + c]; }
    // The step is in bytes, not samples, so a row of ten 16-bit pixels gives 80.
    int step() const { return int(width * 4 * sizeof(T)); }
    IppiSize roi() const { return {width, height}; }
    int width, height;
    std::vector<T> samples;
};

IppStatus Reduce(Pixels<Ipp8u>& s, Pixels<Ipp8u>& d, IppiDitherType type, int levels) {
    return ippiReduceBits_8u_AC4R(s.samples.data(), s.step(), d.samples.data(), d.step(), s.roi(), 0, type, levels);
}
IppStatus Reduce(Pixels<Ipp16u>& s, Pixels<Ipp16u>& d, IppiDitherType type, int levels) {
    return ippiReduceBits_16u_AC4R(s.samples.data(), s.step(), d.samples.data(), d.step(), s.roi(), 0, type, levels);
}

// The level nearest to v in the exact placement, written as k x max / (L - 1) rounded half up.
int ExpectedLevel(int v, int levels, int max) {
    // For seven levels of 255 the step is 42.5. Sample 22 gives 22 / 42.5 + 0.5 = 1.02, hence k =
    // 1, and 42.5 rounds up to 43; sample 21 gives 0.99, hence level 0.
    const double step = double(max) / (levels - 1);
    const int k = int(std::floor(v / step + 0.5));
    return int(std::floor(k * step + 0.5));
}

const IppiDitherType kDiffusions[] = {ippDitherFS, ippDitherJJN, ippDitherStucki};

}  // namespace

TEST(ImagingReduceBits, LevelsAreRoundedHalfUpAndEverySampleGoesToTheNearest) {
    // Channel 3 holds 7 in the source and 0x5A in the output, so both copying it and overwriting
    // it would show.
    Pixels<Ipp8u> ramp(256, 1, 7);
    for (int v = 0; v < 256; ++v)
        for (int c = 0; c < 3; ++c)
            ramp.at(v, 0, c) = Ipp8u(v);
    for (int levels : {2, 3, 4, 5, 6, 7, 8, 9, 128, 129, 256}) {
        SCOPED_TRACE(levels);
        Pixels<Ipp8u> out(256, 1, 0x5A);
        ASSERT_EQ(Reduce(ramp, out, ippDitherNone, levels), ippStsNoErr);
        for (int v = 0; v < 256; ++v) {
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(out.at(v, 0, c), ExpectedLevel(v, levels, 255)) << "sample " << v;
            ASSERT_EQ(out.at(v, 0, 3), 0x5A) << "channel 3 was written";
        }
    }
    // The seven levels, and where the steps fall between them.
    Pixels<Ipp8u> out(256, 1);
    ASSERT_EQ(Reduce(ramp, out, ippDitherNone, 7), ippStsNoErr);
    // Collects a level each time the output changes along the ramp. A level that came back out of
    // order would appear twice and fail the comparison.
    std::vector<int> seen;
    for (int v = 0; v < 256; ++v)
        if (seen.empty() || seen.back() != out.at(v, 0, 0))
            seen.push_back(out.at(v, 0, 0));
    EXPECT_EQ(seen, (std::vector<int>{0, 43, 85, 128, 170, 213, 255}));
    EXPECT_EQ(out.at(21, 0, 0), 0);   // 21.25 is the first step's middle
    EXPECT_EQ(out.at(22, 0, 0), 43);

    Pixels<Ipp16u> wide(8, 1);
    // The values straddle the places where the result switches. With two levels the switch is at
    // 32767.5, between 32767 and 32768; with three levels it is at 16383.75 and 49151.25, so 16383
    // goes to 0 and 16384 to 32768.
    const int values[8] = {0, 1, 16383, 16384, 32767, 32768, 49151, 65535};
    for (int x = 0; x < 8; ++x)
        wide.at(x, 0, 0) = wide.at(x, 0, 1) = wide.at(x, 0, 2) = Ipp16u(values[x]);
    for (int levels : {2, 3, 9}) {
        Pixels<Ipp16u> reduced(8, 1);
        ASSERT_EQ(Reduce(wide, reduced, ippDitherNone, levels), ippStsNoErr);
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(reduced.at(x, 0, 1), ExpectedLevel(values[x], levels, 65535)) << levels << " levels, " << values[x];
    }
}

TEST(ImagingReduceBits, EachDiffusionPassesItsOwnShareOfTheErrorRightAndDown) {
    // The first pixel (100, two levels) goes to 0 and hands on 100 x weight / divisor, rounded half
    // up: a neighbour of 128 - share then just reaches 128 (white), one less stays black.
    const struct {
        IppiDitherType type;
        int right;  // 100 x 7/16, 7/48, 8/42
        int below;  // 100 x 5/16, 7/48, 8/42
    } cases[] = {{ippDitherFS, 44, 31}, {ippDitherJJN, 15, 15}, {ippDitherStucki, 19, 19}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        for (bool down : {false, true}) {
            const int share = down ? c.below : c.right;
            // For the Floyd-Steinberg right share of 44, offset 0 puts the neighbour at 84, and 84
            // + 44 = 128 turns white. Offset 1 makes it 83, which reaches 127 and stays black. The
            // pair pins the share to the exact integer.
            for (int offset : {0, 1}) {
                Pixels<Ipp8u> s(down ? 1 : 2, down ? 2 : 1), d(s.width, s.height);
                for (int ch = 0; ch < 3; ++ch) {
                    s.samples[ch] = 100;
                    // Index 4 is the second pixel in both shapes, since rows are tight: the right
                    // neighbour in the 2 x 1 picture and the one below in the 1 x 2 picture.
                    s.samples[4 + ch] = Ipp8u(128 - share - offset);
                }
                ASSERT_EQ(Reduce(s, d, c.type, 2), ippStsNoErr);
                EXPECT_EQ(d.samples[0], 0);
                EXPECT_EQ(d.samples[4], offset ? 0 : 255) << (down ? "below" : "right") << ", neighbour "
                                                          << 128 - share - offset;
            }
        }
    }
}

TEST(ImagingReduceBits, DiffusionKeepsTheMeanOfAFlatPicture) {
    // Error that would fall past the left, right and lower edges is dropped, which darkens the last
    // columns and rows (0.8 % over the whole picture with Jarvis-Judice-Ninke): the mean is
    // counted four pixels inside them.
    Pixels<Ipp8u> flat(256, 256, 64);
    // Multiplying by 257 maps 255 to 65535, so 64 x 257 is the same fraction of full scale and
    // both depths share one expected count.
    Pixels<Ipp16u> flat16(256, 256, 64 * 257);
    for (IppiDitherType type : kDiffusions) {
        SCOPED_TRACE(type);
        Pixels<Ipp8u> out(256, 256);
        Pixels<Ipp16u> out16(256, 256);
        ASSERT_EQ(Reduce(flat, out, type, 2), ippStsNoErr);
        ASSERT_EQ(Reduce(flat16, out16, type, 2), ippStsNoErr);
        for (int c = 0; c < 3; ++c) {
            int white = 0, white16 = 0;
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x) {
                    ASSERT_TRUE(out.at(x, y, c) == 0 || out.at(x, y, c) == 255);
                    ASSERT_TRUE(out16.at(x, y, c) == 0 || out16.at(x, y, c) == 65535);
                    // This keeps 248 columns and 252 rows. The top rows stay in, because error
                    // moves right and down and none is lost past the upper edge.
                    const bool counted = x >= 4 && x < 252 && y < 252;
                    white += counted && out.at(x, y, c) == 255;
                    white16 += counted && out16.at(x, y, c) == 65535;
                }
            // The white share of a flat 64 is 64 / 255, which over 62496 pixels is about 15685;
            // the tolerance of 0.5 % allows some 78 pixels either way.
            const double expected = 248.0 * 252.0 * 64 / 255;
            EXPECT_NEAR(white, expected, expected * 0.005) << "channel " << c;
            EXPECT_NEAR(white16, expected, expected * 0.005) << "channel " << c;
        }
    }
}

TEST(ImagingReduceBits, AFlatLevelStaysFlatInEveryType) {
    for (IppiDitherType type : {ippDitherNone, ippDitherFS, ippDitherJJN, ippDitherStucki, ippDitherBayer}) {
        for (int levels : {3, 7, 9}) {
            SCOPED_TRACE(::testing::Message() << "type " << type << ", " << levels << " levels");
            // The input is itself an output level, so there should be no error to spread and
            // nothing for the Bayer pattern to tip. With three levels 127 gives 128, the rounded
            // form of 127.5, so the half lost in rounding must not surface as a stray pixel.
            const int level = ExpectedLevel(255 / 2, levels, 255);
            Pixels<Ipp8u> s(13, 9, Ipp8u(level)), d(13, 9);
            ASSERT_EQ(Reduce(s, d, type, levels), ippStsNoErr);
            const int level16 = ExpectedLevel(65535 / 3, levels, 65535);
            Pixels<Ipp16u> s16(13, 9, Ipp16u(level16)), d16(13, 9);
            ASSERT_EQ(Reduce(s16, d16, type, levels), ippStsNoErr);
            // Channel 3 is skipped, as the function does not write it.
            for (size_t i = 0; i < d.samples.size(); ++i)
                if (i % 4 != 3) {
                    ASSERT_EQ(d.samples[i], level) << "sample " << i;
                    ASSERT_EQ(d16.samples[i], level16) << "sample " << i;
                }
        }
    }
}

TEST(ImagingReduceBits, BayerWhitensHalfOfEachCellOfAFlatMiddleFromTheTopLeft) {
    const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // Neither 10 nor 7 is a multiple of 4, so the pattern must also be right in cells cut off at
    // the right and lower edges.
    Pixels<Ipp8u> s(10, 7, 128), d(10, 7);
    Pixels<Ipp16u> s16(10, 7, 128 * 257), d16(10, 7);
    ASSERT_EQ(Reduce(s, d, ippDitherBayer, 2), ippStsNoErr);
    ASSERT_EQ(Reduce(s16, d16, ippDitherBayer, 2), ippStsNoErr);
    // 128 / 255 lies just above 1/2: the cells below 8 take the upper level.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x)
            for (int c = 0; c < 3; ++c) {
                // The cell is picked by the position modulo 4, counted from the top left. Eight of
                // the sixteen entries are below 8, hence half white.
                ASSERT_EQ(d.at(x, y, c), bayer[y % 4][x % 4] < 8 ? 255 : 0) << x << "," << y;
                ASSERT_EQ(d16.at(x, y, c), bayer[y % 4][x % 4] < 8 ? 65535 : 0) << x << "," << y;
            }
}

TEST(ImagingReduceBits, APixelsLevelDependsOnlyOnTheRoi) {
    // A 12 x 6 roi inside a 16 x 8 picture against the same roi cut out on its own: every type gives
    // the same pixels (error past the roi is dropped, dithering starts at the roi's corner), and
    // nothing outside the roi changes.
    Pixels<Ipp8u> big(16, 8);
    // A fixed formula gives varied but repeatable samples, so every run compares the same picture.
    for (size_t i = 0; i < big.samples.size(); ++i)
        big.samples[i] = Ipp8u((i * 37 + i / 7) % 251);
    Pixels<Ipp8u> cut(12, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x)
            for (int c = 0; c < 4; ++c)
                cut.at(x, y, c) = big.at(x + 2, y + 1, c);
    for (IppiDitherType type : {ippDitherNone, ippDitherFS, ippDitherJJN, ippDitherStucki, ippDitherBayer}) {
        SCOPED_TRACE(type);
        // The destination starts as a copy of the source, so a sample left untouched equals big at
        // the same place. The separate picture starts at 0x77 instead, and its channel 3 is never
        // compared.
        Pixels<Ipp8u> whole = big, alone(12, 6, 0x77);
        // The pointers begin at pixel (2, 1) while the steps stay those of the full 16-pixel rows,
        // 64 bytes, so the roi covers x 2 to 13 and y 1 to 6.
        ASSERT_EQ(ippiReduceBits_8u_AC4R(&big.at(2, 1, 0), big.step(), &whole.at(2, 1, 0), whole.step(), {12, 6}, 0,
                                         type, 4),
                  ippStsNoErr);
        ASSERT_EQ(Reduce(cut, alone, type, 4), ippStsNoErr);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                for (int c = 0; c < 4; ++c) {
                    // Channel 3 counts as outside even within the roi, because it must keep its
                    // old value there.
                    const bool inside = x >= 2 && x < 14 && y >= 1 && y < 7 && c < 3;
                    ASSERT_EQ(whole.at(x, y, c), inside ? alone.at(x - 2, y - 1, c) : big.at(x, y, c))
                        << x << "," << y << " channel " << c;
                }
    }
}

TEST(ImagingReduceBits, RefusesNoiseBadLevelsAndUnknownTypesWritingNothing) {
    Pixels<Ipp8u> s(3, 2, 100), d(3, 2, 0x5A);
    // The type is passed as a plain int so that values outside the enumeration can be tried.
    const auto call = [&](int noise, int type, int levels) {
        return ippiReduceBits_8u_AC4R(s.samples.data(), s.step(), d.samples.data(), d.step(), s.roi(), noise,
                                      IppiDitherType(type), levels);
    };
    EXPECT_EQ(call(1, 0, 2), ippStsNoiseValErr);
    // The limits for 8-bit samples are 2 and 256 levels, both accepted in the ramp test above; 1
    // and 257 lie just past them.
    EXPECT_EQ(call(0, 0, 1), ippStsBadArgErr);
    EXPECT_EQ(call(0, 0, 257), ippStsBadArgErr);
    EXPECT_EQ(call(0, 5, 2), ippStsBadArgErr);
    EXPECT_EQ(call(0, -1, 2), ippStsBadArgErr);
    EXPECT_EQ(ippiReduceBits_8u_AC4R(nullptr, s.step(), d.samples.data(), d.step(), s.roi(), 0, ippDitherNone, 2),
              ippStsNullPtrErr);
    // One check after all the refused calls is enough, since a write by any of them would still
    // show in this shared output.
    for (Ipp8u b : d.samples)
        ASSERT_EQ(b, 0x5A);
    Pixels<Ipp16u> s16(3, 2), d16(3, 2);
    // 65537 is one more than the number of values a 16-bit sample can hold.
    EXPECT_EQ(ippiReduceBits_16u_AC4R(s16.samples.data(), s16.step(), d16.samples.data(), d16.step(), s16.roi(), 0,
                                      ippDitherNone, 65537),
              ippStsBadArgErr);
}

TEST(ImagingConvert32f16u, RoundsInEachModeSaturatesAndTurnsNaNIntoZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The halves tell the modes apart: 2.5 becomes 3, 2 and 2 in the order of the table, because
    // the first mode rounds halves up, the second to the even neighbour and the third cuts the
    // fraction off. 2.4999998 lies just under a half, so it must not be taken for one.
    const float in[] = {0.5f, 1.5f, 2.5f, 2.4999998f, -3.0f, 70000.0f, nan, 65534.5f};
    const struct {
        IppRoundMode mode;
        int out[8];
    } cases[] = {
        {ippRndFinancial, {1, 2, 3, 2, 0, 65535, 0, 65535}},
        {ippRndNear, {0, 2, 2, 2, 0, 65535, 0, 65534}},
        {ippRndZero, {0, 1, 2, 2, 0, 65535, 0, 65534}},
    };
    Pixels<Ipp32f> s(3, 1);
    // The eight inputs go into the first three channels of successive pixels, skipping channel 3:
    // input 3 lands at index 4 and input 7 at index 9.
    for (int i = 0; i < 8; ++i)
        s.samples[i / 3 * 4 + i % 3] = in[i];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Pixels<Ipp16u> d(3, 1, 0x5A5A);
        ASSERT_EQ(ippiConvert_32f16u_AC4R(s.samples.data(), s.step(), d.samples.data(), d.step(), s.roi(), c.mode),
                  ippStsNoErr);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(d.samples[i / 3 * 4 + i % 3], c.out[i]) << "input " << in[i];
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(d.at(x, 0, 3), 0x5A5A);
    }
    Pixels<Ipp16u> d(3, 1);
    // 7 is not a rounding mode, so the call has to be refused.
    EXPECT_EQ(ippiConvert_32f16u_AC4R(s.samples.data(), s.step(), d.samples.data(), d.step(), s.roi(), IppRoundMode(7)),
              ippStsBadArgErr);

    Pixels<Ipp16u> wide(2, 1);
    wide.samples = {0, 1, 65535, 9, 32768, 7, 12345, 9};
    Pixels<Ipp32f> back(2, 1, -1.0f);
    ASSERT_EQ(ippiConvert_16u32f_AC4R(wide.samples.data(), wide.step(), back.samples.data(), back.step(), wide.roi()),
              ippStsNoErr);
    // The conversion does not scale: 65535 stays 65535, and a float holds every 16-bit integer
    // exactly. The fourth sample of each pixel keeps the -1 it was filled with instead of taking
    // the source's 9.
    EXPECT_EQ(back.samples, (std::vector<float>{0, 1, 65535, -1, 32768, 7, 12345, -1}));
}
