// Charcoal on the processor: its contrast curve, the colours of a frame without edges, the strokes
// an edge draws, and its presets' colour words.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/Charcoal.h"
#include "host/VideoHost.h"

namespace {

TEST(CharcoalGamma, ContrastZeroIsTheRamp) {
    unsigned char table[256];
    CCharcoal::CreateGammaTable(0, table);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(table[i], static_cast<int>(256.0f * (i / 255.0f))) << i;
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[127], 127);
    EXPECT_EQ(table[128], 127);
    EXPECT_EQ(table[254], 253);
    EXPECT_EQ(table[255], 255);
}

TEST(CharcoalGamma, EveryCurveIsPointSymmetric) {
    // Above c = 0.85 the curve dips just below 0 near its ends (to -0.53 at c = 1); those entries
    // must come out 0 and 255, not wrap round.
    for (float c : {0.0f, 0.05499995f, 0.385f, 0.6f, 0.65f, 0.9f, 1.0f}) {
        SCOPED_TRACE(c);
        unsigned char table[256];
        CCharcoal::CreateGammaTable(c, table);
        for (int i = 0; i < 256; ++i) {
            const int sum = table[i] + table[255 - i];
            ASSERT_TRUE(sum == 254 || sum == 255) << "entries " << i << " and " << 255 - i << " sum to " << sum;
            if (i < 64) {
                ASSERT_LT(table[i], 64) << i;
            }
            if (i > 0 && c <= 0.65f) {
                ASSERT_GE(table[i], table[i - 1]) << i;
            }
        }
    }
}

TEST(CharcoalGamma, DefaultContrastClipsBothEnds) {
    unsigned char table[256];
    CCharcoal::CreateGammaTable(0.6f, table);
    for (int i = 0; i <= 7; ++i)
        EXPECT_EQ(table[i], 0) << i;
    for (int i = 248; i <= 255; ++i)
        EXPECT_EQ(table[i], 254) << i;
    EXPECT_GT(table[40], 0);
    EXPECT_LT(table[215], 254);
}

TEST(CharcoalContrast, MapsColoursThroughTheTableAndKeepsAlpha) {
    std::vector<unsigned char> src = {0, 100, 200, 17, 255, 128, 60, 250}, dst(12, 0x5A);
    CFrame s, d;
    ASSERT_TRUE(s.Init(src.data(), 2, 1, 8, 4, kPixelFormatBGRA8, false));
    ASSERT_TRUE(d.Init(dst.data(), 3, 1, 12, 4, kPixelFormatBGRA8, false));
    ASSERT_TRUE(CCharcoal::Contrast(&s, &d, 0.6f));
    unsigned char table[256];
    CCharcoal::CreateGammaTable(0.6f, table);
    const std::vector<unsigned char> expected = {table[0],   table[100], table[200], 17, table[255], table[128],
                                                 table[60],  250,        0x5A,       0x5A, 0x5A,     0x5A};
    EXPECT_EQ(dst, expected);

    CFrame gray;
    std::vector<unsigned char> one(4);
    ASSERT_TRUE(gray.Init(one.data(), 4, 1, 4, 1, kPixelFormatGray8, false));
    EXPECT_FALSE(CCharcoal::Contrast(&gray, &gray, 0.6f));
}

// A frame of one colour through the whole processor render.
struct Flat {
    std::vector<unsigned char> src, dst;
    FrameParams s, d;
    Flat(int width, int height, const unsigned char bgra[4]) : src(static_cast<size_t>(width) * height * 4), dst(src.size()) {
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = bgra[i % 4];
        s = FrameParams{src.data(), width, height, width * 4, 4, 0, 0, kPixelFormatBGRA8, false};
        d = FrameParams{dst.data(), width, height, width * 4, 4, 0, 0, kPixelFormatBGRA8, false};
    }
};

// The ramp table of contrast 0.
int Ramp(int v) {
    unsigned char table[256];
    CCharcoal::CreateGammaTable(0, table);
    return table[v];
}

TEST(CharcoalRender, AFrameWithoutEdgesTakesTheSurfaceColourThroughTheFormula) {
    struct Case {
        const char* what;
        float contrast, color;
        uint32_t pen, surface;  // 0x00BBGGRR
        unsigned char expected[3];  // B, G, R
    } cases[] = {
        // The defaults: (0 x 2 + 255 x 252 + p x 1) >> 8 is 251 or 252, which contrast 0.6 makes 254.
        {"defaults", 0.6f, 0.6f, 0x000000, 0xFFFFFF, {254, 254, 254}},
        // Color 0: (pen x 3 + surface x 252) >> 8 per channel, then the ramp.
        {"pen and surface", 0, 0, 0x1E140A, 0x6496C8,
         {static_cast<unsigned char>(Ramp((30 * 3 + 100 * 252) >> 8)),
          static_cast<unsigned char>(Ramp((20 * 3 + 150 * 252) >> 8)),
          static_cast<unsigned char>(Ramp((10 * 3 + 200 * 252) >> 8))}},
    };
    const unsigned char colour[4] = {40, 90, 160, 77};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCharcoal effect;
        host::VideoHost videoHost;
        videoHost.LoadDefaults(&effect);
        videoHost.SetFloat(2, c.contrast);
        videoHost.SetFloat(5, c.color);
        videoHost.SetColor(3, c.pen);
        videoHost.SetColor(4, c.surface);
        Flat flat(24, 16, colour);
        ASSERT_TRUE(effect.Render(&videoHost, &flat.s, nullptr, &flat.d, nullptr));
        for (size_t i = 0; i < flat.dst.size(); i += 4) {
            ASSERT_EQ(flat.dst[i], c.expected[0]) << "pixel " << i / 4;
            ASSERT_EQ(flat.dst[i + 1], c.expected[1]) << "pixel " << i / 4;
            ASSERT_EQ(flat.dst[i + 2], c.expected[2]) << "pixel " << i / 4;
            ASSERT_EQ(flat.dst[i + 3], 77) << "alpha of pixel " << i / 4;
        }
    }
}

TEST(CharcoalRender, YellowPresetDrawsOnYellow) {
    CCharcoal effect;
    EffectParam surface{};
    ASSERT_TRUE(effect.EnumPresetData(9, 4, &surface));
    EXPECT_STREQ(effect.EnumPreset(9), "Yellow");
    EXPECT_EQ(surface.Value.llValue, 0x00FFFFu);  // red and green full, red in the lowest byte

    host::VideoHost videoHost;
    videoHost.LoadDefaults(&effect);
    ASSERT_TRUE(videoHost.LoadPreset(&effect, 9));
    const unsigned char gray[4] = {128, 128, 128, 255};
    Flat flat(16, 16, gray);
    ASSERT_TRUE(effect.Render(&videoHost, &flat.s, nullptr, &flat.d, nullptr));
    EXPECT_LT(flat.dst[0], 40);   // blue
    EXPECT_GT(flat.dst[1], 215);  // green
    EXPECT_GT(flat.dst[2], 215);  // red
}

// Black on the left, white on the right; the darkness across the middle row.
std::vector<int> EdgeProfile(float width, bool fields) {
    const int w = 120, h = 240;  // 240 rows: one unit of the height rule
    std::vector<unsigned char> src(static_cast<size_t>(w) * h * 4), dst(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                src[(y * w + x) * 4 + c] = c == 3 ? 255 : (x < w / 2 ? 0 : 255);
    FrameParams s{src.data(), w, h, w * 4, 4, 0, 0, kPixelFormatBGRA8, false};
    FrameParams d{dst.data(), w, h, w * 4, 4, 0, 0, kPixelFormatBGRA8, false};
    CCharcoal effect;
    host::VideoHost videoHost;
    videoHost.LoadDefaults(&effect);
    videoHost.SetFloat(1, width);
    videoHost.SetFloat(5, 0);  // pen and surface only
    RenderInfo info{};
    info.nRenderFlags = fields ? kRenderFlagFields : 0;
    info.nFieldMode = fields ? 0 : 3;
    EXPECT_TRUE(effect.Render(&videoHost, &s, nullptr, &d, &info));
    std::vector<int> darkness(w);
    for (int x = 0; x < w; ++x)
        darkness[x] = 255 - dst[((h / 2) * w + x) * 4 + 1];
    return darkness;
}

// Columns darker than half way.
int BandWidth(const std::vector<int>& darkness) {
    int n = 0;
    for (int v : darkness)
        n += v > 127;
    return n;
}

TEST(CharcoalRender, AnEdgeDrawsADarkBandThatWidensWithWidthAndFields) {
    const std::vector<int> narrow = EdgeProfile(0.2f, false);
    const std::vector<int> wide = EdgeProfile(0.8f, false);
    const std::vector<int> fields = EdgeProfile(0.8f, true);
    // Far from the edge there is no stroke.
    EXPECT_EQ(narrow[5], 1) << "the surface is 254 after the contrast curve";
    EXPECT_EQ(narrow[114], 1);
    const int n = BandWidth(narrow), w = BandWidth(wide), f = BandWidth(fields);
    EXPECT_GE(n, 1);
    EXPECT_GT(w, n + 2) << "narrow " << n << ", wide " << w;
    // Fields make the blur sqrt(2) larger; the unnormalised blur saturates inside the band, so the
    // band itself grows by less.
    EXPECT_FLOAT_EQ(CCharcoal::BlurSigma(1.61f, 240, 1), std::sqrt(2.0f) * CCharcoal::BlurSigma(1.61f, 240, 0));
    EXPECT_GT(f, w) << "with fields " << f << ", without " << w;
    // The band sits on the edge, the same on both sides.
    EXPECT_EQ(wide[60], 255);
    for (int d = 1; d < 10; ++d)
        EXPECT_EQ(wide[60 - d], wide[60 + d]) << d;
}

}  // namespace
