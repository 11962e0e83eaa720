// GPU operations texel by texel: copies, blends, clamping, colour matrices, weighted sums, against
// references computed here and the processor's colour twist; the argument checks; the capability
// tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/ColorTwist.h"
#include "core/Frame.h"
#include "gpu/CommonShaders.h"
#include "gpu/GLHeaders.h"
#include "gpu_ops_support.h"

namespace {

using namespace GPUProcessors;
using opstest::Image;

// The tests in this suite follow one pattern: Texture makes sources from pictures and targets from
// a format and a size, Run performs the operation given as a lambda and reports its success, and
// Fetch reads the target back for comparison with a reference worked out in plain loops.
class PixelOps : public opstest::OpsTest {};
EASEL_OPS_SUITE(PixelOps);

// ---------------------------------------------------------------------------------------------
// Copies

TEST_P(PixelOps, CopiesAndResizesKeepEveryColourWhateverTheChannelOrders) {
    // Source format first, target format second. The pairs cover equal orders, swapped orders in
    // both directions, float to float with a swap, float down to 8 bits, and the swapped GPU float
    // format as a source.
    const PixelFormat pairs[][2] = {
        {kPixelFormatBGRA8, kPixelFormatBGRA8},     {kPixelFormatBGRA8, kPixelFormatARGB8},
        {kPixelFormatARGB8, kPixelFormatBGRA8},     {kPixelFormatBGRA32F, kPixelFormatARGB32F},
        {kPixelFormatARGB32F, kPixelFormatBGRA8},   {kPixelFormatRGBA32FSwapped_GPU, kPixelFormatBGRA32F},
    };
    for (const auto& p : pairs) {
        // The target has the source's size, so a resize has nothing to scale and must give the
        // same colours as a copy. That lets one reference serve both.
        for (bool resize : {false, true}) {
            SCOPED_TRACE(testing::Message() << (resize ? "resize " : "copy ") << p[0] << " into " << p[1]);
            const Image in = opstest::Patterned(5, 3, p[0], 3);
            TextureParams src = Texture(in);
            TextureParams dst = Texture(p[1], 5, 3);
            ASSERT_TRUE(Run(dst, [&] {
                return resize ? CResize(gpu()).Process(src, dst) : CCopy(gpu()).Process(src, dst);
            }));
            const Image out = Fetch(dst);
            // The reference is filled through setRgba and rgba, which address a sample by its
            // colour and not by its place in memory. An operation that moved the bytes unchanged
            // between BGRA and ARGB would therefore fail. An 8-bit target also needs the value
            // rounded to a level it can store.
            Image expected = opstest::Blank(5, 3, p[1]);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x)
                    for (int c = 0; c < 4; ++c)
                        expected.setRgba(x, y, c, opstest::Is8Bit(p[1]) ? opstest::Quantised(in.rgba(x, y, c))
                                                                         : in.rgba(x, y, c));
            // A linear resize samples a hair off the texel centres.
            opstest::ExpectNear(out, expected, resize ? (opstest::Is8Bit(p[1]) ? 1.01f / 255 : 1e-5f) : 1e-6f);
            // Filtering is state of the source texture, so a resize that left it linear would make
            // later reads of the same texture blend neighbouring texels.
            EXPECT_EQ(hostGL->FindTexture(src.pTexture)->Filter(), static_cast<uint32_t>(GL_NEAREST))
                << "the source is left sampling texel by texel";
        }
    }
}

// A ramp of three texels is stretched to five pixels twice from the same source, first with
// interpolation and then without. The order matters: the copy would show blended values if the
// resize had left linear filtering on.
TEST_P(PixelOps, AResizeInterpolatesBetweenTheEdgeTexelsAndACopyTakesTheNearest) {
    Image in = opstest::Blank(3, 1, kPixelFormatBGRA32F);
    for (int c = 0; c < 4; ++c) {
        in.at(0, 0, c) = 0.0f;
        in.at(1, 0, c) = 0.5f;
        in.at(2, 0, c) = 1.0f;
    }
    TextureParams src = Texture(in);
    TextureParams dst = Texture(kPixelFormatBGRA32F, 5, 1);
    ASSERT_TRUE(Run(dst, [&] { return CResize(gpu()).Process(src, dst); }));
    // The outer pixels land on the outer texels, so pixel x reads the source at x * (3 - 1) / (5 -
    // 1) = x / 2. Pixel 1 falls halfway between 0 and 0.5 and gives 0.25. The usual mapping of
    // whole picture onto whole picture would read it at 1.5 * 3 / 5 - 0.5 = 0.4 and give 0.2, well
    // outside the tolerance.
    const float linear[5] = {0, 0.25f, 0.5f, 0.75f, 1};
    for (int x = 0; x < 5; ++x)
        EXPECT_NEAR(Fetch(dst).at(x, 0, 0), linear[x], 1e-3) << "pixel " << x;
    ASSERT_TRUE(Run(dst, [&] { return CCopy(gpu()).Process(src, dst); }));
    for (int x = 0; x < 5; ++x) {
        const float v = Fetch(dst).at(x, 0, 0);
        // Which texel is nearest is left open; the point is that no mixture appears. Exact
        // comparison works because 0, 0.5 and 1 are represented exactly in a float.
        EXPECT_TRUE(v == 0.0f || v == 0.5f || v == 1.0f) << "pixel " << x << " " << v;
    }
}

// ---------------------------------------------------------------------------------------------
// Blends

float Lum(const float c[3]) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

// The hue of b with the saturation and luminosity of a.
void HueBlend(const float a[3], const float b[3], float out[3]) {
    const float aLo = std::min({a[0], a[1], a[2]}), aHi = std::max({a[0], a[1], a[2]});
    const float bLo = std::min({b[0], b[1], b[2]}), bHi = std::max({b[0], b[1], b[2]});
    float c[3];
    // Moves b's lowest channel to 0 and stretches its spread to that of a, which keeps the
    // proportions between channels and so the hue. With a = (0.2, 0.6, 0.4) and b = (1, 0, 0.5)
    // the spread is 0.4 and c = (0.4, 0, 0.2). A grey b has no spread to divide by and gives
    // zeros, so the result becomes a grey of a's luminosity.
    for (int i = 0; i < 3; ++i)
        c[i] = bHi > bLo ? (b[i] - bLo) * (aHi - aLo) / (bHi - bLo) : 0.0f;
    // The weights in Lum add up to 1, so adding one amount to all three channels raises the
    // luminosity by that amount. In the example above Lum(a) = 0.458 and Lum(c) = 0.142, so the
    // shift is 0.316.
    const float shift = Lum(a) - Lum(c);
    for (float& v : c)
        v += shift;
    // Taken once, before the loop below changes anything, so that all three channels are pulled in
    // by the same factor.
    const float l = Lum(c), lo = std::min({c[0], c[1], c[2]}), hi = std::max({c[0], c[1], c[2]});
    // Channels outside 0..1 are drawn towards the luminosity, which keeps it unchanged, where
    // plain clamping would alter it. For a = (0, 0, 0.8) and b = (1, 0, 0), c is (0.648, -0.152,
    // -0.152) with l = 0.088; the factor 0.088 / 0.24 gives about (0.293, 0, 0), again of
    // luminosity 0.088. With a inside 0..1 the spread is at most 1, so the two corrections do not
    // both apply.
    for (int i = 0; i < 3; ++i) {
        float v = c[i];
        if (lo < 0)
            v = l + (v - l) * l / (l - lo);
        if (hi > 1)
            v = l + (v - l) * (1 - l) / (hi - l);
        out[i] = v;
    }
}

// One channel of the modes that treat channels independently, with a from the first source and b
// from the second, both in 0..1. The hue mode needs all three channels at once and goes through
// HueBlend; a mode without a case here yields -1, which lies outside the range of the real
// results.
float Separable(CBlend::BlendTypeEnum mode, float a, float b) {
    switch (mode) {
    // The first source picks the branch: a = 0.25 with b = 0.5 gives 0.25, and a = 0.75 with b =
    // 0.5 gives 0.75. Both formulas give b at a = 0.5, so there is no jump at the switch.
    case CBlend::kPop: return a < 0.5f ? 2 * a * b : 1 - 2 * (1 - a) * (1 - b);
    case CBlend::kScreen: return 1 - (1 - a) * (1 - b);
    case CBlend::kMultiply: return a * b;
    case CBlend::kLighten: return std::max(a, b);
    case CBlend::kDarken: return std::min(a, b);
    // White in b is handled first because 1 - b would be a zero divisor, and it gives 1 even over
    // black. Otherwise 0.3 over b = 0.5 gives 0.6, while 0.6 would reach 1.2 and is held at 1.
    case CBlend::kDodge: return b >= 1 ? 1 : std::min(a / (1 - b), 1.0f);
    // The order of the two tests decides the corner where a is 1 and b is 0: white stays white.
    // For any other a, a black b gives 0 without dividing by it. In between, a = 0.75 and b = 0.5
    // give 1 - 0.25 / 0.5 = 0.5.
    case CBlend::kColorBurn: return a >= 1 ? 1 : (b <= 0 ? 0 : std::max(0.0f, 1 - (1 - a) / b));
    // Equals a + b while the sum is below 1 and 2 - a - b above it: 0.75 and 0.5 give 0.75.
    case CBlend::kNegation: return 1 - std::fabs(1 - a - b);
    default: return -1;
    }
}

TEST_P(PixelOps, EveryBlendModeLaysTheSecondSourceOverTheFirst) {
    // src1 swapped against src0 and the target: every swap uniform is in play.
    const int w = 6, h = 2;
    const Image a = opstest::Patterned(w, h, kPixelFormatBGRA8, 4);
    Image b = opstest::Patterned(w, h, kPixelFormatARGB8, 9);
    b.setRgba(0, 0, 0, 1.0f);  // a dodge by white and a burn by black
    b.setRgba(1, 0, 1, 0.0f);
    TextureParams src0 = Texture(a), src1 = Texture(b);
    TextureParams dst = Texture(kPixelFormatBGRA8, w, h);
    for (int mode = 0; mode < CBlend::kBlendTypes; ++mode) {
        // The monochrome flag is exercised with the dodge alone; the other modes run once, without
        // it.
        for (bool mono : {false, true}) {
            if (mono && mode != CBlend::kDodge)
                continue;
            SCOPED_TRACE(testing::Message() << "mode " << mode << (mono ? " monochrome" : ""));
            const auto type = static_cast<CBlend::BlendTypeEnum>(mode);
            ASSERT_TRUE(Run(dst, [&] { return CBlend(gpu()).Process(src0, src1, dst, type, mono); }));
            const Image out = Fetch(dst);
            Image expected = opstest::Blank(w, h, kPixelFormatBGRA8);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const float ca[3] = {a.rgba(x, y, 0), a.rgba(x, y, 1), a.rgba(x, y, 2)};
                    const float cb[3] = {b.rgba(x, y, 0), b.rgba(x, y, 1), b.rgba(x, y, 2)};
                    float c[3];
                    if (type == CBlend::kHue)
                        HueBlend(ca, cb, c);
                    else
                        for (int i = 0; i < 3; ++i)
                            c[i] = Separable(type, ca[i], cb[i]);
                    // In monochrome the red channel's result is expected in all three colour
                    // channels. The reference is rounded to 8-bit levels because the target stores
                    // no others.
                    for (int i = 0; i < 3; ++i)
                        expected.setRgba(x, y, i, opstest::Quantised(mono ? c[0] : c[i]));
                    // The blend applies to colour only: alpha is that of the first source,
                    // whatever the second one holds.
                    expected.setRgba(x, y, 3, a.rgba(x, y, 3));
                }
            opstest::ExpectNear(out, expected, 1.01f / 255);
        }
    }
}

// Covers the accepted case, where the second source differs in size but the first matches the
// target. The refusal, when the first matches neither, is in the argument table further down.
TEST_P(PixelOps, ABlendNeedsTheFirstSourceToMatchTheSecondOrTheTarget) {
    TextureParams big = Texture(opstest::Patterned(6, 4, kPixelFormatBGRA8, 1));
    TextureParams small = Texture(opstest::Blank(3, 2, kPixelFormatBGRA8, 0.5f));
    TextureParams dst = Texture(kPixelFormatBGRA8, 6, 4);
    // src1 of another size is read through its own region: a grey half as large stays grey.
    ASSERT_TRUE(Run(dst, [&] { return CBlend(gpu()).Process(big, small, dst, CBlend::kLighten, false); }));
    const Image in = Fetch(big), out = Fetch(dst);
    for (size_t k = 0; k < out.m.size(); ++k) {
        // Alpha is skipped because it comes from the first source and is not the lighter of the
        // two.
        if (k % 4 == 3)
            continue;
        // Half a level of tolerance is less than the distance between two 8-bit levels, so the
        // stored levels must agree.
        ASSERT_NEAR(out.m[k], std::max(in.m[k], opstest::Quantised(0.5f)), 0.5f / 255) << k;
    }
}

// ---------------------------------------------------------------------------------------------
// Clamp, colour matrix, weighted sums

TEST_P(PixelOps, AClampHoldsEveryChannelInsideItsLimits) {
    // The samples run from -0.5 to 1.5 in steps of 0.25, with values below, between and above the
    // limits. Nine steps do not divide evenly into four channels, so the channels get different
    // sequences. Float textures are used because an 8-bit one could not hold the values outside
    // 0..1.
    Image in = opstest::Blank(4, 2, kPixelFormatBGRA32F);
    for (size_t k = 0; k < in.m.size(); ++k)
        in.m[k] = -0.5f + 0.25f * static_cast<float>(k % 9);
    TextureParams src = Texture(in);
    TextureParams dst = Texture(kPixelFormatBGRA32F, 4, 2);
    ASSERT_TRUE(Run(dst, [&] { return CClamp(gpu()).Process(src, dst, 0.2f, 0.8f); }));
    Image expected = in;
    for (float& v : expected.m)
        v = std::clamp(v, 0.2f, 0.8f);
    opstest::ExpectNear(Fetch(dst), expected, 1e-6f);
}

struct TwistCase {
    PixelFormat source;
    PixelFormat target;
};

TEST_P(PixelOps, TheColourTwistMatchesTheProcessorsWithTheSameMatrix) {
    const float contrast = 0.62f, brightness = 0.56f, saturation = 0.3f, hue = 0.71f, amount = 0.8f;
    const unsigned tint = 0x0030C0FF;
    const TwistCase cases[] = {
        {kPixelFormatBGRA8, kPixelFormatBGRA8},
        {kPixelFormatBGRA8, kPixelFormatARGB8},
        {kPixelFormatBGRA32F, kPixelFormatBGRA32F},
    };
    float matrix[3][4];
    // One matrix, computed for the float format, serves all the cases, 8-bit sources included. The
    // GPU receives this matrix, while the processor is called further down with the settings
    // themselves, so the test also ties GetMatrix to what the processor does.
    ASSERT_TRUE(Processors::CColorTwist::GetMatrix(contrast, brightness, saturation, hue, tint, amount,
                                                   kPixelFormatBGRA32F, matrix, false));
    for (const TwistCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " into " << c.target);
        const int w = 7, h = 5;
        const Image in = opstest::Patterned(w, h, c.source, 6);
        TextureParams src = Texture(in);
        TextureParams dst = Texture(c.target, w, h);
        ASSERT_TRUE(Run(dst, [&] { return GPUProcessors::CColorTwist(gpu()).Process(src, dst, matrix); }));

        // The processor on the same picture in BGRA order.
        std::vector<unsigned char> frameIn = opstest::Bytes(in), frameOut(frameIn.size());
        // Bytes per pixel: four samples of one byte or of four. The row stride follows from it, 7
        // * 4 = 28 or 7 * 16 = 112 bytes.
        const int depth = opstest::Is8Bit(c.source) ? 4 : 16;
        CFrame a, b;
        ASSERT_TRUE(a.Init(frameIn.data(), w, h, w * depth, depth, c.source, false));
        // The frame works directly on frameOut: the result is read from that vector afterwards, so
        // it must keep its storage for as long as the frame is in use.
        ASSERT_TRUE(b.Init(frameOut.data(), w, h, w * depth, depth, c.source, false));
        MemoryAllocator allocator(nullptr);
        ASSERT_TRUE(Processors::CColorTwist().Process(&a, &b, contrast, brightness, saturation, hue, tint, amount,
                                                      allocator));
        Image cpu = opstest::Blank(w, h, c.source);
        cpu.m = gltest::ToFloats(frameOut, c.source);

        const Image out = Fetch(dst);
        // The processor's result is in the source format, so it is carried over colour by colour
        // into the target's channel order before the comparison.
        Image expected = opstest::Blank(w, h, c.target);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int ch = 0; ch < 4; ++ch)
                    expected.setRgba(x, y, ch, cpu.rgba(x, y, ch));
        // The processor rounds its 8-bit results once more than the GPU does.
        opstest::ExpectNear(out, expected, opstest::Is8Bit(c.source) ? 1.01f / 255 : 1e-4f);
    }
}

TEST_P(PixelOps, CombineAndMixWeighEachChannelOfTheTwoSources) {
    const int w = 5, h = 3;
    const Image a = opstest::Patterned(w, h, kPixelFormatBGRA8, 2);
    const Image b = opstest::Patterned(w, h, kPixelFormatARGB8, 8);
    TextureParams src0 = Texture(a), src1 = Texture(b);
    // The float target can show results outside 0..1, which the second combination needs; the
    // 8-bit one checks rounding. Their channel orders differ too, so each source is read against a
    // target of the other order.
    TextureParams floats = Texture(kPixelFormatARGB32F, w, h);
    TextureParams bytes = Texture(kPixelFormatBGRA8, w, h);

    struct Case {
        const char* what;
        TextureParams* dst;
        std::function<bool(TextureParams&)> run;
        // The reference for one sample, from the channel index in red, green, blue, alpha order
        // and the two source samples. Only the mix with separate weights uses the index.
        std::function<float(int c, float a, float b)> value;
    };
    // CCombine takes the two weights, then the lower and upper limit. For the unsharp mask, 0.8
    // and 0.2 give 1.2 - 0.1 = 1.1, held at 1; for the second case, 0.2 and 0.9 give -2.3, held at
    // -1.
    const Case cases[] = {
        {"unsharp mask, clamped", &bytes,
         [&](TextureParams& d) { return CCombine(gpu()).Process(src0, src1, d, 1.5f, -0.5f, 0.0f, 1.0f); },
         [](int, float x, float y) { return opstest::Quantised(std::clamp(1.5f * x - 0.5f * y, 0.0f, 1.0f)); }},
        {"combination beyond 0..1", &floats,
         [&](TextureParams& d) { return CCombine(gpu()).Process(src0, src1, d, 2.0f, -3.0f, -1.0f, 1.5f); },
         [](int, float x, float y) { return std::clamp(2.0f * x - 3.0f * y, -1.0f, 1.5f); }},
        {"mix per channel", &floats,
         [&](TextureParams& d) { return CMix(gpu()).Process(src0, src1, d, 0.25f, 0.5f, 1.0f, 0.0f); },
         [](int c, float x, float y) {
             // Four different weights make a mistaken channel order visible: red takes a quarter
             // of the second source, green half, blue all of it, and alpha stays with the first.
             const float weights[4] = {0.25f, 0.5f, 1.0f, 0.0f};
             return (1 - weights[c]) * x + weights[c] * y;
         }},
        {"mix of one weight", &bytes, [&](TextureParams& d) { return CMix(gpu()).Process(src0, src1, d, 0.3f); },
         [](int, float x, float y) { return opstest::Quantised(0.7f * x + 0.3f * y); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Run(*c.dst, [&] { return c.run(*c.dst); }));
        const Image out = Fetch(*c.dst);
        Image expected = opstest::Blank(w, h, c.dst->pfPixelFormat);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int ch = 0; ch < 4; ++ch)
                    expected.setRgba(x, y, ch, c.value(ch, a.rgba(x, y, ch), b.rgba(x, y, ch)));
        // An 8-bit target may round a half either way.
        opstest::ExpectNear(out, expected, opstest::Is8Bit(c.dst->pfPixelFormat) ? 1.01f / 255 : 1e-5f);
    }
}

// ---------------------------------------------------------------------------------------------
// Arguments

TEST_P(PixelOps, ArgumentsOutsideWhatAnOperationTakesFailBeforeAnythingIsDrawn) {
    const Image grey = opstest::Blank(6, 4, kPixelFormatBGRA8, 0.25f);
    TextureParams a = Texture(grey), b = Texture(grey);
    TextureParams other = Texture(kPixelFormatBGRA8, 5, 4);
    TextureParams swapped = Texture(kPixelFormatARGB8, 6, 4);
    TextureParams floats = Texture(kPixelFormatBGRA32F, 6, 4);
    // Lighter than the grey sources, so a copy or filter that drew in spite of a bad argument
    // would change the picture.
    TextureParams dst = Texture(opstest::Blank(6, 4, kPixelFormatBGRA8, 0.75f));
    TextureParams row = Texture(kPixelFormatBGRA32F, 256, 1);
    // Its width agrees with the 257 buckets asked for, so the bucket count itself must be refused.
    // In the same way the two-row target has the right width for 256 buckets and is wrong in its
    // height alone.
    TextureParams wide = Texture(kPixelFormatBGRA32F, 257, 1);
    TextureParams tall = Texture(kPixelFormatBGRA32F, 256, 2);
    TextureParams empty;
    // Shares the texture of a and differs only in its region, so the refusal cannot come from a
    // missing texture.
    TextureParams noRegion = a;
    noRegion.nRoiWidth = 0;
    const float kernel[25] = {1};
    const float matrix[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    GPUHelper* g = gpu();

    struct Case {
        const char* what;
        TextureParams* target;  // must keep its picture
        std::function<bool()> run;
    };
    // The bad values sit close to the limits where possible: a kernel of 5 has anchors 0 to 4, and
    // the table tries 5 and -1. Writing into a source is refused because OpenGL leaves the result
    // undefined when a texture is read and drawn to at once; there the source is also the picture
    // that must survive.
    const Case cases[] = {
        {"copy of no texture", &dst, [&] { return CCopy(g).Process(empty, dst); }},
        {"copy of an empty region", &dst, [&] { return CCopy(g).Process(noRegion, dst); }},
        {"copy without a helper", &dst, [&] { return CCopy(nullptr).Process(a, dst); }},
        {"blur of negative width", &dst, [&] { return CBlur(g).Process(a, dst, -1, 3, nullptr, true); }},
        {"blur of negative height", &dst, [&] { return CBlur(g).Process(a, dst, 3, -1, nullptr, true); }},
        {"blur of unequal sizes", &other, [&] { return CBlur(g).Process(a, other, 3, 3, nullptr, true); }},
        {"blur of unequal formats", &swapped, [&] { return CBlur(g).Process(a, swapped, 3, 3, nullptr, true); }},
        {"blur with a temporary of another size", &dst, [&] { return CBlur(g).Process(a, dst, 3, 3, &other, true); }},
        {"bilateral of negative kernel", &dst,
         [&] { return CBilateralFast(g).ProcessDirection(a, dst, -1, 0.5f, 0.5f, CBilateralFast::kVertical); }},
        {"bilateral of unequal sizes", &other,
         [&] { return CBilateralFast(g).ProcessDirection(a, other, 3, 0.5f, 0.5f, CBilateralFast::kVertical); }},
        {"smooth of negative radius", &dst,
         [&] { return GPUProcessors::CSmooth(g).Process(a, dst, 1, 0.5f, -0.1f, 0, false); }},
        {"smooth of unequal sizes", &other,
         [&] { return GPUProcessors::CSmooth(g).Process(a, other, 1, 0.5f, 0.1f, 0, false); }},
        {"blend whose first source matches neither", &dst,
         [&] { return CBlend(g).Process(other, a, dst, CBlend::kScreen, false); }},
        {"blend of an unknown mode", &dst,
         [&] { return CBlend(g).Process(a, b, dst, static_cast<CBlend::BlendTypeEnum>(9), false); }},
        {"clamp with min equal to max", &dst, [&] { return CClamp(g).Process(a, dst, 0.5f, 0.5f); }},
        {"clamp with min above max", &dst, [&] { return CClamp(g).Process(a, dst, 0.6f, 0.5f); }},
        {"clamp of unequal formats", &swapped, [&] { return CClamp(g).Process(a, swapped, 0, 1); }},
        {"colour twist of unequal sizes", &other,
         [&] { return GPUProcessors::CColorTwist(g).Process(a, other, matrix); }},
        {"colour twist without a matrix", &dst, [&] { return GPUProcessors::CColorTwist(g).Process(a, dst, nullptr); }},
        {"combine into its first source", &a, [&] { return CCombine(g).Process(a, b, a, 1, 0, 0, 1); }},
        {"combine into its second source", &b, [&] { return CCombine(g).Process(a, b, b, 1, 0, 0, 1); }},
        {"mix into its first source", &a, [&] { return CMix(g).Process(a, b, a, 0.5f); }},
        {"filter without a kernel", &dst, [&] { return CFilter(g).Process(a, dst, 5, 5, nullptr, 2, 2); }},
        {"filter anchored outside", &dst, [&] { return CFilter(g).Process(a, dst, 5, 5, kernel, 5, 2); }},
        {"filter anchored before", &dst, [&] { return CFilter(g).Process(a, dst, 5, 5, kernel, 2, -1); }},
        {"filter of unequal sizes", &other, [&] { return CFilter(g).Process(a, other, 5, 5, kernel, 2, 2); }},
        {"3 x 3 filter of unequal formats", &floats, [&] { return CFilter3x3(g).Process(a, floats, kernel, false); }},
        {"3 x 3 filter without a kernel", &dst, [&] { return CFilter3x3(g).Process(a, dst, nullptr, false); }},
        {"histogram of 257 buckets", &wide,
         [&] { return CHistogram(g).ProcessGPU(a, wide, CHistogram::kAll, 257); }},
        {"histogram two rows high", &tall, [&] { return CHistogram(g).ProcessGPU(a, tall, CHistogram::kAll, 256); }},
        {"histogram of other width than buckets", &row,
         [&] { return CHistogram(g).ProcessGPU(a, row, CHistogram::kAll, 128); }},
        {"segment tree of unequal sizes", &other, [&] { return CSegmentTree(g).Process(a, other); }},
        {"dilation of negative size", &dst,
         [&] { return CDilateEllipseFast(g).Process(a, dst, -1, false, false, true, nullptr, nullptr); }},
        {"dilation with a temporary of another format", &dst,
         [&] { return CDilateEllipseFast(g).Process(a, dst, 4, false, false, true, &swapped, nullptr); }},
        {"reduced dilation with a temporary of another size", &dst,
         [&] { return CDilateEllipseFast(g).ProcessResize(a, dst, 40, false, false, true, nullptr, &other); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read afresh for each case, since the targets differ and several cases share one. A zero
        // tolerance afterwards means not a single sample may move.
        const Image before = Fetch(*c.target);
        EXPECT_FALSE(Run(*c.target, c.run));
        opstest::ExpectNear(Fetch(*c.target), before, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Capability tests

TEST_P(PixelOps, EachCapabilityTestBuildsWhatItsOperationNeeds) {
    using Stage = const GPUHelper::ShaderStruct*;
    GPUHelper* g = gpu();
    struct Case {
        const char* what;
        std::function<bool()> supported;
        // Shader stages without which the operation cannot work; refusing any one of them must
        // turn the answer to no. For the blend they belong to the mode asked about.
        std::vector<Stage> needs;
    };
    const Case cases[] = {
        {"copy", [&] { return CCopy(g).IsSupported(); },
         {&CommonShaders::ssCopy_FCopy, &CommonShaders::ssCopy_FCopy_Channel}},
        {"blur", [&] { return CBlur(g).IsSupported(); },
         {&CommonShaders::ssBlur_HBlur, &CommonShaders::ssBlur_VBlur, &CommonShaders::ssBlur_Run,
          &CommonShaders::ssBlur_Comb}},
        {"bilateral", [&] { return CBilateralFast(g).IsSupported(); },
         {&CommonShaders::ssCopy_FCopy, &CommonShaders::ssBilateralFast_Vertical,
          &CommonShaders::ssBilateralFast_Horizontal}},
        {"smooth", [&] { return GPUProcessors::CSmooth(g).IsSupported(); },
         {&CommonShaders::ssCopy_FCopy_Channel, &CommonShaders::ssBilateralFast_Horizontal}},
        {"dodge", [&] { return CBlend(g).IsSupported(CBlend::kDodge); },
         {&CommonShaders::ssCopy_FCopy, &CommonShaders::ssBlend_Dodge}},
        {"hue", [&] { return CBlend(g).IsSupported(CBlend::kHue); }, {&CommonShaders::ssBlend_Hue}},
        {"negation", [&] { return CBlend(g).IsSupported(CBlend::kNegation); }, {&CommonShaders::ssBlend_Negation}},
        {"colour twist", [&] { return GPUProcessors::CColorTwist(g).IsSupported(); },
         {&CommonShaders::ssColorTwist_CTwist}},
        {"combine", [&] { return CCombine(g).IsSupported(); }, {&CommonShaders::ssCombine_FCombine}},
        {"mix", [&] { return CMix(g).IsSupported(); }, {&CommonShaders::ssMix_FMix, &CommonShaders::ssVertexBiTexture}},
        {"filter", [&] { return CFilter(g).IsSupported(); },
         {&CommonShaders::ssCopy_FCopy, &CommonShaders::ssFilter_FShader, &CommonShaders::ssFilter_Line}},
        {"3 x 3 filter", [&] { return CFilter3x3(g).IsSupported(); }, {&CommonShaders::ssFilter3x3_Filter}},
        {"histogram", [&] { return CHistogram(g).IsSupportedGPU(); },
         {&CommonShaders::ssHistogram_V1_Vert, &CommonShaders::ssHistogram_V1_Frag}},
        {"median", [&] { return CMedian(g).IsSupported(); },
         {&CommonShaders::ssCopy_FCopy, &CommonShaders::ssMedian_InitDiagonal, &CommonShaders::ssMedian_UpdateDiagonal,
          &CommonShaders::ssVertexTriTexture, &CommonShaders::ssMedian_FMedian, &CommonShaders::ssMedian_Remap}},
        {"segment tree", [&] { return CSegmentTree(g).IsSupported(); },
         {&CommonShaders::ssCopy_FCopy, &CommonShaders::ssScan_Block, &CommonShaders::ssScan_Carry}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must hold with nothing refused, otherwise the refusals below would prove nothing.
        EXPECT_TRUE(c.supported()) << hostGL->LastProgramLog();
        for (Stage stage : c.needs) {
            // Refuses programs containing this one stage, so the capability test has to attempt
            // the build again; an answer remembered from the successful call above would be caught
            // here.
            hostGL->RefuseProgramsUsing(stage->pData);
            EXPECT_FALSE(c.supported()) << "with a stage refused";
            // Lifts the refusal before the next case. Stages such as ssCopy_FCopy are shared by
            // several operations, and a refusal left in place would make their first check fail.
            hostGL->RefuseProgramsUsing(nullptr);
        }
        // The capability tests must delete the programs they build, also after a build that failed
        // part way.
        EXPECT_EQ(hostGL->LivePrograms(), 0);
    }
    // The histogram also needs read-back into buffers and buffers as vertex arrays.
    for (ARBExtension flag : {kARB_pixel_buffer_object, kARB_vertex_buffer_object}) {
        // A copy of the whole record, so that restoring it brings back the cleared flag and the
        // next round again lacks just one extension.
        ARBHelperRecord record = context->Record();
        context->Record().bFlags[flag] = 0;
        // The helper is given the context again after the record changes, and once more after it
        // is restored, so that its view of the extensions matches the record.
        helper.SetParams(hostGL.get(), context);
        EXPECT_FALSE(CHistogram(g).IsSupportedGPU()) << "without flag " << flag;
        context->Record() = record;
        helper.SetParams(hostGL.get(), context);
    }
}

}  // namespace
