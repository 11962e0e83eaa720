/*
 * Filters a picture with a 3x3 relief kernel turned to the chosen angle, holds the result to 0..1,
 * then applies contrast, brightness, saturation and hue as one colour twist. The processor path
 * and the GPU path share ReadSettings and BuildKernel, so both start from the same numbers, and
 * both run the steps in the same order: relief, clamp, twist, source alpha. On the processor the
 * steps after the relief work in place on the destination frame; on the GPU they pass back and
 * forth between two textures. A failed step ends either path with false.
 */
#include "effects/PencilRubbing.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/ColorTwist.h"
#include "core/Processors.h"
#include "gpu/GPUProcessors.h"

// ---------------------------------------------------------------------------------------------
// Tables

const EffectParamInfo CPencilRubbing::s_Params[5] = {
    SliderParam("Color Shift", 0.5f, -100, 100, 1, 0, 0, 48, 30),
    SliderParam("Color", 0.5f, -100, 100, 1, 66, 0, 48, 30),
    SliderParam("Brightness", 0.5f, -100, 100, 1, 132, 0, 48, 30),
    SliderParam("Contrast", 0.5f, -100, 100, 1, 0, 90, 48, 30),
    SliderParam("Angle", 0.5f, 0, 360, 0, 66, 90, 48, 30),
};

const char* const CPencilRubbing::_s_szToolTips[5] = {
    EffectTips::kColorShift,
    EffectTips::kColor,
    EffectTips::kBrightness,
    EffectTips::kContrast,
    EffectTips::kContrast,
};

const char* const CPencilRubbing::_s_szPresetNames[7] = {
    "Black and White", "Bleached", "Bright Colors", "Changed Colors", "Faded", "Gray", "High Contrast",
};

// Color Shift, Color, Brightness, Contrast, Angle.
const uint64_t CPencilRubbing::_s_llPresetData[35] = {
    FloatSlot(0.425f),  FloatSlot(0.0f),    FloatSlot(0.45000002f), FloatSlot(0.75f),       FloatSlot(0.5f),
    FloatSlot(0.47f),   FloatSlot(1.0f),    FloatSlot(0.95f),       FloatSlot(0.31999996f), FloatSlot(0.69f),
    FloatSlot(0.5001f), FloatSlot(1.0001f), FloatSlot(0.3751f),     FloatSlot(0.54999995f), FloatSlot(0.0f),
    FloatSlot(0.0f),    FloatSlot(0.5001f), FloatSlot(0.34010002f), FloatSlot(0.5851f),     FloatSlot(0.68343335f),
    FloatSlot(0.0f),    FloatSlot(0.325f),  FloatSlot(0.5351f),     FloatSlot(0.49999994f), FloatSlot(0.15f),
    FloatSlot(0.5701f), FloatSlot(0.43f),   FloatSlot(1.0f),        FloatSlot(0.0f),        FloatSlot(0.575f),
    FloatSlot(0.47f),   FloatSlot(1.0f),    FloatSlot(0.16499999f), FloatSlot(1.0f),        FloatSlot(0.48f),
};

// The counts tie the tables together: 7 presets of 5 parameters need the 35 preset slots, so a new
// slider or preset must change all of them.
const EffectTables CPencilRubbing::s_Tables = {
    "Pencil Rubbing", s_Params, 5, _s_szPresetNames, 7, _s_llPresetData, _s_szToolTips,
};

// ---------------------------------------------------------------------------------------------
// The kernel

//   -4 -2  4      ring places, clockwise from the top left:   0 1 2
//   -2 10 -2                                                  7 . 3
//    4 -2 -4                                                  6 5 4
int CPencilRubbing::MatrixRotate(float* kernel, float x) {
    // Ring place to row-major index: place 3, right of the centre, is kernel[5]. Index 4, the
    // centre, is absent, so turning never changes it.
    static const int kRing[8] = {0, 1, 2, 5, 8, 7, 6, 3};
    float ring[8], out[8];
    for (int i = 0; i < 8; ++i)
        ring[i] = kernel[kRing[i]];
    float s = 8.0f * x;
    // NaN or infinity would survive into the conversion to int below, which is undefined for them;
    // zero leaves the kernel unturned.
    if (!std::isfinite(s))
        s = 0;
    const float whole = std::floor(s);
    const float f = s - whole;
    // The whole steps taken round the ring; any angle, however far it turns, lands on one of eight.
    const double turns = std::fmod(static_cast<double>(whole), 8.0);
    // fmod keeps the sign of its argument, so negative turns are lifted into 0..7: x = -0.125
    // gives -1, then place 7.
    int k = static_cast<int>(turns < 0 ? turns + 8 : turns);
    for (int i = 0; i < 8; ++i) {
        const int j = k & 7;
        const int next = j + 1 > 7 ? 0 : j + 1;
        // Each place takes a blend of two neighbours, starting `whole` places further clockwise.
        // For the relief kernel at x = 0.15, s is 1.2, so place 0 becomes 0.8 x -2 + 0.2 x 4 =
        // -0.8. Every ring value is shared out with weights adding to 1, so the sum of the kernel
        // stays the same at any angle.
        out[i] = (1 - f) * ring[j] + f * ring[next];
        k = j + 1;
    }
    for (int i = 0; i < 8; ++i)
        kernel[kRing[i]] = out[i];
    return 1;
}

void CPencilRubbing::BuildKernel(float angle, float kernel[9]) {
    // The weights add up to 2, so an even area comes out twice as bright. Opposite ring places are
    // equal, so a half turn gives the same kernel again: angles 0 and 0.5 look alike.
    static const float kRelief[9] = {-4, -2, 4, -2, 10, -2, 4, -2, -4};
    for (int i = 0; i < 9; ++i)
        kernel[i] = kRelief[i];
    MatrixRotate(kernel, angle);
}

// Swaps the top and bottom rows and leaves the middle one. It belongs after the rotation, since
// mirroring first would make the angle turn the other way.
void CPencilRubbing::MirrorRows(float kernel[9]) {
    for (int i = 0; i < 3; ++i)
        std::swap(kernel[i], kernel[6 + i]);
}

// Limits the first `width` x `height` pixels, alpha included, to 0..1 in place. Frames that are
// not float colour, and sizes beyond the frame, are refused before anything is written; a size of
// zero succeeds and changes nothing. A NaN fails both comparisons and stays.
bool CPencilRubbing::ClampImage(CFrame* frame, int width, int height) {
    const Processors::FrameArg f = Processors::Describe(frame);
    if (f.m_kind != Processors::FrameKind::Color32f || width < 0 || height < 0 || width > f.m_nWidth ||
        height > f.m_nHeight)
        return false;
    for (int y = 0; y < height; ++y) {
        float* row = f.Row<float>(y);
        for (int i = 0; i < 4 * width; ++i)
            row[i] = row[i] > 1.0f ? 1.0f : row[i] < 0.0f ? 0.0f : row[i];
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Shared by both paths

CPencilRubbing::Settings CPencilRubbing::ReadSettings(IVideoHost* host) {
    const CParamReader read(host, s_Tables);
    Settings s;
    s.fAngle = read.Float(4);
    s.fContrast = read.Float(3);
    s.fBrightness = read.Float(2);
    s.fSaturation = read.Float(1);
    // Narrows the hue slider to three tenths of its travel about the middle: 0 becomes 0.35, 0.5
    // stays 0.5 and 1 becomes 0.65.
    s.fHue = 0.5f + (read.Float(0) - 0.5f) * 0.3f;
    return s;
}

// ---------------------------------------------------------------------------------------------
// On the processor

bool CPencilRubbing::Relief(CProcessorRender& render, const float kernel[9]) {
    CFrame& S = render.S();
    CFrame& D = render.D();
    // The outer ring is replaced by the ring inside it, so the filter needs only the interior, which
    // it reads from S itself.
    if (S.m_nWidth >= 3 && S.m_nHeight >= 3)
        return Processors::CFilter().Process(&S, &D, kernel, 3, false) && Processors::CFillBorder().Process(&D, &D, 1, 1);
    // Too small for an interior: the whole picture is filtered over a copy with its edges
    // replicated, and stands as it is.
    CFrame T;
    // One extra pixel on each side gives every source pixel a full 3x3 neighbourhood: a 2 x 5
    // picture is filtered from a 4 x 7 copy.
    if (!T.Init(S.m_nWidth + 2, S.m_nHeight + 2, S.m_nDepth, render.Allocator(), S.m_pfPixelFormat, false))
        return false;
    return Processors::CFillBorder().Process(&S, &T, 1, 1) && Processors::CFilter().Process(&T, &D, kernel, 3, true);
}

bool CPencilRubbing::Render(IVideoHost* host, FrameParams* source, FrameParams*, FrameParams* destination,
                            RenderInfo*) {
    return DirectProcessorRender(host, source, destination, [&](CProcessorRender& render, const Settings& s) {
        CFrame& D = render.D();
        const bool isFloat = PixelFormatDepth(render.SourceFormat()) == 16;
        float kernel[9];
        BuildKernel(s.fAngle, kernel);
        if (!Relief(render, kernel))
            return false;
        // The doubling pushes float samples past 1, for example 0.7 to 1.4, and the twist must
        // start from 0..1. ClampImage refuses other formats, hence the test.
        if (isFloat && !ClampImage(&D, D.m_nWidth, D.m_nHeight))
            return false;
        if (!Processors::CColorTwist().Process(&D, &D, s.fContrast, s.fBrightness, s.fSaturation, s.fHue,
                                               *render.Allocator()))
            return false;
        return render.Finish(GetName());
    });
}

// ---------------------------------------------------------------------------------------------
// On the GPU

bool CPencilRubbing::GetGPUCapsGL(IVideoHost* host, GPUCaps* caps, unsigned) {
    return Guarded(false, [&] {
        if (!GPUCapsSkeleton(host, caps, {}))
            return false;
        const bool operations = GPUProcessors::CCopy(this).IsSupported() &&
                                GPUProcessors::CFilter3x3(this).IsSupported() &&
                                GPUProcessors::CClamp(this).IsSupported() &&
                                GPUProcessors::CColorTwist(this).IsSupported() &&
                                GPUProcessors::CMix(this).IsSupported();
        // A missing operation is reported through the caps, and the query itself still succeeds;
        // false is kept for a failed skeleton. The list has to match the operations RenderGL uses.
        if (!operations)
            caps->bSupported = 0;
        return true;
    });
}

bool CPencilRubbing::RenderGL(IVideoHost* host, TextureParams* source, TextureParams*, TextureParams* destination,
                              RenderInfo*) {
    return Guarded(false, [&] {
        if (!source || !destination)
            return false;
        const int boxWidth = std::min(source->nRoiWidth, destination->nRoiWidth);
        const int boxHeight = std::min(source->nRoiHeight, destination->nRoiHeight);
        const Settings s = ReadSettings(host);

        CGPUTexture A(*this), B(*this);
        if (!A.Create(source->nRoiWidth, source->nRoiHeight, kPixelFormatBGRA8) ||
            !B.Create(source->nRoiWidth, source->nRoiHeight, kPixelFormatBGRA8)) {
            A.Free();
            B.Free();
            ReportUsage(GetName(), nullptr);
            return false;
        }
        SetGLStates();
        ConfigProjectionMatrix(boxWidth, boxHeight);
        ConfigModelViewMatrix();

        float kernel[9];
        BuildKernel(s.fAngle, kernel);
        // A flipped source lies upside down in B against the processor's rows: the kernel's rows are
        // mirrored to give the same relief.
        if (source->bFlipped)
            MirrorRows(kernel);
        float matrix[3][4] = {};
        // Shaders see 8-bit texels as 0..1, so the matrix is requested for the float format
        // although both textures are BGRA8.
        bool ok = Processors::CColorTwist::GetMatrix(s.fContrast, s.fBrightness, s.fSaturation, s.fHue,
                                                     kPixelFormatBGRA32F, matrix, false);
        // Once a step fails, `ok` skips the remaining ones, but control still reaches EndPasses
        // and the frees below.
        ok = ok && GPUProcessors::CCopy(this).Process(*source, *B);
        ok = ok && GPUProcessors::CFilter3x3(this).Process(*B, *A, kernel, false);
        ok = ok && GPUProcessors::CClamp(this).Process(*A, *B, 0.0f, 1.0f);
        ok = ok && GPUProcessors::CColorTwist(this).Process(*B, *A, matrix);
        // The relief has filtered alpha too (doubling it); the source's goes back, as on the processor.
        ok = ok && GPUProcessors::CMix(this).Process(*A, *source, *B, 0.0f, 0.0f, 0.0f, 1.0f);

        // B has been filled in the source's row order, so it must carry the same flag before
        // FinalCopy reads it.
        B->bFlipped = source->bFlipped;
        EndPasses();
        ok = ok && FinalCopy(*B, *destination);
        A.Free();
        B.Free();
        ReportUsage(GetName(), nullptr);
        return ok;
    });
}
