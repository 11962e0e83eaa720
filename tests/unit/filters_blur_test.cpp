// The tent blur: bit for bit the chain it is defined as (bordered copies, column then row filter),
// its lengths, channel orders and alpha, and the frames the chain cannot serve.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/Processors.h"
#include "processors_fixture.h"

using namespace Processors;
using easeltest::Pixel;
using easeltest::TestFrame;

namespace {

constexpr PixelFormat F0 = kPixelFormatBGRA8, F1 = kPixelFormatARGB8, F3 = kPixelFormatBGRA32F,
                      F4 = kPixelFormatARGB32F, F6 = kPixelFormatGray8, F7 = kPixelFormatGray32F;

bool IsFloat(PixelFormat f) { return f == F3 || f == F4 || f == F7; }

// The blur as its steps describe it, from the operations it is built on: work frames with a margin
// of half a length, the source copied in (reordered from ARGB to BGRA), the margin and the outer two
// rows and columns filled from the inset picture, the column filter, the fill again, the row filter
// into the destination, then the source's alpha.
bool ChainBlur(CFrame* src, CFrame* dst, int lh, int lv, bool blurAlpha) {
    const int W = std::min(src->m_nWidth, dst->m_nWidth), H = std::min(src->m_nHeight, dst->m_nHeight);
    const int hx = lh / 2, hy = lv / 2;
    CFrame a, b;
    if (!a.Init(W + 2 * hx, H + 2 * hy, src->m_nDepth, nullptr, dst->m_pfPixelFormat, false) ||
        !b.Init(W + 2 * hx, H + 2 * hy, src->m_nDepth, nullptr, dst->m_pfPixelFormat, false))
        return false;
    CCopy().Process(src, 0, 0, W, H, &a, hx, hy);
    if (IsSwappedFormat(src->m_pfPixelFormat) && !IsSwappedFormat(dst->m_pfPixelFormat))
        CChannelReverse().Process(&a, &a);
    CFillBorder().Process(&a, &a, hx + 2, hy + 2);
    int32_t kv[1000], kh[1000];
    const int sv = CBlur::TentKernel(lv, kv), sh = CBlur::TentKernel(lh, kh);
    bool ok;
    if (IsFloat(src->m_pfPixelFormat)) {
        float fv[1000], fh[1000];
        for (int i = 0; i < lv; ++i)
            fv[i] = float(kv[i]) / float(sv);
        for (int i = 0; i < lh; ++i)
            fh[i] = float(kh[i]) / float(sh);
        CFilterColumn().Process(&a, &b, fv, lv, hx, hy, 1, blurAlpha);
        CFillBorder().Process(&b, &b, hx + 2, hy + 2);
        ok = CFilterRow().Process(&b, dst, fh, lh, hx, hy, 1, blurAlpha);
    } else {
        CFilterColumn().Process(&a, &b, kv, lv, hx, hy, sv, blurAlpha);
        CFillBorder().Process(&b, &b, hx + 2, hy + 2);
        ok = CFilterRow().Process(&b, dst, kh, lh, hx, hy, sh, blurAlpha);
    }
    if (ok && !blurAlpha && src->m_nDepth != 1 && src->m_pfPixelFormat != F7)
        CCopyPlane().Process(src, dst, IsSwappedFormat(src->m_pfPixelFormat) ? 0 : 3, IsSwappedFormat(dst->m_pfPixelFormat) ? 0 : 3);
    return ok;
}

// The direct tent over the picture with every read clamped to its real edge: what frames too small
// for the chain's inset (4 pixels or less) get.
double TentAt(const TestFrame& f, int x, int y, int c, int lh, int lv, bool horizontal, const std::vector<double>& column) {
    const int L = horizontal ? lh : lv, half = L / 2;
    int32_t k[1000];
    const int sum = CBlur::TentKernel(L, k);
    double t = 0;
    for (int j = 0; j < L; ++j) {
        if (horizontal) {
            const int cx = std::clamp(x + half - j, 0, f.m_width - 1);
            t += k[j] * column[(y * f.m_width + cx) * 4 + c];
        } else {
            t += k[j] * f.Get(x, std::clamp(y + half - j, 0, f.m_height - 1), c);
        }
    }
    const double q = t / sum;
    return f.IsFloat() ? q : (q - std::floor(q) == 0.5 ? 2 * std::floor(q / 2 + 0.5) : std::floor(q + 0.5));
}

void ExpectSame(const TestFrame& a, const TestFrame& b, double tolerance) {
    for (int y = 0; y < a.m_height; ++y)
        for (int x = 0; x < a.m_width; ++x)
            for (int c = 0; c < a.Channels(); ++c)
                ASSERT_NEAR(a.Get(x, y, c), b.Get(x, y, c), tolerance) << x << "," << y << " channel " << c;
}

}  // namespace

TEST(Blur, EqualsItsChainBitForBit) {
    const struct {
        int lh, lv;
    } lengths[] = {{1, 1}, {2, 3}, {3, 2}, {4, 4}, {5, 5}, {6, 1}, {9, 12}, {31, 7}, {1, 40}, {60, 57}};
    const struct {
        PixelFormat s, d;
        bool blurAlpha;
        double tolerance;  // float frames: the chain sums in single precision
    } pairs[] = {{F0, F0, true, 0}, {F0, F0, false, 0}, {F1, F1, true, 0}, {F1, F0, false, 0},  {F6, F6, true, 0},
                 {F3, F3, true, 1e-5}, {F4, F3, false, 1e-5}, {F7, F7, false, 1e-5}};
    for (const auto& p : pairs)
        for (auto [W, H] : {std::array<int, 2>{23, 17}, {5, 9}})
            for (const auto& l : lengths) {
                SCOPED_TRACE(testing::Message() << "formats " << p.s << " to " << p.d << (p.blurAlpha ? " with alpha " : " ")
                                                << W << "x" << H << " lengths " << l.lh << "," << l.lv);
                TestFrame src(W, H, p.s), fast(W, H, p.d), chain(W, H, p.d);
                src.FillPattern(l.lh * 100 + l.lv);
                ASSERT_TRUE(CBlur().Process(&src.frame, &fast.frame, float(l.lh), float(l.lv), nullptr, p.blurAlpha));
                ASSERT_TRUE(ChainBlur(&src.frame, &chain.frame, l.lh, l.lv, p.blurAlpha));
                ExpectSame(fast, chain, p.tolerance);
                EXPECT_TRUE(fast.IntactOutside(W, H));
            }
}

TEST(Blur, LengthsTruncateCapAndCopyBelowOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TestFrame src(12, 9, F0);
    src.FillPattern(4);
    auto blur = [&](float lh, float lv) {
        auto out = std::make_unique<TestFrame>(12, 9, F0);
        EXPECT_TRUE(CBlur().Process(&src.frame, &out->frame, lh, lv, nullptr, true));
        return out;
    };
    for (auto [lh, lv] : {std::array<float, 2>{0.9f, 5}, {5, 0.0f}, {-3, -3}, {nan, 5}, {5, nan}})
        ExpectSame(*blur(lh, lv), src, 0);  // a copy
    ExpectSame(*blur(5000, 5000), *blur(1000, 1000), 0);
    ExpectSame(*blur(std::numeric_limits<float>::infinity(), 3), *blur(1000, 3), 0);
    ExpectSame(*blur(4.99f, 3.5f), *blur(4, 3), 0);
    // Lengths 1 and 1 change nothing but the outer two rows and columns, which repeat the third.
    auto one = blur(1, 1);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(one->Get(x, y), src.Get(std::clamp(x, 2, 9), std::clamp(y, 2, 6))) << x << "," << y;
}

TEST(Blur, TentKernels) {
    int32_t k[8];
    EXPECT_EQ(CBlur::TentKernel(5, k), 9);
    EXPECT_EQ(std::vector<int>(k, k + 5), (std::vector<int>{1, 2, 3, 2, 1}));
    EXPECT_EQ(CBlur::TentKernel(4, k), 6);
    EXPECT_EQ(std::vector<int>(k, k + 4), (std::vector<int>{1, 2, 2, 1}));
    EXPECT_EQ(CBlur::TentKernel(1, k), 1);
    EXPECT_EQ(CBlur::TentKernel(2, k), 2);
    int32_t big[1000];
    EXPECT_EQ(CBlur::TentKernel(1000, big), 500 * 501);
    EXPECT_EQ(big[499], 500);
    EXPECT_EQ(big[500], 500);
}

TEST(Blur, ChannelOrdersPairUpAndAlphaIsTheSources) {
    // Every pairing of BGRA and ARGB of one sample type: with lengths 1 and 1 an inner pixel is the
    // source pixel in the destination's order. Without blurAlpha the alpha is the source's alpha
    // also where the colours are blurred.
    for (PixelFormat s : {F0, F1, F3, F4})
        for (PixelFormat d : {F0, F1, F3, F4}) {
            if (IsFloat(s) != IsFloat(d))
                continue;
            SCOPED_TRACE(testing::Message() << "formats " << s << " to " << d);
            TestFrame src(8, 8, s), dst(8, 8, d), wide(8, 8, d);
            src.FillPattern(9);
            ASSERT_TRUE(CBlur().Process(&src.frame, &dst.frame, 1, 1, nullptr, true));
            ASSERT_TRUE(CBlur().Process(&src.frame, &wide.frame, 7, 5, nullptr, false));
            const auto ps = easeltest::PlacesOf(s), pd = easeltest::PlacesOf(d);
            for (int y = 2; y < 6; ++y)
                for (int x = 2; x < 6; ++x) {
                    const Pixel a = src.Get(x, y), b = dst.Get(x, y);
                    EXPECT_EQ(b[pd.b], a[ps.b]);
                    EXPECT_EQ(b[pd.g], a[ps.g]);
                    EXPECT_EQ(b[pd.r], a[ps.r]);
                    EXPECT_EQ(b[pd.a], a[ps.a]);
                    EXPECT_EQ(wide.Get(x, y, pd.a), a[ps.a]);
                }
        }
}

TEST(Blur, InPlaceEqualsOutOfPlaceAndUniformPicturesStayUniform) {
    for (PixelFormat format : {F0, F1, F3, F6, F7}) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        TestFrame a(31, 20, format), b(31, 20, format);
        a.FillPattern(2);
        ASSERT_TRUE(CBlur().Process(&a.frame, &b.frame, 9, 6, nullptr, false));
        ASSERT_TRUE(CBlur().Process(&a.frame, &a.frame, 9, 6, nullptr, false));
        ExpectSame(a, b, 0);

        TestFrame flat(40, 30, format), out(40, 30, format);
        const double v = flat.IsFloat() ? 0.3 : 201;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                flat.Set(x, y, {v, v, v, v});
        ASSERT_TRUE(CBlur().Process(&flat.frame, &out.frame, 1000, 777, nullptr, true));
        ExpectSame(out, flat, 0);
    }
}

TEST(Blur, PicturesTooSmallForTheInsetBlurFromTheirRealEdge) {
    // 4 pixels or less in a direction: no pixels are replaced there, and reads clamp to the picture.
    for (auto [W, H] : {std::array<int, 2>{1, 1}, {3, 2}, {4, 9}, {9, 4}, {2, 13}})
        for (auto [lh, lv] : {std::array<int, 2>{3, 3}, {4, 7}, {1, 2}}) {
            SCOPED_TRACE(testing::Message() << W << "x" << H << " lengths " << lh << "," << lv);
            TestFrame src(W, H, F0), dst(W, H, F0);
            src.FillPattern(W + H);
            ASSERT_TRUE(CBlur().Process(&src.frame, &dst.frame, float(lh), float(lv), nullptr, true));
            // The column pass, then the row pass over it, both clamped (to the inset where there is one).
            auto clampTo = [](int v, int size) { return size > 4 ? std::clamp(v, 2, size - 3) : std::clamp(v, 0, size - 1); };
            TestFrame inset(W, H, F0);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    inset.Set(x, y, src.Get(clampTo(x, W), clampTo(y, H)));
            std::vector<double> column(size_t(W) * H * 4);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    for (int c = 0; c < 4; ++c)
                        column[(y * W + x) * 4 + c] = TentAt(inset, x, y, c, lh, lv, false, column);
            std::vector<double> clamped(column.size());
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    for (int c = 0; c < 4; ++c)
                        clamped[(y * W + x) * 4 + c] = column[(clampTo(y, H) * W + clampTo(x, W)) * 4 + c];
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(dst.Get(x, y, c), TentAt(inset, x, y, c, lh, lv, true, clamped)) << x << "," << y;
        }
}

TEST(Blur, FramesOfDifferentKindsAreRefusedUntouched) {
    const struct {
        PixelFormat s, d;
    } cases[] = {{F0, F7}, {F7, F0}, {F0, F3}, {F3, F1}, {F6, F0}, {F6, F7}};
    for (const auto& c : cases)
        for (float length : {0.5f, 5.0f}) {
            SCOPED_TRACE(testing::Message() << c.s << " to " << c.d << " length " << length);
            TestFrame src(8, 8, c.s), dst(8, 8, c.d);
            src.FillPattern(1);
            EXPECT_FALSE(CBlur().Process(&src.frame, &dst.frame, length, length, nullptr, true));
            EXPECT_TRUE(dst.Intact());
        }
    TestFrame f(8, 8, F0);
    EXPECT_FALSE(CBlur().Process(nullptr, &f.frame, 3, 3, nullptr, true));
    EXPECT_FALSE(CBlur().Process(&f.frame, nullptr, 3, 3, nullptr, true));
}
