#include "effects/Oil.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/Processors.h"
#include "core/Stylix.h"
#include "effects/EffectShaderStages.h"
#include "gpu/GPUProcessors.h"

// ---------------------------------------------------------------------------------------------
// Tables

const EffectParamInfo COilPaint::s_Params[6] = {
    SliderParam("Color Shift", 0.47f, -100, 100, 1, 0, 0, 198, 30),
    SliderParam("Color", 0.595f, -100, 100, 1, 66, 0, 198, 30),
    SliderParam("Brightness", 0.48f, -100, 100, 1, 132, 0, 198, 30),
    SliderParam("Brush Size", 0.21f, 1, 100, 1, 0, 90, 198, 30),
    SliderParam("Smoothing", 0.38f, 0, 100, 1, 66, 90, 198, 30),
    SliderParam("Blend", 0.59f, 0, 100, 1, 132, 90, 198, 30),
};

const char* const COilPaint::_s_szToolTips[6] = {
    "Shifts colors around the color wheel",
    "Sets the color saturation",
    "Sets over all light level of the picture",
    "Sets size of brush strokes",
    "Smoothes lines between colors",
    "Mixes original image and modified image",
};

const char* const COilPaint::_s_szPresetNames[8] = {
    "Bright", "Broad Strokes", "Dark", "Dreary", "Fine Details", "Gritty", "Modified Palette", "Reset to None",
};

namespace {

// The Color and Brightness slots carry these words in their high halves in every preset; hosts
// get all eight bytes as stored.
constexpr uint64_t ColorSlot(float value) { return FloatSlot(value) | 0x3F80000000000000ull; }
constexpr uint64_t BrightnessSlot(float value) { return FloatSlot(value) | 0x3F02FA0C00000000ull; }

}  // namespace

// Color Shift, Color, Brightness, Brush Size, Smoothing, Blend.
const uint64_t COilPaint::_s_llPresetData[48] = {
    FloatSlot(0.5f),    ColorSlot(0.98f),        BrightnessSlot(0.77f),        FloatSlot(0.1f),    FloatSlot(0.575f),  FloatSlot(0.75f),
    FloatSlot(0.5f),    ColorSlot(0.64000005f),  BrightnessSlot(0.555f),       FloatSlot(1.0f),    FloatSlot(0.39f),   FloatSlot(1.0f),
    FloatSlot(0.745f),  ColorSlot(0.09f),        BrightnessSlot(0.0f),         FloatSlot(0.1f),    FloatSlot(0.34f),   FloatSlot(0.58f),
    FloatSlot(0.46f),   ColorSlot(0.0f),         BrightnessSlot(0.52f),        FloatSlot(0.1f),    FloatSlot(0.34f),   FloatSlot(0.75f),
    FloatSlot(0.5f),    ColorSlot(1.0f),         BrightnessSlot(0.59000003f),  FloatSlot(0.0f),    FloatSlot(0.39f),   FloatSlot(0.525f),
    FloatSlot(0.47f),   ColorSlot(1.0f),         BrightnessSlot(0.98f),        FloatSlot(0.0f),    FloatSlot(0.0f),    FloatSlot(1.0f),
    FloatSlot(0.205f),  ColorSlot(1.0f),         BrightnessSlot(0.54f),        FloatSlot(0.115f),  FloatSlot(0.475f),  FloatSlot(0.82f),
    FloatSlot(0.5001f), ColorSlot(0.5001f),      BrightnessSlot(0.5001f),      FloatSlot(0.0001f), FloatSlot(0.0001f), FloatSlot(0.0001f),
};

const EffectTables COilPaint::s_Tables = {
    "Oil", s_Params, 6, _s_szPresetNames, 8, _s_llPresetData, _s_szToolTips,
};

// ---------------------------------------------------------------------------------------------
// Shared by both paths

COilPaint::Settings COilPaint::ReadSettings(IVideoHost* host, int height, int fieldFactor) {
    const CParamReader read(host, s_Tables);
    const float brush = read.Float(3);
    const float shift = read.Float(0);
    const float colour = read.Float(1);
    const float brightness = read.Float(2);
    const float smoothing = read.Float(4);
    Settings s;
    s.fBlend = read.Float(5);
    s.fHue = shift + 0.5f;
    s.fSaturation = colour + 0.5f;
    s.fBrightness = brightness + 0.5f;
    const float scale = static_cast<float>(height) / 240.0f * static_cast<float>(fieldFactor);
    const bool fields = fieldFactor == 2;
    s.nRx = static_cast<int>(scale * (3 * brush + 2));
    s.nRy = std::max(fields ? s.nRx >> 1 : s.nRx, 1);
    s.nMx = static_cast<int>(scale * (smoothing + 1));
    s.nMy = std::max(fields ? s.nMx >> 1 : s.nMx, 1);
    return s;
}

namespace {

// One pair of histogram tables (the count of each bin and the pixel last entered into it) with the
// largest count of each run of 16 bins beside them, so that finding the mode looks at 16 runs and
// 16 bins, and again at the 16 bins of each run whose largest count went down.
struct Histogram {
    uint32_t* count;
    uint32_t* colour;
    uint32_t runMax[16];
    uint32_t stale;  // one bit per run whose runMax may be too large

    void Clear() {
        std::memset(count, 0, 256 * sizeof(uint32_t));
        std::memset(colour, 0, 256 * sizeof(uint32_t));
        std::memset(runMax, 0, sizeof runMax);
        stale = 0;
    }
    // Without branches: which way they would go depends on the picture alone.
    uint32_t Add(int b, const unsigned char* pixel, uint32_t times = 1) {
        std::memcpy(&colour[b], pixel, 4);
        const uint32_t n = count[b] += times;
        runMax[b >> 4] = std::max(runMax[b >> 4], n);
        return n;
    }
    void Remove(int b, uint32_t times = 1) {
        stale |= static_cast<uint32_t>(count[b] == runMax[b >> 4]) << (b >> 4);
        count[b] -= times;
    }
    // The most frequent bin, the lowest among equal counts.
    int Mode() {
        for (; stale; stale &= stale - 1) {
            const int run = __builtin_ctz(stale);
            uint32_t most = 0;
            for (int b = 16 * run; b < 16 * run + 16; ++b)
                most = std::max(most, count[b]);
            runMax[run] = most;
        }
        int run = 0;
        for (int k = 1; k < 16; ++k)
            if (runMax[k] > runMax[run])
                run = k;
        int b = 16 * run;
        while (count[b] != runMax[run])
            ++b;
        return b;
    }
    void CopyFrom(const Histogram& other) {
        std::memcpy(count, other.count, 256 * sizeof(uint32_t));
        std::memcpy(colour, other.colour, 256 * sizeof(uint32_t));
        std::memcpy(runMax, other.runMax, sizeof runMax);
        stale = other.stale;
    }
};

}  // namespace

bool COilPaint::ModeFilter(CFrame& bordered, CFrame& dst, int rx, int ry, uint32_t* tables, unsigned char* bins) {
    const Processors::FrameArg e = Processors::Describe(&bordered);
    const Processors::FrameArg q = Processors::Describe(&dst);
    if (!tables || !bins || rx < 0 || ry < 0 || e.m_kind != Processors::FrameKind::Color8 ||
        q.m_kind != Processors::FrameKind::Color8)
        return false;
    const int width = std::min(q.m_nWidth, e.m_nWidth - 2 * rx);
    const int height = std::min(q.m_nHeight, e.m_nHeight - 2 * ry);
    if (width <= 0 || height <= 0)
        return true;
    // Each bordered pixel enters and leaves many windows: its bin is worked out once.
    const int span = e.m_nWidth;
    for (int y = 0; y < e.m_nHeight; ++y) {
        const unsigned char* p = e.Row<unsigned char>(y);
        unsigned char* to = bins + static_cast<size_t>(y) * span;
        for (int x = 0; x < span; ++x)
            to[x] = static_cast<unsigned char>(Bin(p + 4 * x));
    }
    const int across = 2 * rx + 1, down = 2 * ry + 1;
    Histogram top{tables, tables + 256, {}, 0}, run{tables + 512, tables + 768, {}, 0};
    auto pixel = [&](int x, int y) { return e.Row<unsigned char>(y) + 4 * x; };
    auto bin = [&](int x, int y) { return bins[static_cast<size_t>(y) * span + x]; };
    auto put = [&](int x, int y, const Histogram& h, int mode) {
        std::memcpy(q.Row<unsigned char>(y) + 4 * x, &h.colour[mode], 4);
    };

    top.Clear();
    for (int r = 0; r < down; ++r)
        for (int c = 0; c < across; ++c)
            top.Add(bin(c, r), pixel(c, r));
    for (int x = 0; x < width; ++x) {
        // The window at the column's top comes from the previous column's: one column out, one in.
        if (x > 0)
            for (int r = 0; r < down; ++r) {
                top.Remove(bin(x - 1, r));
                top.Add(bin(x + 2 * rx, r), pixel(x + 2 * rx, r));
            }
        int mode = top.Mode();
        put(x, 0, top, mode);
        run.CopyFrom(top);
        for (int y = 1; y < height; ++y) {
            // Before the step every other bin counts at most `before`, and those below the mode
            // less. The best of the bins the step enters (and the mode itself) is the first maximum
            // when it reaches `before`, or `before` at a bin not above the mode: the bins the step
            // does not enter cannot beat it. Only otherwise is every bin searched.
            const uint32_t before = run.count[mode];
            const unsigned char* out = &bins[static_cast<size_t>(y - 1) * span + x];
            const unsigned char* in = &bins[static_cast<size_t>(y + 2 * ry) * span + x];
            const unsigned char* entering = pixel(x, y + 2 * ry);
            // Neighbours often share a bin: a run of them is one update, so the count of one bin is
            // not written and read back once per pixel. For the adds the counts only grow, so the
            // comparison after the run decides as the comparisons after each pixel would; the
            // run's last pixel is the colour that stays.
            for (int c = 0; c < across;) {
                const int b = out[c];
                int end = c + 1;
                while (end < across && out[end] == b)
                    ++end;
                run.Remove(b, static_cast<uint32_t>(end - c));
                c = end;
            }
            uint32_t most = run.count[mode];
            int best = mode;
            for (int c = 0; c < across;) {
                const int b = in[c];
                int end = c + 1;
                while (end < across && in[end] == b)
                    ++end;
                const uint32_t n = run.Add(b, entering + 4 * (end - 1), static_cast<uint32_t>(end - c));
                const bool better = n > most || (n == most && b < best);
                most = better ? n : most;
                best = better ? b : best;
                c = end;
            }
            mode = most > before || (most == before && best <= mode) ? best : run.Mode();
            put(x, y, run, mode);
        }
    }
    return true;
}

bool COilPaint::ModeStep(CFrame& src, CFrame& dst, int rx, int ry, MemoryAllocator* allocator) {
    CFrame bordered;
    if (!Stylix::CFillBorder().Process(src, bordered, rx, ry, nullptr))
        return false;
    // The four tables, then a byte per bordered pixel for its bin.
    const size_t tableBytes = 4 * 256 * sizeof(uint32_t);
    const size_t bytes = tableBytes + static_cast<size_t>(bordered.m_nWidth) * bordered.m_nHeight;
    MemoryAllocatorHelper memory(allocator);
    void* tables = nullptr;
    if (bytes > ULONG_MAX || !memory.Allocate(&tables, static_cast<unsigned long>(bytes)))
        return false;
    const bool ok = ModeFilter(bordered, dst, rx, ry, static_cast<uint32_t*>(tables),
                               static_cast<unsigned char*>(tables) + tableBytes);
    memory.Free(tables);
    return ok;
}

bool COilPaint::Smooth(CFrame& frame, const Settings& s, bool twice) {
    if (s.nMx < 1)
        return true;
    return Stylix::CMedian().Process(frame, s.nMx, s.nMy) && (!twice || Stylix::CMedian().Process(frame, s.nMx, s.nMy));
}

// ---------------------------------------------------------------------------------------------
// On the processor

bool COilPaint::Render(IVideoHost* host, FrameParams* source, FrameParams*, FrameParams* destination,
                       RenderInfo* info) {
    return Guarded(false, [&] {
        if (!host)
            return false;
        CProcessorRender render(host);
        if (!render.Begin(source, destination))
            return false;
        CFrame& P = render.P();
        CFrame& Q = render.Q();
        const int F = FieldFactor(info);
        const Settings s = ReadSettings(host, P.m_nHeight, F);

        if (!ModeStep(P, Q, s.nRx, s.nRy, render.Allocator()))
            return false;
        if (!Stylix::CHSV().Process(Q, Q, s.fHue, s.fSaturation, s.fBrightness))
            return false;
        if (!Smooth(Q, s, TwoMedians(P.m_nHeight, F)))
            return false;
        // Mixed on the host's own frames, so a float source keeps its precision; the alpha copy
        // comes after, so the source's alpha is exact.
        return render.Finish(GetName(), [&](CFrame& S, CFrame& D) {
            return s.fBlend >= 1 || Processors::CMix().Process(&S, &D, &D, 1 - s.fBlend, s.fBlend);
        });
    });
}

// ---------------------------------------------------------------------------------------------
// On the GPU

bool COilPaint::GetGPUCapsGL(IVideoHost* host, GPUCaps* caps, unsigned) {
    return Guarded(false, [&] {
        using namespace EffectShaders;
        if (!GPUCapsSkeleton(host, caps,
                             {{&_ssVertexDefault, &_ssOil_InitDiagonal},
                              {&_ssVertexTriTexture, &_ssOil_UpdateDiagonal},
                              {&_ssVertexDefault, &_ssOil_Process},
                              {&_ssVertexDefault, &_ssOil_Remap},
                              {&_ssVertexDefault, &_ssOil_ColorTune}}))
            return false;
        return GPUProcessors::CCopy(this).IsSupported() && GPUProcessors::CMedian(this).IsSupported() &&
               GPUProcessors::CMix(this).IsSupported();
    });
}

bool COilPaint::RenderGL(IVideoHost* host, TextureParams* source, TextureParams*, TextureParams* destination,
                         RenderInfo* info) {
    return Guarded(false, [&] {
        using namespace EffectShaders;
        if (!source || !destination || !IsEffectFormat(source->pfPixelFormat) ||
            destination->pfPixelFormat != source->pfPixelFormat)
            return false;
        const int width = source->nRoiWidth;
        const int height = source->nRoiHeight;
        const int F = FieldFactor(info);
        const Settings s = ReadSettings(host, height, F);
        const bool convert = source->pfPixelFormat != kPixelFormatBGRA8;

        CGPUTexture T0(*this), T1(*this), S8(*this);
        CGPUProgram tune(*this);
        bool r = T0.Create(width, height, kPixelFormatBGRA8) && T1.Create(width, height, kPixelFormatBGRA8) &&
                 (!convert || S8.Create(width, height, kPixelFormatBGRA8)) &&
                 tune.Create(_ssVertexDefault, _ssOil_ColorTune);
        if (r) {
            CommonGLSetup();
            TextureParams& source8 = convert ? *S8 : *source;
            MemoryAllocator allocator(host);
            CFrame R, M;
            // The mode filter and the median run on read-back copies; each read-back and each
            // upload is checked, as a picture that did not arrive would be painted as black.
            r = (!convert || GPUProcessors::CCopy(this).Process(*source, *S8)) &&
                R.Init(width, height, 4, nullptr, kPixelFormatBGRA8, source->bFlipped) && ReadBack(source8, R) &&
                ModeStep(R, R, s.nRx, s.nRy, &allocator) && T0.Create(R, kPixelFormatBGRA8);
            if (r)
                r = SetRenderTarget(&*T1);
            if (r) {
                BindShader(*tune);
                tune->SetFloat3("vScale", s.fHue, s.fSaturation, s.fBrightness);
                r = BuildQuad(*T0, false, nullptr);
            }
            if (r && s.nMx >= 1)
                r = M.Init(width, height, 4, nullptr, kPixelFormatBGRA8, T1->bFlipped) && ReadBack(*T1, M) &&
                    Smooth(M, s, TwoMedians(height, F)) && T1.Create(M, kPixelFormatBGRA8);
            if (r)
                r = GPUProcessors::CMix(this).Process(source8, *T1, *T0, s.fBlend, s.fBlend, s.fBlend, 0);
            T0->bFlipped = source->bFlipped;
            EndPasses();
            // A failed step leaves the destination as it was.
            if (r)
                r = FinalCopy(*T0, *destination);
        }
        tune.Free();
        T0.Free();
        T1.Free();
        S8.Free();
        ReportUsage(GetName(), nullptr);
        return r;
    });
}
