// The rules written at the top of Imaging.h, one test each.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/imaging/Imaging.h"

using namespace imaging;

namespace {

// Fills every new Picture. The tests read a remaining mark as proof that a call left a byte alone,
// be it padding, the guard or a channel the call must not write.
constexpr uint8_t kMark = 0xA5;

// A picture of `width` x `height` four-sample pixels with `pad` spare bytes per row and a guard.
template <class T>
struct Picture {
    // The step counts bytes: three 8-bit pixels give 3 * 4 + 8 = 20. `bytes` is sized from the
    // member `step`, so `step` has to stay declared before it.
    Picture(int w, int h, int pad = 8) : width(w), height(h), step(int(w * 4 * sizeof(T)) + pad), bytes(size_t(step) * h + 32, kMark) {}
    T* at(int x, int y, int c = 0) { return reinterpret_cast<T*>(bytes.data() + size_t(y) * step) + 4 * x + c; }
    T* data() { return at(0, 0); }
    IppiSize roi() const { return {width, height}; }
    // Checks the bytes of a single sample rather than its value, so it works the same for a float,
    // whose four bytes must all be the mark. The sample must not have been filled beforehand.
    bool Untouched(int x, int y, int c) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(at(x, y, c));
        return std::all_of(p, p + sizeof(T), [](uint8_t b) { return b == kMark; });
    }
    // Everything past each row's pixels (padding) and after the last row (guard) is unchanged.
    bool PaddingUntouched() const {
        // Splits each index into a row (i / step) and a byte within the row (i % step). The guard
        // falls out by itself, since its row number is at least `height`.
        for (size_t i = 0; i < bytes.size(); ++i) {
            const bool pixel = i / step < size_t(height) && i % step < size_t(width) * 4 * sizeof(T);
            if (!pixel && bytes[i] != kMark)
                return false;
        }
        return true;
    }
    int width, height, step;
    std::vector<uint8_t> bytes;
};

// Each row makes one output channel: three weights for the input channels, then an offset that is
// added. With ones on the diagonal and no offsets the colours pass through unchanged.
const float kIdentityTwist[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

}  // namespace

TEST(ImagingRules, BadArgumentsAnswerTheirErrorAndWriteNothing) {
    // Source and destination of the cases alike; it is never filled, so any write can show. Its
    // rows need 12 bytes, which makes a step of 11 one short. The step of -4 is too short as well:
    // a negative step is allowed, but its length must still cover a row.
    Picture<Ipp8u> p(3, 2);
    const Ipp8u four[4] = {1, 2, 3, 4};
    const struct {
        IppStatus expected;
        std::function<IppStatus()> call;
    } cases[] = {
        {ippStsNullPtrErr, [&] { return ippiCopy_8u_C4R(nullptr, p.step, p.data(), p.step, p.roi()); }},
        {ippStsNullPtrErr, [&] { return ippiSet_8u_C4R(nullptr, p.data(), p.step, p.roi()); }},
        {ippStsNullPtrErr, [&] { return ippiSwapChannels_8u_C4IR(p.data(), p.step, p.roi(), nullptr); }},
        {ippStsSizeErr, [&] { return ippiSet_8u_C4R(four, p.data(), p.step, {0, 2}); }},
        {ippStsSizeErr, [&] { return ippiAlphaPremul_8u_AC4R(p.data(), p.step, p.data(), p.step, {3, -1}); }},
        {ippStsStepErr, [&] { return ippiSet_8u_C4R(four, p.data(), 11, p.roi()); }},
        {ippStsStepErr, [&] { return ippiCopy_8u_C4C1R(p.data(), 11, p.data(), p.step, p.roi()); }},
        {ippStsStepErr, [&] { return ippiColorTwist32f_8u_AC4R(p.data(), p.step, p.data(), -4, p.roi(), kIdentityTwist); }},
        {ippStsChannelOrderErr, [&] { const int o[4] = {0, 1, 2, 4}; return ippiSwapChannels_8u_C4IR(p.data(), p.step, p.roi(), o); }},
        {ippStsAlphaTypeErr,
         [&] { return ippiAlphaComp_8u_AC4R(p.data(), p.step, p.data(), p.step, p.data(), p.step, p.roi(), IppiAlphaType(1)); }},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].call(), cases[i].expected) << "case " << i;
        // Samples the first and the last pixel besides the padding and the guard. `p` is shared by
        // all cases, so a stray write is reported for the later ones too.
        EXPECT_TRUE(p.PaddingUntouched() && p.Untouched(0, 0, 0) && p.Untouched(2, 1, 3)) << "case " << i;
    }
}

TEST(ImagingRules, OnlyTheRoiIsWrittenAndNegativeStepsWalkUpward) {
    Picture<Ipp32f> p(4, 3);
    const Ipp32f v[4] = {1, 2, 3, 4};
    ASSERT_EQ(ippiSet_32f_C4R(v, p.data(), p.step, {3, 2}), ippStsNoErr);
    EXPECT_EQ(*p.at(2, 1, 3), 4.0f);
    // The 3 x 2 roi ends one column and one row before the picture does; these are the first
    // samples to its right and below it.
    EXPECT_TRUE(p.Untouched(3, 0, 0) && p.Untouched(0, 2, 0));
    EXPECT_TRUE(p.PaddingUntouched());
    // From the last row with a negative step: rows 2 and 1.
    ASSERT_EQ(ippiSet_32f_C1R(9, p.at(0, 2), -p.step, {1, 2}), ippStsNoErr);
    EXPECT_EQ(*p.at(0, 2), 9.0f);
    EXPECT_EQ(*p.at(0, 1), 9.0f);
    // Two rows starting from row 2 end at row 1, so row 0 still has the 1 from the first call.
    EXPECT_EQ(*p.at(0, 0), 1.0f);
}

TEST(ImagingRules, AC4FormsNeverTouchChannelThree) {
    Picture<Ipp32f> src(3, 2), dst(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                *src.at(x, y, c) = 0.5f;  // channel 3 stays a marker: reading it would show
    // The three in-place steps chain on `dst`: 0.5 through the identity, times 2 is 1, plus 2 is
    // 3. The constants have three entries because the AC4 forms have no value for channel 3.
    const Ipp32f three[3] = {2, 2, 2};
    ASSERT_EQ(ippiColorTwist_32f_AC4R(src.data(), src.step, dst.data(), dst.step, dst.roi(), kIdentityTwist), ippStsNoErr);
    ASSERT_EQ(ippiMulC_32f_AC4IR(three, dst.data(), dst.step, dst.roi()), ippStsNoErr);
    ASSERT_EQ(ippiAddC_32f_AC4IR(three, dst.data(), dst.step, dst.roi()), ippStsNoErr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(*dst.at(x, y, 1), 3.0f);
            EXPECT_TRUE(dst.Untouched(x, y, 3));
        }

    Picture<Ipp8u> b(2, 1), out(2, 1);
    std::memset(b.data(), 100, 8);
    ASSERT_EQ(ippiColorTwist32f_8u_AC4R(b.data(), b.step, out.data(), out.step, out.roi(), kIdentityTwist), ippStsNoErr);
    // Run in place, so alpha must still hold the 100 from the memset, where the out-of-place call
    // before it must leave the mark.
    ASSERT_EQ(ippiRGBToHSV_8u_AC4R(b.data(), b.step, b.data(), b.step, b.roi()), ippStsNoErr);
    EXPECT_TRUE(out.Untouched(1, 0, 3));
    EXPECT_EQ(*b.at(1, 0, 3), 100);
}

// Applied one byte into each pixel of an ARGB picture whose buffer ends with its last pixel: the
// colour forms must leave every alpha byte as it was and touch nothing past the end (the sanitizer
// build sees any access there).
TEST(ImagingRules, AC4ColourFormsStopAtTheLastPixelsChannelTwo) {
    // Each width is one more than a multiple of eight, so code that takes eight pixels at a time
    // is left with a single pixel at the end of the row.
    for (int width : {1, 9, 33}) {
        // Sized to the exact pixel count, with no padding or guard, so that the byte after the
        // last pixel lies outside the allocation.
        std::vector<Ipp8u> argb(size_t(width) * 4 * 2);
        for (size_t i = 0; i < argb.size(); ++i)
            argb[i] = Ipp8u(i * 37 + 11);
        const std::vector<Ipp8u> before = argb;
        const int step = width * 4;
        // From here channel 3 of a pixel is the alpha byte of the next one. For width 1 the buffer
        // has 8 bytes, the second row's colours are bytes 5 to 7, and its channel 3 would be byte
        // 8, past the end.
        Ipp8u* colours = argb.data() + 1;
        ASSERT_EQ(ippiColorTwist32f_8u_AC4R(colours, step, colours, step, {width, 2}, kIdentityTwist), ippStsNoErr);
        ASSERT_EQ(ippiRGBToHSV_8u_AC4R(colours, step, colours, step, {width, 2}), ippStsNoErr);
        ASSERT_EQ(ippiHSVToRGB_8u_AC4R(colours, step, colours, step, {width, 2}), ippStsNoErr);
        for (size_t i = 0; i < argb.size(); i += 4)
            ASSERT_EQ(argb[i], before[i]) << "width " << width << " alpha of pixel " << i / 4;
    }
}

TEST(ImagingRules, ScaleFactorResultsRoundHalfToEvenAndSaturate) {
    // The expected value is (a + b) / 2^scale: 2 + 3 at scale 1 is 2.5 and goes to the even 2, 3 +
    // 4 is 3.5 and goes to 4, and 255 + 255 at scale 9 is 0.996 and goes to 1. The sum must be
    // formed wider than 8 bits. A negative scale multiplies, so 100 at -1 gives 200.
    const struct {
        Ipp8u a, b;
        int scale;
        Ipp8u expected;
    } cases[] = {
        {1, 2, 1, 2},     {2, 3, 1, 2},   {0, 1, 1, 0},     {3, 4, 1, 4},   {255, 255, 1, 255},
        {200, 100, 0, 255}, {3, 3, 2, 2}, {1, 1, 2, 0},     {5, 5, 2, 2},   {255, 255, 9, 1},
        {100, 0, -1, 200}, {200, 0, -1, 255},
    };
    for (const auto& c : cases) {
        // Copies, because the call adds into its second operand and the table is const.
        Ipp8u a = c.a, b = c.b;
        ASSERT_EQ(ippiAdd_8u_C1IRSfs(&a, 1, &b, 1, {1, 1}, c.scale), ippStsNoErr);
        EXPECT_EQ(b, c.expected) << int(c.a) << " + " << int(c.b) << " >> " << c.scale;
    }
}

TEST(ImagingRules, MulCScaleIsXTimesVOver255RoundedToNearest) {
    std::vector<Ipp8u> row(256);
    for (int v = 0; v < 256; ++v) {
        // The call works in place, so the ramp has to be rebuilt for each factor.
        for (int x = 0; x < 256; ++x)
            row[x] = Ipp8u(x);
        ASSERT_EQ(ippiMulCScale_8u_C1IR(Ipp8u(v), row.data(), 256, {256, 1}), ippStsNoErr);
        // All 65536 products are checked. No tie can occur: 2 * x * v is even and can never equal
        // an odd multiple of 255, so the direction in which halves would round does not matter.
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(row[x], int(std::floor(x * v / 255.0 + 0.5))) << x << " * " << v;
    }
    // Premultiplication follows the same rule and leaves alpha where it was.
    Ipp8u px[4] = {255, 100, 1, 128}, out[4] = {kMark, kMark, kMark, kMark};
    // 100 * 128 / 255 = 50.2 goes to 50. The alpha is used as the factor but not copied to the
    // output.
    ASSERT_EQ(ippiAlphaPremul_8u_AC4R(px, 4, out, 4, {1, 1}), ippStsNoErr);
    EXPECT_EQ(out[0], 128);
    EXPECT_EQ(out[1], 50);
    EXPECT_EQ(out[2], 1);  // 0.502
    EXPECT_EQ(out[3], kMark);
}

TEST(ImagingRules, FloatToBytesRoundsToNearestEvenAndSaturates) {
    // The NaN row needs a defined answer of its own, since converting NaN to an integer is
    // undefined in C++.
    const struct {
        float offset;
        Ipp8u expected;
    } cases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {3.49f, 3}, {3.51f, 4}, {-3, 0}, {254.5f, 254}, {300, 255}, {NAN, 0}};
    for (const auto& c : cases) {
        // The input pixel is black, so channel 0 of the result before rounding is the offset
        // itself.
        const float twist[3][4] = {{1, 0, 0, c.offset}, {0, 1, 0, 0}, {0, 0, 1, 0}};
        Ipp8u in[4] = {0, 0, 0, 0}, out[4] = {};
        ASSERT_EQ(ippiColorTwist32f_8u_AC4R(in, 4, out, 4, {1, 1}, twist), ippStsNoErr);
        EXPECT_EQ(out[0], c.expected) << "offset " << c.offset;
    }
}

TEST(ImagingRules, AlphaCompositionRoundsEachQuotient) {
    auto div255 = [](double x) { return std::floor(x / 255 + 0.5); };
    // Steps of 15 and 17 both divide 255, so the loops include fully transparent and fully opaque
    // on either side.
    for (int a = 0; a < 256; a += 15)
        for (int b = 0; b < 256; b += 17)
            for (bool premul : {false, true}) {
                Ipp8u src1[4] = {200, 7, 255, Ipp8u(a)}, src2[4] = {90, 255, 0, Ipp8u(b)}, out[4];
                ASSERT_EQ(ippiAlphaComp_8u_AC4R(src1, 4, src2, 4, out, 4, {1, 1}, premul ? ippAlphaOverPremul : ippAlphaOver),
                          ippStsNoErr);
                // For a = 120 and b = 136 this is 135 * 136 / 255 = 72, and the output alpha is
                // 120 + 72 = 192. It is at most 255 - a, so the sum fits in a byte.
                const double d = div255((255 - a) * b);  // the under weight
                for (int c = 0; c < 3; ++c) {
                    // The two forms round at different points. With a = 120, b = 136 and channel
                    // 0, the premultiplied form rounds 135 * 90 / 255 = 47.6 to 48 and adds 200,
                    // giving 248; the plain form divides once, (120 * 200 + 72 * 90) / 255 =
                    // 119.5, giving 120. Only the premultiplied sum can pass 255, as 200 + 90 does
                    // for a = 0.
                    const double expected = premul ? std::min(255.0, src1[c] + div255((255 - a) * src2[c]))
                                                   : div255(a * src1[c] + d * src2[c]);
                    ASSERT_EQ(out[c], expected) << "a " << a << " b " << b << " premul " << premul << " channel " << c;
                }
                ASSERT_EQ(out[3], a + d);
            }
}

TEST(ImagingRules, EightBitHSVScales) {
    // Channel 0 is read as red. Hue 120 degrees is 85, 240 degrees 170; S and V to 255.
    const struct {
        Ipp8u rgb[3];
        // Hue is degrees * 255 / 360, so 359.8 gives 254.8 and ends at 255 instead of wrapping to
        // 0. Greys have no hue and no saturation; both come out as 0, and black must not lead to a
        // division by its zero maximum.
        Ipp8u hsv[3];
    } cases[] = {
        {{255, 0, 0}, {0, 255, 255}},  {{0, 255, 0}, {85, 255, 255}}, {{0, 0, 255}, {170, 255, 255}},
        {{90, 90, 90}, {0, 0, 90}},    {{0, 0, 0}, {0, 0, 0}},        {{255, 0, 1}, {255, 255, 255}},  // 359.8 degrees
        {{200, 100, 0}, {21, 255, 200}},  // 30 degrees: 21.25
    };
    for (const auto& c : cases) {
        // The source alpha of 9 differs from the mark, so copying it across would show in the last
        // check.
        Ipp8u px[4] = {c.rgb[0], c.rgb[1], c.rgb[2], 9}, hsv[4] = {0, 0, 0, kMark};
        ASSERT_EQ(ippiRGBToHSV_8u_AC4R(px, 4, hsv, 4, {1, 1}), ippStsNoErr);
        EXPECT_EQ(hsv[0], c.hsv[0]) << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]);
        EXPECT_EQ(hsv[1], c.hsv[1]);
        EXPECT_EQ(hsv[2], c.hsv[2]);
        EXPECT_EQ(hsv[3], kMark);
    }
}

TEST(ImagingRules, SqrtOfANegativeSampleWarnsAfterWritingEverything) {
    Ipp32f px[8] = {4, -1, 9, 0, 16, 25, -0.0f, 1};
    // A step of 32 bytes is two pixels of four floats. The negative sample is in the first pixel,
    // and the correct roots in the second show that the call carried on after meeting it.
    EXPECT_EQ(ippiSqrt_32f_C4IR(px, 32, {2, 1}), ippStsSqrtNegArg);
    EXPECT_GT(ippStsSqrtNegArg, 0);  // a warning, not an error
    EXPECT_EQ(px[0], 2);
    EXPECT_TRUE(std::isnan(px[1]));
    EXPECT_EQ(px[5], 5);
    EXPECT_EQ(px[7], 1);
    Ipp32f fine[4] = {4, 9, 16, -0.0f};  // minus zero is not negative
    EXPECT_EQ(ippiSqrt_32f_C4IR(fine, 16, {1, 1}), ippStsNoErr);
}

// The HSV conversions that carry the source's channel 3 give the AC4 forms' colours and that
// alpha, byte for byte, on one pixel, odd widths and padded rows, out of place and in place.
TEST(ImagingRules, HSVFormsCarryingAlphaAreTheAC4FormsAndTheAlphaCopy) {
    using Form = IppStatus (*)(const Ipp8u*, int, Ipp8u*, int, IppiSize);
    // Each alpha-carrying form is paired with the AC4 form that serves as its reference, so the
    // test needs no table of colours.
    const std::pair<Form, Form> forms[] = {{RGBToHSV_8u_C4R, ippiRGBToHSV_8u_AC4R}, {HSVToRGB_8u_C4R, ippiHSVToRGB_8u_AC4R}};
    for (const auto& [carrying, ac4] : forms)
        for (auto [w, h, pad] : {std::array<int, 3>{1, 1, 0}, {7, 3, 5}, {67, 9, 12}}) {
            // All three have the same shape and start with the same marks, which is what lets
            // whole buffers be compared. The pad of 5 makes a step of 33 bytes, so rows start at
            // odd offsets.
            Picture<Ipp8u> src(w, h, pad), out(w, h, pad), expected(w, h, pad);
            uint32_t seed = uint32_t(w * 977 + h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < 4; ++c) {
                        seed = seed * 1664525u + 1013904223u;
                        *src.at(x, y, c) = Ipp8u(seed >> 24);
                    }
            ASSERT_EQ(ac4(src.data(), src.step, expected.data(), expected.step, src.roi()), ippStsNoErr);
            // The AC4 call left the mark in channel 3 of `expected`; the source's alpha goes in by
            // hand.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    *expected.at(x, y, 3) = *src.at(x, y, 3);
            ASSERT_EQ(carrying(src.data(), src.step, out.data(), out.step, src.roi()), ippStsNoErr);
            EXPECT_EQ(out.bytes, expected.bytes) << w << "x" << h;
            // Has to come last, since it overwrites the source that the reference and the
            // out-of-place result were made from.
            ASSERT_EQ(carrying(src.data(), src.step, src.data(), src.step, src.roi()), ippStsNoErr);
            EXPECT_EQ(src.bytes, expected.bytes) << w << "x" << h << " in place";
        }
}
