/*
 * Twists the colours, flattens them with a median, sharpens the patches and mixes the result with
 * the source. Both paths read the same Settings and size the median with Window. On the processor,
 * the median and sharpen run in place on one work frame and the mix waits for Finish. On the GPU,
 * Paint moves the picture between two textures, with the median done on the processor after a
 * read-back, and leaves the result in the first.
 */
#include "effects/WaterColor.h"

#include <algorithm>
#include <cstdint>

#include "core/Processors.h"
#include "core/Stylix.h"
#include "gpu/GPUProcessors.h"

// ---------------------------------------------------------------------------------------------
// Tables

const EffectParamInfo CWaterColor::s_Params[6] = {
    SliderParam("Color Shift", 0.53f, -100, 100, 1, 0, 0, 48, 30),
    SliderParam("Color", 0.69f, -100, 100, 1, 66, 0, 48, 30),
    SliderParam("Brightness", 0.435f, -100, 100, 1, 132, 0, 48, 30),
    SliderParam("Contrast", 0.64f, -100, 100, 1, 0, 90, 48, 30),
    SliderParam("Brush Width", 1.0f, 1, 10, 1, 66, 90, 48, 30),
    SliderParam("Blend", 0.885f, 0, 100, 1, 132, 90, 48, 30),
};

const char* const CWaterColor::_s_szToolTips[6] = {
    "Shifts colors around the color wheel",
    "Adjusts saturation of image",
    "Sets overall light level",
    "Sets image contrast",
    "Sets size of paint brush",
    "Sets mix between original and painted image",
};

// Each name goes with one row of six slots in _s_llPresetData, 66 in all. "Reset to None" has
// Blend at 0.0001, so its mix is almost wholly the source.
const char* const CWaterColor::_s_szPresetNames[11] = {
    "Accurate", "Bright Colors", "Burnt",   "Flowing Paint", "Fun Day Out", "Glow in the Dark",
    "Painted Photograph", "Pastels", "Posterize", "Reset to None", "Smokey",
};

// Color Shift, Color, Brightness, Contrast, Brush Width, Blend.
const uint64_t CWaterColor::_s_llPresetData[66] = {
    FloatSlot(0.5001f),      FloatSlot(0.43010002f), FloatSlot(0.5001f),      FloatSlot(0.5001f),   FloatSlot(0.3851f),      FloatSlot(0.69500005f),
    FloatSlot(0.5001f),      FloatSlot(1.0f),        FloatSlot(0.5001f),      FloatSlot(0.5001f),   FloatSlot(0.5251f),      FloatSlot(0.69500005f),
    FloatSlot(0.0f),         FloatSlot(0.22999997f), FloatSlot(0.285f),       FloatSlot(1.0f),      FloatSlot(0.53000003f),  FloatSlot(0.5f),
    FloatSlot(0.5001f),      FloatSlot(0.98f),       FloatSlot(0.5001f),      FloatSlot(0.5001f),   FloatSlot(1.0f),         FloatSlot(1.0f),
    FloatSlot(0.475728f),    FloatSlot(0.92233f),    FloatSlot(0.5001f),      FloatSlot(0.504854f), FloatSlot(0.116505f),    FloatSlot(0.626214f),
    FloatSlot(0.5001f),      FloatSlot(0.715f),      FloatSlot(0.17f),        FloatSlot(1.0f),      FloatSlot(0.32f),        FloatSlot(1.0f),
    FloatSlot(0.48999998f),  FloatSlot(1.0f),        FloatSlot(0.51f),        FloatSlot(1.0f),      FloatSlot(0.78000003f),  FloatSlot(0.52f),
    FloatSlot(0.5001f),      FloatSlot(0.715f),      FloatSlot(0.36999997f),  FloatSlot(1.0f),      FloatSlot(0.575f),       FloatSlot(1.0f),
    FloatSlot(0.525f),       FloatSlot(1.0f),        FloatSlot(0.295f),       FloatSlot(1.0f),      FloatSlot(0.085f),       FloatSlot(1.0f),
    FloatSlot(0.5001f),      FloatSlot(0.5001f),     FloatSlot(0.5001f),      FloatSlot(0.5001f),   FloatSlot(0.0001f),      FloatSlot(0.0001f),
    FloatSlot(0.5001f),      FloatSlot(0.0f),        FloatSlot(0.5001f),      FloatSlot(0.5001f),   FloatSlot(1.0f),         FloatSlot(0.825f),
};

const EffectTables CWaterColor::s_Tables = {
    "Water Color", s_Params, 6, _s_szPresetNames, 11, _s_llPresetData, _s_szToolTips,
};

// The entries sum to 1, so even areas keep their colour while borders gain contrast: a texel of
// 0.6 among neighbours of 0.5 becomes 1.2 - 0.5 = 0.7.
const float CWaterColor::s_afSharpen[9] = {
    -0.125f, -0.125f, -0.125f,  //
    -0.125f, 2.0f,    -0.125f,  //
    -0.125f, -0.125f, -0.125f,
};

// ---------------------------------------------------------------------------------------------
// Shared by both paths

CWaterColor::Settings CWaterColor::ReadSettings(IVideoHost* host) {
    const CParamReader read(host, s_Tables);
    Settings s;
    const float brushWidth = read.Float(4);
    s.fContrast = read.Float(3);
    s.fBrightness = read.Float(2);
    s.fSaturation = read.Float(1);
    const float shift = read.Float(0);
    s.fBlend = read.Float(5);
    // Runs from 1 with the slider at 0 to 6 with it at 1, so the narrowest brush still has a width
    // to scale.
    s.fBrush = 5 * brushWidth + 1;
    // The slider's travel is cut to 30 %: 0 gives 0.35, 0.5 stays 0.5 and 1 gives 0.65.
    s.fHue = 0.5f + 0.3f * (shift - 0.5f);
    return s;
}

// Scales the window with the height, so that patches keep their size relative to the picture. A
// frame of 1080 rows with brush 6 gets radius 27 and two passes; a field of 540 rows counts
// double, so it also gets 27 across, but 13 down.
CWaterColor::MedianWindow CWaterColor::Window(int height, int field, float brush) {
    // Single precision, as the sizes were always worked out: 576 rows give 14.400001, not 14.4.
    const float radius = static_cast<float>(height) / 240.0f * static_cast<float>(field + 1) * brush;
    MedianWindow w;
    // Cut down to a whole number: a frame of 200 rows with brush 1 gives 0.83 and so radius 0,
    // which means no passes at all.
    w.nRadiusX = std::max(0, static_cast<int>(radius));
    // A field has half the rows of its frame, so the window is half as high (one row at least).
    w.nRadiusY = field ? std::max(1, w.nRadiusX / 2) : w.nRadiusX;
    // Tall pictures (or fields of them) take a second pass to flatten their larger patches.
    w.nPasses = w.nRadiusX <= 0 ? 0 : static_cast<int64_t>(field + 1) * height > 500 ? 2 : 1;
    return w;
}

// Each pass works on the result of the one before. With no passes the frame stays as it is and the
// answer is true.
bool CWaterColor::Flatten(CFrame& frame, const MedianWindow& window) {
    for (int pass = 0; pass < window.nPasses; ++pass)
        if (!Stylix::CMedian().Process(frame, window.nRadiusX, window.nRadiusY))
            return false;
    return true;
}

bool CWaterColor::Blend(CFrame& S, CFrame& D, float blend) {
    if (blend >= 1)
        return true;
    // D is both input and output. A blend of 0.885 takes 0.115 of the source and 0.885 of the
    // painted picture.
    return Processors::CMix().Process(&S, &D, &D, 1 - blend, blend);
}

// ---------------------------------------------------------------------------------------------
// On the processor

bool CWaterColor::Render(IVideoHost* host, FrameParams* source, FrameParams*, FrameParams* destination,
                         RenderInfo* info) {
    return ProcessorRender(host, source, destination, [&](CProcessorRender& render, const Settings& s) {
        CFrame& P = render.P();
        CFrame& Q = render.Q();
        const MedianWindow window = Window(P.m_nHeight, FieldFlag(info), s.fBrush);

        if (!Processors::CColorTwist().Process(&P, &Q, s.fContrast, s.fBrightness, s.fSaturation, s.fHue,
                                                *render.Allocator()))
            return false;
        if (!Flatten(Q, window))
            return false;
        // Comes after the median, because sharpening first would strengthen the fine detail that
        // the median is there to remove.
        if (!Stylix::CSharpen().Process(Q))
            return false;
        // The mix runs on the host's own frames, so a float source keeps its precision where the
        // painted picture is mixed with it.
        return render.Finish(GetName(), [&](CFrame& S, CFrame& D) { return Blend(S, D, s.fBlend); });
    });
}

// ---------------------------------------------------------------------------------------------
// On the GPU

bool CWaterColor::GetGPUCapsGL(IVideoHost* host, GPUCaps* caps, unsigned) {
    return Guarded(false, [&] {
        // The empty list stands for no shaders of the effect's own; its passes are those of the
        // operations asked about below.
        if (!GPUCapsSkeleton(host, caps, {}))
            return false;
        // The GPU median is asked for though the render runs its median on the processor.
        return GPUProcessors::CColorTwist(this).IsSupported() && GPUProcessors::CMedian(this).IsSupported() &&
               GPUProcessors::CFilter3x3(this).IsSupported() && GPUProcessors::CMix(this).IsSupported() &&
               FinalCopySupported();
    });
}

bool CWaterColor::FlattenOnProcessor(CGPUTexture& T1, const MedianWindow& window) {
    // A read-back and a new upload are slow, so they are left out when the median has nothing to
    // do.
    if (window.nPasses == 0)
        return true;
    CFrame frame;
    // The frame takes over T1's size and row order, so the texture made from it below has the
    // picture the same way up.
    if (!frame.Init(T1->nRoiWidth, T1->nRoiHeight, 4, nullptr, kPixelFormatBGRA8, T1->bFlipped))
        return false;
    if (!ReadBack(*T1, frame))
        return false;
    if (!Flatten(frame, window))
        return false;
    return T1.Create(frame, kPixelFormatBGRA8);
}

// T1 and T2 take turns because a pass should not read the texture it draws to: the twist goes into
// T1, the sharpen into T2 and the mix back into T1. The mix weight for alpha is 0, which keeps the
// source's.
bool CWaterColor::Paint(const TextureParams& source, CGPUTexture& T1, CGPUTexture& T2, const Settings& s,
                        const MedianWindow& window) {
    float matrix[3][4];
    if (!Processors::CColorTwist::GetMatrix(s.fContrast, s.fBrightness, s.fSaturation, s.fHue, kPixelFormatBGRA32F,
                                            matrix, false))
        return false;
    if (!GPUProcessors::CColorTwist(this).Process(source, *T1, matrix))
        return false;
    if (!FlattenOnProcessor(T1, window))
        return false;
    if (!GPUProcessors::CFilter3x3(this).Process(*T1, *T2, s_afSharpen, false))
        return false;
    // Always mixed, blend 1 included: the sharpen changes alpha, and alpha must stay the source's.
    return GPUProcessors::CMix(this).Process(source, *T2, *T1, s.fBlend, s.fBlend, s.fBlend, 0);
}

bool CWaterColor::RenderGL(IVideoHost* host, TextureParams* source, TextureParams*, TextureParams* destination,
                           RenderInfo* info) {
    return GPURender(host, source, destination, [&](const Settings& s) {
        const int width = source->nRoiWidth;
        const int height = source->nRoiHeight;
        const MedianWindow window = Window(height, FieldFlag(info), s.fBrush);

        CGPUTexture T1(*this), T2(*this);
        bool ok = T1.Create(width, height, kPixelFormatBGRA8) && T2.Create(width, height, kPixelFormatBGRA8);
        if (ok) {
            CommonGLSetup();
            // Paint runs first, as an argument, and its answer is handed on: FinishPasses is
            // called after a failure too, with false.
            ok = FinishPasses(Paint(*source, T1, T2, s, window), *T1, *source, *destination);
        }
        T1.Free();
        T2.Free();
        ReportUsage(GetName(), nullptr);
        return ok;
    });
}
