/*
 * Scales hue, saturation and value, then cuts each colour channel down to a few levels.
 * ReadSettings turns the five parameters into factors and item numbers that both paths share. On
 * the processor, Render picks Posterize8u or Posterize32f by pixel size, and Finish follows once
 * the picture is in the destination view. On the GPU, RenderGL draws the scaled colours into one
 * texture and the reduced levels into a second, which it copies to the destination.
 */
#include "effects/Posterize.h"

#include "core/Processors.h"
#include "core/Stylix.h"
#include "effects/EffectShaderStages.h"
#include "platform/imaging/Imaging.h"

using namespace imaging;

// ---------------------------------------------------------------------------------------------
// Tables

namespace {

// The place of an item counts, not its text: ReadSettings adds 2 to it, so item 0 means 2 levels
// and item 7 means 9. Places in kDitherItems go to IPP as IppiDitherType, so neither list can be
// reordered on its own.
const char* const kLevelItems[8] = {"2", "3", "4", "5", "6", "7", "8", "9"};
const char* const kDitherItems[5] = {"None", "Option A", "Option B", "Option C", "Option D"};

bool Ok(IppStatus status) { return status == ippStsNoErr; }

}  // namespace

// The place of an entry is the index ReadSettings reads it by and its column in the preset rows,
// so a change of order has to be made in all three.
const EffectParamInfo CPosterize::s_Params[5] = {
    SliderParam("Color Shift", 0.43f, -100, 100, 1, 0, 0, 48, 30),
    SliderParam("Color", 0.555f, -100, 100, 1, 66, 0, 48, 30),
    SliderParam("Brightness", 0.48f, -100, 100, 1, 132, 0, 48, 30),
    ListParam("Levels", 0, 8, kLevelItems, 0, 90, 77, 20),
    // One and a half columns of the grid, off the 66-pixel columns.
    ListParam("Dither", 0, 5, kDitherItems, 99, 90, 77, 20),
};

const char* const CPosterize::_s_szToolTips[5] = {
    EffectTips::kColorShift,
    EffectTips::kColor,
    EffectTips::kBrightness,
    "Sets number of colors to use",
    "Sets number of colors to use",
};

// Names go with the rows of five slots in _s_llPresetData, in the same order: "Subdued", the
// sixth, has Levels item 7 and so 9 levels.
const char* const CPosterize::_s_szPresetNames[8] = {
    "6 Colors", "Dark", "Dots", "Hell", "Offset Printing", "Subdued", "Swapped Palette", "Washed Out",
};

// Color Shift, Color, Brightness (floats), Levels, Dither (items).
const uint64_t CPosterize::_s_llPresetData[40] = {
    FloatSlot(0.47f),  FloatSlot(0.5f),    FloatSlot(0.555f),  0, 0,
    FloatSlot(0.49f),  FloatSlot(0.0f),    FloatSlot(0.0f),    0, 0,
    FloatSlot(0.47f),  FloatSlot(0.5f),    FloatSlot(0.555f),  0, 1,
    FloatSlot(1.0f),   FloatSlot(0.7451f), FloatSlot(0.5051f), 0, 0,
    FloatSlot(0.485f), FloatSlot(0.235f),  FloatSlot(0.7001f), 0, 4,
    FloatSlot(0.49f),  FloatSlot(0.0f),    FloatSlot(0.51f),   7, 0,
    FloatSlot(0.185f), FloatSlot(0.51f),   FloatSlot(0.51f),   0, 0,
    FloatSlot(0.47f),  FloatSlot(0.0f),    FloatSlot(1.0f),    4, 1,
};

const EffectTables CPosterize::s_Tables = {
    "Posterize", s_Params, 5, _s_szPresetNames, 8, _s_llPresetData, _s_szToolTips,
};

// ---------------------------------------------------------------------------------------------
// Shared by both paths

CPosterize::Settings CPosterize::ReadSettings(IVideoHost* host) {
    const CParamReader read(host, s_Tables);
    Settings s;
    // A slider in the middle, 0.5, gives factor 1. Color Shift at 0.43 gives 0.93, which Steps
    // turns into 119 of 128.
    s.fHue = 0.5f + read.Float(0);
    s.fSaturation = 0.5f + read.Float(1);
    s.fValue = 0.5f + read.Float(2);
    s.nLevels = read.List(3) + 2;
    s.nDither = read.List(4);
    return s;
}

// ---------------------------------------------------------------------------------------------
// On the processor

bool CPosterize::Posterize8u(CProcessorRender& render, const Settings& s) {
    CFrame& S = render.S();
    CFrame& D = render.D();
    const bool swapped = render.SourceFormat() == kPixelFormatARGB8;
    const IppiSize size{D.m_nWidth, D.m_nHeight};
    const IppiDitherType dither = static_cast<IppiDitherType>(s.nDither);
    // BGRA with colours kept: nothing to do before the reduction, which reads the source itself.
    if (!swapped && s.KeepsColours())
        return Ok(ippiReduceBits_8u_AC4R(S.m_pBuffer, S.m_nByteSpan, D.m_pBuffer, D.m_nByteSpan, size, 0, dither,
                                         s.nLevels));

    // A holds the picture in BGRA order, as the HSV step and the reduction take it.
    CFrame A;
    if (!render.MakeWorkFrame(A, 4))
        return false;
    // Reads A whichever frame it writes: the destination for BGRA, A itself for ARGB, whose
    // channels still have to be turned round before they reach D.
    const auto reduce = [&](CFrame& to) {
        return Ok(ippiReduceBits_8u_AC4R(A.m_pBuffer, A.m_nByteSpan, to.m_pBuffer, to.m_nByteSpan, size, 0, dither,
                                         s.nLevels));
    };
    if (!swapped)
        return Stylix::CHSV().Process(S, A, s.fHue, s.fSaturation, s.fValue) && reduce(D);
    // ARGB: reordered into A and back into the destination's W x H only.
    if (!Processors::CChannelReverse().Process(&S, &A))
        return false;
    // A already holds BGRA here, so this step works in place, and it is left out when all three
    // factors come to 128.
    if (!s.KeepsColours() && !Stylix::CHSV().Process(A, A, s.fHue, s.fSaturation, s.fValue))
        return false;
    if (!reduce(A))
        return false;
    return Processors::CChannelReverse().Process(&A, &D);
}

// Takes float samples through 16-bit integers, on which the HSV and reduction calls work, and
// back. D is written by the last call alone, so an earlier failure leaves it untouched. IPP's AC4
// calls skip the fourth channel, so F keeps the alpha it got from the source.
bool CPosterize::Posterize32f(CProcessorRender& render, const Settings& s) {
    CFrame& S = render.S();
    CFrame& D = render.D();
    const bool swapped = render.SourceFormat() == kPixelFormatARGB32F;
    const IppiSize size{D.m_nWidth, D.m_nHeight};
    const Ipp32f up[3] = {65535.0f, 65535.0f, 65535.0f};
    const Ipp32f down[3] = {1.0f / 65535.0f, 1.0f / 65535.0f, 1.0f / 65535.0f};
    const Ipp16u factors[3] = {s.Steps(s.fHue), s.Steps(s.fSaturation), s.Steps(s.fValue)};

    // F holds float samples in BGRA order; P and Q the 16-bit pictures.
    CFrame F;
    Stylix::CStylixFrame P, Q;
    if (!render.MakeWorkFrame(F, 16) || !P.Init(size.width, size.height, 4, 2) || !Q.Init(size.width, size.height, 4, 2))
        return false;
    Ipp32f* f = reinterpret_cast<Ipp32f*>(F.m_pBuffer);
    Ipp16u* p = reinterpret_cast<Ipp16u*>(P.m_pBuffer);
    Ipp16u* q = reinterpret_cast<Ipp16u*>(Q.m_pBuffer);
    if (swapped ? !Processors::CChannelReverse().Process(&S, &F) : !Processors::CCopy().Process(&S, &F))
        return false;
    if (!Ok(ippiMulC_32f_AC4IR(up, f, F.m_nByteSpan, size)))
        return false;
    // The conversion saturates: a sample of 1.2, scaled to 78642, becomes 65535, and a negative
    // one becomes 0, so values outside 0..1 are lost here.
    if (!Ok(ippiConvert_32f16u_AC4R(f, F.m_nByteSpan, p, P.m_nByteSpan, size, ippRndFinancial)))
        return false;
    if (!Ok(ippiRGBToHSV_16u_AC4R(p, P.m_nByteSpan, q, Q.m_nByteSpan, size)))
        return false;
    // The last argument divides the product by 2 to the 7th, 128, so a factor of 128 leaves a
    // value alone. With factor 192 a value of 50000 would reach 75000 and is held at 65535; hue is
    // held in the same way and does not wrap round.
    if (!Ok(ippiMulC_16u_AC4IRSfs(factors, q, Q.m_nByteSpan, size, 7)))
        return false;
    if (!Ok(ippiHSVToRGB_16u_AC4R(q, Q.m_nByteSpan, p, P.m_nByteSpan, size)))
        return false;
    // The HSV values in Q are no longer needed once P holds colours again, so Q takes the reduced
    // picture.
    if (!Ok(ippiReduceBits_16u_AC4R(p, P.m_nByteSpan, q, Q.m_nByteSpan, size, 0,
                                    static_cast<IppiDitherType>(s.nDither), s.nLevels)))
        return false;
    if (!Ok(ippiConvert_16u32f_AC4R(q, Q.m_nByteSpan, f, F.m_nByteSpan, size)))
        return false;
    if (!Ok(ippiMulC_32f_AC4IR(down, f, F.m_nByteSpan, size)))
        return false;
    return swapped ? Processors::CChannelReverse().Process(&F, &D) : Processors::CCopy().Process(&F, &D);
}

bool CPosterize::Render(IVideoHost* host, FrameParams* source, FrameParams*, FrameParams* destination, RenderInfo*) {
    return DirectProcessorRender(host, source, destination, [&](CProcessorRender& render, const Settings& s) {
        const bool isFloat = PixelFormatDepth(render.SourceFormat()) == 16;
        if (!(isFloat ? Posterize32f(render, s) : Posterize8u(render, s)))
            return false;
        return render.Finish(GetName());
    });
}

// ---------------------------------------------------------------------------------------------
// On the GPU

bool CPosterize::GetGPUCapsGL(IVideoHost* host, GPUCaps* caps, unsigned) {
    // The dither item can change from render to render, so both level shaders are put forward
    // here, though RenderGL builds just one of them at a time.
    return Guarded(false, [&] {
        using namespace EffectShaders;
        return GPUCapsSkeleton(host, caps,
                               {{&_ssVertexDefault, &_ssPosterize_Colors},
                                {&_ssVertexDefault, &_ssPosterize_PosterizeCommon},
                                {&_ssVertexDefault, &_ssPosterize_PosterizeBayer}});
    });
}

bool CPosterize::RenderGL(IVideoHost* host, TextureParams* source, TextureParams*, TextureParams* destination,
                          RenderInfo*) {
    return GPURender(host, source, destination, [&](const Settings& s) {
        using namespace EffectShaders;
        const int width = source->nRoiWidth;
        const int height = source->nRoiHeight;

        // U takes the adjusted colours, T the reduced picture: the destination is written once, by
        // the final copy, so a failed pass leaves it as it was.
        CGPUTexture T(*this), U(*this);
        CGPUProgram colours(*this), levels(*this);
        // The chain stops at the first failure. Dither items 1 to 4 share the Bayer shader,
        // whereas the processor path hands the item itself to IPP.
        bool ok = T.Create(width, height, kPixelFormatBGRA8) && U.Create(width, height, kPixelFormatBGRA8) &&
                  colours.Create(_ssVertexDefault, _ssPosterize_Colors) &&
                  levels.Create(_ssVertexDefault,
                                s.nDither == 0 ? _ssPosterize_PosterizeCommon : _ssPosterize_PosterizeBayer);
        if (ok) {
            CommonGLSetup();
            ok = SetRenderTarget(&*U);
            if (ok) {
                BindShader(*colours);
                colours->SetFloat1("fSaturation", s.fSaturation);
                colours->SetFloat1("fHUE", s.fHue);
                colours->SetFloat1("fLightness", s.fValue);
                // The levels pass needs no such switch: it reads U, which is BGRA whatever the
                // source was.
                colours->SetInt1("SwapChannelsSrc", IsSwappedFormat(source->pfPixelFormat) ? 1 : 0);
                ok = BuildQuad(*source, false, nullptr);
            }
            ok = ok && SetRenderTarget(&*T);
            if (ok) {
                BindShader(*levels);
                levels->SetInt1("nLevel", s.nLevels);
                ok = BuildQuad(*U, false, nullptr);
            }
            // Reached after a failed pass too, so that the setup above is closed either way.
            EndPasses();
            T->bFlipped = source->bFlipped;
            ok = ok && FinalCopy(*T, *destination);
        }
        colours.Free();
        levels.Free();
        T.Free();
        U.Free();
        ReportUsage(GetName(), nullptr);
        return ok;
    });
}
