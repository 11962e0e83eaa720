// Copies, blurs, bilateral smoothing, blends, clamping, colour matrices and weighted sums.
#include "gpu/GPUProcessors.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "gpu/GLHeaders.h"
#include "gpu/GPUProcessorsCommon.h"

namespace GPUProcessors {

namespace detail {

// Tries a shader pair by building it into a Program local to the call and reporting the result;
// nothing is drawn. The IsSupported methods chain it. A null helper is answered with false before
// a Program is made from it.
bool Builds(GPUHelper* helper, const GPUHelper::ShaderStruct& vertex, const GPUHelper::ShaderStruct& fragment,
            bool automaticUniforms) {
    if (!helper)
        return false;
    Program program(helper, automaticUniforms);
    return program.Build(vertex, fragment);
}

// Lists the 32-bit float formats one by one, so a format added to the enumeration counts as not
// float until it is named here.
bool IsFloatFormat(PixelFormat format) {
    return format == kPixelFormatBGRA32F || format == kPixelFormatARGB32F || format == kPixelFormatRGBA32F_GPU ||
           format == kPixelFormatRGBA32FSwapped_GPU;
}

// A null texture gives false, so the call can stand in a chain of set-up steps. The filter belongs
// to the texture, not to the program: it stays in force for later draws that sample the same
// texture.
bool SetFilter(const TextureParams& texture, uint32_t filter) {
    return texture.pTexture && texture.pTexture->SetFilter(filter);
}

// Clears only the region of interest, so texels around it in the same texture survive. The target
// must already be the current render target, because only its region is read here. A GL clear
// ignores the viewport but obeys the scissor box, hence the detour through the scissor test.
void ClearRegion(GPUHelper* helper, const TextureParams& target) {
    GLint box[4] = {0, 0, 0, 0};
    // Read before the test is switched on below; asked later, it would report true whatever the
    // caller had set.
    const bool scissored = ::glIsEnabled(GL_SCISSOR_TEST);
    ::glGetIntegerv(GL_SCISSOR_BOX, box);
    ::glEnable(GL_SCISSOR_TEST);
    ::glScissor(target.nRoiLeft, target.nRoiTop, target.nRoiWidth, target.nRoiHeight);
    helper->ClearCurrentRT(0, 0, 0, 0);
    ::glScissor(box[0], box[1], box[2], box[3]);
    // The box and the enable flag are separate GL state, so the box is put back in either case and
    // the test is switched off only if it was off on entry.
    if (!scissored)
        ::glDisable(GL_SCISSOR_TEST);
}

}  // namespace detail

using namespace detail;

// ---------------------------------------------------------------------------------------------

bool CGPUProcessor::CheckTexture(const TextureParams& texture) {
    // The pointer is tested before IsValid is called on it, so a record without a texture is
    // refused rather than followed.
    return texture.nRoiWidth > 0 && texture.nRoiHeight > 0 && texture.pTexture && texture.pTexture->IsValid();
}

bool CGPUProcessor::IsTexturesEqual(const TextureParams& a, const TextureParams& b, bool withFormat) {
    // Only the sizes count, not where the regions sit: 64 x 64 at (0, 0) equals 64 x 64 at (10,
    // 20).
    if (a.nRoiWidth != b.nRoiWidth || a.nRoiHeight != b.nRoiHeight)
        return false;
    // Without the format the texture pointers are not looked at, so callers run CheckTexture on
    // the records themselves.
    if (!withFormat)
        return true;
    return a.pTexture && b.pTexture && a.pTexture->GetPixelFormat() == b.pTexture->GetPixelFormat();
}

// ---------------------------------------------------------------------------------------------
// Copies

bool CCopy::Process(const TextureParams& src, const TextureParams& dst) {
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst))
        return false;
    // The target changes only after the arguments passed, so a call refused for its arguments
    // leaves the current target as it was.
    if (!m_pHelper->SetRenderTarget(&dst))
        return false;
    // The channels are turned round only when exactly one side is swapped. Between two swapped
    // textures the orders already agree, and turning them would exchange the channels.
    return ToCurrentRT(src, Swapped(src) != Swapped(dst));
}

bool CCopy::ToCurrentRT(const TextureParams& src, bool swap) {
    if (!m_pHelper || !CheckTexture(src))
        return false;
    Program program(m_pHelper);
    // The steps run left to right and stop at the first failure. Bind has to precede SetInt1,
    // since a GL uniform is written to the program in use, and the quad is drawn only when all the
    // set-up held.
    return program.Build(CommonShaders::ssVertexDefault, CommonShaders::ssCopy_FCopy) &&
           SetFilter(src, GL_NEAREST) && m_pHelper->Blender().Disable() && program.Bind() &&
           program->SetInt1("SwapChannels", Flag(swap)) && m_pHelper->BuildQuad(src, false, nullptr);
}

bool CCopy::IsSupported() {
    // The _Channel program is asked for as well, although ToCurrentRT draws with ssCopy_FCopy
    // alone. The tests of CBilateralFast, CSmooth and CBlend call this one and so share the
    // requirement.
    return Builds(m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssCopy_FCopy) &&
           Builds(m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssCopy_FCopy_Channel);
}

bool CResize::Process(const TextureParams& src, const TextureParams& dst) {
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst))
        return false;
    if (!m_pHelper->SetRenderTarget(&dst))
        return false;
    return ToCurrentRT(src, Swapped(src) != Swapped(dst));
}

bool CResize::ToCurrentRT(const TextureParams& src, bool swap) {
    if (!m_pHelper || !CheckTexture(src))
        return false;
    Program program(m_pHelper);
    // The linear filter is the last step of the chain: when the build or the blender fails, the
    // function returns before the source's filter was touched and there is nothing to put back.
    if (!program.Build(CommonShaders::ssVertexDefault, CommonShaders::ssCopy_FCopy) ||
        !m_pHelper->Blender().Disable() || !SetFilter(src, GL_LINEAR))
        return false;
    // The result is kept instead of returned at once, so that a failed bind, uniform or draw still
    // reaches the restoring step.
    const bool drawn = program.Bind() && program->SetInt1("SwapChannels", Flag(swap)) &&
                       m_pHelper->BuildQuad(src, false, nullptr);
    // Other operations sample this texture texel by texel: the filter goes back whatever happened.
    const bool restored = SetFilter(src, GL_NEAREST);
    // A filter that could not be put back fails the call even though the picture was drawn,
    // because later nearest-texel reads of the source would be wrong.
    return drawn && restored;
}

// ---------------------------------------------------------------------------------------------
// Blur

bool CBlur::Process(const TextureParams& src, const TextureParams& dst, int kx, int ky, TextureParams* temporary,
                    bool withFormat) {
    // The public entry never allows a swapped twin: with withFormat set, a caller's temporary must
    // have exactly the format of src.
    return Run(src, dst, kx, ky, temporary, withFormat, false);
}

namespace {

// From this length on a tent along an axis is put together from runs (Runs below); below it the
// direct window costs less on llvmpipe (the runs' float passes over widened pictures cost about
// as much as a direct window of this length).
constexpr int kRunsFrom = 480;

// One box of a tent built from runs: `taps` texels from offset `first`, as `runs` runs of `run`
// texels and `rest` texels over.
struct RunBox {
    // The four fields satisfy run * runs + rest == taps, so the two sums together cover the box
    // without a gap or an overlap.
    int first, run, runs, rest;
    RunBox(int taps, int offset) : first(offset) {
        // The square root balances the length of a run against their number: 250 taps give run 15,
        // runs 16 and rest 10, which is 15 + 16 + 10 = 41 reads in place of 250. The lower bound
        // of 1 keeps the division below defined when taps is 0.
        run = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(taps))));
        runs = taps / run;
        rest = taps - runs * run;
    }
};

// A long tent along one axis put together from sums of runs of texels, at a cost that grows with
// the square root of its length; short ones take the direct window. The programs are built on
// first need, for both axes of one call.
class Runs {
public:
    explicit Runs(GPUHelper* helper) : m_pHelper(helper), m_Run(helper), m_Comb(helper) {}
    // False when a target was refused (what was drawn before stays).
    bool Tent(Program& direct, const TextureParams& from, const TextureParams& to, int length, bool isVertical);
    // False when the runs could not be set up (the direct window was drawn instead).
    bool Ok() const { return m_bOk; }

private:
    GPUHelper* m_pHelper;
    Program m_Run, m_Comb;
    // m_bBuilt says the build was tried and m_bReady that it worked, so a failed build is not
    // repeated for the second axis. m_bOk, once cleared by a long tent that fell back to the
    // direct window, stays false for the object's life.
    bool m_bBuilt = false, m_bReady = false, m_bOk = true;
};

// Blurs one axis from `from` into `to`. The caller passes `direct` already built and matching
// isVertical, because any length may end up using it. The two textures must differ, since one is
// sampled while the other is drawn.
bool Runs::Tent(Program& direct, const TextureParams& from, const TextureParams& to, int length, bool isVertical) {
    // Lengths 4 and 5 both have reach 2 and are told apart by odd alone. Lengths 0 and 1 have
    // reach 0, so only the centre texel is left.
    const int reach = length / 2, odd = length % 2;
    if (length >= kRunsFrom && !m_bBuilt) {
        m_bBuilt = true;
        m_bReady = m_Run.Build(CommonShaders::ssVertexDefault, CommonShaders::ssBlur_Run) &&
                   m_Comb.Build(CommonShaders::ssVertexBiTexture, CommonShaders::ssBlur_Comb);
    }
    // The sums run past the picture's edges by the reach on either side, so that every box the
    // tent needs is there, edges replicated.
    const PixelFormat floats = Swapped(from) ? kPixelFormatARGB32F : kPixelFormatBGRA32F;
    // Only the tent's own axis is widened: a picture 1000 texels wide under a horizontal tent of
    // 601 has reach 300 and gets sums 1600 wide. The pictures are float because they hold
    // undivided sums, which pass 1 easily.
    const int w = from.nRoiWidth + (isVertical ? 0 : 2 * reach), h = from.nRoiHeight + (isVertical ? 2 * reach : 0);
    Temporary sums(m_pHelper), boxes(m_pHelper);
    // The length is tested first, so a short tent allocates no float pictures.
    const bool runs = length >= kRunsFrom && m_bReady && sums.Create(w, h, floats) && boxes.Create(w, h, floats) &&
                      SetFilter(sums.Get(), GL_NEAREST) && SetFilter(boxes.Get(), GL_NEAREST);
    if (!runs) {
        // A short tent comes here as a matter of course and leaves the flag alone. A long one
        // comes here only when its set-up failed: the picture is still drawn, but Ok() reports the
        // failure from then on.
        m_bOk = m_bOk && length < kRunsFrom;
        if (!m_pHelper->SetRenderTarget(&to))
            return false;
        direct.Bind();
        // The program takes the reach, not the window length; isOdd supplies what the halving
        // lost.
        direct->SetInt1("blurSize", reach);
        direct->SetInt1("isOdd", odd);
        m_pHelper->BuildQuad(from, false, nullptr);
        return true;
    }

    // The tent of offsets lo..reach is a box of a texels convolved with a box of b texels (their
    // widths add up to the tent's less one); each box is runs of texels summed first, then so many
    // runs and the texels over.
    const int lo = 1 - odd - reach;
    // The convolution spans a + b - 1 texels. Length 601 has reach 300 and a = b = 301, giving
    // 601; length 600 has a = 300 and b = 301, giving 600.
    const int a = odd ? reach + 1 : reach, b = reach + 1;
    // Box B is centred as nearly as whole texels allow, and box A starts where the two first
    // offsets add up to lo. For length 600, lo is -299 and firstB is -150, so A covers -149..150
    // and B covers -150..150; together they reach -299..300.
    const int firstB = -(b / 2);
    const RunBox boxA(a, lo - firstB), boxB(b, firstB);
    const float ax = isVertical ? 0.0f : 1.0f, ay = isVertical ? 1.0f : 0.0f;
    // Writes to each texel of sums the total of `taps` neighbours along the axis. Both boxes share
    // the sums picture, so a run pass must be followed by its own comb pass before the next run
    // pass overwrites it.
    auto runPass = [&](const TextureParams& source, int taps, int offset) {
        if (!m_pHelper->SetRenderTarget(&sums.Get()))
            return false;
        m_Run.Bind();
        m_Run->SetInt1("nTaps", taps);
        m_Run->SetInt1("nOffset", offset);
        m_Run->SetFloat2("vAxis", ax, ay);
        m_pHelper->BuildQuad(source, false, nullptr);
        return true;
    };
    // Completes a box: whole runs come from sums, the texels over from `source`, the picture those
    // runs were summed from. offset0 and offset1 place a target texel in sums and in source, which
    // may differ in size. The target must be neither of them.
    auto combPass = [&](const TextureParams& source, const TextureParams& target, const RunBox& box, int offset0,
                        int offset1, float divisor) {
        if (!m_pHelper->SetRenderTarget(&target))
            return false;
        m_Comb.Bind();
        m_Comb->SetInt1("nFirst", box.first);
        m_Comb->SetInt1("nRun", box.run);
        m_Comb->SetInt1("nRuns", box.runs);
        m_Comb->SetInt1("nRest", box.rest);
        m_Comb->SetInt1("nOffset0", offset0);
        m_Comb->SetInt1("nOffset1", offset1);
        // The first box passes 1 and stays a plain sum; only the last pass divides, by a * b. That
        // product is the total of the tent's weights: for length 5 it is 3 * 3 = 9, equal to 1 + 2
        // + 3 + 2 + 1.
        m_Comb->SetFloat1("fDivisor", divisor);
        m_Comb->SetFloat2("vAxis", ax, ay);
        m_pHelper->BuildQuad(sums.Get(), source, false, nullptr);
        return true;
    };
    // Texel t of the wide pictures stands for t - reach of the picture.
    return runPass(from, boxA.run, -reach) && combPass(from, boxes.Get(), boxA, 0, -reach, 1.0f) &&
           runPass(boxes.Get(), boxB.run, 0) &&
           combPass(boxes.Get(), to, boxB, reach, reach, static_cast<float>(a) * static_cast<float>(b));
}

}  // namespace

bool CBlur::Run(const TextureParams& src, const TextureParams& dst, int kx, int ky, TextureParams* temporary,
                bool withFormat, bool twinTemporary) {
    // Lengths of 0 pass and negative ones do not. The sizes must agree because a blur does not
    // scale.
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst) || kx < 0 || ky < 0 ||
        !IsTexturesEqual(src, dst, withFormat))
        return false;
    if (temporary) {
        // For a twin the exact format test is dropped here and replaced by the one below, which
        // compares the formats with the swap undone. A channel-swapped temporary of the same
        // storage passes, an 8-bit one for a float source does not.
        if (!CheckTexture(*temporary) || !IsTexturesEqual(src, *temporary, withFormat && !twinTemporary))
            return false;
        if (withFormat && twinTemporary &&
            UnswappedFormat(src.pfPixelFormat) != UnswappedFormat(temporary->pTexture->GetPixelFormat()))
            return false;
    }

    // Both direct programs are built even when the lengths call for runs, since Tent falls back on
    // them if the runs cannot be set up.
    Program horizontal(m_pHelper), vertical(m_pHelper);
    if (!horizontal.Build(CommonShaders::ssVertexDefault, CommonShaders::ssBlur_HBlur) ||
        !vertical.Build(CommonShaders::ssVertexDefault, CommonShaders::ssBlur_VBlur))
        return false;
    Temporary made(m_pHelper);
    TextureParams* between = temporary;
    // The picture made here lives in `made` until the function returns, so the pointer stays good
    // through both passes.
    if (!between) {
        if (!made.Create(src.nRoiWidth, src.nRoiHeight, src.pfPixelFormat))
            return false;
        between = &made.Get();
    }

    // Each call stands to the left of `&& ok`, so it runs even after an earlier one failed. The
    // blur is then drawn all the same and the failure only shows in the result.
    bool ok = SetFilter(src, GL_NEAREST);
    ok = SetFilter(*between, GL_NEAREST) && ok;
    ok = m_pHelper->Blender().Disable() && ok;

    // A pass after a refused target would draw into another picture.
    Runs runs(m_pHelper);
    // One Runs object serves both axes, so its programs are built at most once. The source is read
    // only by the vertical pass, before dst is drawn, which is what allows src to be dst.
    if (!runs.Tent(vertical, src, *between, ky, true) || !runs.Tent(horizontal, *between, dst, kx, false))
        return false;
    // False can therefore come with a finished picture: a filter or blend step failed, or a long
    // tent had to take the direct window.
    return ok && runs.Ok();
}

bool CBlur::IsSupported() {
    // The run programs are required whatever length will be asked for, because the test takes no
    // length.
    return Builds(m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssBlur_HBlur) &&
           Builds(m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssBlur_VBlur) &&
           Builds(m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssBlur_Run) &&
           Builds(m_pHelper, CommonShaders::ssVertexBiTexture, CommonShaders::ssBlur_Comb);
}

// ---------------------------------------------------------------------------------------------
// Bilateral smoothing

CBilateralFast::Constants CBilateralFast::GetConstants(int kernel, float rangeSigma, float spatial) {
    // Works out the weights of a window of 2h + 1 texels, centre included. Kernel 5 with spatial
    // 0.1 gives h = 2 and a step of 0.25, so fPosScale is -3.125; the neighbours weigh exp(-3.125)
    // and exp(-12.5), and fPosAdjustment is about -0.084. The spatial value must not be 0, since
    // its square is a divisor.
    Constants c{};
    const int h = kernel >> 1;
    const float s = spatial;
    const float gauss = -1.0f / (2 * s * s);
    float sum = 0;
    for (int i = 1; i <= h; ++i) {
        // Spreads the h neighbours evenly, the outermost at half of 1.1 - s. A larger s thus
        // widens the curve and also draws the samples closer together.
        const float t = 0.5f * (1.1f - s) * static_cast<float>(i) / static_cast<float>(h);
        sum += static_cast<float>(std::exp(static_cast<double>(t * t * gauss)));
    }
    c.nKernelHalfSize = h;
    // The sum covers one side, so twice the sum plus the centre's 1 is the whole position weight.
    // As a negative logarithm it can be added to an exponent, where it divides by that total. A
    // window of one texel gives 0.
    c.fPosAdjustment = static_cast<float>(-std::log(2.0 * sum + 1.0));
    // A window of one texel has no neighbours to place.
    const float step = h > 0 ? std::fabs(1.1f - s) * 0.5f / static_cast<float>(h) : 0.0f;
    // The squared step is folded in, so multiplying by the square of a whole texel offset gives
    // the same exponent as t in the loop above.
    c.fPosScale = -0.5f / (s * s) * step * step;
    c.fValScale = -0.5f / (rangeSigma * rangeSigma);
    // A range sigma of 0 weighs every other value at nothing; the centre keeps weight 1 because the
    // program multiplies this by a zero distance, which the infinite scale would turn into NaN.
    if (!std::isfinite(c.fValScale))
        c.fValScale = -FLT_MAX;
    return c;
}

bool CBilateralFast::ProcessDirection(const TextureParams& src, const TextureParams& dst, int kernel,
                                      float rangeSigma, float spatial, Direction direction) {
    // The formats may differ, since the program gets a swap uniform; the sizes may not.
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst) || !IsTexturesEqual(src, dst, false) || kernel < 0 ||
        (direction != kVertical && direction != kHorizontal))
        return false;
    // Kernel 0 becomes a copy, which also puts the channel order right. Kernel 1 goes on to the
    // program with a half size of 0.
    if (kernel == 0)
        return CCopy(m_pHelper).Process(src, dst);

    Program program(m_pHelper);
    bool ok = program.Build(CommonShaders::ssVertexDefault, direction == kVertical
                                                                ? CommonShaders::ssBilateralFast_Vertical
                                                                : CommonShaders::ssBilateralFast_Horizontal);
    // SetRenderTarget stands on the left and is called even when the build failed, so dst may be
    // the current target after a false return.
    ok = m_pHelper->SetRenderTarget(&dst) && ok;
    if (!ok)
        return false;
    const Constants c = GetConstants(kernel, rangeSigma, spatial);
    program.Bind();
    program->SetInt1("SwapChannels", Flag(Swapped(src) != Swapped(dst)));
    program->SetInt1("nKernelHalfSize", c.nKernelHalfSize);
    program->SetFloat1("fPosScale", c.fPosScale);
    program->SetFloat1("fValScale", c.fValScale);
    program->SetFloat1("fPosAdjustment", c.fPosAdjustment);
    m_pHelper->BuildQuad(src, false, nullptr);
    // True means that the program was built and the target accepted; the results of the bind, the
    // uniforms and the draw are not looked at.
    return true;
}

bool CBilateralFast::IsSupported() {
    return CCopy(m_pHelper).IsSupported() &&
           Builds(m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssBilateralFast_Vertical) &&
           Builds(m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssBilateralFast_Horizontal);
}

int CSmooth::KernelSize(int height, float radius, bool doubled) {
    // Single precision throughout, the height divided as a float: the processor's smoothing
    // computes its window the same way, and the two renders of an effect must agree.
    const float reach = static_cast<float>(height) / 240.0f * (doubled ? 2.0f : 1.0f) * radius * 15.0f;
    // Written as a negation so that NaN is caught together with large values, before the
    // conversion to int below would be undefined for them. 619 is also what the last reach under
    // the limit gives: 309.9 becomes 618, then 619.
    if (!(reach < 310.0f))
        return 619;
    // Height 720 with radius 0.5, not doubled, has a reach of 3 * 0.5 * 15 = 22.5, which makes 44
    // here and 45 on return.
    int k = 2 * static_cast<int>(reach);
    if (k <= 2)
        k = 3;
    // The product above is even, so setting the lowest bit adds the centre texel; the minimum of 3
    // is odd already.
    return k | 1;
}

bool CSmooth::Process(const TextureParams& src, const TextureParams& dst, float f1, float f2, float radius,
                      float contrast, bool doubled) {
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst) || !IsTexturesEqual(src, dst, false) || radius < 0)
        return false;
    // A NaN radius slips through the test for negative values and is caught by this one: it
    // copies, as a radius of 0 does.
    if (!(radius > 0))
        return CCopy(m_pHelper).Process(src, dst);

    Temporary between(m_pHelper);
    if (!between.Create(src.nRoiWidth, src.nRoiHeight, Swapped(src) ? kPixelFormatARGB8 : kPixelFormatBGRA8))
        return false;
    // Built before the first pass, so that a failure here returns with dst not yet drawn.
    Program curve(m_pHelper);
    if (!curve.Build(CommonShaders::ssVertexDefault, CommonShaders::ssSmooth_Contrast))
        return false;

    // The window follows the height of the region for both directions, so the smoothing spreads
    // equally far across and down.
    const int k = KernelSize(src.nRoiHeight, radius, doubled);
    const float rangeSigma = f2 * f2 * f2;
    // GetConstants divides by the square of this value, so the lower bound keeps f1 = 0 from
    // dividing by zero. An f1 of 0.5 gives 0.25.
    const float spatial = std::max(0.0001f, f1 * f1);
    const TextureParams& temporary = between.Get();
    // Draws the temporary through the curve into whatever target is current, turning the channels
    // from the temporary's order, which is that of src, into that of dst.
    auto contrastPass = [&] {
        curve.Bind();
        curve->SetInt1("SwapChannelsSrc", Flag(Swapped(temporary)));
        curve->SetInt1("SwapChannelsDst", Flag(Swapped(dst)));
        curve->SetFloat1("fContrast", contrast);
        m_pHelper->BuildQuad(temporary, false, nullptr);
    };

    // Each contrast pass draws only once its direction is done and dst is the target again.
    CBilateralFast bilateral(m_pHelper);
    // The picture travels from src to the temporary, to dst, back to the temporary and to dst
    // again. A failure part-way can leave dst with only the horizontal half done.
    if (!bilateral.ProcessDirection(src, temporary, k, rangeSigma, spatial, CBilateralFast::kHorizontal) ||
        !m_pHelper->SetRenderTarget(&dst))
        return false;
    contrastPass();
    if (!bilateral.ProcessDirection(dst, temporary, k, rangeSigma, spatial, CBilateralFast::kVertical) ||
        !m_pHelper->SetRenderTarget(&dst))
        return false;
    contrastPass();
    return true;
}

bool CSmooth::IsSupported() { return CCopy(m_pHelper).IsSupported() && CBilateralFast(m_pHelper).IsSupported(); }

// ---------------------------------------------------------------------------------------------
// Blends

namespace {

// The end marker and values outside the enumeration give null, which Process and IsSupported both
// turn into false.
const GPUHelper::ShaderStruct* BlendStage(CBlend::BlendTypeEnum type) {
    switch (type) {
    case CBlend::kHue: return &CommonShaders::ssBlend_Hue;
    case CBlend::kPop: return &CommonShaders::ssBlend_Pop;
    case CBlend::kScreen: return &CommonShaders::ssBlend_Screen;
    case CBlend::kMultiply: return &CommonShaders::ssBlend_Multiply;
    case CBlend::kLighten: return &CommonShaders::ssBlend_Lighten;
    case CBlend::kDarken: return &CommonShaders::ssBlend_Darken;
    case CBlend::kDodge: return &CommonShaders::ssBlend_Dodge;
    case CBlend::kColorBurn: return &CommonShaders::ssBlend_ColorBurn;
    case CBlend::kNegation: return &CommonShaders::ssBlend_Negation;
    default: return nullptr;
    }
}

}  // namespace

bool CBlend::Process(const TextureParams& src0, const TextureParams& src1, const TextureParams& dst,
                     BlendTypeEnum type, bool monochrome) {
    const GPUHelper::ShaderStruct* stage = BlendStage(type);
    // It is enough that src1 or dst agrees with src0 in size and format; the other one may differ.
    if (!m_pHelper || !stage || !CheckTexture(src0) || !CheckTexture(src1) || !CheckTexture(dst) ||
        !(IsTexturesEqual(src0, src1, true) || IsTexturesEqual(src0, dst, true)))
        return false;
    // The blend is computed in the fragment program, so GL's own blending must be off or the
    // result would be mixed with what dst held before.
    if (!m_pHelper->Blender().Disable())
        return false;
    Program program(m_pHelper);
    if (!program.Build(CommonShaders::ssVertexDefault, *stage) || !SetFilter(src0, GL_NEAREST) ||
        !SetFilter(src1, GL_NEAREST) || !m_pHelper->SetRenderTarget(&dst) || !program.Bind())
        return false;
    if (!program->SetInt1("SwapChannelsSrc0", Flag(Swapped(src0))) ||
        !program->SetInt1("SwapChannelsSrc1", Flag(Swapped(src1))) ||
        !program->SetInt1("SwapChannelsDst", Flag(Swapped(dst))))
        return false;
    // Only the dodge program is given this uniform; for the other types the argument has no
    // effect.
    if (type == kDodge && !program->SetInt1("Monochrome", Flag(monochrome)))
        return false;
    return m_pHelper->BuildQuad(src0, src1, false, nullptr);
}

bool CBlend::IsSupported(BlendTypeEnum type) {
    const GPUHelper::ShaderStruct* stage = BlendStage(type);
    return stage && CCopy(m_pHelper).IsSupported() && Builds(m_pHelper, CommonShaders::ssVertexDefault, *stage);
}

// ---------------------------------------------------------------------------------------------
// Clamp and colour matrix

bool CClamp::Process(const TextureParams& src, const TextureParams& dst, float min, float max) {
    // Equal limits are refused along with reversed ones, and the negated comparison refuses NaN
    // too. The formats must match because the program is given no swap uniform and could not put
    // the channels right.
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst) || !IsTexturesEqual(src, dst, true) || !(min < max))
        return false;
    Program program(m_pHelper);
    if (!program.Build(CommonShaders::ssVertexDefault, CommonShaders::ssClamp_FClamp))
        return false;
    // A failed filter or blend step does not stop the draw, it only turns the result false. A
    // refused target does stop it, since the quad would land in another picture.
    bool ok = SetFilter(src, GL_NEAREST);
    ok = m_pHelper->Blender().Disable() && ok;
    if (!m_pHelper->SetRenderTarget(&dst))
        return false;
    program.Bind();
    program->SetFloat1("fMin", min);
    program->SetFloat1("fMax", max);
    m_pHelper->BuildQuad(src, false, nullptr);
    return ok;
}

bool CClamp::IsSupported() { return Builds(m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssClamp_FClamp); }

bool CColorTwist::Process(const TextureParams& src, const TextureParams& dst, const float matrix[3][4]) {
    // Only the sizes have to agree; differing channel orders are handled by the two swap uniforms.
    if (!m_pHelper || !matrix || !CheckTexture(src) || !CheckTexture(dst) || !IsTexturesEqual(src, dst, false))
        return false;
    Program program(m_pHelper);
    if (!program.Build(CommonShaders::ssVertexDefault, CommonShaders::ssColorTwist_CTwist))
        return false;
    bool ok = SetFilter(src, GL_NEAREST);
    ok = m_pHelper->Blender().Disable() && ok;
    if (!m_pHelper->SetRenderTarget(&dst))
        return false;
    program.Bind();
    program->SetInt1("SwapChannelsSrc", Flag(Swapped(src)));
    program->SetInt1("SwapChannelsDst", Flag(Swapped(dst)));
    // The matrix's columns: the weights of red, green and blue in, then the offsets.
    static const char* const s_columns[4] = {"colorMatrix1", "colorMatrix2", "colorMatrix3", "colorMatrix4"};
    // The matrix is stored by rows but sent by columns. An offset of 0.1 in matrix[0][3] ends up
    // as the first component of colorMatrix4 and so is added to red alone.
    for (int column = 0; column < 4; ++column)
        program->SetFloat3(s_columns[column], matrix[0][column], matrix[1][column], matrix[2][column]);
    m_pHelper->BuildQuad(src, false, nullptr);
    return ok;
}

bool CColorTwist::IsSupported() {
    return Builds(m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssColorTwist_CTwist);
}

// ---------------------------------------------------------------------------------------------
// Two sources

namespace {

// The common strict pass of CCombine and CMix up to their own uniforms.
bool PrepareTwoSources(GPUHelper* helper, Program& program, const GPUHelper::ShaderStruct& fragment,
                       const TextureParams& src0, const TextureParams& src1, const TextureParams& dst) {
    // Sampling a texture while drawing into it is undefined in GL, so dst must be a different
    // texture object from both sources. Separate regions of one texture are refused as well.
    if (!helper || !CGPUProcessor::CheckTexture(src0) || !CGPUProcessor::CheckTexture(src1) ||
        !CGPUProcessor::CheckTexture(dst) || dst.pTexture == src0.pTexture || dst.pTexture == src1.pTexture)
        return false;
    // On success the program is bound and dst is the target, so the caller has only to set its own
    // uniforms and draw, with no other bind in between.
    return program.Build(CommonShaders::ssVertexBiTexture, fragment) && SetFilter(src0, GL_NEAREST) &&
           SetFilter(src1, GL_NEAREST) && helper->Blender().Disable() && helper->SetRenderTarget(&dst) &&
           program.Bind() && program->SetInt1("SwapChannelsSrc0", Flag(Swapped(src0))) &&
           program->SetInt1("SwapChannelsSrc1", Flag(Swapped(src1))) &&
           program->SetInt1("SwapChannelsDst", Flag(Swapped(dst)));
}

}  // namespace

bool CCombine::Process(const TextureParams& src0, const TextureParams& src1, const TextureParams& dst, float c0,
                       float c1, float low, float high) {
    // Tested here although PrepareTwoSources tests it again, because the Program is made from the
    // helper before that call.
    if (!m_pHelper)
        return false;
    Program program(m_pHelper);
    // With both coefficients 1 and limits 0 and 1, values of 0.7 and 0.6 add up to 1.3 and are
    // written as 1.
    return PrepareTwoSources(m_pHelper, program, CommonShaders::ssCombine_FCombine, src0, src1, dst) &&
           program->SetFloat2("vCoefficients", c0, c1) && program->SetFloat2("vClamp", low, high) &&
           m_pHelper->BuildQuad(src0, src1, false, nullptr);
}

bool CCombine::IsSupported() {
    return Builds(m_pHelper, CommonShaders::ssVertexBiTexture, CommonShaders::ssCombine_FCombine);
}

bool CMix::Process(const TextureParams& src0, const TextureParams& src1, const TextureParams& dst, float w0,
                   float w1, float w2, float w3) {
    if (!m_pHelper)
        return false;
    Program program(m_pHelper);
    // A weight of 0.25 turns 0.2 in src0 and 0.6 in src1 into 0.75 * 0.2 + 0.25 * 0.6 = 0.3. The
    // weights are passed on without a range check.
    return PrepareTwoSources(m_pHelper, program, CommonShaders::ssMix_FMix, src0, src1, dst) &&
           program->SetFloat4("vMix", w0, w1, w2, w3) && m_pHelper->BuildQuad(src0, src1, false, nullptr);
}

bool CMix::Process(const TextureParams& src0, const TextureParams& src1, const TextureParams& dst, float w) {
    // The one weight also goes to alpha; to keep the alpha of src0, call the longer form with w3 =
    // 0.
    return Process(src0, src1, dst, w, w, w, w);
}

bool CMix::IsSupported() { return Builds(m_pHelper, CommonShaders::ssVertexBiTexture, CommonShaders::ssMix_FMix); }

}  // namespace GPUProcessors
