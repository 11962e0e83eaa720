/*
 * Draws a picture as charcoal strokes: the gray, smoothed source goes through an edge kernel, a
 * Gaussian widens the edges into strokes, and their darkness then mixes pen, surface and source
 * colours before a contrast curve. Render does this on frames, RenderGL with shader passes between
 * two textures. Both take their values from ReadSettings and BlurSigma and use the same edge and
 * Gaussian kernels, so a change to one path usually needs its counterpart in the other. The steps
 * depend on their order, and a failed one makes the render report false.
 */
#include "effects/Charcoal.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/Processors.h"
#include "core/Stylix.h"
#include "effects/EffectShaderStages.h"
#include "gpu/GPUProcessors.h"

// ---------------------------------------------------------------------------------------------
// Tables

const EffectParamInfo CCharcoal::s_Params[6] = {
    SliderParam("Details", 0.09f, 0, 100, 1, 0, 0, 48, 30),
    SliderParam("Width", 0.525f, 0, 100, 1, 66, 0, 48, 30),
    SliderParam("Contrast", 0.6f, 0, 100, 1, 132, 0, 48, 30),
    ColourParam("Charcoal", 0x000000, 0, 90, 48, 30),
    ColourParam("Surface", 0xFFFFFF, 66, 90, 48, 30),
    SliderParam("Color", 0.6f, 0, 100, 1, 132, 90, 48, 30),
};

const char* const CCharcoal::_s_szToolTips[6] = {
    "Sets how many details to include in drawing",
    "Sets width of charcoal lines",
    "Increases the contrast between dark and light elements",
    "Sets pen color for drawing lines",
    "Sets background color",
    "Increase to draw lines with colors from original image",
};

const char* const CCharcoal::_s_szPresetNames[10] = {
    "Charcoal", "Colored Chalk", "Colored Pencils", "Green",     "Light Gray",
    "Light Sketch", "Scratched Blue", "Soft Pink", "Turquoise", "Yellow",
};

// Details, Width, Contrast (floats), Charcoal, Surface (0x00BBGGRR), Color (float).
const uint64_t CCharcoal::_s_llPresetData[60] = {
    FloatSlot(0.395f),      FloatSlot(0.6f),  FloatSlot(0.385f),      0x000000, 0xE6E6E6, FloatSlot(0.0f),
    FloatSlot(0.61f),       FloatSlot(0.7f),  FloatSlot(0.46000004f), 0xFFFFFF, 0x000000, FloatSlot(1.0f),
    FloatSlot(0.67f),       FloatSlot(0.73f), FloatSlot(0.45000005f), 0x000000, 0xFFFFFF, FloatSlot(1.0f),
    FloatSlot(0.0f),        FloatSlot(1.0f),  FloatSlot(1.0f),        0xCF8A63, 0x40FF00, FloatSlot(0.605f),
    FloatSlot(1.0f),        FloatSlot(0.32f), FloatSlot(0.05499995f), 0x0200FE, 0xB2B2B2, FloatSlot(1.0f),
    FloatSlot(0.965f),      FloatSlot(0.255f), FloatSlot(0.0f),       0x000000, 0xFFFFFF, FloatSlot(0.42499995f),
    FloatSlot(0.88000005f), FloatSlot(0.34f), FloatSlot(0.65f),       0xCF8A63, 0xC13E44, FloatSlot(1.0f),
    FloatSlot(0.84f),       FloatSlot(0.94f), FloatSlot(0.0f),        0x0200FE, 0xCCCCFF, FloatSlot(1.0f),
    FloatSlot(0.31499997f), FloatSlot(0.94f), FloatSlot(0.60499996f), 0xD38F6A, 0xC6FFC6, FloatSlot(0.29f),
    FloatSlot(0.84f),       FloatSlot(0.94f), FloatSlot(0.54999995f), 0x0200FE, 0x00FFFF, FloatSlot(1.0f),
};

const EffectTables CCharcoal::s_Tables = {
    "Charcoal", s_Params, 6, _s_szPresetNames, 10, _s_llPresetData, _s_szToolTips,
};

// ---------------------------------------------------------------------------------------------
// The contrast curve
//
//   255 |                 ___----
//       |             _--'
//   128 |           /            table[i] + table[255 - i] is 254 or 255
//       |       _--'
//     0 |__---'_____________
//       0      128       255
// Steeper in the middle as c grows; c = 0 is the straight ramp.

void CCharcoal::CreateGammaTable(float c, unsigned char* table) {
    // A is the size of the arctangent term at the dark end, where u = -1.25 c, plus a little, so
    // (v + A) / B maps the curve into 0..1. With c = 1, entry 0 gets 256 * 0.005 / 2.992 = 0.43,
    // stored as 0, and entry 255 gets 254.57, stored as 254.
    const double A = std::atan2(1.25 * c, static_cast<double>(0.1f)) + 0.005;
    const double B = 2 * A;
    for (int i = 0; i < 128; ++i) {
        const float t = i / 255.0f;
        float y;
        // The general formula would be flat here: with c = 0 both terms vanish and each entry
        // would be 256 * A / B = 128.
        if (c == 0) {
            y = 256 * t;
        } else {
            const float s = std::sin(t * 0.15707964f);
            const float u = 2.5f * t * c - 1.25f * c;
            const double g = std::atan2(static_cast<double>(u), static_cast<double>(0.1f)) * (1 - static_cast<double>(s));
            const float h = u * 0.85f * (4 * s);
            const float v = static_cast<float>(h + g);
            y = 256 * static_cast<float>((v + A) / B);
        }
        table[i] = static_cast<unsigned char>(static_cast<int>(y));
        table[255 - i] = static_cast<unsigned char>(static_cast<int>(255 - y));
    }
}

// May run in place, as Render does with Q: each sample is read before its own byte is written, and
// no neighbour is looked at. Alpha passes through without the curve.
bool CCharcoal::Contrast(CFrame* source, CFrame* destination, float c) {
    const Processors::FrameArg s = Processors::Describe(source);
    const Processors::FrameArg d = Processors::Describe(destination);
    if (s.m_kind != Processors::FrameKind::Color8 || d.m_kind != Processors::FrameKind::Color8)
        return false;
    unsigned char table[256];
    CreateGammaTable(c, table);
    const imaging::IppiSize size = Processors::Overlap({&s, &d});
    for (int y = 0; y < size.height; ++y) {
        const unsigned char* from = s.Row<unsigned char>(y);
        unsigned char* to = d.Row<unsigned char>(y);
        for (int x = 0; x < 4 * size.width; x += 4) {
            to[x] = table[from[x]];
            to[x + 1] = table[from[x + 1]];
            to[x + 2] = table[from[x + 2]];
            to[x + 3] = from[x + 3];
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Shared by both paths

CCharcoal::Settings CCharcoal::ReadSettings(IVideoHost* host) {
    // The numbers are positions in s_Params, so reordering that table changes what is read here.
    const CParamReader read(host, s_Tables);
    Settings s;
    const float width = read.Float(1);
    s.dwPen = read.Colour(3);
    s.dwPaper = read.Colour(4);
    s.fContrast = read.Float(2);
    const float details = read.Float(0);
    s.fColor = read.Float(5);
    // The 0.01 keeps sigma above 0 when Width is 0; BuildKernel refuses a sigma of 0.
    s.fWidth = 2 * width + 0.01f;
    // Turned round because it sets the smoothing: Details 1 hands CSmooth 0.1, Details 0 hands it
    // 0.6.
    s.fDetails = 1 - details;
    s.nColor = static_cast<int>(255 * s.fColor);
    return s;
}

float CCharcoal::BlurSigma(float width, int height, int field) {
    // Sigma grows with the square root of the height: width 1.21 at 960 rows gives 1.21 * sqrt(4)
    // = 2.42. With field 1 the rows count double, giving 1.21 * sqrt(8) = 3.42.
    const float rows = height / 240.0f * static_cast<float>(field + 1);
    return static_cast<float>(width * std::sqrt(static_cast<double>(rows)));
}

// P is the source picture. Q comes in as the stroke picture, dark on white, and goes out as the
// coloured drawing; its alpha is left alone.
bool CCharcoal::DrawStrokes(CFrame& P, CFrame& Q, const Settings& settings) {
    const Processors::FrameArg p = Processors::Describe(&P);
    const Processors::FrameArg q = Processors::Describe(&Q);
    if (p.m_kind != Processors::FrameKind::Color8 || q.m_kind != Processors::FrameKind::Color8)
        return false;
    // The ramp the strokes' darkness is read through: 96 steps, L[95] = 252.
    int ramp[96];
    for (int i = 0; i < 96; ++i)
        ramp[i] = static_cast<int>(255 * std::clamp(i / 96.0f, 0.0f, 1.0f));
    // Everything but the source's share depends only on the sum of Q's three samples, so it is
    // worked out once per sum: pen x m + surface x T per channel, and k.
    const RGBColour pen = RGBColour::FromBGR(settings.dwPen);
    const RGBColour paper = RGBColour::FromBGR(settings.dwPaper);
    const int N = settings.nColor;
    struct Mix {
        int b, g, r, k;
    };
    Mix mix[3 * 255 + 1];
    for (int sum = 0; sum <= 3 * 255; ++sum) {
        // The largest sum, 765, gives index 95, the last of the ramp. Sum 384 with N = 127 gives T
        // = ramp[48] = 127, k = 127 * 128 >> 8 = 63 and m = 65.
        const int T = ramp[sum >> 3];
        const int k = (N * (255 - T)) >> 8;
        // T, k and m add up to 255, so a mixed channel is at most 255 * 255 and fits a byte after
        // the shift by 8, with 254 as its highest value.
        const int m = 255 - T - k;
        mix[sum] = {pen.b * m + paper.b * T, pen.g * m + paper.g * T, pen.r * m + paper.r * T, k};
    }
    const imaging::IppiSize size = Processors::Overlap({&p, &q});
    for (int y = 0; y < size.height; ++y) {
        const unsigned char* from = p.Row<unsigned char>(y);
        unsigned char* to = q.Row<unsigned char>(y);
        for (int x = 0; x < 4 * size.width; x += 4) {
            // Looked up before the first write, since the sum needs all three old samples; w
            // refers to the table, so overwriting the pixel does not change it.
            const Mix& w = mix[to[x] + to[x + 1] + to[x + 2]];
            to[x] = static_cast<unsigned char>((w.b + from[x] * w.k) >> 8);
            to[x + 1] = static_cast<unsigned char>((w.g + from[x + 1] * w.k) >> 8);
            to[x + 2] = static_cast<unsigned char>((w.r + from[x + 2] * w.k) >> 8);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// On the processor

bool CCharcoal::Render(IVideoHost* host, FrameParams* source, FrameParams*, FrameParams* destination,
                       RenderInfo* info) {
    return ProcessorRender(host, source, destination, [&](CProcessorRender& render, const Settings& s) {
        CFrame& P = render.P();
        CFrame& Q = render.Q();
        const int F = FieldFlag(info);
        const float sigma = BlurSigma(s.fWidth, P.m_nHeight, F);

        CFrame G, E, K;
        if (!render.MakeWorkFrame(G, 1) || !Stylix::CRGBToGray().Process(P, G))
            return false;
        if (!Processors::CSmooth().Process(&G, &G, nullptr, nullptr, 1.0f, s.fDetails * 0.5f + 0.1f, 0.11f, 0, F != 0,
                                           nullptr, nullptr))
            return false;
        // The 3 x 3 weights are 8 and eight times -1, which sum to 0: an even area gives 0 and
        // only changes in brightness stay.
        if (!render.MakeWorkFrame(E, 1) || !Stylix::CEdge().Process(G, E, 3))
            return false;
        // Widens the thin edges into strokes; the kernel's sum above 1 also strengthens them.
        if (!render.MakeWorkFrame(K, 1) || !Stylix::CGuassian().Process(E, K, sigma, F != 0, nullptr))
            return false;
        // Edges are bright on black so far. DrawStrokes reads dark as stroke, so without this the
        // pen would fill the surface.
        if (!Stylix::CNegate().Process(K))
            return false;
        if (!Stylix::CGrayToRGB().Process(K, Q))
            return false;
        // Contrast comes after the colouring, so it bends the pen, surface and source colours too,
        // not just the strokes' darkness.
        if (!DrawStrokes(P, Q, s) || !Contrast(&Q, &Q, s.fContrast))
            return false;
        return render.Finish(GetName());
    });
}

// ---------------------------------------------------------------------------------------------
// On the GPU

bool CCharcoal::GetGPUCapsGL(IVideoHost* host, GPUCaps* caps, unsigned) {
    return Guarded(false, [&] {
        using namespace EffectShaders;
        // These are the two programs RenderGL creates; keep both lists the same, or the answer
        // here no longer fits the render.
        if (!GPUCapsSkeleton(host, caps,
                             {{&_ssVertexDefault, &_ssCharcoal_ToGray}, {&_ssVertexBiTexture, &_ssCharcoal_Fragment}}))
            return false;
        return GPUProcessors::CSmooth(this).IsSupported();
    });
}

bool CCharcoal::RenderGL(IVideoHost* host, TextureParams* source, TextureParams*, TextureParams* destination,
                         RenderInfo* info) {
    return GPURender(host, source, destination, [&](const Settings& s) {
        using namespace EffectShaders;
        const int F = FieldFlag(info);
        const int width = source->nRoiWidth;
        const int height = source->nRoiHeight;
        const float sigma = BlurSigma(s.fWidth, height, F);

        // The two textures take turns as target: gray in T0, smoothed in T1, edges in T0, blurred
        // strokes in T1, drawing in T0.
        CGPUTexture T0(*this), T1(*this);
        CGPUProgram gray(*this), drawing(*this);
        if (!T0.Create(width, height, kPixelFormatBGRA8) || !T1.Create(width, height, kPixelFormatBGRA8) ||
            !gray.Create(_ssVertexDefault, _ssCharcoal_ToGray) ||
            !drawing.Create(_ssVertexBiTexture, _ssCharcoal_Fragment)) {
            gray.Free();
            drawing.Free();
            T0.Free();
            T1.Free();
            ReportUsage(GetName(), nullptr);
            return false;
        }
        CommonGLSetup();
        const int swapSource = IsSwappedFormat(source->pfPixelFormat) ? 1 : 0;

        // Gray pass into T0. A pass whose target cannot be selected would draw into another picture.
        bool r = SetRenderTarget(&*T0);
        // From here r carries the first failure: later passes are skipped, yet control still
        // reaches EndPasses and the Free calls.
        if (r) {
            BindShader(*gray);
            gray->SetInt1("SwapChannelsSrc", swapSource);
            BuildQuad(*source, false, nullptr);
        }

        if (r)
            r = GPUProcessors::CSmooth(this).Process(*T0, *T1, 1.0f, s.fDetails * 0.5f + 0.1f, 0.11f, 0, F != 0);

        // A kernel that cannot be built leaves a half-drawn picture: the render fails rather than
        // passing it on as the drawing.
        if (r) {
            float* kernel = nullptr;
            r = Stylix::CEdge::BuildKernel(3, kernel);
            // Takes the array before r is looked at, so it is freed on either outcome, with
            // delete[] as BuildKernel requires.
            std::unique_ptr<float[]> owned(kernel);
            if (r)
                r = GPUProcessors::CFilter3x3(this).Process(*T1, *T0, kernel, false);
        }
        if (r) {
            float* kernel = nullptr;
            int kw = 0, kh = 0;
            // The sides are odd, so kw / 2 and kh / 2 are the centre: sigma 2.42 gives R = 9, a
            // width of 19 and centre 9; for fields the height shrinks to 9 with centre 4.
            r = Stylix::CGuassian::BuildKernel(sigma, F != 0, kernel, kw, kh);
            std::unique_ptr<float[]> owned(kernel);
            if (r)
                r = GPUProcessors::CFilter(this).Process(*T0, *T1, kw, kh, kernel, kw / 2, kh / 2);
        }

        // T0 can be reused, as its edges are already spread into T1. No negate pass has run,
        // unlike in Render.
        if (r)
            r = SetRenderTarget(&*T0);
        if (r) {
            const RGBColour surface = RGBColour::FromBGR(s.dwPaper);
            const RGBColour pen = RGBColour::FromBGR(s.dwPen);
            BindShader(*drawing);
            drawing->SetInt1("SwapChannelsSrc0", swapSource);
            drawing->SetInt1("SwapChannelsDst", IsSwappedFormat(T0->pfPixelFormat) ? 1 : 0);
            drawing->SetFloat1("fA", 1.0f);
            drawing->SetFloat1("fB", 0.0f);
            drawing->SetFloat1("fColorPen", s.fColor);
            // Crossed as the program takes them: the pen uniform carries the surface colour.
            drawing->SetFloat3("vPenColor", surface.r / 255.0f, surface.g / 255.0f, surface.b / 255.0f);
            drawing->SetFloat3("vPaperColor", pen.r / 255.0f, pen.g / 255.0f, pen.b / 255.0f);
            drawing->SetFloat1("fContrast", s.fContrast);
            // The same term as A in CreateGammaTable; change both together, or the two paths curve
            // differently.
            drawing->SetFloat1("fMaxAtan",
                               static_cast<float>(std::atan2(1.25 * s.fContrast, static_cast<double>(0.1f)) + 0.005));
            r = PrepareShader(source, &*T1, nullptr) && BuildQuad(*source, *T1, false, nullptr);
        }

        // After a failed pass the drawing is not passed on: the destination keeps what it held.
        T0->bFlipped = source->bFlipped;
        EndPasses();
        const bool copied = r && FinalCopy(*T0, *destination);

        gray.Free();
        drawing.Free();
        T0.Free();
        T1.Free();
        ReportUsage(GetName(), nullptr);
        return copied;
    });
}
