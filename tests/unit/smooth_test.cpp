// The edge-preserving smoothing: its tables, the two passes against a scalar reference, the flat
// area's darkening, edges kept, the format paths and the work frames it accepts.
#include <gtest/gtest.h>

#include <tuple>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "core/Processors.h"
#include "processors_fixture.h"

using namespace Processors;
using easeltest::Pixel;
using easeltest::TestFrame;

namespace {

constexpr PixelFormat F0 = kPixelFormatBGRA8, F1 = kPixelFormatARGB8, F3 = kPixelFormatBGRA32F,
                      F6 = kPixelFormatGray8, F7 = kPixelFormatGray32F;

void SetAll(TestFrame& f, const Pixel& p) {
    for (int y = 0; y < f.m_height; ++y)
        for (int x = 0; x < f.m_width; ++x)
            f.Set(x, y, p);
}

// One pass as the steps state it, over one channel of a W x H picture.
std::vector<int> ReferencePass(const std::vector<int>& in, int W, int H, bool horizontal, const CSmooth& s, int n) {
    const int r = n / 2;
    std::vector<int> out(in.size());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int C = in[y * W + x];
            uint32_t sum = 0, wsum = 1;
            for (int q = -r; q <= r; ++q) {
                const int nx = horizontal ? std::clamp(x + q, 0, W - 1) : x, ny = horizontal ? y : std::clamp(y + q, 0, H - 1);
                const uint32_t N = in[ny * W + nx];
                const uint32_t w = (s.m_anKernel[q + r] * s.m_anRange[255 + N - C]) >> 8;
                sum += N * w;
                wsum += w;
            }
            out[y * W + x] = s.m_abCurve[sum / wsum];
        }
    return out;
}

std::vector<int> Channel(const TestFrame& f, int c) {
    std::vector<int> v;
    for (int y = 0; y < f.m_height; ++y)
        for (int x = 0; x < f.m_width; ++x)
            v.push_back(int(f.Get(x, y, c)));
    return v;
}

bool Smooth(CFrame* src, CFrame* dst, float a, float b, float c, float v = 0, bool field = false, CFrame* work = nullptr,
            CFrame* srcWork = nullptr, CFrame* dstWork = nullptr) {
    CSmooth s{};
    return s.Process(src, dst, work, nullptr, a, b, c, v, field, srcWork, dstWork);
}

void ExpectEqualFrames(const TestFrame& a, const TestFrame& b, double tolerance = 0) {
    for (int y = 0; y < a.m_height; ++y)
        for (int x = 0; x < a.m_width; ++x)
            for (int c = 0; c < a.Channels(); ++c)
                ASSERT_NEAR(a.Get(x, y, c), b.Get(x, y, c), tolerance) << x << "," << y << " channel " << c;
}

}  // namespace

TEST(Smooth, KernelSizeFollowsTheHeightAndTheFieldFlag) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        int height;
        float c;
        bool field;
        int n;
    } cases[] = {
        {480, 0.11f, false, 7}, {480, 0.11f, true, 13}, {1080, 0.11f, false, 15}, {1080, 0.25f, false, 33},
        {1080, 1.0f, true, 271}, {480, 0, false, 3},    {480, -2, false, 3},      {480, nan, true, 3},
        {240, 20.6f, false, 619}, {240, 20.7f, false, 619}, {1080, 1e30f, false, 619}, {1080, inf, false, 619},
        {100, 0.1f, false, 3},  {100, 0.5f, false, 7},     {240, 20.5f, false, 615},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSmooth::KernelSize(c.height, c.c, c.field), c.n) << c.height << " " << c.c << " " << c.field;
}

TEST(Smooth, Tables) {
    CSmooth s{};
    s.FillGaussKernel(7, 1.0f);  // a = 1: nearly flat
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(s.m_anKernel[i], 36u) << i;
    s.FillGaussKernel(15, 2.25f);  // a = 1.5: falling from the centre, symmetric, summing to about 256
    uint32_t sum = 0;
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(s.m_anKernel[i], s.m_anKernel[14 - i]);
        if (i > 0 && i <= 7) {
            EXPECT_GE(s.m_anKernel[i], s.m_anKernel[i - 1]);
        }
        sum += s.m_anKernel[i];
    }
    EXPECT_NEAR(sum, 256, 15);

    // Range and curve tables come with a render; a tiny frame is enough.
    TestFrame src(2, 2, F0), dst(2, 2, F0);
    src.FillPattern(1);
    s.Process(&src.frame, &dst.frame, nullptr, nullptr, 1.0f, 0.5f, 0.1f, 0.0f, false, nullptr, nullptr);
    const double k = (1 / 0.125) / std::sqrt(2.0);
    for (int i = 0; i < 256; ++i) {
        const double d = i * k / 255;
        EXPECT_NEAR(s.m_anRange[255 + i], 255 * std::exp(-d * d), 2.0) << i;  // a series, not the exponential
        EXPECT_EQ(s.m_anRange[255 + i], s.m_anRange[255 - i]);
        EXPECT_EQ(s.m_abCurve[i], i);  // v = 0: the identity
    }
    EXPECT_EQ(s.m_anRange[255], 255u);

    // b = 0: any difference weighs nothing; v = 1: the S-curve from 5 to 255.
    s.Process(&src.frame, &dst.frame, nullptr, nullptr, 1.0f, 0.0f, 0.1f, 1.0f, false, nullptr, nullptr);
    EXPECT_EQ(s.m_anRange[255], 255u);
    EXPECT_EQ(s.m_anRange[254], 0u);
    EXPECT_EQ(s.m_anRange[256], 0u);
    EXPECT_EQ(s.m_abCurve[0], 5);
    EXPECT_EQ(s.m_abCurve[255], 255);
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(s.m_abCurve[i], s.m_abCurve[i - 1]);
}

TEST(Smooth, BothPassesMatchTheirStepsAndAlphaIsNeverWritten) {
    // The last two: kernels of 31 and 67 taps, whose small entries leave few weights a tap.
    for (auto [a, b, v, field, c] : {std::tuple<float, float, float, bool, float>{1.0f, 0.3f, 0.0f, false, 0.11f},
                                     {1.5f, 0.8f, 0.0f, true, 0.11f}, {1.0f, 0.1f, 0.6f, false, 0.11f},
                                     {1.0f, 0.3f, 0.0f, false, 0.5f}, {0.6f, 0.5f, 0.3f, false, 1.1f}}) {
        SCOPED_TRACE(testing::Message() << "a " << a << " b " << b << " v " << v << " field " << field << " c " << c);
        const int W = 23, H = 480;
        TestFrame src(W, H, F0), dst(W, H, F0), gray(W, H, F6), grayOut(W, H, F6);
        src.FillPattern(7);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                dst.Set(x, y, 3, 42);
                gray.Set(x, y, 0, src.Get(x, y, 1));
            }
        CSmooth s{};
        s.Process(&src.frame, &dst.frame, nullptr, nullptr, a, b, c, v, field, nullptr, nullptr);
        const int n = CSmooth::KernelSize(H, c, field);
        for (int c = 0; c < 3; ++c) {
            const auto expected = ReferencePass(ReferencePass(Channel(src, c), W, H, true, s, n), W, H, false, s, n);
            ASSERT_EQ(Channel(dst, c), expected) << "channel " << c;
        }
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(dst.Get(x, y, 3), 42);
        EXPECT_TRUE(dst.IntactOutside(W, H));

        // The one-channel path is the same smoothing.
        s.Process(&gray.frame, &grayOut.frame, nullptr, nullptr, a, b, c, v, field, nullptr, nullptr);
        ASSERT_EQ(Channel(grayOut, 0), Channel(dst, 1));
    }
}

TEST(Smooth, AFlatAreaDarkensByOneWeightPerPass) {
    // a = 1, n = 7: every tap 36, each combined weight 35, W = 245, so 255 -> 255 * 245 / 246 = 253
    // after the horizontal pass (the work frame shows it) and 251 after the vertical one.
    TestFrame src(16, 480, F0), dst(16, 480, F0), work(16, 480, F0);
    SetAll(src, {255, 255, 255, 255});
    Smooth(&src.frame, &dst.frame, 1.0f, 0.5f, 0.11f, 0, false, &work.frame);
    for (int y = 0; y < 480; y += 37)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(work.Get(x, y, c), 253);
                ASSERT_EQ(dst.Get(x, y, c), 251);
            }
}

TEST(Smooth, EdgesStayWhenTheRangeIsNarrow) {
    // A step from 60 to 200: a narrow range keeps the two sides apart, a wide one blends them.
    TestFrame src(24, 480, F0), narrow(24, 480, F0), wide(24, 480, F0);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 24; ++x)
            src.Set(x, y, x < 12 ? Pixel{60, 60, 60, 255} : Pixel{200, 200, 200, 255});
    Smooth(&src.frame, &narrow.frame, 1.0f, 0.0f, 0.5f);
    Smooth(&src.frame, &wide.frame, 1.0f, 3.0f, 0.5f);
    EXPECT_LE(narrow.Get(11, 100, 0), 60);  // each side darkened by its own weight sum only
    EXPECT_GE(narrow.Get(12, 100, 0), 195);
    EXPECT_GT(wide.Get(11, 100, 0), 90);
    EXPECT_LT(wide.Get(12, 100, 0), 170);
}

TEST(Smooth, OtherFormatsGoThroughBGRAAndKeepTheirAlpha) {
    const int W = 12, H = 480;
    TestFrame bgra(W, H, F0), argb(W, H, F1), flt(W, H, F3);
    bgra.FillPattern(5);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const Pixel p = bgra.Get(x, y);
            argb.Set(x, y, {p[3], p[2], p[1], p[0]});
            flt.Set(x, y, {p[0] / 255, p[1] / 255, p[2] / 255, p[3] / 255});
        }
    TestFrame outB(W, H, F0), outA(W, H, F1), outF(W, H, F3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            outB.Set(x, y, 3, bgra.Get(x, y, 3));
            outA.Set(x, y, 0, 17);
            outF.Set(x, y, 3, 0.25);
        }
    Smooth(&bgra.frame, &outB.frame, 1.0f, 0.4f, 0.2f);
    Smooth(&argb.frame, &outA.frame, 1.0f, 0.4f, 0.2f);
    Smooth(&flt.frame, &outF.frame, 1.0f, 0.4f, 0.2f);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const Pixel b = outB.Get(x, y), a = outA.Get(x, y), f = outF.Get(x, y);
            ASSERT_EQ(a, (Pixel{17, b[2], b[1], b[0]})) << x << "," << y;
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(f[c], b[c] / 255, 1e-6) << x << "," << y;
            ASSERT_NEAR(f[3], 64 / 255.0, 1e-6);  // the destination's alpha, through 8 bits
        }
}

TEST(Smooth, InPlaceEqualsOutOfPlace) {
    for (PixelFormat format : {F0, F1, F6}) {
        TestFrame a(15, 480, format), b(15, 480, format);
        a.FillPattern(3);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 15; ++x)
                b.Set(x, y, a.Get(x, y));  // the destination's alpha is kept, so start from the same
        TestFrame out(15, 480, format);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 15; ++x)
                out.Set(x, y, a.Get(x, y));
        Smooth(&a.frame, &out.frame, 1.0f, 0.3f, 0.3f);
        Smooth(&b.frame, &b.frame, 1.0f, 0.3f, 0.3f);
        ExpectEqualFrames(b, out);
    }
}

TEST(Smooth, WorkFramesAreUsedOnlyWhenTheyFit) {
    const int W = 10, H = 480;
    TestFrame src(W, H, F1), expected(W, H, F1);
    src.FillPattern(2);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            expected.Set(x, y, 0, 99);
    Smooth(&src.frame, &expected.frame, 1.0f, 0.3f, 0.2f);
    // Too small, of another format, or one of the pictures themselves: ignored, same result. A
    // fitting one: used, same result.
    TestFrame small(W - 1, H, F0), gray(W, H, F6), fitting(W, H, F0), fitting2(W, H, F0), workSmall(W, H - 1, F0);
    struct Try {
        CFrame *work, *srcWork, *dstWork;
    };
    for (int i = 0; i < 5; ++i) {
        TestFrame dst(W, H, F1);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                dst.Set(x, y, 0, 99);
        const Try tries[] = {{&small.frame, &small.frame, &gray.frame},
                             {&workSmall.frame, &gray.frame, &small.frame},
                             {&dst.frame, &dst.frame, &src.frame},
                             {nullptr, &fitting.frame, &fitting2.frame},
                             {&fitting.frame, nullptr, &fitting2.frame}};
        Smooth(&src.frame, &dst.frame, 1.0f, 0.3f, 0.2f, 0, false, tries[i].work, tries[i].srcWork, tries[i].dstWork);
        SCOPED_TRACE(i);
        ExpectEqualFrames(dst, expected);
        EXPECT_TRUE(small.Intact() && gray.Intact() && workSmall.Intact());
    }
}

TEST(Smooth, WhatCannotBeConvertedOrRenderedIsLeftAlone) {
    TestFrame f7(8, 480, F7), d0(8, 480, F0), f0(8, 480, F0), d7(8, 480, F7), g(8, 480, F6), d6(8, 480, F6);
    f7.FillPattern(1);
    f0.FillPattern(1);
    g.FillPattern(1);
    EXPECT_FALSE(Smooth(&f7.frame, &d0.frame, 1.0f, 0.3f, 0.2f));  // no float gray to BGRA conversion
    EXPECT_FALSE(Smooth(&f0.frame, &d7.frame, 1.0f, 0.3f, 0.2f));
    EXPECT_FALSE(Smooth(&g.frame, &d0.frame, 1.0f, 0.3f, 0.2f));    // one channel into four
    EXPECT_FALSE(Smooth(nullptr, &d0.frame, 1.0f, 0.3f, 0.2f));
    EXPECT_FALSE(Smooth(&f0.frame, nullptr, 1.0f, 0.3f, 0.2f));
    CSmooth s{};
    EXPECT_FALSE(s.Render_8u_C1R(&f0.frame, &d0.frame, nullptr, nullptr, 1.0f, 0.3f, 0.2f, 0, false));
    EXPECT_FALSE(s.Render_8u_AC4R(&g.frame, &d6.frame, nullptr, nullptr, 1.0f, 0.3f, 0.2f, 0, false));
    EXPECT_TRUE(d0.Intact() && d7.Intact() && d6.Intact());
}

namespace {

// The size that gives an n-tap kernel at this height: n = 2 int(height / 240 x 15 c) + 1.
float SizeFor(int n, int height = 240) {
    return (static_cast<float>((n - 1) / 2) + 0.5f) * 16.0f / static_cast<float>(height);
}

// FNV-1a of what the smoothing makes of a textured one-channel picture 240 rows high.
uint64_t SmoothedHash(int n, float a) {
    TestFrame src(19, 240, F6), dst(19, 240, F6);
    src.FillPattern(3);
    EXPECT_EQ(CSmooth::KernelSize(240, SizeFor(n), false), n);
    Smooth(&src.frame, &dst.frame, a, 1.0f, SizeFor(n));
    uint64_t hash = 14695981039346656037ull;
    for (int y = 0; y < dst.m_height; ++y)
        for (int x = 0; x < dst.m_width; ++x)
            hash = (hash ^ static_cast<uint64_t>(dst.Get(x, y, 0))) * 1099511628211ull;
    return hash;
}

}  // namespace

// Kernels that were sound keep every byte: these are the smoothings of the picture above before
// the smallest kernel entries were raised.
TEST(Smooth, KernelsThatKeptTheirWeightsGiveTheSameBytes) {
    const struct {
        int n;
        float a;
        uint64_t hash;
    } pinned[] = {
        {3, 1.0f, 0x3fdacd58e90e9691ull},   {7, 1.0f, 0x22f119def6ee1d94ull},  {31, 1.0f, 0x648b4245a158f4c6ull},
        {63, 1.0f, 0x47579b3d1a6c1c30ull},  {99, 1.0f, 0xcec608602656a4d5ull}, {125, 1.0f, 0x8ab0e90be934e3a6ull},
        {127, 1.0f, 0xb8508a5b8490caf1ull}, {3, 1.5f, 0xd9031b6beb38a84bull},  {7, 1.5f, 0xa4980d3b15c82b78ull},
        {31, 1.5f, 0x648b4245a158f4c6ull},  {63, 1.5f, 0x799b6d56fed3a8b9ull}, {99, 1.5f, 0xcec608602656a4d5ull},
        {125, 1.5f, 0x8ab0e90be934e3a6ull},
    };
    for (const auto& p : pinned)
        EXPECT_EQ(SmoothedHash(p.n, p.a), p.hash) << "n = " << p.n << ", a = " << p.a;
}

// A flat grey stays flat at every kernel size, each pass darkening it by no more than its weight
// sum allows (every tap weighs at least 1, so C -> C n / (n + 1) at worst). Kernels of 129 taps and
// more used to weigh every tap at 0 and turn the picture black.
TEST(Smooth, FlatGreyStaysFlatAtEveryKernelSize) {
    const int grey = 131;
    std::vector<int> sizes;
    for (int n = 3; n <= 619; n += 44)
        sizes.push_back(n);
    for (int n : {125, 127, 129, 131, 157, 619})
        sizes.push_back(n);
    for (float a : {1.0f, 1.5f})
        for (int n : sizes) {
            SCOPED_TRACE(testing::Message() << "n = " << n << ", a = " << a);
            TestFrame src(4, 24, F0), dst(4, 24, F0);
            SetAll(src, {grey, grey, grey, 255});
            ASSERT_EQ(CSmooth::KernelSize(24, SizeFor(n, 24), false), n);
            CSmooth s{};
            ASSERT_TRUE(s.Process(&src.frame, &dst.frame, nullptr, nullptr, a, 0.5f, SizeFor(n, 24), 0, false, nullptr,
                                  nullptr));
            const int once = grey * n / (n + 1), lowest = once * n / (n + 1);
            const double out = dst.Get(0, 0, 0);
            EXPECT_GE(out, lowest);
            EXPECT_LE(out, grey);
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 4; ++x)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(dst.Get(x, y, c), out) << x << "," << y << " channel " << c;
        }
}
