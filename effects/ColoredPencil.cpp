/*
 * Redraws a picture as pencil work with one chain of steps written twice, for frames in memory and
 * for GPU textures: smoothing, shading by local differences, then a colour twist. ReadSettings
 * turns the six sliders into the values both chains use. On the processor the picture goes from P
 * to Q, from Q to a bordered copy C, and back to Q through a table made for that render. On the
 * GPU two textures swap roles from pass to pass. The order matters, because the shading measures
 * differences in the smoothed picture and the twist recolours what the shading left.
 */
#include "effects/ColoredPencil.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Processors.h"
#include "core/Stylix.h"
#include "effects/EffectShaderStages.h"
#include "gpu/GPUProcessors.h"
#include "platform/imaging/RowLoop.h"

// ---------------------------------------------------------------------------------------------
// Tables

const EffectParamInfo CColoredPencil::s_Params[6] = {
    SliderParam("Color Shift", 0.5f, -100, 100, 1, 0, 0, 48, 30),
    SliderParam("Color", 0.5f, -100, 100, 1, 66, 0, 48, 30),
    SliderParam("Brightness", 0.505f, -100, 100, 1, 132, 0, 48, 30),
    SliderParam("Contrast", 0.735f, -100, 100, 1, 0, 90, 48, 30),
    SliderParam("Details", 0.0f, 0, 100, 1, 66, 90, 48, 30),
    SliderParam("Fill", 0.22f, 0, 100, 1, 132, 90, 48, 30),
};

// Same order as s_Params, since EnumToolTip picks the text with the parameter's index.
const char* const CColoredPencil::_s_szToolTips[6] = {
    "Shifts colors around the color wheel",
    "Sets the color saturation",
    "Sets over all light level of the picture",
    "Sets the contrast between dark and light elements",
    "Controls number of lines and fine details to include",
    "Sets strength of pencil shading",
};

// Name n goes with the n-th group of six slots in _s_llPresetData, so reordering the names means
// moving the groups too. "Faded" is preset 2, and its Contrast is slot 2 x 6 + 3 = 15, which holds
// 0.335.
const char* const CColoredPencil::_s_szPresetNames[10] = {
    "Colored Lines", "Dark Colors",    "Faded",           "Night",      "Pastels",
    "Pencil Fill",   "Penciled Lines", "Rubbed Charcoal", "Silky Fog",  "Strange Dream",
};

// Color Shift, Color, Brightness, Contrast, Details, Fill.
const uint64_t CColoredPencil::_s_llPresetData[60] = {
    FloatSlot(0.5001f), FloatSlot(0.5001f), FloatSlot(0.40500003f), FloatSlot(0.82000005f), FloatSlot(0.26500002f), FloatSlot(0.0f),
    FloatSlot(0.5001f), FloatSlot(1.0f),    FloatSlot(0.315f),      FloatSlot(0.695f),      FloatSlot(1.0f),        FloatSlot(1.0f),
    FloatSlot(0.2951f), FloatSlot(0.455f),  FloatSlot(0.81f),       FloatSlot(0.335f),      FloatSlot(0.705f),      FloatSlot(0.39f),
    FloatSlot(0.5001f), FloatSlot(0.7f),    FloatSlot(0.0f),        FloatSlot(0.695f),      FloatSlot(0.24f),       FloatSlot(1.0f),
    FloatSlot(0.5f),    FloatSlot(0.995f),  FloatSlot(0.8f),        FloatSlot(0.485f),      FloatSlot(0.0f),        FloatSlot(1.0f),
    FloatSlot(0.5001f), FloatSlot(0.6301f), FloatSlot(0.38500002f), FloatSlot(0.7350001f),  FloatSlot(0.0f),        FloatSlot(0.5f),
    FloatSlot(0.5f),    FloatSlot(0.0f),    FloatSlot(0.58f),       FloatSlot(1.0f),        FloatSlot(0.38000003f), FloatSlot(0.0f),
    FloatSlot(0.5f),    FloatSlot(0.0f),    FloatSlot(0.68f),       FloatSlot(0.60999995f), FloatSlot(0.0f),        FloatSlot(1.0f),
    FloatSlot(0.415f),  FloatSlot(0.57f),   FloatSlot(0.52000004f), FloatSlot(0.41f),       FloatSlot(0.0f),        FloatSlot(0.5f),
    FloatSlot(0.0f),    FloatSlot(0.995f),  FloatSlot(0.8f),        FloatSlot(0.58f),       FloatSlot(0.67f),       FloatSlot(0.5f),
};

// The counts 6 and 10 are the bounds of every lookup in EffectTables, and 6 is also the stride
// through the preset data. They have to change together with the arrays.
const EffectTables CColoredPencil::s_Tables = {
    "Colored Pencil", s_Params, 6, _s_szPresetNames, 10, _s_llPresetData, _s_szToolTips,
};

// ---------------------------------------------------------------------------------------------
// Shared by both paths

CColoredPencil::Settings CColoredPencil::ReadSettings(IVideoHost* host) {
    // The reader replaces NaN by the default and clamps to 0..1, so the formulas below can count
    // on that range. The indices follow s_Params.
    const CParamReader read(host, s_Tables);
    const float fill = read.Float(5);
    const float details = read.Float(4);
    const float contrast = read.Float(3);
    const float brightness = read.Float(2);
    Settings s;
    s.fSaturation = read.Float(1);
    const float shift = read.Float(0);
    // Fill works backwards: the default 0.22 gives 0.3 + 0.7 x 0.78 = 0.846, and a full Fill gives
    // 0.3, the weakest lift toward white.
    s.fShade = 0.3f + 0.7f * (1 - fill);
    // More Details means a smaller value and so a narrower smoothing range: Details 0 gives 0.85
    // and a range of 0.525, Details 1 gives 0 and a range of 0.1.
    s.fDetail = 0.85f - 0.85f * details;
    // Squaring spreads the slider over 0.25 to 1. The default 0.735 gives 0.8675 squared, about
    // 0.753.
    const float c = 0.5f + 0.5f * contrast;
    s.fContrast = c * c;
    // Contrast moves both the base and the span of the brightness. At contrast 0 the slider covers
    // 0.3 to 0.7, at contrast 1 only 0.17 to 0.3.
    s.fBrightness = (0.3f - 0.13f * contrast) + (0.4f - 0.27f * contrast) * brightness;
    // The slider's middle gives 0.5, and its ends reach 0.35 and 0.65.
    s.fHue = 0.5f + 0.3f * (shift - 0.5f);
    return s;
}

// ---------------------------------------------------------------------------------------------
// The shading
//
//   entry                      column 0 is i + shade x (255 - i): white at shade 1 (Fill 0),
//   255 |\___                  light shading at 0.3; larger differences j darken toward 0, and
//       |    ---___            values of 100 and more lose a further j (2 j from 200).
//     i |          ---___
//       |                ---
//     0 +--------------------- j
//       0                   255
//
// The entries are the formula's exact values, truncated. Doubles land a hair below some whole
// numbers (240 / (8 / 3) is 89.99999999999999); the lift of 1e-9 is far smaller than the distance
// of any entry that is not whole from the next whole number.

std::unique_ptr<CColoredPencil::ShadingTable> CColoredPencil::BuildShadingTable(float shade) {
    // Holds 65536 bytes, so it lives on the heap and the caller owns it.
    auto table = std::make_unique<ShadingTable>();
    const double s = shade;
    for (int i = 0; i < 256; ++i) {
        // The difference at which the lift toward white has halved. It grows with the value, from
        // 3 at i = 0 to 48 at i = 255, so dark values react to smaller differences than light
        // ones.
        const double root = 3 * std::sqrt(static_cast<double>(i + 1));
        const int q = i / 100;
        unsigned char* row = table->v[i];
        for (int j = 0; j < 256; ++j) {
            // With i = 143 and j = 36, root is 36 and q is 1: (112 / 2 - 36) x 1 + 143 = 163 at
            // shade 1, and 149 at shade 0.3.
            const double value = ((255 - i) / (1 + j / root) - j * q) * s + i + 1e-9;
            // The clamp is needed at the low end: i = 255 with j = 255 at shade 1 gives 255 - 510
            // = -255, which becomes 0. Converting a negative double to a byte directly would be
            // undefined.
            row[j] = static_cast<unsigned char>(std::clamp(std::trunc(value), 0.0, 255.0));
        }
    }
    return table;
}

bool CColoredPencil::Shade(CFrame& C, CFrame& Q, const ShadingTable& table) {
    const Processors::FrameArg c = Processors::Describe(&C);
    const Processors::FrameArg q = Processors::Describe(&Q);
    if (c.m_kind != Processors::FrameKind::Color8 || q.m_kind != Processors::FrameKind::Color8)
        return false;
    // Q's pixel (x, y) is C's pixel (x + 1, y + 1). Taking 2 off C's size keeps row y + 2 and the
    // pixel's own column inside C. If nothing is left, the call succeeds without writing.
    const int width = std::min(q.m_nWidth, c.m_nWidth - 2);
    const int height = std::min(q.m_nHeight, c.m_nHeight - 2);
    if (width <= 0 || height <= 0)
        return true;
    const int bytes = 4 * width;
    // One difference for each byte of a row, alpha included; the lookup below passes over the
    // alpha entries.
    std::vector<unsigned char> differences(bytes);
    unsigned char* const d = differences.data();
    const ShadingTable* const t = &table;
    imaging::ForEachRow(height, [=](int y) IMAGING_ROW {
        const unsigned char* above = c.Row<unsigned char>(y);
        const unsigned char* at = c.Row<unsigned char>(y + 1);
        const unsigned char* below = c.Row<unsigned char>(y + 2);
        // Byte k is channel k % 4 of C's column k / 4, the pixel's left neighbour column; k + 4 is
        // the pixel's own. The pixel is one of the six, so both distances are at least 0.
        for (int k = 0; k < bytes; ++k) {
            const unsigned char p = at[k + 4];
            // The minimum and maximum are built column by column over three rows, left column and
            // own column, and then joined.
            const unsigned char left = std::min(std::min(above[k], at[k]), below[k]);
            const unsigned char own = std::min(std::min(above[k + 4], p), below[k + 4]);
            const unsigned char lo = std::min(left, own);
            const unsigned char leftHi = std::max(std::max(above[k], at[k]), below[k]);
            const unsigned char ownHi = std::max(std::max(above[k + 4], p), below[k + 4]);
            const unsigned char hi = std::max(leftHi, ownHi);
            // With p = 100, lo = 90 and hi = 130 the entry is max(30, 10) = 30. The casts only
            // undo the promotion to int, as both differences fit a byte.
            d[k] = std::max(static_cast<unsigned char>(hi - p), static_cast<unsigned char>(p - lo));
        }
        unsigned char* out = q.Row<unsigned char>(y);
        const unsigned char* pixel = at + 4;
        for (int k = 0; k < bytes; k += 4) {
            // Each channel has its own value and difference, so an edge that shows in blue alone
            // darkens blue alone and shifts the hue there.
            out[k] = t->v[pixel[k]][d[k]];
            out[k + 1] = t->v[pixel[k + 1]][d[k + 1]];
            out[k + 2] = t->v[pixel[k + 2]][d[k + 2]];
            out[k + 3] = pixel[k + 3];
        }
    });
    return true;
}

// ---------------------------------------------------------------------------------------------
// On the processor

bool CColoredPencil::Render(IVideoHost* host, FrameParams* source, FrameParams*, FrameParams* destination,
                            RenderInfo* info) {
    return ProcessorRender(host, source, destination, [&](CProcessorRender& render, const Settings& s) {
        CFrame& P = render.P();
        CFrame& Q = render.Q();
        const bool field = FieldFlag(info) != 0;

        // The smoothing's frames come from the render's allocator, as C does.
        CFrame C;
        // Q, the output frame, doubles as the work frame here, so the smoothed picture needs no
        // buffer of its own.
        if (!Processors::CSmooth().Process(&P, &Q, nullptr, render.Allocator(), 1.0f, SmoothingRange(s.fDetail), 0.25f,
                                           0.0f, field, nullptr, nullptr))
            return false;
        // Shade reads neighbours outside the picture and must see them unshaded. The bordered copy
        // provides both; shading Q in place would feed finished rows into the next ones.
        if (!Stylix::CFillBorder().Process(Q, C, 1, 1, render.Allocator()))
            return false;
        if (!Shade(C, Q, *BuildShadingTable(s.fShade)))
            return false;
        // Source and destination are the same frame, and the four values go in the order contrast,
        // brightness, saturation, hue.
        if (!Processors::CColorTwist().Process(&Q, &Q, s.fContrast, s.fBrightness, s.fSaturation, s.fHue,
                                                *render.Allocator()))
            return false;
        return render.Finish(GetName());
    });
}

// ---------------------------------------------------------------------------------------------
// On the GPU

bool CColoredPencil::GetGPUCapsGL(IVideoHost* host, GPUCaps* caps, unsigned) {
    // A true result does not by itself mean the GPU can be used: GPUCapsSkeleton also returns true
    // when a shader fails to build and then clears caps->bSupported.
    return Guarded(false, [&] {
        using namespace EffectShaders;
        if (!GPUCapsSkeleton(host, caps, {{&_ssVertexDefault, &_ssColoredPencil_Fragment}}))
            return false;
        // These are the helpers Draw runs besides its own shader, plus the last copy to the
        // destination. A pass added to Draw needs its check here.
        return GPUProcessors::CSmooth(this).IsSupported() && GPUProcessors::CColorTwist(this).IsSupported() &&
               GPUProcessors::CMix(this).IsSupported() && FinalCopySupported();
    });
}

bool CColoredPencil::Draw(const TextureParams& source, CGPUTexture& T1, CGPUTexture& T2, CGPUProgram& shading,
                          const Settings& s, int field) {
    // The picture moves from source to T1, to T2 by the shading, back to T1 by the twist, and to
    // T2 by the mix. A step that fails ends the chain at once.
    if (!GPUProcessors::CSmooth(this).Process(source, *T1, 1.0f, SmoothingRange(s.fDetail), 0.25f, 0.0f, field != 0))
        return false;
    if (!SetRenderTarget(&*T2))
        return false;
    if (!BindShader(*shading))
        return false;
    // Set after the shader is bound, as a GL uniform goes to the program in use. The value is the
    // one the processor path builds its table from.
    if (!shading->SetFloat1("fIntensity", s.fShade))
        return false;
    if (!BuildQuad(*T1, false, nullptr))
        return false;
    // Three output rows of four numbers, computed once from the same four values as on the
    // processor and handed to the twist as a matrix.
    float matrix[3][4];
    if (!Processors::CColorTwist::GetMatrix(s.fContrast, s.fBrightness, s.fSaturation, s.fHue, kPixelFormatBGRA32F,
                                            matrix, false))
        return false;
    if (!GPUProcessors::CColorTwist(this).Process(*T2, *T1, matrix))
        return false;
    // The smoothing and the twist change alpha; the source's comes back here.
    return GPUProcessors::CMix(this).Process(source, *T1, *T2, 1, 1, 1, 0);
}

bool CColoredPencil::RenderGL(IVideoHost* host, TextureParams* source, TextureParams*, TextureParams* destination,
                              RenderInfo* info) {
    return GPURender(host, source, destination, [&](const Settings& s) {
        using namespace EffectShaders;
        const int field = FieldFlag(info);
        // Both work textures take the size of the source's region, not the destination's.
        const int width = source->nRoiWidth;
        const int height = source->nRoiHeight;

        CGPUTexture T1(*this), T2(*this);
        CGPUProgram shading(*this);
        bool ok = T1.Create(width, height, kPixelFormatBGRA8) && T2.Create(width, height, kPixelFormatBGRA8) &&
                  shading.Create(_ssVertexDefault, _ssColoredPencil_Fragment);
        // If a texture or the shader could not be made, no pass runs, but the releases below still
        // do.
        if (ok) {
            CommonGLSetup();
            // Draw is an argument, so it has finished before FinishPasses starts, and FinishPasses
            // closes the passes even when Draw failed.
            ok = FinishPasses(Draw(*source, T1, T2, shading, s, field), *T2, *source, *destination);
        }
        // Freeing an object that was never made is allowed: for a texture, Free then just resets
        // its record.
        shading.Free();
        T1.Free();
        T2.Free();
        ReportUsage(GetName(), nullptr);
        return ok;
    });
}
