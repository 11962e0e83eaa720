/*
 * Paints a soft glow around the bright parts of a picture, once with frames on the processor and
 * once with textures on the GPU. Both paths turn the six sliders into Settings and then, through
 * Sizes, into the same Halo, so a change to the arithmetic there moves both together. Each path
 * twists the colours, dilates, filters with the edge kernel, filters with the soft kernel and
 * blends with the source, in that order, because each step reads what the one before left. Two
 * scratch images are used in turn, so which one holds the current result matters at each step.
 */
#include "effects/Lumivane.h"

#include "core/ColorTwist.h"
#include "core/Processors.h"
#include "core/ProcessorsFilter.h"
#include "effects/EffectShaderStages.h"
#include "gpu/GPUProcessors.h"

// ---------------------------------------------------------------------------------------------
// Tables

const EffectParamInfo CLumivane::s_Params[6] = {
    SliderParam("Color", 0.575f, -100, 100, 1, 0, 0, 48, 30),
    SliderParam("Brightness", 0.44f, -100, 100, 1, 66, 0, 48, 30),
    SliderParam("Contrast", 0.54f, -100, 100, 1, 132, 0, 48, 30),
    SliderParam("Halo", 0.36f, 0, 100, 1, 0, 90, 48, 30),
    SliderParam("Edges", 0.735f, 0, 100, 1, 66, 90, 48, 30),
    SliderParam("Blend", 0.735f, 0, 100, 1, 132, 90, 48, 30),
};

const char* const CLumivane::_s_szToolTips[6] = {
    EffectTips::kColor,
    EffectTips::kBrightness,
    EffectTips::kContrast,
    "Sets width of halo",
    "Controls definition of halo edge",
    "Sets mix between original image and modified image",
};

// A name belongs to the row of six values at the same position in the preset table, so the two
// must be reordered together. The eighth, "Reset to None", has Blend at 0, which gives the source
// the whole weight.
const char* const CLumivane::_s_szPresetNames[11] = {
    "Angelic Vision", "Bright Edges", "Cotton",     "Edgy Blobs",      "Glowing Edges", "Heaven",
    "Noir Abstract",  "Reset to None", "Soft Halos", "Vibrant Texture", "Vivi Blur",
};

// Color, Brightness, Contrast, Halo, Edges, Blend.
const uint64_t CLumivane::_s_llPresetData[66] = {
    FloatSlot(0.665f),  FloatSlot(0.3601f), FloatSlot(0.6551f),     FloatSlot(0.8401f),      FloatSlot(0.705f), FloatSlot(0.56f),
    FloatSlot(1.0f),    FloatSlot(0.4501f), FloatSlot(0.9151f),     FloatSlot(0.44009995f),  FloatSlot(0.905f), FloatSlot(0.50000006f),
    FloatSlot(0.3551f), FloatSlot(0.4151f), FloatSlot(0.7651f),     FloatSlot(0.88009995f),  FloatSlot(0.0f),   FloatSlot(1.0f),
    FloatSlot(0.5001f), FloatSlot(0.5001f), FloatSlot(0.5001f),     FloatSlot(0.80509996f),  FloatSlot(0.845f), FloatSlot(1.0f),
    FloatSlot(0.31f),   FloatSlot(0.51f),   FloatSlot(0.5450001f),  FloatSlot(0.0f),         FloatSlot(1.0f),   FloatSlot(0.75f),
    FloatSlot(0.9551f), FloatSlot(0.395f),  FloatSlot(0.71500003f), FloatSlot(0.525f),       FloatSlot(0.865f), FloatSlot(0.58f),
    FloatSlot(0.0f),    FloatSlot(0.27f),   FloatSlot(1.0f),        FloatSlot(0.56f),        FloatSlot(1.0f),   FloatSlot(1.0f),
    FloatSlot(0.5001f), FloatSlot(0.5001f), FloatSlot(0.5001f),     FloatSlot(0.0f),         FloatSlot(0.0f),   FloatSlot(0.0f),
    FloatSlot(0.5001f), FloatSlot(0.4151f), FloatSlot(0.6251f),     FloatSlot(0.80509996f),  FloatSlot(0.845f), FloatSlot(0.33499998f),
    FloatSlot(0.9551f), FloatSlot(0.395f),  FloatSlot(0.825f),      FloatSlot(0.0f),         FloatSlot(1.0f),   FloatSlot(0.69f),
    FloatSlot(1.0f),    FloatSlot(0.305f),  FloatSlot(1.0f),        FloatSlot(0.56f),        FloatSlot(0.63f),  FloatSlot(1.0f),
};

const EffectTables CLumivane::s_Tables = {
    "Lumivane Plus", s_Params, 6, _s_szPresetNames, 11, _s_llPresetData, _s_szToolTips,
};

// The nine weights sum to 1, so flat areas keep their value, while a pixel moves away from its
// neighbours by eight times the difference: 100 among neighbours averaging 102 becomes 816 - 700 =
// 116.
const float CLumivane::afSharpenKernel[16] = {1, 1, 1, 1, -7, 1, 1, 1, 1};
// These sum to 1 as well, so softening keeps the brightness: 100 among neighbours of 118 becomes
// (1000 + 944) / 18 = 108.
const float CLumivane::afSoftKernel[16] = {1 / 18.0f, 1 / 18.0f,  1 / 18.0f, 1 / 18.0f, 10 / 18.0f,
                                           1 / 18.0f, 1 / 18.0f, 1 / 18.0f, 1 / 18.0f};

// ---------------------------------------------------------------------------------------------
// Shared by both paths

CLumivane::Settings CLumivane::ReadSettings(IVideoHost* host) {
    // The indices are positions in s_Params; moving a row there means changing its index here and
    // its column in the presets.
    const CParamReader read(host, s_Tables);
    Settings s;
    s.fHalo = read.Float(3);
    s.fBlend = read.Float(5);
    s.fEdges = read.Float(4);
    s.fColor = read.Float(0);
    s.fBrightness = read.Float(1);
    s.fContrast = read.Float(2);
    return s;
}

CLumivane::Halo CLumivane::Sizes(const Settings& settings, int height, int fieldFactor) {
    Halo h;
    const float size = static_cast<float>(height) * settings.fHalo * 0.1f;
    // Clearing the lowest bit makes n even and d odd, which gives the mask a middle column. With
    // 1080 rows and Halo 0.36 the size is 38.88: factor 1 gives n = 38 and d = 39, factor 2 gives
    // 77.76, n = 76 and d = 77.
    h.n = static_cast<int>(static_cast<float>(fieldFactor) * size) & 0xFFFE;
    h.d = h.n + 1;
    // At factor 2 the mask is about half as high as it is wide, 77 by 38 in that example. The
    // lower bound matters for d = 1, where 1 / 2 would give a height of 0.
    h.maskHeight = std::max(1, h.d / fieldFactor);
    h.edgeWeight = static_cast<int>(settings.fEdges * 255);
    h.blendWeight = static_cast<int>(settings.fBlend * 255);
    return h;
}

// ---------------------------------------------------------------------------------------------
// On the processor

// X holds the twisted picture at (d, d). Y gets it without its outer two pixels, the rest of Y
// repeating the nearest of what is left (a side of 4 pixels or less keeps its real edge: it has no
// interior to inset to), and the dilation of Y goes back into X.
bool CLumivane::SpreadHalo(CFrame& X, CFrame& Y, const Halo& halo, int width, int height) {
    // Two more pixels go on each side, so a width of 5 still leaves one column to repeat, while 4
    // would leave none.
    const int insetX = width > 4 ? halo.d + 2 : halo.d;
    const int insetY = height > 4 ? halo.d + 2 : halo.d;
    return Processors::CFillBorder().Process(&X, &Y, insetX, insetY) &&
           Processors::CDilateEllipse().Process(&Y, &X, halo.d, halo.maskHeight, nullptr);
}

// Y = X x (255 - e) / 255 + edges(X) x e / 255, then X = soft(Y).
bool CLumivane::DrawEdges(CFrame& X, CFrame& Y, const Halo& halo) {
    // The edge filter writes to Y and leaves X whole, because the sum still needs both. CAdd
    // leaves its result in the second operand, Y, and scales X in place; that does no harm, as the
    // soft filter then overwrites X. Edges at 0.735 gives weights of 187 for the edges and 68 for
    // X.
    return Processors::CFilter().Process(&X, &Y, afSharpenKernel, 3, false) &&
           Processors::CAdd().Process(&X, &Y, 255 - halo.edgeWeight, halo.edgeWeight) &&
           Processors::CFilter().Process(&Y, &X, afSoftKernel, 3, false);
}

bool CLumivane::Render(IVideoHost* host, FrameParams* source, FrameParams*, FrameParams* destination,
                       RenderInfo* info) {
    return ProcessorRender(host, source, destination, [&](CProcessorRender& render, const Settings& s) {
        CFrame& P = render.P();
        CFrame& Q = render.Q();
        const int W = P.m_nWidth, H = P.m_nHeight;
        const Halo halo = Sizes(s, H, FieldFactor(info));
        const int d = halo.d;

        CFrame X, Y, picture, corner;
        if (!X.Init(W + 2 * d, H + 2 * d, 4, render.Allocator(), kPixelFormatBGRA8, false))
            return false;
        if (!Y.Init(W + 2 * d, H + 2 * d, 4, render.Allocator(), kPixelFormatBGRA8, false))
            return false;
        // A window onto X, not a frame of its own: what is written here is what SpreadHalo reads
        // at (d, d).
        if (!picture.Init(&X, d, d, W, H, false) || !Processors::CCopy().Process(&P, &picture))
            return false;
        // Only the picture is twisted: the margin is replaced by the border fill next.
        if (!Processors::CColorTwist().Process(&picture, &picture, s.fContrast, s.fBrightness, s.fColor, 0.5f,
                                               *render.Allocator()))
            return false;
        if (!SpreadHalo(X, Y, halo, W, H))
            return false;
        if (!DrawEdges(X, Y, halo))
            return false;
        // DrawEdges ended in X, so the same window now shows the finished halo. It must reach Q
        // before the next step, since the corner window overlaps this one in X and would overwrite
        // part of it.
        if (!Processors::CCopy().Process(&picture, &Q))
            return false;
        // The blend scales its first operand in place, so the source goes in as a copy.
        if (!corner.Init(&X, 0, 0, W, H, false) || !Processors::CCopy().Process(&P, &corner))
            return false;
        // The weights add up to 255, so Blend 0.735 takes 68 parts of the source and 187 of the
        // halo already in Q.
        if (!Processors::CAdd().Process(&corner, &Q, 255 - halo.blendWeight, halo.blendWeight))
            return false;
        return render.Finish(GetName());
    });
}

// ---------------------------------------------------------------------------------------------
// On the GPU

bool CLumivane::GetGPUCapsGL(IVideoHost* host, GPUCaps* caps, unsigned) {
    return Guarded(false, [&] {
        using namespace EffectShaders;
        return GPUCapsSkeleton(host, caps, {{&_ssVertexDefault, &_ssLumivane_DilateCircle}});
    });
}

bool CLumivane::RenderGL(IVideoHost* host, TextureParams* source, TextureParams*, TextureParams* destination,
                         RenderInfo* info) {
    return GPURender(host, source, destination, [&](const Settings& s) {
        using namespace EffectShaders;
        // The flag is 0 or 1; adding 1 gives the field factor that Sizes expects.
        const int F = FieldFlag(info);
        const int width = std::min(source->nRoiWidth, destination->nRoiWidth);
        const int height = std::min(source->nRoiHeight, destination->nRoiHeight);
        const Halo halo = Sizes(s, height, F + 1);
        const PixelFormat work = UnswappedFormat(source->pfPixelFormat);

        // T3 is the dilation's temporary: the host's destination record is never lent out.
        CGPUTexture T1(*this), T2(*this), T3(*this);
        CGPUProgram filterMix(*this), alpha(*this);
        const bool made = T1.Create(width, height, work) && T2.Create(width, height, work) &&
                          T3.Create(width, height, work) &&
                          filterMix.Create(_ssVertexBiTexture, _ssLumivane_FilterAndMix) &&
                          alpha.Create(_ssVertexBiTexture, _ssLumivane_AlphaLoad);
        // Nothing has been drawn yet, so this exit comes before CommonGLSetup and needs no
        // EndPasses.
        if (!made) {
            ReportUsage(GetName(), nullptr);
            return false;
        }
        CommonGLSetup();

        float matrix[3][4];
        bool ok = Processors::CColorTwist::GetMatrix(s.fContrast, s.fBrightness, s.fColor, 0.5f, kPixelFormatBGRA32F,
                                                     matrix, false) &&
                  GPUProcessors::CColorTwist(this).Process(*source, *T2, matrix);
        // The processor's empty mask copies; the GPU dilation would still spread by a texel.
        if (ok)
            ok = halo.Empty() ? GPUProcessors::CCopy(this).Process(*T2, *T1)
                              : GPUProcessors::CDilateEllipseFast(this).ProcessResize(*T2, *T1, halo.d, F != 0, false,
                                                                                        true, &*T3, nullptr);
        // Draws one quad into target from two textures. Without a kernel the matrix and fBlend are
        // not set, so the blend argument is ignored.
        auto pass = [&](CGPUProgram& program, TextureParams& target, const TextureParams& unit0,
                        const TextureParams& unit1, const float* kernel, float blend) {
            if (!SetRenderTarget(&target) || !BindShader(*program))
                return false;
            if (kernel) {
                program->SetFloat3("fMat0", kernel[0], kernel[1], kernel[2]);
                program->SetFloat3("fMat1", kernel[3], kernel[4], kernel[5]);
                program->SetFloat3("fMat2", kernel[6], kernel[7], kernel[8]);
                program->SetFloat1("fBlend", blend);
            }
            program->SetInt1("SwapChannelsSrc0", IsSwappedFormat(unit0.pfPixelFormat) ? 1 : 0);
            program->SetInt1("SwapChannelsSrc1", IsSwappedFormat(unit1.pfPixelFormat) ? 1 : 0);
            return PrepareShader(&unit0, &unit1, nullptr) && BuildQuad(unit0, unit1, false, nullptr);
        };
        // The passes alternate between T1 and T2 so that none samples the texture it draws into.
        // The last argument is the share of the second texture, 1 - 0.735 = 0.265 here, matching
        // the processor's 68 / 255.
        ok = ok && pass(filterMix, *T2, *T1, *T1, afSharpenKernel, 1 - s.fEdges);
        // Softening and blending with the source share one pass here, where the processor takes
        // two steps.
        ok = ok && pass(filterMix, *T1, *T2, *source, afSoftKernel, 1 - s.fBlend);
        ok = ok && pass(alpha, *T2, *source, *T1, nullptr, 0);

        T2->bFlipped = source->bFlipped;
        // The clean-up runs whether or not the passes succeeded; the copy to the destination
        // depends on ok, so a failed pass never reaches it.
        EndPasses();
        SetRenderTarget(nullptr);
        ok = ok && FinalCopy(*T2, *destination);
        ReportUsage(GetName(), nullptr);
        return ok;
    });
}
