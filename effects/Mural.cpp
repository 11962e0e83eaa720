/*
 * Turns a picture into a soft painting: it shifts the colours, smooths them, sharpens the result
 * with a wide unsharp mask and mixes it back over the source. Render does this on processor frames
 * and RenderGL with GPU passes, in the same order; both take their numbers from ReadSettings and
 * their blur length from BlurLength. The unsharp mask is one DetailEnchancer call on the
 * processor, but a blur pass and a combine pass on the GPU. Sliders are known only by position, so
 * the tables and ReadSettings must agree on the order.
 */
#include "effects/Mural.h"

#include <algorithm>

#include "core/ColorTwist.h"
#include "core/PixelTypes.h"
#include "core/Processors.h"
#include "core/ProcessorsFilter.h"
#include "gpu/GPUProcessors.h"

// ---------------------------------------------------------------------------------------------
// Tables

const EffectParamInfo CSmoother::s_Params[6] = {
    SliderParam("Color", 0.5f, -100, 100, 1, 0, 0, 48, 30),
    SliderParam("Brightness", 0.5f, -100, 100, 1, 66, 0, 48, 30),
    SliderParam("Contrast", 0.5f, -100, 100, 1, 132, 0, 48, 30),
    SliderParam("Smoothing", 0.8f, 0, 100, 1, 0, 90, 48, 30),
    SliderParam("Shading", 0.66f, 0, 100, 1, 66, 90, 48, 30),
    SliderParam("Blend", 0.83f, 0, 100, 1, 132, 90, 48, 30),
};

const char* const CSmoother::_s_szToolTips[6] = {
    EffectTips::kColor,
    EffectTips::kBrightness,
    EffectTips::kContrast,
    "Smoothes lines between colors",
    "Introduces shadows into image",
    "Mixes original image and modified image",
};

// Each name belongs to the row of six values at the same place in _s_llPresetData. "Reset to None"
// is row 9, so its values begin at slot 54; its Blend of 0.0001 leaves the painted picture a
// weight of only about 0.01.
const char* const CSmoother::_s_szPresetNames[12] = {
    "Bold",  "Colored Haze", "Dark",          "Dark Colors",     "Hazy Grey", "Heaven",
    "High Contrast", "Hollywood Touchup", "Poster", "Reset to None", "Smeared Pastels", "Stark",
};

// Color, Brightness, Contrast, Smoothing, Shading, Blend.
const uint64_t CSmoother::_s_llPresetData[72] = {
    FloatSlot(0.595f),  FloatSlot(0.4651f), FloatSlot(0.5351f), FloatSlot(0.645f),  FloatSlot(0.725f),  FloatSlot(1.0f),
    FloatSlot(1.0f),    FloatSlot(0.79f),   FloatSlot(0.305f),  FloatSlot(0.59f),   FloatSlot(0.0f),    FloatSlot(0.775f),
    FloatSlot(0.33f),   FloatSlot(0.3801f), FloatSlot(0.5351f), FloatSlot(0.765f),  FloatSlot(0.88f),   FloatSlot(1.0f),
    FloatSlot(1.0f),    FloatSlot(0.175f),  FloatSlot(1.0f),    FloatSlot(0.705f),  FloatSlot(0.725f),  FloatSlot(1.0f),
    FloatSlot(0.0f),    FloatSlot(0.5151f), FloatSlot(0.5701f), FloatSlot(1.0f),    FloatSlot(0.0f),    FloatSlot(1.0f),
    FloatSlot(0.2651f), FloatSlot(0.5001f), FloatSlot(0.7451f), FloatSlot(1.0f),    FloatSlot(0.0f),    FloatSlot(0.81f),
    FloatSlot(0.205f),  FloatSlot(0.395f),  FloatSlot(0.96f),   FloatSlot(0.765f),  FloatSlot(0.0f),    FloatSlot(1.0f),
    FloatSlot(0.445f),  FloatSlot(0.4251f), FloatSlot(0.585f),  FloatSlot(0.835f),  FloatSlot(0.81f),   FloatSlot(0.395f),
    FloatSlot(1.0f),    FloatSlot(0.5801f), FloatSlot(0.4351f), FloatSlot(0.6f),    FloatSlot(0.905f),  FloatSlot(1.0f),
    FloatSlot(0.5001f), FloatSlot(0.5001f), FloatSlot(0.5001f), FloatSlot(0.0001f), FloatSlot(0.0001f), FloatSlot(0.0001f),
    FloatSlot(0.85f),   FloatSlot(0.51f),   FloatSlot(0.535f),  FloatSlot(1.0f),    FloatSlot(0.0f),    FloatSlot(1.0f),
    FloatSlot(0.395f),  FloatSlot(0.49f),   FloatSlot(0.635f),  FloatSlot(0.0f),    FloatSlot(1.0f),    FloatSlot(1.0f),
};

// The counts are written by hand: 6 sliders and 12 presets must match the arrays, and the preset
// data must hold 12 x 6 = 72 slots.
const EffectTables CSmoother::s_Tables = {
    "Mural", s_Params, 6, _s_szPresetNames, 12, _s_llPresetData, _s_szToolTips,
};

// ---------------------------------------------------------------------------------------------
// Shared by both paths

CSmoother::Settings CSmoother::ReadSettings(IVideoHost* host) {
    const CParamReader read(host, s_Tables);
    Settings s;
    s.fContrast = read.Float(2);
    s.fBrightness = read.Float(1);
    s.fColor = read.Float(0);
    const float smoothing = read.Float(3);
    const float shading = read.Float(4);
    s.fBlendSlider = read.Float(5);
    // Smoothing moves the range linearly, from 0.1 at 0 to 0.6 at 1, but the size by its square,
    // from 0.2 to 0.8. The default 0.8 gives a range of 0.5 and a size of 0.64 * 0.6 + 0.2 =
    // 0.584.
    s.fRange = 0.5f * smoothing + 0.1f;
    s.fSize = smoothing * smoothing * 1.5f * 0.4f + 0.2f;
    // The added 0.01 keeps the amount above zero when the slider is at 0, so DetailEnchancer still
    // sharpens slightly and does not take its plain copy branch.
    s.fShading = 0.01f + shading;
    s.fBlend = 0.01f + s.fBlendSlider;
    return s;
}

int CSmoother::BlurLength(float size, int height) {
    // The constants are floats widened to double. Plain double 0.1 and 0.3 differ slightly, and
    // the truncation below can turn that into another length.
    const double e = (static_cast<double>(size) * 0.5 + static_cast<double>(0.1f)) * height * static_cast<double>(0.3f);
    // The cap comes before the conversion, because a double beyond the int range has no defined
    // int value.
    int length = static_cast<int>(std::min(e, 1e9));
    if (length % 2)
        ++length;
    return std::max(length, 2);
}

// Tables for s * (1 + amount) - b * amount in whole numbers: high is indexed by the sharp sample,
// low by the blurred one. With amount 0.67, high[100] is 167 and low[80] is 53, so a sample of 100
// over a blur of 80 becomes 114.
void CSmoother::CreateUnsharpTables(float amount, int low[256], int high[256]) {
    // The product stays in single precision: 0.01 gives 100 ten-thousandths, where the double
    // product of the stored float would give 99.
    const float product = amount * 10000.0f;
    const int a10 = static_cast<int>(std::clamp(product, -1e8f, 1e8f));
    for (int i = 0; i < 256; ++i) {
        low[i] = a10 * i / 10000;
        // Built from the already truncated low[i], so high[i] - low[i] is exactly i and flat areas
        // pass through unchanged.
        high[i] = i + low[i];
    }
}

// ---------------------------------------------------------------------------------------------
// The unsharp mask

namespace {

// sample(source, blurred) into each colour sample of the destination over the overlap; the alpha
// sample is not written.
template <class Pixel, class Sample>
void ForEachColour(CFrame* source, CFrame* blurred, CFrame* destination, Sample&& sample) {
    // Only source and destination limit the loop; blurred must be at least as large as their
    // overlap, which is the size DetailEnchancer gives it.
    const int width = std::min(source->m_nWidth, destination->m_nWidth);
    const int height = std::min(source->m_nHeight, destination->m_nHeight);
    for (int y = 0; y < height; ++y) {
        const Pixel* from = source->RowAs<Pixel>(y);
        const Pixel* soft = blurred->RowAs<Pixel>(y);
        Pixel* to = destination->RowAs<Pixel>(y);
        for (int x = 0; x < width; ++x) {
            to[x].r = sample(from[x].r, soft[x].r);
            to[x].g = sample(from[x].g, soft[x].g);
            to[x].b = sample(from[x].b, soft[x].b);
        }
    }
}

}  // namespace

template <class Pixel>
bool CSmoother::DetailEnchancer8u(CFrame* source, CFrame* blurred, CFrame* destination, float amount) {
    int low[256], high[256];
    CreateUnsharpTables(amount, low, high);
    ForEachColour<Pixel>(source, blurred, destination, [&](uint8_t s, uint8_t b) {
        return static_cast<uint8_t>(std::clamp(high[s] - low[b], 0, 255));
    });
    return true;
}

// Float samples need no tables; the formula is applied directly and cut to 0..1. With amount 0.67,
// a sample of 0.5 over a blur of 0.4 gives 0.835 - 0.268 = 0.567.
template <class Pixel>
bool CSmoother::DetailEnchancer32f(CFrame* source, CFrame* blurred, CFrame* destination, float amount) {
    ForEachColour<Pixel>(source, blurred, destination,
                         [&](float s, float b) { return std::clamp((amount + 1) * s - amount * b, 0.0f, 1.0f); });
    return true;
}

bool CSmoother::DetailEnchancer(CFrame* source, CFrame* destination, float amount, float size, bool field,
                                MemoryAllocator* allocator) {
    if (!source || !destination || !source->m_pBuffer || !destination->m_pBuffer ||
        source->m_pfPixelFormat != destination->m_pfPixelFormat || source->m_nDepth != destination->m_nDepth)
        return false;
    // Written as negated comparisons so that a NaN also ends in the plain copy.
    if (!(amount > 0) || !(size > 0))
        return Processors::CCopy().Process(source, destination);
    const int width = std::min(source->m_nWidth, destination->m_nWidth);
    const int height = std::min(source->m_nHeight, destination->m_nHeight);
    CFrame blurred;
    if (!blurred.Init(width, height, source->m_nDepth, allocator, source->m_pfPixelFormat, source->m_bFlipped))
        return false;
    const int e = BlurLength(size, height);
    // For a field the first length is doubled and the second is not, since a field holds only
    // every other line of the picture.
    if (!Processors::CBlur().Process(source, &blurred, static_cast<float>(field ? 2 * e : e), static_cast<float>(e),
                                     allocator, false))
        return false;
    return DispatchPixelFormat(source->m_pfPixelFormat, false, [&](auto tag) {
        using Pixel = typename decltype(tag)::Type;
        // Chosen at compile time for each pixel type, so the byte tables are never instantiated
        // for float pixels.
        if constexpr (Pixel::kFloat)
            return DetailEnchancer32f<Pixel>(source, &blurred, destination, amount);
        else
            return DetailEnchancer8u<Pixel>(source, &blurred, destination, amount);
    });
}

// ---------------------------------------------------------------------------------------------
// On the processor

bool CSmoother::Render(IVideoHost* host, FrameParams* source, FrameParams*, FrameParams* destination,
                       RenderInfo* info) {
    return DirectProcessorRender(host, source, destination, [&](CProcessorRender& render, const Settings& s) {
        CFrame& S = render.S();
        CFrame& D = render.D();
        const bool field = FieldFlag(info) != 0;

        CFrame T;
        if (!T.Init(S.m_nWidth, S.m_nHeight, S.m_nDepth, render.Allocator(), S.m_pfPixelFormat, S.m_bFlipped))
            return false;
        // D doubles as scratch space: the colour shift goes S to D, smoothing D to T, and the
        // unsharp mask T back to D, so one extra frame is enough. Each stage must finish before
        // its input is overwritten.
        if (!Processors::CColorTwist().Process(&S, &D, s.fContrast, s.fBrightness, s.fColor, 0.5f, *render.Allocator()))
            return false;
        if (!Processors::CSmooth().Process(&D, &T, nullptr, render.Allocator(), 1.5f, s.fRange, s.fSize, 0.0f, field,
                                           nullptr, nullptr))
            return false;
        // The Shading slider drives both the strength and the blur length, so more shading also
        // means a wider halo.
        if (!DetailEnchancer(&T, &D, s.fShading, s.fShading, field, render.Allocator()))
            return false;
        // The mix clamps its weights: from Blend 0.99 up the painted picture stands alone.
        return render.Finish(GetName(), [&](CFrame& source, CFrame& painted) {
            return Processors::CMix().Process(&source, &painted, &painted, 1 - s.fBlend, s.fBlend);
        });
    });
}

// ---------------------------------------------------------------------------------------------
// On the GPU

bool CSmoother::GetGPUCapsGL(IVideoHost* host, GPUCaps* caps, unsigned) {
    return Guarded(false, [&] {
        if (!GPUCapsSkeleton(host, caps, {}))
            return false;
        // These are the five processors RenderGL chains together; a pass added there needs its
        // check here.
        if (!GPUProcessors::CColorTwist(this).IsSupported() || !GPUProcessors::CSmooth(this).IsSupported() ||
            !GPUProcessors::CBlur(this).IsSupported() || !GPUProcessors::CCombine(this).IsSupported() ||
            !GPUProcessors::CMix(this).IsSupported())
            return false;
        // The final copy draws with a program of its own.
        CGPUProgram copy(*this, false);
        return copy.Create(PlainText(_s_czSimpleVertexShaderData), PlainText(_s_czFragmentCopyWithConvert));
    });
}

bool CSmoother::RenderGL(IVideoHost* host, TextureParams* source, TextureParams*, TextureParams* destination,
                         RenderInfo* info) {
    return GPURender(host, source, destination, [&](const Settings& s) {
        const bool field = FieldFlag(info) != 0;
        const int width = source->nRoiWidth;
        const int height = source->nRoiHeight;
        const int e = BlurLength(s.fShading, height);
        // Unlike fBlend on the processor path, this reaches exactly 1 at the top of the slider and
        // needs no clamping. At the default 0.83 it is 0.8317, against 0.84 there.
        const float blend = 0.01f + 0.99f * s.fBlendSlider;

        // Three textures carry the whole chain. T1 holds the shifted colours, then the blur of T2,
        // then the final mix; it can be reused once the pass that reads it is done. The combine
        // reads both T1 and T2, so it needs T3.
        CGPUTexture T1(*this), T2(*this), T3(*this);
        if (!T1.Create(width, height, kPixelFormatBGRA8) || !T2.Create(width, height, kPixelFormatBGRA8) ||
            !T3.Create(width, height, kPixelFormatBGRA8)) {
            ReportUsage(GetName(), nullptr);
            return false;
        }
        CommonGLSetup();

        float matrix[3][4];
        // The mix takes the source's alpha (weight 0), as the processor path's alpha copy does.
        const bool ok =
            Processors::CColorTwist::GetMatrix(s.fContrast, s.fBrightness, s.fColor, 0.5f, kPixelFormatBGRA32F, matrix,
                                               false) &&
            GPUProcessors::CColorTwist(this).Process(*source, *T1, matrix) &&
            GPUProcessors::CSmooth(this).Process(*T1, *T2, 1.5f, s.fRange, s.fSize, 0.0f, field) &&
            GPUProcessors::CBlur(this).Process(*T2, *T1, field ? 2 * e : e, e, nullptr, true) &&
            GPUProcessors::CCombine(this).Process(*T2, *T1, *T3, 1 + s.fShading, -s.fShading, 0, 1) &&
            GPUProcessors::CMix(this).Process(*source, *T3, *T1, blend, blend, blend, 0);

        // Set before FinalCopy, which reads T1: the passes worked in the source's row order, so
        // the result carries the same flip flag.
        T1->bFlipped = source->bFlipped;
        EndPasses();
        const bool copied = ok && FinalCopy(*T1, *destination);
        ReportUsage(GetName(), nullptr);
        return copied;
    });
}
