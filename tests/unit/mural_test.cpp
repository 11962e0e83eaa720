// Mural on the processor: the unsharp mask's blur length and tables, what it writes of each
// format, the painted picture at full Blend, and a tall flat frame that must not go black.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/ColorTwist.h"
#include "core/ProcessorsFilter.h"
#include "effects/Mural.h"
#include "host/VideoHost.h"

namespace {

// At size 0.67 the length is about 0.13 of the height: 140 of 1080 and 62 of 480. It must be even
// and at least 2.
TEST(MuralUnsharp, BlurLengthFollowsTheHeight) {
    struct Case {
        float size;
        int height, length;
    } cases[] = {
        {0.01f, 480, 16},   // 15.12, raised to even
        {0.67f, 1080, 140},
        {0.67f, 480, 62},
        {0.01f, 10, 2},     // at least 2
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSmoother::BlurLength(c.size, c.height), c.length) << c.size << " at " << c.height;
}

// The sharpened value is high[sample] - low[blurred], which equals sample + amount x (sample -
// blurred): 200 + 0.5 x (200 - 100) = 250. The tables don't clamp, so amount 1 gives 300.
TEST(MuralUnsharp, TablesTakeTheSinglePrecisionAmount) {
    int low[256], high[256];
    CSmoother::CreateUnsharpTables(0.5f, low, high);
    EXPECT_EQ(high[200] - low[100], 250);
    CSmoother::CreateUnsharpTables(1.0f, low, high);
    EXPECT_EQ(high[200] - low[100], 300);  // clamped to 255 where it is used
    // 0.01 x 10000 is 100 in single precision; the double product of the stored float is 99.99...
    CSmoother::CreateUnsharpTables(0.01f, low, high);
    // At amount 0.01 low holds 0.01 x 100 = 1 and high holds 100 + 1 = 101.
    EXPECT_EQ(low[100], 1);
    EXPECT_EQ(high[100], 101);
}

// A flat source with one brighter pixel: the mask lifts it above its blur and writes no alpha.
TEST(MuralUnsharp, WritesTheColoursOfEveryFormatAndNeverAlpha) {
    struct Case {
        PixelFormat format;
        int depth, alpha;
    } cases[] = {
        {kPixelFormatBGRA8, 4, 3},
        {kPixelFormatARGB8, 4, 0},
        {kPixelFormatBGRA32F, 16, 3},
        {kPixelFormatARGB32F, 16, 0},
    };
    const int w = 24, h = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Bytes per channel: 1 in the byte formats, 4 in the float ones.
        const int sample = c.depth / 4;
        std::vector<unsigned char> src(static_cast<size_t>(w) * h * c.depth), dst(src.size(), 0x5A);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    // Alpha is 77 in the source and 0x5A bytes in the destination, so copying it
                    // would be noticed.
                    const int v = ch == c.alpha ? 77 : (x == 11 && y == 9 ? 200 : 100);
                    unsigned char* p = &src[(static_cast<size_t>(y) * w + x) * c.depth + ch * sample];
                    if (sample == 1) {
                        *p = static_cast<unsigned char>(v);
                    } else {
                        const float f = v / 255.0f;
                        std::memcpy(p, &f, 4);
                    }
                }
        CFrame s, d;
        ASSERT_TRUE(s.Init(src.data(), w, h, w * c.depth, c.depth, c.format, false));
        ASSERT_TRUE(d.Init(dst.data(), w, h, w * c.depth, c.depth, c.format, false));
        MemoryAllocator allocator(nullptr);
        ASSERT_TRUE(CSmoother::DetailEnchancer(&s, &d, 0.5f, 0.5f, false, &allocator));
        for (size_t i = 0; i < dst.size(); i += c.depth) {
            // Alpha is compared byte by byte, so the float formats need no meaningful number
            // there.
            for (int b = 0; b < sample; ++b)
                ASSERT_EQ(dst[i + c.alpha * sample + b], 0x5A) << "alpha of pixel " << i / c.depth;
        }
        // The bright pixel comes out brighter still; far from it nothing changes.
        auto colour = [&](const std::vector<unsigned char>& v, int x, int y) {
            // Reads the first colour channel, which follows the alpha in the ARGB formats.
            const unsigned char* p = &v[(static_cast<size_t>(y) * w + x) * c.depth + (c.alpha == 3 ? 0 : 1) * sample];
            if (sample == 1)
                return *p / 255.0f;
            float f;
            std::memcpy(&f, p, 4);
            return f;
        };
        EXPECT_GT(colour(dst, 11, 9), colour(src, 11, 9));
        // The check is one-sided: a blur raised by the bright pixel may darken its surroundings
        // but not brighten them. The small margin absorbs float rounding.
        EXPECT_LT(colour(dst, 9, 4), colour(src, 9, 4) + 1e-6f);
    }
}

// With amount 0 the call is a plain copy, alpha included, unlike the mask itself, which leaves the
// alpha alone. The frame none never had Init called, so it has no pixels.
TEST(MuralUnsharp, NoAmountCopiesAndAMissingFrameFails) {
    std::vector<unsigned char> src(8 * 6 * 4), dst(src.size(), 0x5A);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<unsigned char>(i * 7);
    CFrame s, d, none;
    ASSERT_TRUE(s.Init(src.data(), 8, 6, 32, 4, kPixelFormatBGRA8, false));
    ASSERT_TRUE(d.Init(dst.data(), 8, 6, 32, 4, kPixelFormatBGRA8, false));
    MemoryAllocator allocator(nullptr);
    ASSERT_TRUE(CSmoother::DetailEnchancer(&s, &d, 0.0f, 0.5f, false, &allocator));
    EXPECT_EQ(dst, src);
    EXPECT_FALSE(CSmoother::DetailEnchancer(&s, &none, 0.5f, 0.5f, false, &allocator));
}

struct Frames {
    // s and d point into these vectors, so the object must not be copied or the vectors resized.
    std::vector<unsigned char> src, dst;
    FrameParams s{}, d{};
    Frames(int w, int h) : src(static_cast<size_t>(w) * h * 4), dst(src.size(), 0x5A) {
        s = FrameParams{src.data(), w, h, w * 4, 4, 0, 0, kPixelFormatBGRA8, false};
        d = FrameParams{dst.data(), w, h, w * 4, 4, 0, 0, kPixelFormatBGRA8, false};
    }
};

// Parameter 5 is Blend; at 1 nothing of the source's colours is mixed in, so the output can be
// rebuilt from the separate steps and compared byte for byte.
TEST(MuralRender, FullBlendGivesThePaintedPictureAlone) {
    const int w = 40, h = 30;
    Frames f(w, h);
    // 160 is the length of a row in bytes, so the pattern changes from row to row.
    for (size_t i = 0; i < f.src.size(); ++i)
        f.src[i] = static_cast<unsigned char>((i * 29) ^ (i / 160));
    host::VideoHost host;
    CSmoother effect;
    host.LoadDefaults(&effect);
    host.SetFloat(5, 1);
    ASSERT_TRUE(effect.Render(&host, &f.s, nullptr, &f.d, nullptr));

    // The chain's steps by hand: twist, smoothing, unsharp mask, the source's alpha.
    const CSmoother::Settings s = CSmoother::ReadSettings(&host);
    std::vector<unsigned char> twisted(f.src.size()), smooth(f.src.size()), painted(f.src.size());
    CFrame S, A, B, C;
    ASSERT_TRUE(S.Init(f.src.data(), w, h, w * 4, 4, kPixelFormatBGRA8, false));
    ASSERT_TRUE(A.Init(twisted.data(), w, h, w * 4, 4, kPixelFormatBGRA8, false));
    ASSERT_TRUE(B.Init(smooth.data(), w, h, w * 4, 4, kPixelFormatBGRA8, false));
    ASSERT_TRUE(C.Init(painted.data(), w, h, w * 4, 4, kPixelFormatBGRA8, false));
    MemoryAllocator allocator(nullptr);
    ASSERT_TRUE(Processors::CColorTwist().Process(&S, &A, s.fContrast, s.fBrightness, s.fColor, 0.5f, allocator));
    ASSERT_TRUE(Processors::CSmooth().Process(&A, &B, nullptr, &allocator, 1.5f, s.fRange, s.fSize, 0.0f, false,
                                              nullptr, nullptr));
    // The mask writes no alpha, so its target is filled beforehand. The vectors are equally long,
    // so the assignment reuses the storage and frame C stays valid.
    painted = twisted;
    // Shading serves as both the amount and the size of the mask.
    ASSERT_TRUE(CSmoother::DetailEnchancer(&B, &C, s.fShading, s.fShading, false, &allocator));
    // Starting at 3 and stepping by 4 touches only the alpha bytes.
    for (size_t i = 3; i < painted.size(); i += 4)
        painted[i] = f.src[i];
    EXPECT_EQ(f.dst, painted);
}

// The smoothing's kernel grows with the height; a tall frame once turned every sample black.
TEST(MuralRender, ATallFlatFrameStaysGrey) {
    const int w = 6, h = 2200;
    Frames f(w, h);
    for (size_t i = 0; i < f.src.size(); ++i)
        f.src[i] = i % 4 == 3 ? 255 : 131;
    host::VideoHost host;
    CSmoother effect;
    host.LoadDefaults(&effect);
    ASSERT_TRUE(effect.Render(&host, &f.s, nullptr, &f.d, nullptr));
    for (size_t i = 0; i < f.dst.size(); ++i) {
        if (i % 4 != 3) {
            // The limit lies well below 131 because the colour steps may shift the grey a little;
            // the test looks for a collapse to black, not an exact value.
            ASSERT_GT(f.dst[i], 100) << "sample " << i;
        }
    }
}

}  // namespace
