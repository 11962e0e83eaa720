// The values the processor operations promise at their edges, the round trips, and the faults
// guarded against (named after them).
#include <gtest/gtest.h>

#include <cmath>

#include "core/Processors.h"
#include "processors_fixture.h"

using namespace Processors;
using easeltest::Pixel;
using easeltest::TestFrame;

namespace {

constexpr PixelFormat F0 = kPixelFormatBGRA8, F1 = kPixelFormatARGB8, F3 = kPixelFormatBGRA32F,
                      F4 = kPixelFormatARGB32F, F6 = kPixelFormatGray8, F7 = kPixelFormatGray32F;

void SetAll(TestFrame& f, const Pixel& p) {
    for (int y = 0; y < f.m_height; ++y)
        for (int x = 0; x < f.m_width; ++x)
            f.Set(x, y, p);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Sums and blends

TEST(ProcessorsAdd, HalfAndHalfIsTheRoundedAverageAndLeavesTheFirstFrame) {
    TestFrame a(2, 1, F0), b(2, 1, F0);
    a.Set(0, 0, {1, 2, 10, 255});
    b.Set(0, 0, {2, 3, 20, 255});
    a.Set(1, 0, {0, 0, 0, 0});
    b.Set(1, 0, {1, 5, 7, 9});
    ASSERT_TRUE(CAdd().Process(&a.frame, &b.frame, 128, 128));
    EXPECT_EQ(b.Get(0, 0), (Pixel{2, 2, 15, 255}));  // halves go to even: 1.5 -> 2, 2.5 -> 2
    EXPECT_EQ(b.Get(1, 0), (Pixel{0, 2, 4, 4}));
    EXPECT_EQ(a.Get(0, 0), (Pixel{1, 2, 10, 255}));
}

TEST(ProcessorsAdd, OtherWeightsScaleBothFramesAndSaturate) {
    TestFrame a(1, 1, F1), b(1, 1, F1);
    a.Set(0, 0, {255, 200, 100, 1});
    b.Set(0, 0, {255, 200, 100, 1});
    ASSERT_TRUE(CAdd().Process(&a.frame, &b.frame, 128, 127));
    // first * 128/255 and second * 127/255, each rounded, then added with saturation.
    EXPECT_EQ(a.Get(0, 0), (Pixel{128, 100, 50, 1}));
    EXPECT_EQ(b.Get(0, 0), (Pixel{255, 200, 100, 1}));

    // Weights outside 0..255 act as 0 and 255: the second frame is kept, the first zeroed.
    a.Set(0, 0, {9, 9, 9, 9});
    b.Set(0, 0, {1, 2, 3, 4});
    ASSERT_TRUE(CAdd().Process(&a.frame, &b.frame, -5, 300));
    EXPECT_EQ(b.Get(0, 0), (Pixel{1, 2, 3, 4}));
    EXPECT_EQ(a.Get(0, 0), (Pixel{0, 0, 0, 0}));
}

TEST(ProcessorsAdd, FloatAndOneChannelForms) {
    TestFrame a(1, 1, F3), b(1, 1, F3);
    a.Set(0, 0, {0.2, 0.4, 1.0, 0.0});
    b.Set(0, 0, {0.4, 0.4, 1.0, 1.0});
    ASSERT_TRUE(CAdd().Process(&a.frame, &b.frame, 128, 128));
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(b.Get(0, 0, c), (Pixel{0.3, 0.4, 1.0, 0.5})[c], 1e-6);

    // Format 6 has no half-and-half case: both are scaled, 100 * 128/255 rounds to 50.
    TestFrame g(1, 1, F6), h(1, 1, F6);
    g.Set(0, 0, 0, 100);
    h.Set(0, 0, 0, 100);
    ASSERT_TRUE(CAdd().Process(&g.frame, &h.frame, 128, 128));
    EXPECT_EQ(h.Get(0, 0, 0), 100);
    EXPECT_EQ(g.Get(0, 0, 0), 50);

    TestFrame p(1, 1, F7), q(1, 1, F7);
    p.Set(0, 0, 0, 0.51);
    q.Set(0, 0, 0, 1.0);
    ASSERT_TRUE(CAdd().Process(&p.frame, &q.frame, 255, 51));
    EXPECT_NEAR(q.Get(0, 0, 0), 0.51 + 0.2, 1e-6);
}

TEST(ProcessorsMix, ClampsOnlyWhenTheWeightsCanOverflow) {
    TestFrame a(1, 1, F3), b(1, 1, F3), out(1, 1, F3);
    a.Set(0, 0, {1.0, 0.5, 1.5, 0.0});
    b.Set(0, 0, {1.0, 0.5, 1.5, 0.0});
    ASSERT_TRUE(CMix().Process(&a.frame, &b.frame, &out.frame, 0.6f, 0.6f));
    EXPECT_EQ(out.Get(0, 0, 0), 1.0);
    EXPECT_NEAR(out.Get(0, 0, 1), 0.6, 1e-6);
    ASSERT_TRUE(CMix().Process(&a.frame, &b.frame, &out.frame, 0.5f, 0.5f));
    EXPECT_NEAR(out.Get(0, 0, 2), 1.5, 1e-6);  // no clamp when a + b <= 1
    ASSERT_TRUE(CMix().Process(&a.frame, &b.frame, &out.frame, -1.0f, 2.0f));  // weights held to 0 and 1
    EXPECT_NEAR(out.Get(0, 0, 2), 1.5, 1e-6);

    // 8-bit 0.5 and 0.5 give wa = wb = 128, so the results are clamped: 255 * 256 / 255 -> 255.
    TestFrame p(1, 1, F0), q(1, 1, F0), r(1, 1, F0);
    p.Set(0, 0, {255, 100, 0, 255});
    q.Set(0, 0, {255, 100, 1, 255});
    ASSERT_TRUE(CMix().Process(&p.frame, &q.frame, &r.frame, 0.5f, 0.5f));
    EXPECT_EQ(r.Get(0, 0), (Pixel{255, 100, 0, 255}));
    ASSERT_TRUE(CMix().Process(&p.frame, &q.frame, &r.frame, 0.5f, 0.49f));  // 128 + 125 < 256, truncated
    EXPECT_EQ(r.Get(0, 0), (Pixel{253, 99, 0, 253}));
}

TEST(ProcessorsDodgeBlend, EdgeValuesMonoAndAlphaLeftAlone) {
    TestFrame base(3, 1, F0), blend(3, 1, F0), out(3, 1, F0);
    base.Set(0, 0, {10, 200, 100, 1});
    blend.Set(0, 0, {255, 100, 100, 2});
    base.Set(1, 0, {0, 0, 0, 0});
    blend.Set(1, 0, {0, 0, 254, 0});
    ASSERT_TRUE(CDodgeBlend().Process(&base.frame, &blend.frame, &out.frame, false));
    EXPECT_EQ(out.Get(0, 0, 0), 255);  // blend 255
    EXPECT_EQ(out.Get(0, 0, 1), 255);  // 200 * 256 / 155 = 330 -> 255
    EXPECT_EQ(out.Get(0, 0, 2), 165);  // 100 * 256 / 155
    EXPECT_TRUE(out.IsSentinel(0, 0, 3));
    EXPECT_EQ(out.Get(1, 0, 2), 0);

    // Mono: red's result in all three colour channels (red is channel 1 in ARGB).
    TestFrame p(1, 1, F1), q(1, 1, F1), r(1, 1, F1);
    p.Set(0, 0, {9, 100, 0, 0});
    q.Set(0, 0, {9, 100, 0, 0});
    ASSERT_TRUE(CDodgeBlend().Process(&p.frame, &q.frame, &r.frame, true));
    EXPECT_EQ(r.Get(0, 0, 1), 165);
    EXPECT_EQ(r.Get(0, 0, 2), 165);
    EXPECT_EQ(r.Get(0, 0, 3), 165);
    EXPECT_TRUE(r.IsSentinel(0, 0, 0));

    TestFrame fb(1, 1, F3), fl(1, 1, F3), fo(1, 1, F3);
    fb.Set(0, 0, {0.25, 0.8, 0.0, 0.0});
    fl.Set(0, 0, {0.5, 0.5, 1.0, 0.0});
    ASSERT_TRUE(CDodgeBlend().Process(&fb.frame, &fl.frame, &fo.frame, false));
    EXPECT_EQ(fo.Get(0, 0, 0), 0.5);
    EXPECT_EQ(fo.Get(0, 0, 1), 1.0);  // 1.6 clamped
    EXPECT_EQ(fo.Get(0, 0, 2), 1.0);  // blend 1
}

// Every pair of 8-bit samples, against the integer formulas: the loops reach them through float and
// 16-bit arithmetic, which must change nothing.
TEST(ProcessorsBlendExactness, EveryPairOfBytes) {
    TestFrame a(256, 256, F6), b(256, 256, F6), out(256, 256, F6);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            a.Set(x, y, 0, x);
            b.Set(x, y, 0, y);
        }
    ASSERT_TRUE(CDodgeBlend().Process(&a.frame, &b.frame, &out.frame, false));
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(out.Get(x, y, 0), y == 255 ? 255 : std::min(255, x * 256 / (255 - y))) << "dodge " << x << " " << y;

    // ARGB alpha composition: over alpha x, under alpha y, every pair.
    TestFrame over(256, 256, F1), under(256, 256, F1), blended(256, 256, F1);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            over.Set(x, y, {double(x), 200, 7, 255});
            under.Set(x, y, {double(y), 90, 255, 0});
        }
    for (bool premul : {false, true}) {
        ASSERT_TRUE(CAlphaBlend().Process(&over.frame, &under.frame, &blended.frame, premul));
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const int keep = 255 - x, d = std::min(255, y * keep / 255);
                for (int c = 0; c < 4; ++c) {
                    const int o = int(over.Get(x, y, c)), u = int(under.Get(x, y, c));
                    const int expected = premul ? std::min(255, u * keep / 255 + o)
                                                : c == 0 ? std::min(255, d + x) : std::min(255, (x * o + d * u) / 255);
                    ASSERT_EQ(blended.Get(x, y, c), expected) << "blend " << x << " " << y << " channel " << c << " premul " << premul;
                }
            }
    }

    const std::pair<float, float> weights[] = {{0.3f, 0.6f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {0.75f, 0.4f}};
    for (auto [fa, fb] : weights) {
        ASSERT_TRUE(CMix().Process(&a.frame, &b.frame, &out.frame, fa, fb));
        const int wa = int(fa * 255 + 0.5f), wb = int(fb * 255 + 0.5f);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const int sum = (x * wa + y * wb) / 255;
                ASSERT_EQ(out.Get(x, y, 0), wa + wb >= 256 ? std::min(sum, 255) : sum) << "mix " << fa << " " << fb;
            }
    }
}

TEST(ProcessorsInvertChannel, InvertsTheWidthNotThePaddingOfASharedPitch) {
    // A view of the left half shares its parent's pitch; the right half must stay as it was.
    for (PixelFormat f : {F0, F3, F6, F7}) {
        SCOPED_TRACE(f);
        TestFrame parent(6, 2, f);
        parent.FillPattern(4);
        TestFrame copy(6, 2, f);
        copy.FillPattern(4);
        CFrame view;
        ASSERT_TRUE(view.Init(&parent.frame, 0, 0, 3, 2, false));
        ASSERT_TRUE(CInvertChannel().Process(&view, 1));
        const double top = parent.IsFloat() ? 1 : 255;
        const int channel = parent.Channels() == 1 ? 0 : 1;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 6; ++x)
                for (int c = 0; c < parent.Channels(); ++c) {
                    const bool inverted = x < 3 && c == channel;
                    EXPECT_NEAR(parent.Get(x, y, c), inverted ? top - copy.Get(x, y, c) : copy.Get(x, y, c), 1e-6)
                        << x << "," << y << " channel " << c;
                }
        EXPECT_TRUE(parent.IntactOutside(6, 2));
    }
}

// ---------------------------------------------------------------------------------------------
// Alpha

TEST(ProcessorsAlphaPremul, ARGBBytesTruncateAndKeepTheDestinationsAlpha) {
    TestFrame src(1, 1, F1), dst(1, 1, F1);
    src.Set(0, 0, {128, 255, 100, 1});
    ASSERT_TRUE(CAlphaPremul().Process(src.frame, dst.frame));
    EXPECT_EQ(dst.Get(0, 0, 1), 128);
    EXPECT_EQ(dst.Get(0, 0, 2), 50);  // 100 * 128 / 255 = 50.2
    EXPECT_EQ(dst.Get(0, 0, 3), 0);
    EXPECT_TRUE(dst.IsSentinel(0, 0, 0));

    // In place (as the frame processor calls it) alpha stays.
    ASSERT_TRUE(CAlphaPremul().Process(src.frame, src.frame));
    EXPECT_EQ(src.Get(0, 0), (Pixel{128, 128, 50, 0}));
}

TEST(ProcessorsAlphaBlend, OutputMayBeTheBackground) {
    // Paper Collage blends its paint frame over the canvas into the canvas.
    for (PixelFormat f : {F0, F1, F3, F4}) {
        SCOPED_TRACE(f);
        TestFrame paint(2, 1, f), canvas(2, 1, f);
        const auto p = easeltest::PlacesOf(f);
        const double one = paint.IsFloat() ? 1 : 255;
        Pixel opaque{}, clear{}, under{};
        opaque[p.r] = one, opaque[p.a] = one;
        clear[p.r] = one;  // alpha 0: leaves the canvas
        under[p.b] = one, under[p.a] = one;
        paint.Set(0, 0, opaque);
        paint.Set(1, 0, clear);
        SetAll(canvas, under);
        ASSERT_TRUE(CAlphaBlend().Process(&paint.frame, &canvas.frame, &canvas.frame, false));
        EXPECT_EQ(canvas.Get(0, 0), opaque);
        EXPECT_EQ(canvas.Get(1, 0), under);
    }
}

TEST(ProcessorsAlphaBlend, RecordsWithRowsRunningUpwardPairTheirRows) {
    // The record form walks each record's own pitch: a bottom-up over (negative pitch, first byte
    // of the top row) meets the under's rows top to bottom.
    TestFrame over(1, 2, F3), under(1, 2, F3), out(1, 2, F3);
    over.Set(0, 0, {0.1, 0, 0, 1});
    over.Set(0, 1, {0.2, 0, 0, 1});
    SetAll(under, {0, 0, 0, 1});
    FrameParams o = over.frame.GetFrameParams(), u = under.frame.GetFrameParams(), d = out.frame.GetFrameParams();
    o.pBuffer += o.nByteSpan;  // display row 0 is memory row 1
    o.nByteSpan = -o.nByteSpan;
    ASSERT_TRUE(CAlphaBlend().Process(&o, &u, &d, true));
    EXPECT_NEAR(out.Get(0, 0, 0), 0.2, 1e-7);
    EXPECT_NEAR(out.Get(0, 1, 0), 0.1, 1e-7);
    o.nDepth = 0;
    EXPECT_FALSE(CAlphaBlend().Process(&o, &u, &d, true));
}

// ---------------------------------------------------------------------------------------------
// Conversions, channel order, HSV

TEST(ProcessorsColorSpace, FloatToByteEdgesAndByteToFloatAlpha) {
    TestFrame f(5, 1, F3), b(5, 1, F0);
    f.Set(0, 0, {1.2, -0.1, 0.5, 1.0});
    f.Set(1, 0, {NAN, 0.0019, 0.002, 0.998});
    ASSERT_TRUE(CColorSpaceConverter().Process(&f.frame, &b.frame));
    EXPECT_EQ(b.Get(0, 0), (Pixel{255, 0, 128, 255}));
    EXPECT_EQ(b.Get(1, 0), (Pixel{0, 0, 1, 254}));

    TestFrame bytes(1, 1, F0), floats(1, 1, F4);
    bytes.Set(0, 0, {10, 20, 30, 51});
    ASSERT_TRUE(CColorSpaceConverter().Process(&bytes.frame, &floats.frame));
    EXPECT_FLOAT_EQ(floats.Get(0, 0, 0), 51 * 0.003921569f);  // ARGB: alpha first
    EXPECT_FLOAT_EQ(floats.Get(0, 0, 3), 10 * 0.003921569f);  // and blue last
}

TEST(ProcessorsColorSpace, RoundTripsRestoreEveryByte) {
    const std::pair<PixelFormat, PixelFormat> trips[] = {{F0, F3}, {F1, F4}, {F0, F4}, {F0, F1}, {F3, F4}};
    for (auto [from, via] : trips) {
        SCOPED_TRACE(std::to_string(from) + " via " + std::to_string(via));
        TestFrame src(16, 16, from), mid(16, 16, via), back(16, 16, from);
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 4; ++c)
                src.Set(i % 16, i / 16, c, src.IsFloat() ? ((i + 67 * c) % 256) / 255.0 : (i + 67 * c) % 256);
        ASSERT_TRUE(CColorSpaceConverter().Process(&src.frame, &mid.frame));
        ASSERT_TRUE(CColorSpaceConverter().Process(&mid.frame, &back.frame));
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(back.Get(i % 16, i / 16, c), src.Get(i % 16, i / 16, c), 1e-6);
    }
}

TEST(ProcessorsChannelReverse, OrderTableAndInPlaceReversal) {
    TestFrame f(2, 1, F3);
    f.Set(0, 0, {0.1, 0.2, 0.3, 0.4});
    const unsigned reverse[4] = {3, 2, 1, 0};
    ASSERT_TRUE(CChannelReverse().Process(&f.frame, reverse));
    EXPECT_EQ(f.Get(0, 0), (Pixel{0.4f, 0.3f, 0.2f, 0.1f}));
    EXPECT_TRUE(f.IntactOutside(2, 1));  // pixel 1 holds only sentinel bytes, in any order

    TestFrame b(3, 2, F1);
    b.FillPattern(9);
    TestFrame copy(3, 2, F1);
    copy.FillPattern(9);
    const unsigned rotate[4] = {1, 2, 3, 0};
    ASSERT_TRUE(CChannelReverse().Process(&b.frame, rotate));
    EXPECT_EQ(b.Get(2, 1), (Pixel{copy.Get(2, 1, 1), copy.Get(2, 1, 2), copy.Get(2, 1, 3), copy.Get(2, 1, 0)}));
    ASSERT_TRUE(CChannelReverse().Process(&b.frame, &b.frame));  // in place: the whole frame
    EXPECT_EQ(b.Get(0, 0), (Pixel{copy.Get(0, 0, 0), copy.Get(0, 0, 3), copy.Get(0, 0, 2), copy.Get(0, 0, 1)}));
}

TEST(ProcessorsHSV, PureColoursGreyAndTheExchangedRoles) {
    // Float BGRA: hue 0 is blue, 1/3 green, 2/3 red; grey has no saturation and hue 0.
    TestFrame src(4, 1, F3), hsv(4, 1, F3);
    src.Set(0, 0, {1, 0, 0, 0.5});
    src.Set(1, 0, {0, 1, 0, 0.5});
    src.Set(2, 0, {0, 0, 1, 0.5});
    src.Set(3, 0, {0.4, 0.4, 0.4, 0.5});
    ASSERT_TRUE(CRGBToHSV().Process(&src.frame, &hsv.frame));
    EXPECT_EQ(hsv.Get(0, 0), (Pixel{0, 1, 1, 0.5}));
    EXPECT_NEAR(hsv.Get(1, 0, 0), 1.0 / 3, 1e-6);
    EXPECT_NEAR(hsv.Get(2, 0, 0), 2.0 / 3, 1e-6);
    EXPECT_EQ(hsv.Get(3, 0), (Pixel{0, 0, 0.4f, 0.5}));

    // 8-bit BGRA (the primitive): the same exchange, hue scaled by 255/360.
    TestFrame b(3, 1, F0), bh(3, 1, F0);
    b.Set(0, 0, {255, 0, 0, 7});
    b.Set(1, 0, {0, 255, 0, 7});
    b.Set(2, 0, {0, 0, 255, 7});
    ASSERT_TRUE(CRGBToHSV().Process(&b.frame, &bh.frame));
    EXPECT_EQ(bh.Get(0, 0), (Pixel{0, 255, 255, 7}));
    EXPECT_EQ(bh.Get(1, 0), (Pixel{85, 255, 255, 7}));
    EXPECT_EQ(bh.Get(2, 0), (Pixel{170, 255, 255, 7}));

    // 8-bit ARGB (the loop): alpha from byte 0 into channel 3.
    TestFrame a(1, 1, F1), ah(1, 1, F1);
    a.Set(0, 0, {7, 255, 0, 0});
    ASSERT_TRUE(CRGBToHSV().Process(&a.frame, &ah.frame));
    EXPECT_EQ(ah.Get(0, 0), (Pixel{170, 255, 255, 7}));
}

TEST(ProcessorsHSV, RoundTripsInEveryFormat) {
    // Bytes lose up to the 255-step hue grid (the primitive rounds, the ARGB loop truncates twice).
    const std::pair<PixelFormat, double> formats[] = {{F0, 3}, {F1, 6}, {F3, 2e-6}, {F4, 2e-6}};
    for (auto [f, tolerance] : formats) {
        SCOPED_TRACE(f);
        TestFrame src(64, 64, f), hsv(64, 64, f), back(64, 64, f);
        src.FillPattern(11);
        ASSERT_TRUE(CRGBToHSV().Process(&src.frame, &hsv.frame));
        ASSERT_TRUE(CHSVToRGB().Process(&hsv.frame, &back.frame));
        const auto p = easeltest::PlacesOf(f);
        double worst = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                for (int c : {p.b, p.g, p.r})
                    worst = std::max(worst, std::abs(back.Get(x, y, c) - src.Get(x, y, c)));
                ASSERT_EQ(back.Get(x, y, p.a), src.Get(x, y, p.a));
            }
        EXPECT_LE(worst, tolerance);
    }
}

TEST(ProcessorsAppleR4FL, ConvertsAndRoundTripsWithAlphaUntouched) {
    TestFrame src(3, 2, F4, 0, 0, 64), dst(3, 2, F4, 0, 0, 64);
    src.FillPattern(2);
    src.Set(0, 0, {0.25, 1, 1, 1});  // white
    TestFrame copy(3, 2, F4);
    copy.FillPattern(2);
    copy.Set(0, 0, {0.25, 1, 1, 1});

    ASSERT_TRUE(CColorSpaceConverter().ARGB32ToAppleR4FL(src.frame, dst.frame));
    // Y' 219/255 with no offset, Cb and Cr 0.5 * 224/255 + 16/255.
    EXPECT_NEAR(dst.Get(0, 0, 1), 0.8588235, 1e-6);
    EXPECT_NEAR(dst.Get(0, 0, 2), 0.5019608, 1e-6);
    EXPECT_NEAR(dst.Get(0, 0, 3), 0.5019608, 1e-6);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(src.Get(x, y), copy.Get(x, y));            // the source is unchanged
            EXPECT_EQ(dst.Get(x, y, 0), copy.Get(x, y, 0));      // a distinct destination gets the alpha
        }
    EXPECT_TRUE(dst.IntactOutside(3, 2));  // no pitch padding here: the guard follows the last float

    ASSERT_TRUE(CColorSpaceConverter().AppleR4FLToARGB32(dst.frame, dst.frame));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(dst.Get(x, y, c), copy.Get(x, y, c), c == 0 ? 0 : 5e-4);
    EXPECT_TRUE(dst.IntactOutside(3, 2));
}

// The stages see each pixel from its second float on, so a careless one would touch the float
// after the last pixel. Buffers here end exactly there; the sanitizer build catches any access.
TEST(ProcessorsAppleR4FL, NothingPastTheLastPixel) {
    for (int width : {1, 7, 17}) {
        SCOPED_TRACE(width);
        TestFrame src(width, 2, F4, 0, 0, 0), dst(width, 2, F4, 0, 0, 0);
        src.FillPattern(width);
        ASSERT_TRUE(CColorSpaceConverter().ARGB32ToAppleR4FL(src.frame, dst.frame));
        ASSERT_TRUE(CColorSpaceConverter().AppleR4FLToARGB32(dst.frame, src.frame));
        ASSERT_TRUE(CColorSpaceConverter().ARGB32ToAppleR4FL(src.frame, src.frame));
    }
}

TEST(ProcessorsAppleR4FL, RefusedFramesAreFalseAndUntouched) {
    TestFrame argb(2, 2, F4), bgra(2, 2, F3), empty(0, 2, F4), out(2, 2, F4);
    argb.FillPattern(1);
    bgra.FillPattern(1);
    EXPECT_FALSE(CColorSpaceConverter().ARGB32ToAppleR4FL(bgra.frame, out.frame));
    EXPECT_FALSE(CColorSpaceConverter().AppleR4FLToARGB32(argb.frame, bgra.frame));
    EXPECT_FALSE(CColorSpaceConverter().ARGB32ToAppleR4FL(argb.frame, empty.frame));
    EXPECT_TRUE(out.Intact());
}

// ---------------------------------------------------------------------------------------------
// Copies and fills

TEST(ProcessorsCopy, RectanglesClipToBothFrames) {
    TestFrame src(4, 3, F0), dst(3, 3, F0);
    src.FillPattern(5);
    // Starts right of the source: nothing copied, true.
    EXPECT_TRUE(CCopy().Process(&src.frame, 5, 0, 2, 2, &dst.frame, 0, 0));
    EXPECT_TRUE(dst.Intact());
    // Clipped on the right by the destination and at the bottom by the source.
    ASSERT_TRUE(CCopy().Process(&src.frame, 1, 1, 10, 10, &dst.frame, 1, 0));
    EXPECT_EQ(dst.Get(1, 0), src.Get(1, 1));
    EXPECT_EQ(dst.Get(2, 1), src.Get(2, 2));
    EXPECT_TRUE(dst.IntactOutside(3, 2));
    EXPECT_TRUE(dst.IsSentinel(0, 0, 0));
    // Depths must agree.
    TestFrame floats(3, 3, F3);
    EXPECT_FALSE(CCopy().Process(&src.frame, 0, 0, 2, 2, &floats.frame, 0, 0));
    EXPECT_TRUE(floats.Intact());
}

TEST(ProcessorsCopy, ADepthOneDestinationTakesOneBytePerPixel) {
    TestFrame src(4, 2, F0), dst(3, 2, F6);
    src.FillPattern(3);
    ASSERT_TRUE(CCopy().Process(&src.frame, &dst.frame));
    EXPECT_EQ(dst.Get(2, 1, 0), src.Get(0, 1, 2));  // the source's bytes as they lie in the row
    EXPECT_TRUE(dst.IntactOutside(3, 2));
}

TEST(ProcessorsSetColor, TheColourWordInEveryLayout) {
    const unsigned colour = 0x80FF3300;  // alpha 0x80, red 0xFF, green 0x33, blue 0
    const struct {
        PixelFormat format;
        Pixel expected;
    } cases[] = {
        {F0, {0, 0x33, 0xFF, 0x80}},  {F1, {0x80, 0xFF, 0x33, 0}},
        {F3, {0, 0x33 / 255.0f, 1, 0x80 / 255.0f}}, {F4, {0x80 / 255.0f, 1, 0x33 / 255.0f, 0}},
        {F6, {0, 0, 0, 0}},  {F7, {0, 0, 0, 0}},  // the low byte: blue
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        TestFrame f(3, 2, c.format);
        ASSERT_TRUE(CSetColor().Process(&f.frame, colour));
        EXPECT_EQ(f.Get(2, 1), c.expected);
        EXPECT_TRUE(f.IntactOutside(3, 2));
    }
    TestFrame f(2, 2, F4);
    ASSERT_TRUE(CSetChannelColor().Process(&f.frame, 2, 0x1FF));  // the low byte only
    EXPECT_EQ(f.Get(1, 1, 2), 1.0);
    EXPECT_TRUE(f.IsSentinel(1, 1, 1));
}

// ---------------------------------------------------------------------------------------------
// Float frames in place

TEST(ProcessorsFloatInPlace, SquareRootThresholdAndTheNegativeWarning) {
    TestFrame f(2, 1, F4);
    f.Set(0, 0, {0.25, 4, 0.0, 1});
    f.Set(1, 0, {9, 1, 16, 0.5});
    ASSERT_TRUE(CSqrtInPlace().Process(&f.frame));
    EXPECT_EQ(f.Get(1, 0), (Pixel{3, 1, 4, std::sqrt(0.5f)}));
    ASSERT_TRUE(CSqrInPlace().Process(&f.frame));
    EXPECT_EQ(f.Get(1, 0, 0), 9);

    f.Set(0, 0, {-1, 4, 0, 1});
    EXPECT_FALSE(CSqrtInPlace().Process(&f.frame));  // a warning is not success, but the frame is written
    EXPECT_TRUE(std::isnan(f.Get(0, 0, 0)));
    EXPECT_EQ(f.Get(0, 0, 1), 2);
    EXPECT_EQ(f.Get(1, 0, 0), 3);

    TestFrame t(1, 1, F3);
    t.Set(0, 0, {0.05, 0.2, -1, 0.05});
    const float levels[4] = {0.1f, 0.1f, 0.1f, 0.0f};
    ASSERT_TRUE(CThresholdLTInPlace().Process(&t.frame, levels));
    EXPECT_EQ(t.Get(0, 0), (Pixel{0.1f, 0.2f, 0.1f, 0.05f}));
}

// ---------------------------------------------------------------------------------------------
// Monochrome

// The 8-bit tint, byte for byte as its float steps give it: the luminance summed in this order in
// floats, divided by 255, each tint component times it truncated. Every colour of a grid, one
// pixel and odd widths with padded rows, both byte orders.
TEST(ProcessorsMonoChrome, EightBitTintsAreTheFloatStepsBytes) {
    const unsigned tints[] = {0x00336699, 0x00FFFFFF, 0, 0x00FF0180};
    const struct {
        int w, h, pad;
    } sizes[] = {{1, 1, 0}, {7, 3, 3}, {37, 5, 17}, {256, 66, 4}};
    for (PixelFormat format : {F0, F1})
        for (const auto& size : sizes)
            for (unsigned tint : tints) {
                TestFrame src(size.w, size.h, format, 0, size.pad), dst(size.w, size.h, format, 0, size.pad);
                src.FillPattern(tint ^ unsigned(size.w));
                const auto at = easeltest::PlacesOf(format);
                if (size.w == 256)  // every red and blue level, every fourth green
                    for (int y = 0; y < size.h; ++y)
                        for (int x = 0; x < size.w; ++x) {
                            src.Set(x, y, at.r, x);
                            src.Set(x, y, at.g, (4 * y + x / 64) % 256);
                            src.Set(x, y, at.b, (x * 7 + y * 3) % 256);
                        }
                ASSERT_TRUE(CMonoChrome().Process(&src.frame, &dst.frame, tint));
                const float tr = tint & 0xFF, tg = (tint >> 8) & 0xFF, tb = (tint >> 16) & 0xFF;
                for (int y = 0; y < size.h; ++y)
                    for (int x = 0; x < size.w; ++x) {
                        const float lum = 0.298f * float(src.Get(x, y, at.r)) + 0.586f * float(src.Get(x, y, at.g)) +
                                          0.113f * float(src.Get(x, y, at.b));
                        const float l = lum / 255.0f;
                        const int expected[4] = {int(tb * l), int(tg * l), int(tr * l), int(src.Get(x, y, at.a))};
                        const int order[4] = {at.b, at.g, at.r, at.a};
                        for (int c = 0; c < 4; ++c)
                            ASSERT_EQ(dst.Get(x, y, order[c]), expected[c])
                                << size.w << "x" << size.h << " tint " << tint << " at " << x << "," << y << "," << c;
                    }
                EXPECT_TRUE(dst.IntactOutside(size.w, size.h));
            }
}
