/*
 * Turns a picture into a cartoon from two layers made of the same source. The paint layer is a
 * median-smoothed copy whose contrast, brightness bands, hue and saturation are reshaped; the line
 * layer is a grey picture divided by its own blurred surroundings, so that edges stay dark. The
 * lines are then laid into the paint where they are darker, edges are deepened by adding the
 * difference from a blur, and the result is mixed with the source. Render does this on frames and
 * RenderGL with shader passes; both start from the Settings of ReadSettings and share the helpers
 * for radii, line strength and sizes.
 */
#include "effects/InktoonPro.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/Processors.h"
#include "core/ProcessorsFilter.h"
#include "core/Stylix.h"
#include "effects/EffectShaderStages.h"
#include "gpu/GPUProcessors.h"
#include "platform/imaging/ImagingStylix.h"
#include "platform/imaging/RowLoop.h"

// ---------------------------------------------------------------------------------------------
// Tables

// The knobs stand in their own columns and rows inside the two boxes, not on the common grid.
const EffectParamInfo CCartoonPro::s_Params[17] = {
    GroupRow("Lines", false, 0, 30, -18, 30),
    SliderParam("Density", 0.485f, 0, 100, 1, 11, 20, 48, 30),
    SliderParam("Clean Up", 0.285f, 1, 100, 1, 77, 20, 48, 30),
    SliderParam("Width", 0.28f, 0, 100, 1, 143, 20, 48, 30),
    SliderParam("Mix", 0.485f, 0, 100, 1, 209, 20, 48, 30),
    GroupRow("Lines", true, 0, 0, 264, 110),
    GroupRow("Paint", false, 0, 270, -18, 30),
    SliderParam("Layers", 1.0f, 0, 100, 1, 11, 135, 48, 30),
    SliderParam("Smooth", 0.38f, 0, 100, 1, 77, 135, 48, 30),
    SliderParam("Sharpen", 0.0f, 0, 100, 1, 143, 135, 48, 30),
    SliderParam("Shading", 1.0f, 1, 100, 1, 209, 135, 48, 30),
    SliderParam("Color Shift", 0.49f, -100, 100, 1, 11, 225, 48, 30),
    SliderParam("Color", 0.545f, -100, 100, 1, 77, 225, 48, 30),
    SliderParam("Brightness", 0.305f, -100, 100, 1, 143, 225, 48, 30),
    SliderParam("Contrast", 0.665f, -100, 100, 1, 209, 225, 48, 30),
    SliderParam("Blend", 0.665f, 0, 100, 1, 275, 225, 48, 30),
    GroupRow("Paint", true, 0, 120, 264, 200),
};

// One entry for each row of s_Params, in the same order. The four group rows (0, 5, 6 and 16) have
// no tip and hold nullptr, which keeps the later indices in step.
const char* const CCartoonPro::_s_szToolTips[17] = {
    nullptr,
    "Determines how many lines to draw",
    "Removes dirt and noise between lines",
    "Sets width of lines",
    "Determines mix of black lines into picture",
    nullptr,
    nullptr,
    "Sets number of layers of paint to use",
    "Controls smoothness of the layer edges",
    "Heightens the sharpness of the layer edges",
    "Adds bold shading to edges",
    EffectTips::kColorShift,
    EffectTips::kColor,
    "Sets over all brightness of the picture",
    "Increases the contrast between dark and light elements",
    "Mixes original image with cartooned image",
    nullptr,
};

// The position of a name selects its values: preset i owns slots 17 i to 17 i + 16 of
// _s_llPresetData. "Reset to None" is number 14 and so owns slots 238 to 254. A name added or
// moved here needs its block of seventeen slots added or moved with it.
const char* const CCartoonPro::_s_szPresetNames[21] = {
    "Animation",      "Architecture",     "Dense Texture", "Electric Night", "Hallucination", "Hard",
    "Illustrations",  "Light Cartoon",    "Light Drawing", "Night",          "Paint Blobs",   "Pencil Test",
    "Radioactive",    "Really Bad Dream", "Reset to None", "Rich Colors",    "Rough Texture", "Soft",
    "Splashy Paint",  "Subtle",           "Vivid",
};

// Seventeen slots a preset, the group rows included. Some slots are handed over as they were
// stored: a float's bits in the high word (the host reads 0 from the low word), or a tiny float.
const uint64_t CCartoonPro::_s_llPresetData[21 * 17] = {
    // Animation
    FloatSlot(0.0f), FloatSlot(0.585f), FloatSlot(0.545f), FloatSlot(0.08f), FloatSlot(0.75f), FloatSlot(0.0f),
    FloatSlot(0.0f), FloatSlot(0.26f), FloatSlot(0.405f), FloatSlot(0.0f), FloatSlot(0.0f), FloatSlot(0.5001f),
    FloatSlot(0.57f), FloatSlot(0.58f), FloatSlot(0.375f), FloatSlot(0.71f), FloatSlot(0.0f),
    // Architecture
    uint64_t{0x31CAB116}, FloatSlot(0.67f), FloatSlot(0.260417f), FloatSlot(0.0f), FloatSlot(0.697917f),
    FloatSlot(0.697917f), FloatSlot(0.697917f), FloatSlot(1.0f), FloatSlot(0.072917f), FloatSlot(0.0f),
    FloatSlot(0.697917f), FloatSlot(0.494792f), FloatSlot(0.536458f), FloatSlot(0.655f), FloatSlot(0.71f),
    FloatSlot(1.0f), FloatSlot(1.0f),
    // Dense Texture
    FloatSlot(0.0f), FloatSlot(1.0f), FloatSlot(0.0f), uint64_t{0x3F447714} << 32, FloatSlot(0.795f),
    FloatSlot(0.0f), FloatSlot(0.0f), FloatSlot(1.0f), FloatSlot(0.38f), FloatSlot(0.0f), FloatSlot(0.235f),
    FloatSlot(0.5001f), FloatSlot(0.48f), FloatSlot(0.615f), FloatSlot(0.565f), FloatSlot(1.0f), FloatSlot(0.0f),
    // Electric Night
    FloatSlot(0.0f), FloatSlot(0.495f), FloatSlot(0.0f), uint64_t{0x3F447714} << 32, FloatSlot(0.55f),
    FloatSlot(0.0f), FloatSlot(0.0f), FloatSlot(0.0f), FloatSlot(0.0f), FloatSlot(0.425f), FloatSlot(0.0f),
    FloatSlot(0.5001f), FloatSlot(0.145f), FloatSlot(0.0f), FloatSlot(1.0f), FloatSlot(0.995f), FloatSlot(0.0f),
    // Hallucination
    FloatSlot(0.0f), FloatSlot(0.255f), FloatSlot(0.165f), FloatSlot(0.075f), FloatSlot(0.64f), FloatSlot(0.0f),
    FloatSlot(0.0f), FloatSlot(0.34f), FloatSlot(0.78f), FloatSlot(0.43f), FloatSlot(0.65500003f), FloatSlot(0.0f),
    FloatSlot(0.635f), FloatSlot(0.595f), FloatSlot(0.71f), FloatSlot(1.0f), FloatSlot(0.0f),
    // Hard
    FloatSlot(0.0f), FloatSlot(0.48f), FloatSlot(0.145f), FloatSlot(0.855f), FloatSlot(1.0f), FloatSlot(0.0f),
    FloatSlot(0.0f), FloatSlot(1.0f), FloatSlot(0.0f), FloatSlot(0.675f), FloatSlot(0.42f), FloatSlot(0.5001f),
    FloatSlot(0.26f), FloatSlot(0.505f), FloatSlot(1.0f), FloatSlot(1.0f), FloatSlot(0.0f),
    // Illustrations
    FloatSlot(0.0f), FloatSlot(0.66f), FloatSlot(0.4f), FloatSlot(0.08f), FloatSlot(1.0f), FloatSlot(0.0f),
    FloatSlot(0.0f), FloatSlot(0.0f), FloatSlot(0.405f), FloatSlot(0.0f), FloatSlot(0.12f), FloatSlot(0.5001f),
    FloatSlot(1.0f), FloatSlot(0.8f), FloatSlot(1.0f), FloatSlot(1.0f), FloatSlot(0.0f),
    // Light Cartoon
    FloatSlot(0.0f), FloatSlot(0.505f), FloatSlot(0.325f), FloatSlot(0.08f), FloatSlot(0.7f), FloatSlot(0.0f),
    FloatSlot(0.0f), FloatSlot(0.37f), FloatSlot(0.405f), FloatSlot(0.0f), FloatSlot(0.0f), FloatSlot(0.5001f),
    FloatSlot(0.3f), FloatSlot(0.605f), FloatSlot(0.625f), FloatSlot(1.0f), FloatSlot(0.0f),
    // Light Drawing
    FloatSlot(0.0f), FloatSlot(0.67f), FloatSlot(0.255f), FloatSlot(0.135f), FloatSlot(0.27f), FloatSlot(0.0f),
    FloatSlot(0.0f), FloatSlot(1.0f), FloatSlot(0.34999996f), FloatSlot(0.045f), FloatSlot(0.905f),
    FloatSlot(0.55f), FloatSlot(0.515f), FloatSlot(0.65500003f), FloatSlot(0.71f), FloatSlot(1.0f), FloatSlot(0.0f),
    // Night
    FloatSlot(0.0f), FloatSlot(0.74499995f), FloatSlot(0.605f), FloatSlot(1.0f), FloatSlot(0.42f), FloatSlot(0.0f),
    FloatSlot(0.0f), FloatSlot(1.0f), FloatSlot(0.0f), FloatSlot(0.0f), FloatSlot(0.525f), FloatSlot(0.5001f),
    FloatSlot(0.145f), FloatSlot(0.0f), FloatSlot(1.0f), FloatSlot(1.0f), FloatSlot(0.0f),
    // Paint Blobs
    FloatSlot(0.0f), FloatSlot(0.275f), FloatSlot(0.0f), FloatSlot(0.155f), FloatSlot(0.0f), FloatSlot(0.0f),
    FloatSlot(0.0f), FloatSlot(0.235f), FloatSlot(0.555f), FloatSlot(0.0f), FloatSlot(0.0f), FloatSlot(0.5001f),
    FloatSlot(0.665f), FloatSlot(0.61f), FloatSlot(0.71f), FloatSlot(1.0f), FloatSlot(0.0f),
    // Pencil Test
    FloatSlot(0.0f), FloatSlot(0.565f), FloatSlot(0.615f), FloatSlot(0.165f), FloatSlot(1.0f), FloatSlot(0.0f),
    FloatSlot(0.0f), FloatSlot(0.73f), FloatSlot(0.405f), FloatSlot(0.49f), FloatSlot(0.0f), FloatSlot(0.5001f),
    FloatSlot(0.0f), FloatSlot(1.0f), FloatSlot(1.0f), FloatSlot(1.0f), FloatSlot(0.0f),
    // Radioactive
    FloatSlot(0.0f), FloatSlot(0.415f), FloatSlot(0.16f), FloatSlot(0.155f), FloatSlot(0.505f), FloatSlot(0.0f),
    FloatSlot(0.0f), FloatSlot(0.26f), FloatSlot(0.41f), FloatSlot(0.0f), FloatSlot(0.375f), FloatSlot(0.2951f),
    FloatSlot(0.665f), FloatSlot(0.525f), FloatSlot(1.0f), FloatSlot(1.0f), FloatSlot(0.0f),
    // Really Bad Dream
    FloatSlot(0.0f), FloatSlot(0.495f), FloatSlot(0.0f), uint64_t{0x3F447714} << 32, FloatSlot(0.55f),
    FloatSlot(0.0f), FloatSlot(0.0f), FloatSlot(0.375f), FloatSlot(0.0f), FloatSlot(1.0f), FloatSlot(0.545f),
    FloatSlot(1.0f), FloatSlot(0.985f), FloatSlot(0.0f), FloatSlot(1.0f), FloatSlot(0.995f), FloatSlot(0.0f),
    // Reset to None
    FloatSlot(0.5001f), FloatSlot(0.0f), FloatSlot(0.0f), FloatSlot(0.0f), FloatSlot(0.0f), FloatSlot(0.0f),
    FloatSlot(0.0f), FloatSlot(0.0f), FloatSlot(0.0f), FloatSlot(0.0f), FloatSlot(0.0f), FloatSlot(0.5001f),
    FloatSlot(0.5001f), FloatSlot(0.5001f), FloatSlot(0.5001f), FloatSlot(0.0001f), FloatSlot(0.0f),
    // Rich Colors
    FloatSlot(0.0f), FloatSlot(0.43f), FloatSlot(0.25f), FloatSlot(0.085f), FloatSlot(0.695f), FloatSlot(0.0f),
    FloatSlot(0.0f), FloatSlot(0.275f), FloatSlot(0.29f), FloatSlot(0.0f), FloatSlot(0.19f), FloatSlot(0.5001f),
    FloatSlot(0.645f), FloatSlot(0.61f), FloatSlot(0.69f), FloatSlot(1.0f), FloatSlot(0.0f),
    // Rough Texture
    FloatSlot(0.0f), FloatSlot(0.0f), FloatSlot(0.0f), FloatSlot(0.0f), FloatSlot(0.0f), FloatSlot(0.0f),
    FloatSlot(0.0f), FloatSlot(1.0f), FloatSlot(0.34999996f), FloatSlot(1.0f), FloatSlot(1.0f), FloatSlot(0.55f),
    FloatSlot(0.635f), FloatSlot(0.595f), FloatSlot(0.71f), FloatSlot(1.0f), FloatSlot(0.0f),
    // Soft
    FloatSlot(0.0f), FloatSlot(0.51f), FloatSlot(0.59999996f), FloatSlot(0.155f), FloatSlot(0.38f), FloatSlot(0.0f),
    FloatSlot(0.0f), FloatSlot(1.0f), FloatSlot(0.2f), FloatSlot(0.0f), FloatSlot(0.0f), FloatSlot(0.5001f),
    FloatSlot(0.515f), FloatSlot(0.535f), FloatSlot(0.71f), FloatSlot(1.0f), FloatSlot(0.0f),
    // Splashy Paint
    FloatSlot(0.0f), FloatSlot(0.34f), FloatSlot(0.28f), FloatSlot(0.155f), FloatSlot(0.54499996f), FloatSlot(0.0f),
    FloatSlot(0.0f), FloatSlot(0.295f), FloatSlot(0.94f), FloatSlot(0.0f), FloatSlot(0.28f), FloatSlot(0.5001f),
    FloatSlot(0.705f), FloatSlot(0.61f), FloatSlot(0.805f), FloatSlot(1.0f), FloatSlot(0.0f),
    // Subtle
    FloatSlot(0.0f), FloatSlot(0.335f), FloatSlot(0.34f), FloatSlot(0.155f), FloatSlot(1.0f), FloatSlot(0.0f),
    FloatSlot(0.0f), FloatSlot(0.445f), FloatSlot(0.41f), FloatSlot(0.0f), FloatSlot(0.125f), FloatSlot(0.5001f),
    FloatSlot(0.46f), FloatSlot(0.545f), FloatSlot(1.0f), FloatSlot(0.37f), FloatSlot(0.0f),
    // Vivid
    FloatSlot(0.0f), FloatSlot(0.72499996f), FloatSlot(0.545f), FloatSlot(0.08f), FloatSlot(0.33f), FloatSlot(0.0f),
    FloatSlot(0.0f), FloatSlot(1.0f), FloatSlot(0.21999998f), FloatSlot(0.0f), FloatSlot(1.0f), FloatSlot(0.5001f),
    FloatSlot(0.80999994f), FloatSlot(0.58f), FloatSlot(0.375f), FloatSlot(0.71f), FloatSlot(0.0f),
};

// The counts 17 and 21 stand beside the arrays they describe and have to change with them. The row
// numbers are also used as indices in ReadSettings and Derive, so a row inserted into s_Params
// shifts what those two read.
const EffectTables CCartoonPro::s_Tables = {
    "Inktoon Plus", s_Params, 17, _s_szPresetNames, 21, _s_llPresetData, _s_szToolTips,
};

// ---------------------------------------------------------------------------------------------
// Working values, shared by both paths

float CCartoonPro::Brightness(float slider) {
    // Below the middle the slider is pulled towards it, to 30 % of its distance.
    return slider >= 0.5f ? slider : 0.5f + (0.5f - slider) * -0.3f;
}

// Takes the raw slider values, indexed by row of s_Params, and scales them once, so that both
// paths work from the same numbers. The group rows 0, 5, 6 and 16 are not looked at.
CCartoonPro::Settings CCartoonPro::Derive(const float v[17]) {
    Settings s;
    s.fDensity = v[1];
    // With the slider in 0..1 this stays at or below 0.85. The default 0.285 becomes about 0.242.
    s.fCleanUp = 0.85f * v[2];
    s.fWidth = v[3];
    s.fMix = v[4];
    // Squaring gives the low end of the slider finer steps: 0.5 gives 0.75 and 1 gives 3. Banding
    // stops above 1.96, which the slider passes at about 0.81.
    s.fLayers = 3 * v[7] * v[7];
    s.fSmooth = v[8];
    s.fSharpen = v[9];
    s.fShading = 2 * v[10];
    // The added 0.01 keeps the size above zero when the slider is at 0, so it is fShading, being 0
    // there, that switches the shading step off.
    s.fShadingSize = v[10] + 0.01f;
    s.fColorShift = v[11];
    s.fColor = v[12];
    s.fBrightness = Brightness(v[13]);
    s.fContrast = v[14];
    s.fBlend = v[15];
    return s;
}

CCartoonPro::Settings CCartoonPro::ReadSettings(IVideoHost* host) {
    const CParamReader read(host, s_Tables);
    // Slots that the loop does not fill, those of the group rows, stay 0.
    float v[17] = {};
    for (unsigned index : {1u, 3u, 4u, 7u, 8u, 11u, 12u, 9u, 13u, 14u, 15u, 2u, 10u})
        v[index] = read.Float(index);
    return Derive(v);
}

// The radius follows the picture height, and the added 1 keeps it from falling to 0. A field has
// half the rows of its frame, so the factor doubles to keep the horizontal reach and the vertical
// one is halved. With smooth 0.38, a frame of 1080 rows gives 21.52, so 21 x 21; its field of 540
// rows also gives 21 across, but 21 / 2 = 10 down. `field` has to be 0 or 1, since it enters the
// product as a number.
CCartoonPro::MedianRadii CCartoonPro::MedianRadius(float smooth, int height, int field) {
    const float r = static_cast<float>(height) * smooth * 0.05f * static_cast<float>(field + 1) + 1;
    const int rx = static_cast<int>(r);
    return {rx, field ? rx / 2 : rx};
}

// Serves both as the margin put round the grey picture and as the reach of the blur. Width 0.28 at
// 1080 rows gives 6.05 + 2, cut to 8; width 0 still gives 2.
int CCartoonPro::LineBorder(float width, int height) {
    return static_cast<int>(static_cast<float>(height) * width * 0.02f + 2);
}

// The blur size for the shading, rounded up to an even number and at least 2. Size 1.01 at 1080
// rows gives (0.505 + 0.1) x 1080 x 0.3 = 196.02, so 196; a result of 35 would become 36, and a
// tiny picture that gives 0 gets 2.
int CCartoonPro::DetailBlurSize(float shadingSize, int height) {
    // The arithmetic is in double, but with the constants at float precision. The result is cut to
    // an integer and then made even, so a difference in the last digits can move the size by two
    // pixels; keep the types as they are.
    int z = static_cast<int>((shadingSize * 0.5 + static_cast<double>(0.1f)) * height * static_cast<double>(0.3f));
    if (z % 2)
        ++z;
    return std::max(z, 2);
}

int CCartoonPro::HueStep(float colorShift) { return static_cast<int>((colorShift - 0.5f) * 64); }

void CCartoonPro::LineStrength(float cleanUp, float density, float& c1, float& c2) {
    const double x = std::pow(static_cast<double>((cleanUp * 0.3f + 1) * density), static_cast<double>(0.8f));
    c1 = x < 1.04 ? static_cast<float>(x) : 1.04f;  // NaN too
    c2 = c1 / 2 + 0.5f;
}

// ---------------------------------------------------------------------------------------------
// The contrast curve
//
//   T(i) = 256 (alpha S(e) + (1 - alpha) e),  e = (i / 256)^p,  p = B^(2 beta - 1),
//   S(e) = (1 - cos(pi e)) / 2:
//
//   255 |            ___---       alpha = 1: an S through the middle, steeper as p falls
//       |         _-'   __---     alpha = 0: a plain power curve
//       |       /  __--'
//     0 |__--'--'___________
//       0              255

void CCartoonPro::ContrastTable(float alpha, float beta, float base, unsigned char table[256]) {
    // beta 0.5 gives exponent 1 whatever the base. A larger beta darkens the middle tones and a
    // smaller one lightens them, the more so the larger the base. The paint passes 1 - brightness
    // here, so a higher brightness lightens.
    const float p = static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(2 * beta - 1)));
    for (int i = 0; i < 256; ++i) {
        // Dividing by 256 keeps e below 1 for i = 255. With alpha 0 and p = 1 the table is then
        // exactly i, since 256 x (i / 256) gives i back.
        const float e = static_cast<float>(std::pow(i / 256.0, static_cast<double>(p)));
        const float angle = static_cast<float>(e * std::numbers::pi - std::numbers::pi / 2);
        // sin(x - pi / 2) is -cos(x), so this is the S(e) of the formula above: 0 at e = 0, one
        // half at e = 0.5.
        const float s = static_cast<float>((std::sin(static_cast<double>(angle)) + 1) / 2);
        const float v = 256 * (alpha * s + (1 - alpha) * e);
        // The arguments this effect passes stay inside 0..255; others are held there.
        table[i] = static_cast<unsigned char>(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 255.0f));
    }
}

// Applies the curve twice to a grey or four-channel 8-bit picture, over the area the two frames
// share. Both frames must be of the same kind, otherwise it answers false before writing anything.
// src and dst may be the same frame, because each sample depends on nothing but the sample at its
// own place.
bool CCartoonPro::Contrast(CFrame* src, CFrame* dst, float alpha, float beta, float base) {
    const Processors::FrameArg s = Processors::Describe(src);
    const Processors::FrameArg d = Processors::Describe(dst);
    const bool gray = s.m_kind == Processors::FrameKind::Gray8;
    if ((!gray && s.m_kind != Processors::FrameKind::Color8) || d.m_kind != s.m_kind)
        return false;
    unsigned char T[256];
    ContrastTable(alpha, beta, base, T);
    // T[T[x]] is looked up once.
    struct Table {
        unsigned char v[256];
    } TT;
    // The second pass deepens the S. With alpha 1 and exponent 1, level 64 goes to 37 in the first
    // pass and 37 goes to 12 in the second, so TT holds 12 for 64.
    for (int i = 0; i < 256; ++i)
        TT.v[i] = T[T[i]];
    const imaging::IppiSize size = Processors::Overlap({&s, &d});
    const int samples = gray ? size.width : 4 * size.width;
    imaging::ForEachRow(size.height, [=](int y) IMAGING_ROW {
        const unsigned char* from = s.Row<unsigned char>(y);
        unsigned char* to = d.Row<unsigned char>(y);
        if (gray) {
            for (int x = 0; x < samples; ++x)
                to[x] = TT.v[from[x]];
            return;
        }
        for (int x = 0; x < samples; x += 4) {
            to[x] = TT.v[from[x]];
            to[x + 1] = TT.v[from[x + 1]];
            to[x + 2] = TT.v[from[x + 2]];
            // The fourth channel bypasses the curve and is carried over as it is.
            to[x + 3] = from[x + 3];
        }
    });
    return true;
}

// ---------------------------------------------------------------------------------------------
// The paint

void CContrast::fillCore(float* values, int n, double v) {
    // Builds a sharpening kernel. Weights off the centre are -1 / d2, with d2 the squared
    // distance, scaled so that together they make -v; the centre takes v + 1. The whole then sums
    // to 1 and flat areas keep their level. With n = 5 and v = 5 the 24 neighbours share -5 and
    // the centre is 6. Without a buffer or a size nothing is written.
    if (!values || n <= 0)
        return;
    const int c = n / 2;
    float sum = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const int d2 = (i - c) * (i - c) + (j - c) * (j - c);
            // The centre has distance 0 and would divide by zero; it gets its weight at the end.
            if (d2 > 0) {
                values[i * n + j] = -1.0f / static_cast<float>(d2);
                sum += 1.0f / static_cast<float>(d2);
            }
        }
    // For n = 1 there are no neighbours and the sum is 0, so the scaling is skipped and the kernel
    // is the centre alone.
    if (std::fabs(sum) > 1e-6f)
        for (int k = 0; k < n * n; ++k)
            values[k] = static_cast<float>(static_cast<double>(values[k] / sum) * v);
    // Index c (n + 1) is row c, column c. It has to be set after the scaling, which runs over the
    // centre as well.
    values[c * (n + 1)] = static_cast<float>(v + 1);
}

void CCartoonPro::BandTable(const uint64_t histogram[256], int bands, int g, unsigned char map[256]) {
    // At least one band avoids a division by zero below, and at most 256 leaves each band at least
    // one level.
    bands = std::clamp(bands, 1, 256);
    for (int i = 0; i < bands; ++i) {
        // A band ends where the next begins, so the levels are covered without gap or overlap even
        // when 256 does not divide evenly: three bands are 0..84, 85..169 and 170..255.
        const int lo = i * 256 / bands, hi = (i + 1) * 256 / bands;
        uint64_t sum = 0, count = 0;
        for (int v = lo; v < hi; ++v) {
            sum += static_cast<uint64_t>(v) * histogram[v];
            count += histogram[v];
        }
        // An empty band divides 0 by 1 and gets mean 0. No pixel counted in the histogram has a
        // level in such a band, so its entries are not looked up for that picture.
        const int64_t mean = static_cast<int64_t>(sum / std::max<uint64_t>(count, 1));
        for (int v = lo; v < hi; ++v)
            map[v] = static_cast<unsigned char>((g * mean + v * (256 - g)) >> 8);
    }
}

// Makes the paint layer. The order matters: the median flattens detail first, the contrast curve
// spreads the levels, and the bands are then measured on those spread levels in HSV. Sharpening
// and the last contrast pass follow in RGB. The picture is worked on in M and dst is first written
// by the final conversion or filter, so a failure before that leaves dst as it was.
bool CCartoonPro::Clasterize(CFrame& src, CFrame& dst, float strength, float layers, float smooth, float colorShift,
                             float color, float sharpen, float contrast, float brightness, int field) {
    const Processors::FrameArg s = Processors::Describe(&src);
    const Processors::FrameArg d = Processors::Describe(&dst);
    if (s.m_kind != Processors::FrameKind::Color8 || d.m_kind != Processors::FrameKind::Color8)
        return false;
    const imaging::IppiSize size = Processors::Overlap({&s, &d});

    unsigned char saturation[256];
    // The saturation factor is 1 with the slider in the middle, a quarter at 0 and 4 at 1; the
    // default 0.545 gives about 1.13.
    const float f = static_cast<float>(std::pow(2.0, static_cast<double>(4 * color - 2)));
    // The limit is tested before the cast, since converting a float beyond the range of the byte
    // is undefined. With factor 4, level 63 gives 252 and everything from 64 on gives 255.
    for (int i = 0; i < 256; ++i)
        saturation[i] = i * f > 255 ? 255 : static_cast<unsigned char>(i * f);
    const int hs = HueStep(colorShift);

    CFrame M;
    if (!M.Init(size.width, size.height, 4, nullptr, kPixelFormatBGRA8, false))
        return false;
    const MedianRadii radii = MedianRadius(smooth, size.height, field);
    if (!Stylix::CMedian().Process(src, M, radii.rx, radii.ry))
        return false;

    // Above 1.96 layers the brightness is not banded.
    const bool banded = !(layers > 1.96f);
    // M is curved in place. Brightness 0.5 gives beta 0.5, which makes the exponent 1 for either
    // base; away from the middle, the unbanded picture gets the stronger bend of base 3.
    if (!Contrast(&M, &M, contrast, 1 - brightness, banded ? 2.0f : 3.0f))
        return false;
    // From here until the conversion back, the bytes of a pixel in M are hue, saturation and
    // value, in that order.
    if (!Processors::CRGBToHSV().Process(&M, &M))
        return false;
    const Processors::FrameArg m = Processors::Describe(&M);
    // Starts as the identity, so that without banding the loop below passes the value through
    // unchanged.
    unsigned char value[256];
    for (int i = 0; i < 256; ++i)
        value[i] = static_cast<unsigned char>(i);
    if (banded) {
        // 64-bit sums: v x count passes 2^31 from about 8.4 million pixels on.
        uint64_t histogram[256] = {};
        for (int y = 0; y < size.height; ++y) {
            const unsigned char* row = m.Row<unsigned char>(y);
            for (int x = 0; x < size.width; ++x)
                ++histogram[row[4 * x + 2]];
        }
        // Layers 0 gives 2 bands and layers 1.96 gives 29. Strength 1 gives a pull of 256, so each
        // level becomes the mean of its band.
        BandTable(histogram, static_cast<int>(layers * 14 + 2), static_cast<int>(strength * 256), value);
    }
    struct Tables {
        unsigned char saturation[256], value[256];
    } tables;
    std::memcpy(tables.saturation, saturation, 256);
    std::memcpy(tables.value, value, 256);
    const int width = size.width;
    imaging::ForEachRow(size.height, [=](int y) IMAGING_ROW {
        unsigned char* row = m.Row<unsigned char>(y);
        for (int x = 0; x < 4 * width; x += 4) {
            // The hue is circular and the cast to a byte wraps round with it: 250 + 10 becomes 4,
            // and 5 - 10 becomes 251. Clamping here would pile hues up at the ends.
            row[x] = static_cast<unsigned char>(row[x] + hs);
            row[x + 1] = tables.saturation[row[x + 1]];
            row[x + 2] = tables.value[row[x + 2]];
        }
    });

    // The filter runs on colour channels, so the picture leaves HSV first; weighted sums of hue
    // bytes would go wrong where the hue wraps from 255 to 0.
    if (sharpen > 0) {
        if (!Processors::CHSVToRGB().Process(&M, &M))
            return false;
        CFrame E;
        // The 5 x 5 kernel reaches two pixels past each edge, so E has a border of two on all
        // sides, filled from the picture.
        if (!E.Init(size.width + 4, size.height + 4, 4, nullptr, kPixelFormatBGRA8, false) ||
            !Processors::CFillBorder().Process(&M, &E, 2, 2))
            return false;
        float kernel[25] = {};
        CContrast().fillCore(kernel, 5, static_cast<double>(sharpen * 10));
        if (!Processors::CFilter().Process(&E, &dst, kernel, 5, true))
            return false;
    } else if (!Processors::CHSVToRGB().Process(&M, &dst)) {
        return false;
    }
    // A milder second curve, base 1.5, on the finished colours. It works in place in dst, so a
    // failure here can leave dst already painted.
    return Contrast(&dst, &dst, contrast, 1 - brightness, 1.5f);
}

// ---------------------------------------------------------------------------------------------
// The lines

std::vector<float> CCartoonPro::RadialKernel(int R) {
    // Weights fall with the square root of the distance, 0.48 / sqrt(D), with 1 at the centre, and
    // are then divided by their sum so that flat areas keep their level. For R = 1 the sides weigh
    // 0.48 and the corners about 0.404, the sum is about 4.53 and the centre ends at about 0.22.
    const int n = 2 * R + 1;
    std::vector<float> kernel(static_cast<size_t>(n) * n);
    float sum = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double D = std::sqrt(static_cast<double>((i - R) * (i - R) + (j - R) * (j - R)));
            // The centre has D = 0 and would divide by zero, so its weight is fixed.
            const float w = D > 0 ? static_cast<float>(0.48 / std::sqrt(D)) : 1.0f;
            kernel[i * n + j] = w;
            sum += w;
        }
    if (std::fabs(sum) > 1e-5f)
        for (float& w : kernel)
            w /= sum;
    return kernel;
}

namespace {

// The radial kernel as a sum of separable terms: lambda_k u_k(i) u_k(j). Its weights depend on the
// distance alone, so it is even along both axes and symmetric, and its eigenvectors (even, so kept
// as their halves u(0..R)) fall off fast: four or five terms hold it to a quarter of a level for
// any 8-bit picture, where a plain filter takes (2R + 1)^2 products a pixel.
struct SeparableTerms {
    // One factor a term, largest magnitude first, matching the order of the rows in u.
    std::vector<float> lambda;
    std::vector<float> u;  // terms x (R + 1)
};

// Splits the kernel by finding the eigenvectors of its folded form, a matrix of (R + 1) x (R + 1)
// in place of (2R + 1) x (2R + 1), and keeping the strongest ones. RadialBlur then needs one
// column pass and one row pass a term.
SeparableTerms RadialTerms(int R, const std::vector<float>& kernel) {
    const int n = 2 * R + 1, m = R + 1;
    // The kernel on the even vectors, in the orthonormal basis delta_0, (delta_i + delta_-i) / sqrt 2.
    std::vector<double> A(static_cast<size_t>(m) * m), V(static_cast<size_t>(m) * m, 0.0);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) {
            // Folding i with -i brings a factor of sqrt 2 for each index that is not 0. Away from
            // both axes an entry stands for four equal weights times one half, hence 2.
            const double scale = (i ? std::sqrt(2.0) : 1.0) * (j ? std::sqrt(2.0) : 1.0);
            A[i * m + j] = scale * kernel[(R + i) * n + R + j];
        }
    // V starts as the identity and collects the rotations, so its column e ends as the eigenvector
    // that belongs to A[e][e].
    for (int i = 0; i < m; ++i)
        V[i * m + i] = 1;
    // Cyclic Jacobi rotations.
    for (int sweep = 0; sweep < 60; ++sweep) {
        // The sum of squares above the diagonal measures how far A still is from diagonal. The
        // loop normally ends on this test; the limit of 60 sweeps bounds it in any case.
        double off = 0;
        for (int p = 0; p < m; ++p)
            for (int q = p + 1; q < m; ++q)
                off += A[p * m + q] * A[p * m + q];
        if (off < 1e-30)
            break;
        for (int p = 0; p < m; ++p)
            for (int q = p + 1; q < m; ++q) {
                // An entry that is already 0 needs no rotation and would divide by zero in theta.
                if (A[p * m + q] == 0)
                    continue;
                // t is the tangent of the rotation that makes A[p][q] zero, the smaller of the two
                // solutions, so the angle is at most 45 degrees. Counting theta = 0 as positive
                // matters: equal diagonal entries then give t = 1 and c = s = 0.707, where a sign
                // of 0 would give no rotation at all.
                const double theta = (A[q * m + q] - A[p * m + p]) / (2 * A[p * m + q]);
                const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                // The rotation is applied to the columns and then to the rows, which keeps A
                // symmetric and its eigenvalues unchanged. Both old values are read before either
                // is overwritten, as each new one needs both.
                for (int k = 0; k < m; ++k) {
                    const double kp = A[k * m + p], kq = A[k * m + q];
                    A[k * m + p] = c * kp - s * kq;
                    A[k * m + q] = s * kp + c * kq;
                }
                for (int k = 0; k < m; ++k) {
                    const double pk = A[p * m + k], qk = A[q * m + k];
                    A[p * m + k] = c * pk - s * qk;
                    A[q * m + k] = s * pk + c * qk;
                }
                // The eigenvectors take the column rotation alone.
                for (int k = 0; k < m; ++k) {
                    const double kp = V[k * m + p], kq = V[k * m + q];
                    V[k * m + p] = c * kp - s * kq;
                    V[k * m + q] = s * kp + c * kq;
                }
            }
    }
    // Positions are sorted in place of the matrices, so A and V stay as computed. Taking the
    // largest magnitudes first reaches the error limit with few terms.
    std::vector<int> order(m);
    for (int i = 0; i < m; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return std::fabs(A[a * m + a]) > std::fabs(A[b * m + b]); });

    // Terms are taken until what is left of the kernel moves no picture by a quarter of a level, so
    // the result stays within one level of the whole kernel's.
    SeparableTerms terms;
    std::vector<double> left(kernel.begin(), kernel.end());
    for (int e : order) {
        // The sum of absolute leftovers times 255 is the most an 8-bit picture can change at one
        // pixel. A leftover of 0.0009 gives 0.23 and stops the loop; 0.001 gives 0.255 and takes
        // another term. The full kernel sums to 1, so the first term is taken.
        double residual = 0;
        for (double r : left)
            residual += std::fabs(r);
        if (residual * 255 < 0.25)
            break;
        std::vector<double> half(m);
        // Goes back from the folded basis: the entry for i is shared between +i and -i, which
        // divides it by sqrt 2, while the one for 0 stands alone.
        for (int i = 0; i < m; ++i)
            half[i] = V[i * m + e] / (i ? std::sqrt(2.0) : 1.0);
        const double lambda = A[e * m + e];
        for (int i = -R; i <= R; ++i)
            for (int j = -R; j <= R; ++j)
                left[(R + i) * n + R + j] -= lambda * half[std::abs(i)] * half[std::abs(j)];
        terms.lambda.push_back(static_cast<float>(lambda));
        for (double h : half)
            terms.u.push_back(static_cast<float>(h));
    }
    return terms;
}

// Eight samples at a time, held in registers across the taps.
typedef float Vec8 __attribute__((vector_size(32)));

// Columns of K terms: column_k(x) = sum over b of u_k(b) pairs_b(x).
template <int K>
IMAGING_ROW inline void ColumnPass(const float* pairs, int padded, int R, const float* u, float* columns, int stride) {
    // Works on eight columns at a time and updates all K sums from each loaded block, so the pairs
    // are read once for up to four terms. `padded` must be a multiple of eight. The loads and
    // stores go through memcpy and so need no alignment.
    for (int x0 = 0; x0 < padded; x0 += 8) {
        Vec8 sum[K], p;
        std::memcpy(&p, pairs + x0, sizeof p);
        for (int k = 0; k < K; ++k)
            sum[k] = u[k * (R + 1)] * p;
        // Row b of `pairs` already holds the sum of the rows b above and b below, so one product
        // serves both.
        for (int b = 1; b <= R; ++b) {
            std::memcpy(&p, pairs + static_cast<ptrdiff_t>(b) * padded + x0, sizeof p);
            for (int k = 0; k < K; ++k)
                sum[k] += u[k * (R + 1) + b] * p;
        }
        for (int k = 0; k < K; ++k)
            std::memcpy(columns + static_cast<ptrdiff_t>(k) * stride + x0, &sum[k], sizeof p);
    }
}

// total(x) += lambda (u(0) column(x) + sum over a of u(a) (column(x - a) + column(x + a))).
IMAGING_ROW inline void RowPass(const float* column, int outPadded, int R, const float* u, float lambda,
                                float* total) {
    // `column` points R samples into its row, so that column - a stays inside the buffer for a up
    // to R. The result is added to `total`, which lets the terms pile up and requires the caller
    // to clear it first.
    for (int x0 = 0; x0 < outPadded; x0 += 8) {
        Vec8 sum, left, right, t;
        std::memcpy(&sum, column + x0, sizeof sum);
        sum *= u[0];
        for (int a = 1; a <= R; ++a) {
            std::memcpy(&left, column + x0 - a, sizeof left);
            std::memcpy(&right, column + x0 + a, sizeof right);
            sum += u[a] * (left + right);
        }
        std::memcpy(&t, total + x0, sizeof t);
        t += lambda * sum;
        std::memcpy(total + x0, &t, sizeof t);
    }
}

}  // namespace

// Blurs a grey picture with the radial kernel through its separable terms. It writes only the
// pixels whose whole neighbourhood lies inside the frame; a margin of R round dst stays as it was.
// Both frames must have the same size and be larger than 2R each way. src and dst must be
// different frames, because later rows still read source rows above them.
bool CCartoonPro::RadialBlur(CFrame& src, CFrame& dst, int R) {
    const Processors::FrameArg s = Processors::Describe(&src);
    const Processors::FrameArg d = Processors::Describe(&dst);
    if (s.m_kind != Processors::FrameKind::Gray8 || d.m_kind != Processors::FrameKind::Gray8 || R < 0 ||
        s.m_nWidth != d.m_nWidth || s.m_nHeight != d.m_nHeight || s.m_nWidth <= 2 * R || s.m_nHeight <= 2 * R)
        return false;
    const SeparableTerms terms = RadialTerms(R, RadialKernel(R));

    // Per row: the rows at +-b paired, then a column pass over the pairs for up to four terms at a
    // time and, for each term, a row pass over the pairs of its columns at +-a. Rows are padded to
    // whole vectors of eight samples; the padding only ever reaches padding.
    const int width = s.m_nWidth;
    const int outWidth = width - 2 * R;
    const int padded = (width + 7) / 8 * 8;
    const int outPadded = (outWidth + 7) / 8 * 8;
    const int count = static_cast<int>(terms.lambda.size());
    std::vector<float> pairBuffer(static_cast<size_t>(R + 1) * padded, 0.0f);
    // RowPass loads up to index outPadded + 2R - 1, which can lie past `padded`; the eight extra
    // samples a row take this in. For width 24 and R = 3, outPadded is 24 and the last index read
    // is 29, beyond 24 but inside 32. These extra samples stay 0 and reach only output that is
    // thrown away.
    std::vector<float> columnBuffer(static_cast<size_t>(count) * (padded + 8), 0.0f);
    std::vector<float> totalBuffer(outPadded, 0.0f);
    float* const pairs = pairBuffer.data();
    float* const columns = columnBuffer.data();
    float* const total = totalBuffer.data();
    const float* const lambda = terms.lambda.data();
    const float* const halves = terms.u.data();
    const int stride = padded + 8;
    imaging::ForEachRow(s.m_nHeight - 2 * R, [=](int row) IMAGING_ROW {
        const int y = row + R;
        const unsigned char* centre = s.Row<unsigned char>(y);
        // Each row refills the pairs, the columns and the total before reading them, so nothing
        // carries over from the row before. The centre row is entered once, not as a pair.
        for (int x = 0; x < width; ++x)
            pairs[x] = centre[x];
        for (int b = 1; b <= R; ++b) {
            const unsigned char* up = s.Row<unsigned char>(y - b);
            const unsigned char* down = s.Row<unsigned char>(y + b);
            float* p = pairs + static_cast<ptrdiff_t>(b) * padded;
            for (int x = 0; x < width; ++x)
                p[x] = static_cast<float>(up[x] + down[x]);
        }
        // With five terms the first round takes four and the second takes the one left. The
        // offsets into `halves` and `columns` both follow k, so a term finds its own coefficients
        // and its own row.
        for (int k = 0; k < count; k += 4) {
            const float* u = halves + static_cast<ptrdiff_t>(k) * (R + 1);
            float* c = columns + static_cast<ptrdiff_t>(k) * stride;
            switch (std::min(4, count - k)) {
            case 1: ColumnPass<1>(pairs, padded, R, u, c, stride); break;
            case 2: ColumnPass<2>(pairs, padded, R, u, c, stride); break;
            case 3: ColumnPass<3>(pairs, padded, R, u, c, stride); break;
            default: ColumnPass<4>(pairs, padded, R, u, c, stride); break;
            }
        }
        for (int x = 0; x < outPadded; ++x)
            total[x] = 0;
        // Starting R into the columns makes output sample 0 the one centred on source column R,
        // which matches the offset of `out` below.
        for (int k = 0; k < count; ++k)
            RowPass(columns + static_cast<ptrdiff_t>(k) * stride + R, outPadded, R,
                    halves + static_cast<ptrdiff_t>(k) * (R + 1), lambda[k], total);
        unsigned char* out = d.Row<unsigned char>(y) + R;
        // Dropped terms and float rounding can carry a value slightly out of range, so it is
        // clamped before it is rounded to the nearest level.
        for (int x = 0; x < outWidth; ++x)
            out[x] = static_cast<unsigned char>(std::lrint(std::min(std::max(total[x], 0.0f), 255.0f)));
    });
    return true;
}

// Makes the line layer: white where the picture is even, dark where a pixel is darker than its
// surroundings. The grey picture sits in a frame with a margin of r on every side, so that the
// blur, which loses r at each edge, still covers the full W x H.
bool CCartoonPro::SmoothLine(CFrame& src, CFrame& lines, float cleanUp, float density, float width, int field,
                             MemoryAllocator* allocator) {
    const Processors::FrameArg s = Processors::Describe(&src);
    const Processors::FrameArg l = Processors::Describe(&lines);
    if (s.m_kind != Processors::FrameKind::Color8 || l.m_kind != Processors::FrameKind::Gray8)
        return false;
    const imaging::IppiSize size = Processors::Overlap({&s, &l});
    const int W = size.width, H = size.height;
    const int r = LineBorder(width, H);
    float c1, c2;
    LineStrength(cleanUp, density, c1, c2);

    CFrame G0, G1, G2;
    if (!G0.Init(W + 2 * r, H + 2 * r, 1, allocator, kPixelFormatGray8, false) ||
        !G1.Init(W + 2 * r, H + 2 * r, 1, allocator, kPixelFormatGray8, false) ||
        !G2.Init(W + 2 * r, H + 2 * r, 1, allocator, kPixelFormatGray8, false))
        return false;
    // G0 and G2 are written whole below; the blur leaves G1's margin as it finds it.
    if (!Processors::CSetColor().Process(&G1, 0))
        return false;

    // The weights are in the byte order of the pixel, blue first, and add up to 1.
    const imaging::Ipp32f weights[3] = {0.114f, 0.587f, 0.299f};
    // The grey picture is written r rows down and r columns in, leaving the margin for the border
    // fill below.
    if (imaging::ippiColorToGray_8u_AC4C1R(s.Row<imaging::Ipp8u>(0), static_cast<int>(s.m_nStep),
                                           G2.m_pBuffer + static_cast<ptrdiff_t>(r) * G2.m_nByteSpan + r,
                                           G2.m_nByteSpan, size, weights) != imaging::ippStsNoErr)
        return false;
    // The outermost ring of the grey picture goes too, unless nothing would be left inside it.
    const int border = W <= 2 || H <= 2 ? r : r + 1;
    if (!Processors::CFillBorder().Process(&G2, &G2, border, border))
        return false;
    Processors::CSmooth smooth{};
    if (!smooth.Process(&G2, &G0, nullptr, nullptr, 1.0f, cleanUp / 2, 0.11f, 0, field != 0, nullptr, nullptr))
        return false;
    if (!Processors::CInvert().Process(&G0, &G2))
        return false;
    // r stays far below 256 for any frame height a host hands over; larger would only widen the
    // kernel past what the frame can hold.
    if (!RadialBlur(G2, G1, std::min(r, 255)))
        return false;
    // In the usual colour dodge, a grey divided by the inverse of its blurred negative is the grey
    // over its local mean. An even area at 100 goes to white, while a pixel at 50 among a mean of
    // 100 ends near 127. G0 must therefore still hold the smoothed grey, and G1 the blur of its
    // negative.
    if (!Processors::CDodgeBlend().Process(&G0, &G1, &G1, true))
        return false;
    // Two contrast passes with the same exponent follow: a nearly full S here, then one whose S is
    // weighted by c1. At density 0 the second changes nothing, and towards high density it drives
    // the lines to black.
    if (!Contrast(&G1, &G1, 0.99f, c2, 5.0f))
        return false;
    // Takes the W x H area at (r, r), so the margin does not reach `lines`.
    CFrame inside;
    return inside.Init(&G1, r, r, W, H, false) && Contrast(&inside, &lines, c1, c2, 5.0f);
}

// Blends the lines into the paint in place, and only where the line is darker than the paint, so
// that white areas of the line layer leave the paint alone. `lines` may be larger than `paint` but
// not smaller.
bool CCartoonPro::MergeLines(CFrame& paint, CFrame& lines, float mix) {
    const Processors::FrameArg p = Processors::Describe(&paint);
    const Processors::FrameArg l = Processors::Describe(&lines);
    if (p.m_kind != Processors::FrameKind::Color8 || l.m_kind != Processors::FrameKind::Gray8 ||
        l.m_nWidth < p.m_nWidth || l.m_nHeight < p.m_nHeight)
        return false;
    // The share of ink in 255ths, capped so that 255 - k cannot turn negative for a large mix. The
    // default 0.485 gives 123.
    const int k = 255 * mix > 255 ? 255 : static_cast<int>(255 * mix);
    const int width = p.m_nWidth;
    imaging::ForEachRow(p.m_nHeight, [=](int y) IMAGING_ROW {
        unsigned char* row = p.Row<unsigned char>(y);
        const unsigned char* line = l.Row<unsigned char>(y);
        for (int x = 0; x < width; ++x) {
            const uint32_t px = imaging::LoadWord(row + 4 * x);
            const int b = imaging::ByteOf(px, 0), g = imaging::ByteOf(px, 1), r = imaging::ByteOf(px, 2);
            // The weights add up to 255, so pure white comes out as 254. An ink of 255 is
            // therefore never below the luminance and cannot touch the paint.
            const int luminance = (76 * r + 149 * g + 30 * b) >> 8;
            const int ink = line[x];
            const bool under = ink < luminance;
            // With k = 123, ink 20 over a blue of 200 gives (20 x 123 + 200 x 132) >> 8 = 112.
            imaging::StoreAllBut<3>(row + 4 * x, static_cast<uint8_t>(under ? (ink * k + b * (255 - k)) >> 8 : b),
                                    static_cast<uint8_t>(under ? (ink * k + g * (255 - k)) >> 8 : g),
                                    static_cast<uint8_t>(under ? (ink * k + r * (255 - k)) >> 8 : r), 0);
        }
    });
    return true;
}

// ---------------------------------------------------------------------------------------------
// Shading

bool CCartoonPro::DetailEnchancer(CFrame& src, CFrame& dst, float amount, float q, MemoryAllocator* allocator) {
    // Unsharp masking: the picture gains `amount` times its difference from a blurred copy, which
    // deepens the dark side of an edge and lifts the light side. src and dst may be the same
    // frame, since the blurred copy is finished before dst is written.
    const Processors::FrameArg s = Processors::Describe(&src);
    const Processors::FrameArg d = Processors::Describe(&dst);
    if (s.m_kind != Processors::FrameKind::Color8 || d.m_kind != Processors::FrameKind::Color8)
        return false;
    const imaging::IppiSize size = Processors::Overlap({&s, &d});
    // Without an amount or a size the picture passes through unchanged, and there is nothing to
    // copy when both frames are one. The form of the test sends NaN this way too.
    if (!(q > 0 && amount > 0))
        return &src == &dst || Processors::CCopy().Process(&src, &dst);

    const int z = DetailBlurSize(q, size.height);
    CFrame U;
    if (!U.Init(size.width, size.height, 4, allocator, kPixelFormatBGRA8, false) ||
        !Processors::CBlur().Process(&src, &U, static_cast<float>(z), static_cast<float>(z), allocator, false))
        return false;
    // The amount becomes an integer in 10000ths. With the largest one of this effect, 2, e x 255
    // is 5,100,000 and fits an int with ease.
    const int e = static_cast<int>(amount * 10000);
    const Processors::FrameArg u = Processors::Describe(&U);
    const int width = size.width;
    // f(i) = e i / 10000, truncated: the picture gains f(picture) - f(blurred).
    imaging::ForEachRow(size.height, [=](int y) IMAGING_ROW {
        const unsigned char* from = s.Row<unsigned char>(y);
        const unsigned char* blurred = u.Row<unsigned char>(y);
        unsigned char* to = d.Row<unsigned char>(y);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = imaging::LoadWord(from + 4 * x), q = imaging::LoadWord(blurred + 4 * x);
            int out[3];
            for (int c = 0; c < 3; ++c) {
                const int v = imaging::ByteOf(p, c), w = imaging::ByteOf(q, c);
                // The two products are cut separately, not as a difference. For amount 2, a pixel
                // of 200 over a blur of 180 gives 200 + 400 - 360 = 240; a pixel of 100 over the
                // same blur gives -60 and is held at 0.
                out[c] = std::min(std::max(v + e * v / 10000 - e * w / 10000, 0), 255);
            }
            imaging::StoreAllBut<3>(to + 4 * x, static_cast<uint8_t>(out[0]), static_cast<uint8_t>(out[1]),
                                    static_cast<uint8_t>(out[2]), 0);
        }
    });
    return true;
}

// ---------------------------------------------------------------------------------------------
// On the processor

bool CCartoonPro::Render(IVideoHost* host, FrameParams* source, FrameParams*, FrameParams* destination,
                         RenderInfo* info) {
    // P holds the input and Q collects the result. The lines are drawn from P, not from the
    // painted Q, so P has to stay unpainted until SmoothLine is done. The shading comes after the
    // merge and so acts on the lines as well. The first step that fails ends the render with
    // false.
    return ProcessorRender(host, source, destination, [&](CProcessorRender& render, const Settings& s) {
        const int F = FieldFlag(info);
        CFrame& P = render.P();
        CFrame& Q = render.Q();
        CFrame N;

        if (!Clasterize(P, Q, 1.0f, s.fLayers, s.fSmooth, s.fColorShift, s.fColor, s.fSharpen, s.fContrast,
                        s.fBrightness, F))
            return false;
        if (!render.MakeWorkFrame(N, 1))
            return false;
        if (!SmoothLine(P, N, s.fCleanUp, s.fDensity, s.fWidth, F, render.Allocator()))
            return false;
        if (!MergeLines(Q, N, s.fMix))
            return false;
        if (!DetailEnchancer(Q, Q, s.fShading, s.fShadingSize, render.Allocator()))
            return false;
        // The mix with the source runs on the host's frames, so a float source keeps its precision.
        return render.Finish(GetName(), [&](CFrame& S, CFrame& D) {
            // At a blend of 1 or more the cartoon stands alone and the mix is skipped. The default
            // 0.665 keeps 0.335 of the source.
            return !(s.fBlend < 1) || Processors::CMix().Process(&S, &D, &D, 1 - s.fBlend, s.fBlend);
        });
    });
}

// ---------------------------------------------------------------------------------------------
// On the GPU

bool CCartoonPro::GetGPUCapsGL(IVideoHost* host, GPUCaps* caps, unsigned) {
    // The passes feed one another and none can be left out, so a single shader pair or shared
    // operation that is not available makes the whole answer false.
    return Guarded(false, [&] {
        using namespace EffectShaders;
        // Stage 1 is drawn with the two-texture vertex stage, so that pair is tried as well.
        if (!GPUCapsSkeleton(host, caps,
                             {{&_ssVertexDefault, &_ssInktoonPro_ClasterizeHistogramm},
                              {&_ssVertexDefault, &_ssInktoonPro_Contrast},
                              {&_ssVertexDefault, &_ssInktoonPro_ClasterizeStage1},
                              {&_ssVertexBiTexture, &_ssInktoonPro_ClasterizeStage1},
                              {&_ssVertexBiTexture, &_ssInktoonPro_ClasterizeStage2},
                              {&_ssVertexDefault, &_ssInktoonPro_ToGray},
                              {&_ssVertexDefault, &_ssInktoonPro_Invert},
                              {&_ssVertexBiTexture, &_ssInktoonPro_Merge},
                              {&_ssVertexBiTexture, &_ssInktoonPro_DetailEnchancer},
                              {&_ssVertexBiTexture, &_ssInktoonPro_Final}}))
            return false;
        return GPUProcessors::CCopy(this).IsSupported() && GPUProcessors::CMedian(this).IsSupported() &&
               GPUProcessors::CHistogram(this).IsSupportedGPU() && GPUProcessors::CFilter(this).IsSupported() &&
               GPUProcessors::CSmooth(this).IsSupported() && GPUProcessors::CBlur(this).IsSupported() &&
               GPUProcessors::CBlend(this).IsSupported(GPUProcessors::CBlend::kDodge);
    });
}

template <class Uniforms>
bool CCartoonPro::Draw(GLShaderProgram& program, const TextureParams& target, const TextureParams& t0,
                       const TextureParams* t1, Uniforms&& uniforms) {
    // The shared operations before may have left blending on; these passes overwrite.
    if (!SetRenderTarget(&target) || !Blender().Disable() || !BindShader(program))
        return false;
    // Uniforms go to the program that is bound, so they are set after BindShader and before the
    // quad is drawn.
    uniforms(program);
    return t1 ? BuildQuad(t0, *t1, false, nullptr) : BuildQuad(t0, false, nullptr);
}

template <class Uniforms>
bool CCartoonPro::DrawWith(const GPUHelper::ShaderStruct& vertex, const GPUHelper::ShaderStruct& fragment,
                           const TextureParams& target, const TextureParams& t0, const TextureParams* t1,
                           Uniforms&& uniforms) {
    // The program lives for this one pass. The contrast program is drawn four times a render, so
    // RenderGL creates it once and hands it to Draw directly.
    CGPUProgram program(*this);
    return program.Create(vertex, fragment) && Draw(*program, target, t0, t1, uniforms);
}

namespace {

// Takes the same three arguments as Contrast, so that both paths can be compared call by call.
// They are captured by value, as the function has returned by the time Draw uses them.
auto ContrastUniforms(float alpha, float beta, float base) {
    return [=](GLShaderProgram& p) {
        p.SetFloat1("fContrast", alpha);
        p.SetFloat1("fOffset", beta);
        p.SetFloat1("fPower", base);
    };
}

const auto kNoUniforms = [](GLShaderProgram&) {};

}  // namespace

// The paint layer in shader passes, with the steps in the order of Clasterize. X and Y take turns
// as input and target, because a texture cannot be read and drawn to in the same pass. `paint` is
// written by the last pass alone.
bool CCartoonPro::PaintGL(TextureParams& S8, TextureParams& paint, GLShaderProgram& contrast, const Settings& s,
                          int field) {
    using namespace EffectShaders;
    const int W = S8.nRoiWidth, H = S8.nRoiHeight;
    CGPUTexture X(*this), Y(*this), H1(*this), H2(*this);
    // The histogram textures are one texel high and 256 wide, one texel a level, in float so that
    // counts beyond 255 fit.
    if (!Y.Create(W, H, kPixelFormatBGRA8) || !H1.Create(256, 1, kPixelFormatBGRA32F) ||
        !H2.Create(256, 1, kPixelFormatBGRA32F))
        return false;

    // The median runs on the processor: one read-back, one upload.
    CFrame F;
    if (!F.Init(W, H, 4, nullptr, kPixelFormatBGRA8, S8.bFlipped) || !ReadBack(S8, F))
        return false;
    const MedianRadii radii = MedianRadius(s.fSmooth, H, field);
    if (!Stylix::CMedian().Process(F, radii.rx, radii.ry) || !X.Create(F, kPixelFormatBGRA8))
        return false;
    F.Clear();

    const bool banded = !(s.fLayers > 1.96f);
    if (!Draw(contrast, *Y, *X, nullptr, ContrastUniforms(s.fContrast, 1 - s.fBrightness, banded ? 2.0f : 3.0f)))
        return false;
    if (!DrawWith(_ssVertexBiTexture, _ssInktoonPro_ClasterizeStage1, *X, *Y, nullptr, kNoUniforms))
        return false;
    if (!GPUProcessors::CHistogram(this).ProcessGPU(*X, *H1, GPUProcessors::CHistogram::kBlue, 256))
        return false;
    // The same band count as on the processor. It is worked out even when the picture is not
    // banded; it then runs up to 44 at the full 3 layers.
    const int bands = static_cast<int>(s.fLayers * 14 + 2);
    if (!DrawWith(_ssVertexDefault, _ssInktoonPro_ClasterizeHistogramm, *H2, *H1, nullptr, [&](GLShaderProgram& p) {
            p.SetFloat1("fMix", 1.0f);
            p.SetInt1("nBlocksNumber", bands);
        }))
        return false;
    if (!DrawWith(_ssVertexBiTexture, _ssInktoonPro_ClasterizeStage2, *Y, *X, &*H2, [&](GLShaderProgram& p) {
            p.SetFloat1("fDetail", s.fLayers);
            // The same shift as HueStep divided by 256, but not cut to whole steps: the slider at
            // 1 gives 0.125 here and 32 / 256 there.
            p.SetFloat1("fHue", (s.fColorShift - 0.5f) * 0.25f);
            p.SetFloat1("fSaturate", s.fColor);
        }))
        return false;
    // Points at the texture that holds the latest picture. Sharpening reads Y and so has to write
    // X; without it the pass is skipped and Y goes on directly.
    TextureParams* shaped = &*Y;
    if (s.fSharpen > 0) {
        float kernel[25] = {};
        CContrast().fillCore(kernel, 5, static_cast<double>(s.fSharpen * 10));
        if (!GPUProcessors::CFilter(this).Process(*Y, *X, 5, 5, kernel, 2, 2))
            return false;
        shaped = &*X;
    }
    return Draw(contrast, paint, *shaped, nullptr, ContrastUniforms(s.fContrast, 1 - s.fBrightness, 1.5f));
}

// The line layer in shader passes. `lines` doubles as a work texture: it holds first the negative,
// then the dodged picture, and at the end the finished lines. X must keep the smoothed grey until
// the dodge has read it; after that it is free for the contrast passes.
bool CCartoonPro::LinesGL(TextureParams& S8, TextureParams& lines, GLShaderProgram& contrast, const Settings& s,
                          int field) {
    using namespace EffectShaders;
    const int W = S8.nRoiWidth, H = S8.nRoiHeight;
    CGPUTexture X(*this), Y(*this);
    if (!X.Create(W, H, kPixelFormatBGRA8) || !Y.Create(W, H, kPixelFormatBGRA8))
        return false;
    if (!DrawWith(_ssVertexDefault, _ssInktoonPro_ToGray, *Y, S8, nullptr, kNoUniforms))
        return false;
    if (!GPUProcessors::CSmooth(this).Process(*Y, *X, 1.0f, s.fCleanUp * 0.5f, 0.11f, 0, field != 0))
        return false;
    if (!DrawWith(_ssVertexDefault, _ssInktoonPro_Invert, lines, *X, nullptr, kNoUniforms))
        return false;
    const int r = LineBorder(s.fWidth, H);
    // A size of 2r + 1 reaches r pixels to each side, the same reach as RadialKernel(r).
    if (!GPUProcessors::CBlur(this).Process(lines, *Y, 2 * r + 1, 2 * r + 1, nullptr, true))
        return false;
    if (!GPUProcessors::CBlend(this).Process(*X, *Y, lines, GPUProcessors::CBlend::kDodge, true))
        return false;
    float c1, c2;
    LineStrength(s.fCleanUp, s.fDensity, c1, c2);
    // The two passes of SmoothLine with the same arguments, going over to X and back so that the
    // result ends in `lines`.
    return Draw(contrast, *X, lines, nullptr, ContrastUniforms(0.99f, c2, 5.0f)) &&
           Draw(contrast, lines, *X, nullptr, ContrastUniforms(c1, c2, 5.0f));
}

// Merges, shades and mixes into `result`. `scratch` may be the same texture as `lines`, as
// RenderGL passes it, because the lines are read by the merge alone and the blur overwrites them
// only afterwards. Moving a use of `lines` below the blur would break this.
bool CCartoonPro::FinishGL(TextureParams& S8, TextureParams& paint, TextureParams& lines, TextureParams& result,
                           TextureParams& scratch, const Settings& s) {
    using namespace EffectShaders;
    CGPUTexture Y(*this);
    if (!Y.Create(S8.nRoiWidth, S8.nRoiHeight, kPixelFormatBGRA8))
        return false;
    if (!DrawWith(_ssVertexBiTexture, _ssInktoonPro_Merge, result, paint, &lines,
                  [&](GLShaderProgram& p) { p.SetFloat1("fMix", s.fMix); }))
        return false;
    if (s.fShading > 0 && s.fShadingSize > 0) {
        const int z = DetailBlurSize(s.fShadingSize, S8.nRoiHeight);
        if (!GPUProcessors::CBlur(this).Process(result, scratch, z, z, nullptr, true) ||
            !DrawWith(_ssVertexBiTexture, _ssInktoonPro_DetailEnchancer, *Y, result, &scratch,
                      [&](GLShaderProgram& p) { p.SetFloat1("fWeighting", s.fShading); }))
            return false;
    } else if (!GPUProcessors::CCopy(this).Process(result, *Y)) {
        return false;
    }
    return DrawWith(_ssVertexBiTexture, _ssInktoonPro_Final, result, S8, &*Y,
                    [&](GLShaderProgram& p) { p.SetFloat1("fMix", s.fBlend); });
}

bool CCartoonPro::RenderGL(IVideoHost* host, TextureParams* source, TextureParams*, TextureParams* destination,
                           RenderInfo* info) {
    // Paints into T1, draws the lines into T2, finishes in X and copies X to the destination as
    // the last step.
    return GPURender(host, source, destination, [&](const Settings& s) {
        using namespace EffectShaders;
        const int F = FieldFlag(info);
        const int W = source->nRoiWidth, H = source->nRoiHeight;
        // Kept outside the block, so the answer outlives the program and the textures, which are
        // released before the usage report.
        bool done = false;
        {
            CGPUProgram contrast(*this);
            CGPUTexture T1(*this), T2(*this), T3(*this), X(*this);
            // Every step must succeed before anything reaches the destination: a failed pass leaves
            // it as it was.
            done = [&] {
                if (!contrast.Create(_ssVertexDefault, _ssInktoonPro_Contrast) ||
                    !T1.Create(W, H, kPixelFormatBGRA8) || !T2.Create(W, H, kPixelFormatBGRA8))
                    return false;
                CommonGLSetup();
                // The passes expect 8-bit BGRA. A source already in that format is used directly;
                // any other is converted into T3 first.
                TextureParams* S8 = source;
                bool converted = true;
                if (source->pfPixelFormat != kPixelFormatBGRA8) {
                    converted = T3.Create(W, H, kPixelFormatBGRA8) && GPUProcessors::CCopy(this).Process(*source, *T3);
                    S8 = &*T3;
                }
                // The chain stops at the first step that fails. T2 is passed twice, as the lines
                // and as the scratch texture, which FinishGL allows.
                const bool drawn = converted && PaintGL(*S8, *T1, *contrast, s, F) && LinesGL(*S8, *T2, *contrast, s, F) &&
                                   X.Create(W, H, kPixelFormatBGRA8) && FinishGL(*S8, *T1, *T2, *X, *T2, s);
                // Runs before `drawn` is tested, so the setup above is matched by its end after a
                // failed pass too.
                EndPasses();
                if (!drawn)
                    return false;
                // The passes drew in the row order of the source, so X takes over its flag before
                // the copy to the destination reads it.
                X->bFlipped = source->bFlipped;
                return FinalCopy(*X, *destination);
            }();
        }
        ReportUsage(GetName(), nullptr);
        return done;
    });
}
