// Inktoon Plus on the processor: its working values, the contrast curve, the sharpen kernel, the
// paint's bands and hue, the line image, the merge and the unsharp mask, its presets, and the gray
// conversion with the caller's weights that the line image starts from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <random>
#include <unistd.h>
#include <vector>

#include "core/Presets.h"
#include "core/ProcessorsFilter.h"
#include "effects/InktoonPro.h"
#include "platform/imaging/ImagingStylix.h"

namespace {

// An owned 8-bit frame filled by `fill(x, y, channel)`.
template <class Fill>
void MakeFrame(CFrame& frame, int width, int height, int depth, Fill fill) {
    ASSERT_TRUE(frame.Init(width, height, depth, nullptr, kPixelFormatBGRA8, false));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < depth; ++c)
                frame.m_pBuffer[y * frame.m_nByteSpan + x * depth + c] = static_cast<unsigned char>(fill(x, y, c));
}

unsigned char At(const CFrame& frame, int x, int y, int c = 0) {
    return frame.m_pBuffer[y * frame.m_nByteSpan + x * frame.m_nDepth + c];
}

float Default(unsigned index) { return std::bit_cast<float>(CCartoonPro::s_Params[index].dwDefault); }

// ---------------------------------------------------------------------------------------------
// Working values

TEST(InktoonSettings, DefaultsAt1080p) {
    float sliders[17] = {};
    for (unsigned i = 0; i < 17; ++i)
        if (CCartoonPro::s_Params[i].nType == kParamFloat)
            sliders[i] = Default(i);
    const CCartoonPro::Settings s = CCartoonPro::Derive(sliders);
    EXPECT_EQ(CCartoonPro::LineBorder(s.fWidth, 1080), 8);
    const CCartoonPro::MedianRadii frames = CCartoonPro::MedianRadius(s.fSmooth, 1080, 0);
    EXPECT_EQ(frames.rx, 21);
    EXPECT_EQ(frames.ry, 21);
    EXPECT_EQ(CCartoonPro::DetailBlurSize(s.fShadingSize, 1080), 196);
    EXPECT_EQ(CCartoonPro::HueStep(s.fColorShift), 0);
    EXPECT_FLOAT_EQ(s.fBrightness, 0.4415f);
    EXPECT_FLOAT_EQ(s.fLayers, 3.0f);
    EXPECT_FLOAT_EQ(s.fCleanUp, 0.85f * 0.285f);
    EXPECT_FLOAT_EQ(s.fShading, 2.0f);
    EXPECT_FLOAT_EQ(s.fShadingSize, 1.01f);
}

TEST(InktoonSettings, EdgesOfTheRanges) {
    EXPECT_EQ(CCartoonPro::LineBorder(0, 1080), 2);
    EXPECT_EQ(CCartoonPro::LineBorder(1, 480), 11);
    EXPECT_FLOAT_EQ(CCartoonPro::Brightness(0), 0.35f);
    EXPECT_FLOAT_EQ(CCartoonPro::Brightness(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(CCartoonPro::Brightness(0.9f), 0.9f);
    // Fields: both radii come from the doubled term, the vertical one halved.
    const CCartoonPro::MedianRadii fields = CCartoonPro::MedianRadius(0.38f, 1080, 1);
    EXPECT_EQ(fields.rx, 42);
    EXPECT_EQ(fields.ry, 21);
    EXPECT_EQ(CCartoonPro::MedianRadius(0, 1080, 0).rx, 1);
    // A quarter turn at either end; the integer part goes towards zero.
    EXPECT_EQ(CCartoonPro::HueStep(1), 32);
    EXPECT_EQ(CCartoonPro::HueStep(0), -32);
    EXPECT_EQ(CCartoonPro::HueStep(0.49f), 0);
    // The blur of the unsharp mask is even and at least 2.
    EXPECT_EQ(CCartoonPro::DetailBlurSize(0.01f, 10), 2);
    EXPECT_EQ(CCartoonPro::DetailBlurSize(1.01f, 100), 18);
    float c1, c2;
    CCartoonPro::LineStrength(0.85f, 1, c1, c2);
    EXPECT_FLOAT_EQ(c1, 1.04f);  // ((0.255 + 1) x 1)^0.8 is above the cap
    EXPECT_FLOAT_EQ(c2, 1.02f);
    CCartoonPro::LineStrength(0, 0.5f, c1, c2);
    EXPECT_FLOAT_EQ(c1, static_cast<float>(std::pow(0.5, static_cast<double>(0.8f))));
    EXPECT_FLOAT_EQ(c2, c1 / 2 + 0.5f);
}

// ---------------------------------------------------------------------------------------------
// The contrast curve

// The table entry as the curve is defined, step by step in the stated precisions.
int Entry(int i, float alpha, float beta, float base) {
    const float p = static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(2 * beta - 1)));
    const float e = static_cast<float>(std::pow(i / 256.0, static_cast<double>(p)));
    const float angle = static_cast<float>(e * std::numbers::pi - std::numbers::pi / 2);
    const float s = static_cast<float>((std::sin(static_cast<double>(angle)) + 1) / 2);
    return static_cast<int>(256 * (alpha * s + (1 - alpha) * e));
}

TEST(InktoonContrast, MiddlePowerControlAndNoCurveIsTheIdentity) {
    unsigned char table[256];
    CCartoonPro::ContrastTable(0, 0.5f, 3.0f, table);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(table[i], i);
}

TEST(InktoonContrast, TablesAtTheDefaultsFollowTheCurve) {
    const float t = Default(14), beta = 1 - CCartoonPro::Brightness(Default(13));
    float c1, c2;
    CCartoonPro::LineStrength(0.85f * Default(2), Default(1), c1, c2);
    struct Case {
        const char* what;
        float alpha, beta, base;
    } cases[] = {
        {"paint before the bands", t, beta, 2.0f},
        {"paint, unbanded", t, beta, 3.0f},
        {"paint after", t, beta, 1.5f},
        {"first line pass", 0.99f, c2, 5.0f},
        {"second line pass", c1, c2, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned char table[256];
        CCartoonPro::ContrastTable(c.alpha, c.beta, c.base, table);
        for (int i : {0, 1, 17, 64, 100, 128, 180, 230, 254, 255})
            EXPECT_EQ(table[i], std::clamp(Entry(i, c.alpha, c.beta, c.base), 0, 255)) << "entry " << i;
        for (int i = 1; i < 256; ++i)
            ASSERT_GE(table[i], table[i - 1]) << "entry " << i;
    }
    // The base matters: the power control 1 - b is off the middle at the defaults.
    unsigned char two[256], three[256];
    CCartoonPro::ContrastTable(t, beta, 2.0f, two);
    CCartoonPro::ContrastTable(t, beta, 3.0f, three);
    EXPECT_NE(std::memcmp(two, three, 256), 0);
}

TEST(InktoonContrast, AppliesTheTableTwiceAndKeepsAlpha) {
    unsigned char table[256];
    CCartoonPro::ContrastTable(0.665f, 0.7f, 3.0f, table);
    CFrame colour, gray;
    MakeFrame(colour, 5, 3, 4, [](int x, int y, int c) { return 40 * x + 11 * y + 3 * c; });
    MakeFrame(gray, 5, 3, 1, [](int x, int y, int) { return 50 * x + 7 * y; });
    CFrame colourOut, grayOut;
    MakeFrame(colourOut, 5, 3, 4, [](int, int, int) { return 0x5A; });
    MakeFrame(grayOut, 5, 3, 1, [](int, int, int) { return 0x5A; });
    ASSERT_TRUE(CCartoonPro::Contrast(&colour, &colourOut, 0.665f, 0.7f, 3.0f));
    ASSERT_TRUE(CCartoonPro::Contrast(&gray, &grayOut, 0.665f, 0.7f, 3.0f));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(At(colourOut, x, y, c), table[table[At(colour, x, y, c)]]);
            ASSERT_EQ(At(colourOut, x, y, 3), At(colour, x, y, 3));
            ASSERT_EQ(At(grayOut, x, y), table[table[At(gray, x, y)]]);
        }
    // Frames of different depths, or a missing frame, are refused without a write.
    EXPECT_FALSE(CCartoonPro::Contrast(&colour, &grayOut, 0.5f, 0.5f, 2.0f));
    EXPECT_FALSE(CCartoonPro::Contrast(nullptr, &grayOut, 0.5f, 0.5f, 2.0f));
    EXPECT_EQ(At(grayOut, 0, 0), table[table[At(gray, 0, 0)]]);
}

// ---------------------------------------------------------------------------------------------
// The sharpen kernel

TEST(InktoonSharpenKernel, AmountZeroIsTheIdentityAndTheKernelSumsToOne) {
    float kernel[25];
    std::fill(std::begin(kernel), std::end(kernel), 0.0f);
    CContrast().fillCore(kernel, 5, 0);
    for (int k = 0; k < 25; ++k)
        EXPECT_EQ(kernel[k], k == 12 ? 1.0f : 0.0f) << k;

    std::fill(std::begin(kernel), std::end(kernel), 0.0f);
    CContrast().fillCore(kernel, 5, 10);
    EXPECT_FLOAT_EQ(kernel[12], 11.0f);
    double sum = 0;
    for (float w : kernel)
        sum += w;
    EXPECT_NEAR(sum, 1.0, 1e-5);
    // The ring falls with the inverse squared distance: w x d^2 is the same everywhere on it.
    const float unit = kernel[11];  // d^2 = 1
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            const int d2 = (i - 2) * (i - 2) + (j - 2) * (j - 2);
            if (d2 > 0) {
                EXPECT_NEAR(kernel[i * 5 + j] * d2, unit, 1e-5) << i << "," << j;
            }
        }
    EXPECT_LT(unit, 0.0f);
    CContrast().fillCore(nullptr, 5, 10);  // nothing happens
}

// ---------------------------------------------------------------------------------------------
// The paint

// Clasterize with a neutral colour (no contrast, the power control in the middle, saturation and
// hue left alone) and the smallest median.
bool NeutralPaint(CFrame& src, CFrame& dst, float layers, float colorShift = 0.5f) {
    return CCartoonPro::Clasterize(src, dst, 1.0f, layers, 0, colorShift, 0.5f, 0, 0, 0.5f, 0);
}

TEST(InktoonPaint, TwoLayersGiveEachBandItsMean) {
    // A grey ramp across 256 columns: bands 0..127 and 128..255, means 63 and 191.
    CFrame ramp, out;
    MakeFrame(ramp, 256, 4, 4, [](int x, int, int c) { return c == 3 ? 255 : x; });
    MakeFrame(out, 256, 4, 4, [](int, int, int) { return 0x5A; });
    ASSERT_TRUE(NeutralPaint(ramp, out, 0));
    for (int x = 0; x < 256; ++x)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(At(out, x, 1, c), x < 128 ? 63 : 191) << "column " << x;
}

TEST(InktoonPaint, ThreeLayersLeaveTheValuesUnbanded) {
    CFrame ramp, out;
    MakeFrame(ramp, 256, 4, 4, [](int x, int, int c) { return c == 3 ? 255 : x; });
    MakeFrame(out, 256, 4, 4, [](int, int, int) { return 0x5A; });
    ASSERT_TRUE(NeutralPaint(ramp, out, 3));
    for (int x = 0; x < 256; ++x)
        ASSERT_EQ(At(out, x, 1, 1), x) << "column " << x;
}

TEST(InktoonPaint, BandTableMeansAndEmptyBands) {
    uint64_t histogram[256] = {};
    histogram[200] = 3;
    histogram[250] = 1;  // band 128..255 has mean (600 + 250) / 4 = 212; band 0..127 is empty
    unsigned char map[256];
    CCartoonPro::BandTable(histogram, 2, 256, map);
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[127], 0);
    EXPECT_EQ(map[128], 212);
    EXPECT_EQ(map[255], 212);
    // Half strength: halfway between the value and the mean, truncated.
    CCartoonPro::BandTable(histogram, 2, 128, map);
    EXPECT_EQ(map[100], 50);
    EXPECT_EQ(map[129], (128 * 212 + 129 * 128) >> 8);
    // 29 bands cover 0..255 without a gap: every value of a lone band maps to its own value.
    uint64_t each[256];
    std::fill(std::begin(each), std::end(each), 0);
    for (int i = 0; i < 29; ++i)
        each[i * 256 / 29] = 1;
    CCartoonPro::BandTable(each, 29, 256, map);
    for (int i = 0; i < 29; ++i)
        for (int v = i * 256 / 29; v < (i + 1) * 256 / 29; ++v)
            ASSERT_EQ(map[v], i * 256 / 29) << v;
}

TEST(InktoonPaint, HueTurnsFromRedTowardsBlue) {
    // The library's HSV runs blue -> green -> red; a turn forward from red leaves green empty.
    CFrame red, out;
    MakeFrame(red, 8, 8, 4, [](int, int, int c) { return c == 2 || c == 3 ? 255 : 0; });
    MakeFrame(out, 8, 8, 4, [](int, int, int) { return 0x5A; });
    ASSERT_TRUE(NeutralPaint(red, out, 3, 1.0f));
    EXPECT_GT(At(out, 4, 4, 0), 100);  // blue
    EXPECT_EQ(At(out, 4, 4, 1), 0);    // green
    EXPECT_EQ(At(out, 4, 4, 2), 255);  // red
}

TEST(InktoonPaint, SharpenWritesTheWholeDestinationFromItsOrigin) {
    // A larger destination: the sharpened paint lands at its origin, a flat picture stays flat,
    // and nothing past the overlap is written.
    CFrame flat, out;
    MakeFrame(flat, 9, 7, 4, [](int, int, int c) { return c == 3 ? 255 : 120; });
    MakeFrame(out, 12, 10, 4, [](int, int, int) { return 0x5A; });
    ASSERT_TRUE(CCartoonPro::Clasterize(flat, out, 1.0f, 3, 0, 0.5f, 0.5f, 0.8f, 0, 0.5f, 0));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(At(out, x, y, c), x < 9 && y < 7 ? 120 : 0x5A) << x << "," << y;
}

TEST(InktoonPaint, RefusesFramesThatAreNotColour) {
    CFrame gray, out;
    MakeFrame(gray, 8, 8, 1, [](int, int, int) { return 100; });
    MakeFrame(out, 8, 8, 4, [](int, int, int) { return 0x5A; });
    EXPECT_FALSE(NeutralPaint(gray, out, 0));
    EXPECT_FALSE(NeutralPaint(out, gray, 0));
    EXPECT_EQ(At(out, 3, 3, 1), 0x5A);
}

// ---------------------------------------------------------------------------------------------
// The lines

TEST(InktoonLines, TheQuickRadialBlurFollowsThePlainFilter) {
    std::mt19937 random(7);
    for (int R : {2, 5, 11, 23}) {
        SCOPED_TRACE(R);
        CFrame src, quick, plain;
        MakeFrame(src, 40 + 2 * R, 30 + 2 * R, 1, [&](int, int, int) { return random() % 256; });
        MakeFrame(quick, src.m_nWidth, src.m_nHeight, 1, [](int, int, int) { return 0x5A; });
        MakeFrame(plain, src.m_nWidth, src.m_nHeight, 1, [](int, int, int) { return 0x5A; });
        const std::vector<float> kernel = CCartoonPro::RadialKernel(R);
        double sum = 0;
        for (float w : kernel)
            sum += w;
        EXPECT_NEAR(sum, 1.0, 1e-5);
        ASSERT_TRUE(Processors::CFilter().Process(&src, &plain, kernel.data(), 2 * R + 1, false));
        ASSERT_TRUE(CCartoonPro::RadialBlur(src, quick, R));
        for (int y = 0; y < src.m_nHeight; ++y)
            for (int x = 0; x < src.m_nWidth; ++x)
                ASSERT_LE(std::abs(At(quick, x, y) - At(plain, x, y)), 1) << x << "," << y;
    }
}

// The line image of a 64 x 480 picture at the default strength, white where nothing happens.
void Lines(CFrame& picture, float width, CFrame& lines) {
    MakeFrame(lines, picture.m_nWidth, picture.m_nHeight, 1, [](int, int, int) { return 0x5A; });
    MemoryAllocator allocator(nullptr);
    ASSERT_TRUE(CCartoonPro::SmoothLine(picture, lines, 0.85f * Default(2), Default(1), width, 0, &allocator));
}

// What a pixel without a line becomes: white through both line curves.
int White() {
    float c1, c2;
    CCartoonPro::LineStrength(0.85f * Default(2), Default(1), c1, c2);
    unsigned char first[256], second[256];
    CCartoonPro::ContrastTable(0.99f, c2, 5.0f, first);
    CCartoonPro::ContrastTable(c1, c2, 5.0f, second);
    return second[second[first[first[255]]]];
}

TEST(InktoonLines, AFlatPictureHasNoLines) {
    CFrame flat, lines;
    MakeFrame(flat, 64, 480, 4, [](int, int, int c) { return c == 3 ? 255 : 128; });
    Lines(flat, Default(3), lines);
    EXPECT_GE(White(), 250);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(At(lines, x, y), White()) << x << "," << y;
}

TEST(InktoonLines, AnEdgeDrawsALineRightBesideIt) {
    // Dark above row 240, bright from it on: the line lies on the dark side and ends at the edge,
    // wider at Width 1 (r = 11) than at Width 0 (r = 2). Were the grey picture, the blur or the
    // view of the result placed off by the border, the line would move away from the edge by it.
    CFrame step;
    MakeFrame(step, 64, 480, 4, [](int, int y, int c) { return c == 3 ? 255 : (y < 240 ? 40 : 200); });
    int widths[2] = {};
    for (int w = 0; w < 2; ++w) {
        SCOPED_TRACE(w);
        CFrame lines;
        Lines(step, static_cast<float>(w), lines);
        for (int x = 0; x < 64; ++x) {
            ASSERT_LT(At(lines, x, 239), 64) << "column " << x;
            for (int y = 240; y < 480; ++y)
                ASSERT_EQ(At(lines, x, y), White()) << x << "," << y;
        }
        int y = 239;
        while (y > 0 && At(lines, 32, y) < 128)
            --y;
        widths[w] = 239 - y;
        EXPECT_EQ(At(lines, 32, 20), White());
    }
    EXPECT_GE(widths[0], 1);
    EXPECT_LE(widths[0], 3);
    EXPECT_GE(widths[1], 8);
    EXPECT_LE(widths[1], 12);
}

TEST(InktoonLines, TinyPicturesKeepTheirGrey) {
    // Two pixels across: the border fill keeps the grey picture itself.
    CFrame thin, lines;
    MakeFrame(thin, 2, 9, 4, [](int, int, int c) { return c == 3 ? 255 : 90; });
    Lines(thin, 0.5f, lines);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 2; ++x)
            ASSERT_EQ(At(lines, x, y), White()) << x << "," << y;
}

TEST(InktoonLines, MergeDarkensOnlyBelowTheLuminanceAndKeepsAlpha) {
    CFrame paint, lines;
    MakeFrame(paint, 3, 1, 4, [](int, int, int c) { return c == 3 ? 77 : 200; });
    MakeFrame(lines, 3, 1, 1, [](int x, int, int) { return x == 0 ? 0 : x == 1 ? 100 : 255; });
    ASSERT_TRUE(CCartoonPro::MergeLines(paint, lines, 0));
    // Mix 0 still moves a pixel under a line: v x 255 >> 8, one level down.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(At(paint, 0, 0, c), 199);
        EXPECT_EQ(At(paint, 1, 0, c), 199);
        EXPECT_EQ(At(paint, 2, 0, c), 200);
    }
    ASSERT_TRUE(CCartoonPro::MergeLines(paint, lines, 1));
    EXPECT_EQ(At(paint, 0, 0, 0), 0);
    EXPECT_EQ(At(paint, 1, 0, 1), (100 * 255) >> 8);
    EXPECT_EQ(At(paint, 2, 0, 2), 200);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(At(paint, x, 0, 3), 77);
    CFrame small;
    MakeFrame(small, 2, 1, 1, [](int, int, int) { return 0; });
    EXPECT_FALSE(CCartoonPro::MergeLines(paint, small, 1)) << "a line frame smaller than the paint";
}

// ---------------------------------------------------------------------------------------------
// Shading

TEST(InktoonShading, TheMaskLeavesFlatAreasAndNoAmountAlone) {
    CFrame edge;
    MakeFrame(edge, 48, 64, 4, [](int x, int, int c) { return c == 3 ? 9 : (x < 24 ? 60 : 180); });
    const std::vector<unsigned char> before(edge.m_pBuffer, edge.m_pBuffer + edge.m_nByteSpan * 64);
    MemoryAllocator allocator(nullptr);
    ASSERT_TRUE(CCartoonPro::DetailEnchancer(edge, edge, 0, 1.01f, &allocator));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), edge.m_pBuffer));

    ASSERT_TRUE(CCartoonPro::DetailEnchancer(edge, edge, 2, 1.01f, &allocator));
    EXPECT_EQ(At(edge, 2, 30, 1), 60);    // far from the edge: unchanged
    EXPECT_LT(At(edge, 23, 30, 1), 60);   // the dark side darker
    EXPECT_GT(At(edge, 24, 30, 1), 180);  // the bright side brighter
    EXPECT_EQ(At(edge, 23, 30, 3), 9);
}

// ---------------------------------------------------------------------------------------------
// Presets

TEST(InktoonPresets, RawSlotsComeBackWhole) {
    CCartoonPro effect;
    EffectParam out;
    std::memset(&out, 0, sizeof out);
    out.nType = 77;
    ASSERT_TRUE(effect.EnumPresetData(1, 0, &out));  // "Architecture", the "Lines" row
    uint64_t raw;
    std::memcpy(&raw, &out.Value, 8);
    EXPECT_EQ(raw, 0x31CAB116u);
    ASSERT_TRUE(effect.EnumPresetData(2, 3, &out));  // "Dense Texture", Width
    std::memcpy(&raw, &out.Value, 8);
    EXPECT_EQ(raw, 0x3F447714'00000000u);
    EXPECT_EQ(out.Value.fValue, 0.0f);
    EXPECT_EQ(out.nType, 77);
    EXPECT_FALSE(effect.EnumPresetData(21, 0, &out));
    EXPECT_FALSE(effect.EnumPresetData(0, 17, &out));
    EXPECT_STREQ(effect.EnumPreset(20), "Vivid");
    EXPECT_EQ(effect.EnumPreset(21), nullptr);
    EXPECT_EQ(effect.EnumToolTip(5), nullptr);
    EXPECT_STREQ(effect.EnumToolTip(15), "Mixes original image with cartooned image");
}

TEST(InktoonPresets, GroupRowsDescribeTheirBoxes) {
    CCartoonPro effect;
    EffectParamSetup setup;
    std::memset(&setup, 0xCC, sizeof setup);
    ASSERT_TRUE(effect.EnumParam(0, &setup));
    EXPECT_EQ(setup.DefaultParam.nType, kParamGroupRow);
    EXPECT_EQ(setup.u.group.bGroupEnd, 0);
    EXPECT_EQ(setup.nCtrlWidth, -18);
    EXPECT_EQ(setup.DefaultParam.Value.bValue, 0xCC) << "a group row has no value";
    ASSERT_TRUE(effect.EnumParam(16, &setup));
    EXPECT_EQ(setup.u.group.bGroupEnd, 1);
    EXPECT_STREQ(setup.szParamName, "Paint");
    EXPECT_EQ(setup.nCtrlHeight, 200);
    EXPECT_FALSE(effect.EnumParam(17, &setup));
}

class Library : public IEffectLibrary {
public:
    HRESULT QueryInterface(const _GUID&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    unsigned long AddRef() override { return 1; }
    unsigned long Release() override { return 1; }
    const char* GetName() override { return "Vorlaid Easel Works"; }
    IVideoEffect* CreateEffect(unsigned index) override { return index == 0 ? new CCartoonPro : nullptr; }
    void OpenHelp(OpaqueWindowPtr*, unsigned) override {}
    IProductServices* GetProductServices() override { return nullptr; }
    IFrameProcessor* GetFrameProcessor() override { return nullptr; }
    IPresetSaver* GetPresetSaver() override { return nullptr; }
};

TEST(InktoonPresets, APresetWithGroupRowsSavesLoadsAndValidates) {
    Library library;
    CCartoonPro effect;
    CEffectPreset preset;
    std::memset(&preset, 0, sizeof preset);
    std::strcpy(preset.szName, "Architecture");
    std::strcpy(preset.szLibraryName, library.GetName());
    std::strcpy(preset.szEffectName, effect.GetName());
    preset.nParams = 17;
    for (unsigned i = 0; i < 17; ++i) {
        EffectParamSetup setup;
        ASSERT_TRUE(effect.EnumParam(i, &setup));
        preset.aParams[i].nType = setup.DefaultParam.nType;
        ASSERT_TRUE(effect.EnumPresetData(1, i, &preset.aParams[i]));
    }
    const std::string path =
        (std::filesystem::temp_directory_path() / ("inktoon-" + std::to_string(::getpid()) + ".fxp")).string();
    ASSERT_TRUE(CPresetSerializer::Save(path.c_str(), &preset));
    CEffectPreset in;
    std::memset(&in, 0xCC, sizeof in);
    ASSERT_TRUE(CPresetSerializer::Load(path.c_str(), &in));
    std::filesystem::remove(path);
    ASSERT_EQ(in.nParams, 17);
    EXPECT_TRUE(CPresetSaver::ValidatePreset(&library, 0, &in));
    EXPECT_EQ(in.aParams[0].nType, kParamGroupRow);
    EXPECT_EQ(in.aParams[2].Value.fValue, 0.260417f);
}

// ---------------------------------------------------------------------------------------------
// The gray conversion with the caller's weights

TEST(ColorToGray, WeighsTheThreeColourChannelsAndNeverReadsTheFourth) {
    using namespace imaging;
    const Ipp8u src[2][8] = {{10, 20, 30, 0, 255, 255, 255, 0}, {0, 0, 100, 255, 1, 2, 3, 255}};
    Ipp8u dst[2][2] = {};
    const Ipp32f weights[3] = {0.114f, 0.587f, 0.299f};
    ASSERT_EQ(ippiColorToGray_8u_AC4C1R(&src[0][0], 8, &dst[0][0], 2, {2, 2}, weights), ippStsNoErr);
    EXPECT_EQ(dst[0][0], std::lrint(0.114f * 10 + 0.587f * 20 + 0.299f * 30));  // 21.03
    EXPECT_EQ(dst[0][1], 255);
    EXPECT_EQ(dst[1][0], 30);  // 29.9 rounds up
    EXPECT_EQ(dst[1][1], 2);
    // Weights above one saturate; negative ones stop at 0.
    const Ipp32f loud[3] = {2, 2, 2}, negative[3] = {-1, 0, 0};
    ASSERT_EQ(ippiColorToGray_8u_AC4C1R(&src[0][0], 8, &dst[0][0], 2, {2, 1}, loud), ippStsNoErr);
    EXPECT_EQ(dst[0][0], 120);
    EXPECT_EQ(dst[0][1], 255);
    ASSERT_EQ(ippiColorToGray_8u_AC4C1R(&src[0][0], 8, &dst[0][0], 2, {2, 1}, negative), ippStsNoErr);
    EXPECT_EQ(dst[0][0], 0);
    EXPECT_EQ(ippiColorToGray_8u_AC4C1R(&src[0][0], 8, &dst[0][0], 2, {2, 1}, nullptr), ippStsNullPtrErr);
    // The fourth channel changes nothing.
    Ipp8u other[2][8];
    std::memcpy(other, src, sizeof other);
    for (auto& row : other)
        row[3] = row[7] = 0x77;
    Ipp8u a[2][2], b[2][2];
    ASSERT_EQ(ippiColorToGray_8u_AC4C1R(&src[0][0], 8, &a[0][0], 2, {2, 2}, weights), ippStsNoErr);
    ASSERT_EQ(ippiColorToGray_8u_AC4C1R(&other[0][0], 8, &b[0][0], 2, {2, 2}, weights), ippStsNoErr);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
}

}  // namespace
