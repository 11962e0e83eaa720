// Paper Collage on the processor: the levels and their table, the shadow's reach, the colours of a
// flat picture, the shadow a bright square casts, and the 3 x 3 low-pass under the shadows.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "effects/EmbossedPaper.h"
#include "host/VideoHost.h"
#include "platform/imaging/ImagingFilter.h"

namespace {

// Several sliders at once: {index, value} pairs.
void SetFloats(host::VideoHost& video, std::initializer_list<std::pair<unsigned, float>> values) {
    for (const auto& [index, value] : values)
        video.SetFloat(index, value);
}

TEST(PaperCollageLevels, EvenlySpacedWithTheTopJustBelow255ForEightLayers) {
    struct Case {
        int n;
        std::vector<int> levels;
    } cases[] = {
        {2, {0, 255}},
        {5, {0, 63, 127, 191, 255}},
        {8, {0, 36, 72, 109, 145, 182, 218, 254}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        int levels[8];
        unsigned char table[256];
        CEmbossedPaper::CreateGammaTable(0.5f, c.n, levels, table);
        EXPECT_EQ(std::vector<int>(levels, levels + c.n), c.levels);
        // The table only ever names a level, never falls, and reaches both ends.
        EXPECT_EQ(table[0], 0);
        EXPECT_EQ(table[255], c.levels.back());
        for (int v = 1; v < 256; ++v) {
            ASSERT_GE(table[v], table[v - 1]) << v;
            ASSERT_NE(std::find(c.levels.begin(), c.levels.end(), table[v]), c.levels.end()) << v;
        }
    }
}

TEST(PaperCollageLevels, BalanceGivesMoreOfThePictureToTheDarkLevels) {
    int levels[5];
    unsigned char even[256], dark[256];
    CEmbossedPaper::CreateGammaTable(0.5f, 5, levels, even);
    CEmbossedPaper::CreateGammaTable(1.0f, 5, levels, dark);
    // Split k = 127 at balance 0.5: grey 81 reads staircase entry 81 (level 63); at balance 1 the
    // split is 242 and 81 reads entry 42 (level 0).
    EXPECT_EQ(even[81], 63);
    EXPECT_EQ(dark[81], 0);
    int darkCount = 0, evenCount = 0;
    for (int v = 0; v < 256; ++v) {
        darkCount += dark[v] < 127;
        evenCount += even[v] < 127;
    }
    EXPECT_GT(darkCount, evenCount);
}

TEST(PaperCollageShadow, OffsetsFollowTheAngleAndDistance) {
    struct Case {
        float angle;
        int dx, dy;
    } cases[] = {{0, 16, 0}, {0.125f, 12, -12}, {0.25f, 0, -16}, {0.75f, 0, 16}, {0.5f, -16, 0}};
    host::VideoHost video;
    CEmbossedPaper effect;
    video.LoadDefaults(&effect);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        video.SetFloat(8, c.angle);
        const CEmbossedPaper::Settings s = CEmbossedPaper::ReadSettings(&video);
        const int d = CEmbossedPaper::ShadowDistance(s, 1080, 1);
        EXPECT_EQ(d, 16);
        int dx = 0, dy = 0;
        CEmbossedPaper::ShadowOffsets(s.fPhi, d, 1, dx, dy);
        EXPECT_EQ(dx, c.dx);
        EXPECT_EQ(dy, c.dy);
    }
    // Fields double the distance and halve the offset down.
    video.SetFloat(8, 0.75f);
    const CEmbossedPaper::Settings s = CEmbossedPaper::ReadSettings(&video);
    int dx = 0, dy = 0;
    CEmbossedPaper::ShadowOffsets(s.fPhi, CEmbossedPaper::ShadowDistance(s, 540, 2), 2, dx, dy);
    EXPECT_EQ(dy, 8);
}

// A BGRA picture through the whole render; pixels as B, G, R, A.
struct Frames {
    int width, height;
    std::vector<unsigned char> src, dst;
    FrameParams s, d;
    Frames(int w, int h) : width(w), height(h), src(size_t(w) * h * 4), dst(src.size(), 0x5A) {
        s = FrameParams{src.data(), w, h, w * 4, 4, 0, 0, kPixelFormatBGRA8, false};
        d = FrameParams{dst.data(), w, h, w * 4, 4, 0, 0, kPixelFormatBGRA8, false};
    }
    void Fill(int b, int g, int r, int a) {
        for (size_t i = 0; i < src.size(); i += 4) {
            src[i] = uint8_t(b);
            src[i + 1] = uint8_t(g);
            src[i + 2] = uint8_t(r);
            src[i + 3] = uint8_t(a);
        }
    }
    unsigned char* In(int x, int y) { return &src[(size_t(y) * width + x) * 4]; }
    const unsigned char* Out(int x, int y) const { return &dst[(size_t(y) * width + x) * 4]; }
};

TEST(PaperCollageRender, AFlatPictureTakesItsLayersRampColour) {
    // Grey 81 lands on level 63 of five; Blend Colors 0 leaves the ramp between foreground (red)
    // and background (blue): red (255 x 63) >> 8 = 62, blue (255 x 192) >> 8 = 191, each then
    // x 255 >> 8. Red and blue crossed would give (61, 0, 190).
    CEmbossedPaper effect;
    host::VideoHost video;
    video.LoadDefaults(&effect);
    video.SetColor(3, 0x0000FF);
    video.SetColor(4, 0xFF0000);
    SetFloats(video, {{5, 0}, {6, 0}, {7, 0}});
    Frames f(24, 16);
    f.Fill(81, 81, 81, 140);
    ASSERT_TRUE(effect.Render(&video, &f.s, nullptr, &f.d, nullptr));
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const unsigned char* p = f.Out(x, y);
            ASSERT_EQ(p[0], 190) << x << "," << y;
            ASSERT_EQ(p[1], 0) << x << "," << y;
            ASSERT_EQ(p[2], 61) << x << "," << y;
            ASSERT_EQ(p[3], 140) << x << "," << y;
        }
}

TEST(PaperCollageRender, ContrastOnePullsTheOutermostLayersToWhiteAndBlack) {
    // Left half black, right half white, two layers: the lower (mean 0, ramp to grey) is darkened
    // to black and the upper lightened to white; which side is lighter decides the direction.
    CEmbossedPaper effect;
    host::VideoHost video;
    video.LoadDefaults(&effect);
    SetFloats(video, {{1, 0}, {0, 0}, {7, 0}});  // two layers, no blur, no shadow
    Frames f(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            std::memset(f.In(x, y), x < 8 ? 0 : 255, 4);
    ASSERT_TRUE(effect.Render(&video, &f.s, nullptr, &f.d, nullptr));
    EXPECT_EQ(f.Out(2, 4)[0], 0);
    EXPECT_EQ(f.Out(2, 4)[2], 0);
    EXPECT_EQ(f.Out(13, 4)[0], 255);
    EXPECT_EQ(f.Out(13, 4)[2], 255);
}

TEST(PaperCollageRender, ABrightSquareCastsItsShadowTowardTheAngle) {
    // Angle 0.25 casts toward the first row; the square's own pixels stay the sheet colour.
    CEmbossedPaper effect;
    host::VideoHost video;
    video.LoadDefaults(&effect);
    // Hard edges, two layers, no contrast step, the ramp's colours, d = 240 x 0.03 = 7 toward the
    // first row, a black shadow.
    SetFloats(video, {{0, 0}, {1, 0}, {6, 0}, {5, 0}, {7, 1}, {8, 0.25f}, {10, 1}});
    video.SetColor(3, 0xFFFFFF);
    video.SetColor(4, 0xFFFFFF);
    const int w = 48, h = 240;
    Frames f(w, h);
    f.Fill(40, 40, 40, 255);
    for (int y = 100; y < 140; ++y)
        for (int x = 16; x < 32; ++x)
            std::memset(f.In(x, y), 250, 3);
    ASSERT_TRUE(effect.Render(&video, &f.s, nullptr, &f.d, nullptr));
    const int sheet = f.Out(24, 120)[1];
    const int above = f.Out(24, 97)[1];   // inside the shadow, 3 rows above the square
    const int below = f.Out(24, 143)[1];  // as far below it: no shadow
    const int beside = f.Out(4, 97)[1];
    EXPECT_LT(above, below - 100) << "sheet " << sheet;
    EXPECT_EQ(below, beside);
    EXPECT_GT(sheet, above);
}

TEST(PaperCollageRender, RefusesWhatItCannotWork) {
    CEmbossedPaper effect;
    host::VideoHost video;
    video.LoadDefaults(&effect);
    Frames f(8, 8);
    f.s.pfPixelFormat = f.d.pfPixelFormat = kPixelFormatGray8;
    EXPECT_FALSE(effect.Render(&video, &f.s, nullptr, &f.d, nullptr));
    EXPECT_EQ(f.dst, std::vector<unsigned char>(f.dst.size(), 0x5A));
}

TEST(PaperCollageTables, NamesAndTheShadowTooltipsLineFeed) {
    CEmbossedPaper effect;
    EXPECT_STREQ(effect.GetName(), "Paper Collage");
    EXPECT_STREQ(effect.EnumToolTip(10), "Sets strength of Shadow color\n");
    EXPECT_STREQ(effect.EnumPreset(12), "Topagraphic Map");
    EffectParam slot{};
    ASSERT_TRUE(effect.EnumPresetData(2, 3, &slot));  // "Blue": the foreground
    EXPECT_EQ(slot.Value.llValue, 0xFF8000u);
    EXPECT_FALSE(effect.EnumPresetData(14, 0, &slot));
    EXPECT_FALSE(effect.EnumPresetData(0, 11, &slot));
    // The host holds the GPU part, which is not the object's first base.
    IVideoEffect* asHost = &effect;
    void* out = nullptr;
    ASSERT_EQ(asHost->QueryInterface(IID_VideoGPUEffect, &out), S_OK);
    EXPECT_EQ(out, static_cast<IVideoGPUEffect*>(&effect));
    EXPECT_NE(static_cast<void*>(static_cast<CBaseEffectHelper*>(&effect)), out);
    asHost->Release();
}

TEST(PaperCollageLowPass, SmoothsAOneByteFrameWithZeroOutside) {
    std::vector<unsigned char> bytes(5 * 4, 255);
    bytes[2 * 5 + 2] = 0;
    CFrame frame;
    ASSERT_TRUE(frame.Init(bytes.data(), 5, 4, 5, 1, kPixelFormatGray8, false));
    ASSERT_TRUE(CEmbossedPaper::LowPassFilter(&frame, nullptr));
    EXPECT_EQ(bytes[0], 113);          // four of nine: 1020 / 9 = 113.3
    EXPECT_EQ(bytes[1 * 5 + 1], 227);  // eight of nine about the hole: 226.7
    EXPECT_EQ(bytes[2 * 5 + 2], 227);
    EXPECT_EQ(bytes[2 * 5 + 4], 170);  // six of nine at the right edge

    CFrame colour;
    std::vector<unsigned char> pixels(16);
    ASSERT_TRUE(colour.Init(pixels.data(), 2, 2, 8, 4, kPixelFormatBGRA8, false));
    EXPECT_FALSE(CEmbossedPaper::LowPassFilter(&colour, nullptr));
    EXPECT_FALSE(CEmbossedPaper::LowPassFilter(nullptr, nullptr));
}

TEST(ImagingLowpass, TheMeanOfNineRoundedAndItsErrors) {
    using namespace imaging;
    // 3 x 3 source around a 1 x 1 destination, and a wider row for the rounding of each sum.
    const Ipp8u hole[9] = {255, 255, 255, 255, 0, 255, 255, 255, 255};
    Ipp8u out[2] = {0, 0x5A};
    ASSERT_EQ(ippiFilterLowpass_8u_C1R(hole + 4, 3, out, 1, {1, 1}, ippMskSize3x3), ippStsNoErr);
    EXPECT_EQ(out[0], 227);
    EXPECT_EQ(out[1], 0x5A) << "past the roi";
    const Ipp8u ramp[9] = {0, 1, 2, 1, 0, 0, 0, 0, 0};  // 4 / 9 rounds down, 5 / 9 up
    ASSERT_EQ(ippiFilterLowpass_8u_C1R(ramp + 4, 3, out, 1, {1, 1}, ippMskSize3x3), ippStsNoErr);
    EXPECT_EQ(out[0], 0);
    const Ipp8u more[9] = {0, 1, 2, 2, 0, 0, 0, 0, 0};
    ASSERT_EQ(ippiFilterLowpass_8u_C1R(more + 4, 3, out, 1, {1, 1}, ippMskSize3x3), ippStsNoErr);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(ippiFilterLowpass_8u_C1R(nullptr, 3, out, 1, {1, 1}, ippMskSize3x3), ippStsNullPtrErr);
    EXPECT_EQ(ippiFilterLowpass_8u_C1R(hole + 4, 3, out, 1, {0, 1}, ippMskSize3x3), ippStsSizeErr);
    EXPECT_EQ(ippiFilterLowpass_8u_C1R(hole + 4, 3, out, 1, {1, 1}, IppiMaskSize(55)), ippStsMaskSizeErr);
}

}  // namespace
