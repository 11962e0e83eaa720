// Posterize on the processor: its tables, the step function of every format's path, the library's
// HSV form with its saturating hue, and list items out of range.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/Stylix.h"
#include "effects/Posterize.h"
#include "platform/imaging/Imaging.h"
#include "effect_frames.h"

using namespace imaging;
using easeltest::Colour;
using easeltest::SetColour;
using easeltest::RenderFrames;
using easeltest::TestFrame;

namespace {

const PixelFormat kFormats[] = {kPixelFormatBGRA8, kPixelFormatARGB8, kPixelFormatBGRA32F, kPixelFormatARGB32F};

bool IsFloat(PixelFormat f) { return f == kPixelFormatBGRA32F || f == kPixelFormatARGB32F; }

// The level nearest to v in the exact placement k x max / (L - 1), written rounded half up.
int ExpectedLevel(int v, int levels, int max) {
    const double step = double(max) / (levels - 1);
    return int(std::floor(std::floor(v / step + 0.5) * step + 0.5));
}

using PosterizeRender = easeltest::EffectRenderTest<CPosterize>;

}  // namespace

TEST(PosterizeTables, ParametersPresetsAndTooltips) {
    CPosterize effect;
    EXPECT_STREQ(effect.GetName(), "Posterize");
    EffectParamSetup dither{};
    ASSERT_TRUE(effect.EnumParam(4, &dither));
    EXPECT_STREQ(dither.szParamName, "Dither");
    EXPECT_EQ(dither.DefaultParam.nType, kParamList);
    EXPECT_EQ(dither.u.list.nItems, 5);
    EXPECT_STREQ(dither.u.list.szItems[4], "Option D");
    EXPECT_EQ(dither.nCtrlX, 99);
    EXPECT_EQ(dither.nCtrlY, 90);
    EXPECT_EQ(dither.nCtrlWidth, 77);
    EffectParamSetup levels{};
    ASSERT_TRUE(effect.EnumParam(3, &levels));
    EXPECT_EQ(levels.u.list.nItems, 8);
    EXPECT_STREQ(levels.u.list.szItems[7], "9");
    EXPECT_FALSE(effect.EnumParam(5, &levels));

    EXPECT_STREQ(effect.EnumPreset(7), "Washed Out");
    EXPECT_EQ(effect.EnumPreset(8), nullptr);
    EffectParam value{};
    ASSERT_TRUE(effect.EnumPresetData(5, 3, &value));  // "Subdued": nine levels
    EXPECT_EQ(value.Value.llValue, 7u);
    ASSERT_TRUE(effect.EnumPresetData(3, 1, &value));  // "Hell": Color 0.7451
    EXPECT_EQ(value.Value.llValue, uint64_t(std::bit_cast<uint32_t>(0.7451f)));
    EXPECT_FALSE(effect.EnumPresetData(8, 0, &value));
    EXPECT_FALSE(effect.EnumPresetData(0, 5, &value));
    EXPECT_STREQ(effect.EnumToolTip(4), "Sets number of colors to use");
    EXPECT_STREQ(effect.EnumToolTip(0), "Shifts colors around the color wheel");
    EXPECT_EQ(effect.EnumToolTip(5), nullptr);

    // The defaults scale hue, saturation and value by 119, 135 and 125 / 128.
    host::VideoHost videoHost;
    videoHost.LoadDefaults(&effect);
    const CPosterize::Settings s = CPosterize::ReadSettings(&videoHost);
    EXPECT_EQ(s.Steps(s.fHue), 119);
    EXPECT_EQ(s.Steps(s.fSaturation), 135);
    EXPECT_EQ(s.Steps(s.fValue), 125);
    EXPECT_EQ(s.nLevels, 2);
    EXPECT_FALSE(s.KeepsColours());
}

TEST_F(PosterizeRender, AGreyRampStepsExactlyOnEveryPath) {
    // Sliders at 0.5 leave the colours; 8-bit frames then step at the 8-bit levels, float frames at
    // the 16-bit levels of v x 257.
    for (int c = 0; c < 3; ++c)
        videoHost.SetFloat(c, 0.5f);
    for (PixelFormat format : kFormats) {
        for (int levels : {2, 3, 7, 9}) {
            SCOPED_TRACE(::testing::Message() << "format " << format << ", " << levels << " levels");
            videoHost.SetInt(3, levels - 2);
            TestFrame source(256, 1, format), destination(256, 1, format);
            for (int v = 0; v < 256; ++v)
                SetColour(source, v, 0, v, v, v, 200);
            ASSERT_TRUE(RenderFrames(effect, videoHost, source, destination));
            for (int v = 0; v < 256; ++v)
                for (int c = 0; c < 3; ++c) {
                    if (IsFloat(format))
                        ASSERT_NEAR(Colour(destination, v, 0, c) * 257, ExpectedLevel(v * 257, levels, 65535), 0.01)
                            << "sample " << v;
                    else
                        ASSERT_EQ(Colour(destination, v, 0, c), ExpectedLevel(v, levels, 255)) << "sample " << v;
                }
            ASSERT_NEAR(Colour(destination, 17, 0, 3), 200, 1e-3);
        }
    }
}

TEST_F(PosterizeRender, TheHueOfTheLibrarysFormIsScaledAndHeldAtTheTop) {
    const struct {
        const char* what;
        int b, g, r;
        float colorShift;
        int levelsItem;
        int expected[3];  // blue, green, red
    } cases[] = {
        // Red is the library's blue (240 degrees); times 119/128 it moves towards cyan, green rising
        // to 70, which nine levels place at 64. A hue taken in true order would keep green at 0.
        {"pure red at the defaults", 0, 0, 255, 0.43f, 7, {0, 64, 255}},
        // Magenta's 300 degrees times 1.5 stay at 360, the library's red (blue); turned round the
        // wheel it would reach 90 degrees, green.
        {"magenta with Color Shift 1", 255, 0, 255, 1.0f, 0, {255, 0, 0}},
    };
    for (const auto& c : cases)
        for (PixelFormat format : kFormats) {
            SCOPED_TRACE(::testing::Message() << c.what << ", format " << format);
            videoHost.SetFloat(0, c.colorShift);
            videoHost.SetInt(3, c.levelsItem);
            TestFrame source(5, 3, format), destination(5, 3, format);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x)
                    SetColour(source, x, y, c.b, c.g, c.r, 90);
            ASSERT_TRUE(RenderFrames(effect, videoHost, source, destination));
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(Colour(destination, 4, 2, k), c.expected[k], IsFloat(format) ? 0.5 : 0) << "channel " << k;
            EXPECT_NEAR(Colour(destination, 4, 2, 3), 90, 1e-4);
        }
}

TEST_F(PosterizeRender, ListItemsOutOfRangeAreHeldToTheLists) {
    TestFrame source(23, 9, kPixelFormatBGRA8);
    source.FillPattern(3);
    const auto render = [&](int levels, int dither) {
        videoHost.SetInt(3, levels);
        videoHost.SetInt(4, dither);
        TestFrame destination(23, 9, kPixelFormatBGRA8);
        EXPECT_TRUE(RenderFrames(effect, videoHost, source, destination));
        std::vector<double> out;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 23; ++x)
                for (int c = 0; c < 4; ++c)
                    out.push_back(destination.Get(x, y, c));
        return out;
    };
    const auto lowest = render(0, 0), highest = render(7, 4);
    EXPECT_NE(lowest, highest);
    EXPECT_EQ(render(-1, -1), lowest);
    EXPECT_EQ(render(INT_MIN, INT_MIN), lowest);
    EXPECT_EQ(render(8, 5), highest);
    EXPECT_EQ(render(INT_MAX, INT_MAX), highest);
}

TEST(PosterizeHSV, SixteenAndEightBitScalingsDifferByALevelAtMostBeforeTheLevels) {
    // The float path scales v x 257 on 16 bits, the 8-bit path v on 8 (through 16-bit HSV too, but
    // with 8-bit values): what reaches the levels differs by one 8-bit level at most, so at L 2 only
    // samples next to the middle can take the other level.
    const int w = 64, h = 64;
    TestFrame colours(w, h, kPixelFormatBGRA8), scaled(w, h, kPixelFormatBGRA8);
    colours.FillPattern(11);
    host::VideoHost videoHost;
    CPosterize effect;
    videoHost.LoadDefaults(&effect);
    const CPosterize::Settings s = CPosterize::ReadSettings(&videoHost);
    ASSERT_TRUE(Stylix::CHSV().Process(colours.frame, scaled.frame, s.fHue, s.fSaturation, s.fValue));

    std::vector<Ipp16u> p(size_t(w) * h * 4), q(p.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                p[(size_t(y) * w + x) * 4 + c] = Ipp16u(colours.Get(x, y, c) * 257);
    const Ipp16u factors[3] = {s.Steps(s.fHue), s.Steps(s.fSaturation), s.Steps(s.fValue)};
    const int step = w * 8;
    ASSERT_EQ(ippiRGBToHSV_16u_AC4R(p.data(), step, q.data(), step, {w, h}), ippStsNoErr);
    ASSERT_EQ(ippiMulC_16u_AC4IRSfs(factors, q.data(), step, {w, h}, 7), ippStsNoErr);
    ASSERT_EQ(ippiHSVToRGB_16u_AC4R(q.data(), step, p.data(), step, {w, h}), ippStsNoErr);
    double worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(p[(size_t(y) * w + x) * 4 + c] / 257.0 - scaled.Get(x, y, c)));
    EXPECT_LE(worst, 1.0);
    EXPECT_GT(worst, 0.0);
}
