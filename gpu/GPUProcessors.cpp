// Copies, blurs, bilateral smoothing, blends, clamping, colour matrices and weighted sums.
#include "gpu/GPUProcessors.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "gpu/GLHeaders.h"
#include "gpu/GPUProcessorsCommon.h"

namespace GPUProcessors {

namespace detail {

bool Builds(GPUHelper* helper, const GPUHelper::ShaderStruct& vertex, const GPUHelper::ShaderStruct& fragment,
            bool automaticUniforms) {
    if (!helper)
        return false;
    Program program(helper, automaticUniforms);
    return program.Build(vertex, fragment);
}

bool IsFloatFormat(PixelFormat format) {
    return format == kPixelFormatBGRA32F || format == kPixelFormatARGB32F || format == kPixelFormatRGBA32F_GPU ||
           format == kPixelFormatRGBA32FSwapped_GPU;
}

bool SetFilter(const TextureParams& texture, uint32_t filter) {
    return texture.pTexture && texture.pTexture->SetFilter(filter);
}

void ClearRegion(GPUHelper* helper, const TextureParams& target) {
    GLint box[4] = {0, 0, 0, 0};
    const bool scissored = ::glIsEnabled(GL_SCISSOR_TEST);
    ::glGetIntegerv(GL_SCISSOR_BOX, box);
    ::glEnable(GL_SCISSOR_TEST);
    ::glScissor(target.nRoiLeft, target.nRoiTop, target.nRoiWidth, target.nRoiHeight);
    helper->ClearCurrentRT(0, 0, 0, 0);
    ::glScissor(box[0], box[1], box[2], box[3]);
    if (!scissored)
        ::glDisable(GL_SCISSOR_TEST);
}

}  // namespace detail

using namespace detail;

// ---------------------------------------------------------------------------------------------

bool CGPUProcessor::CheckTexture(const TextureParams& texture) {
    return texture.nRoiWidth > 0 && texture.nRoiHeight > 0 && texture.pTexture && texture.pTexture->IsValid();
}

bool CGPUProcessor::IsTexturesEqual(const TextureParams& a, const TextureParams& b, bool withFormat) {
    if (a.nRoiWidth != b.nRoiWidth || a.nRoiHeight != b.nRoiHeight)
        return false;
    if (!withFormat)
        return true;
    return a.pTexture && b.pTexture && a.pTexture->GetPixelFormat() == b.pTexture->GetPixelFormat();
}

// ---------------------------------------------------------------------------------------------
// Copies

bool CCopy::Process(const TextureParams& src, const TextureParams& dst) {
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst))
        return false;
    if (!m_pHelper->SetRenderTarget(&dst))
        return false;
    return ToCurrentRT(src, Swapped(src) != Swapped(dst));
}

bool CCopy::ToCurrentRT(const TextureParams& src, bool swap) {
    if (!m_pHelper || !CheckTexture(src))
        return false;
    Program program(m_pHelper);
    return program.Build(CommonShaders::ssVertexDefault, CommonShaders::ssCopy_FCopy) &&
           SetFilter(src, GL_NEAREST) && m_pHelper->Blender().Disable() && program.Bind() &&
           program->SetInt1("SwapChannels", Flag(swap)) && m_pHelper->BuildQuad(src, false, nullptr);
}

bool CCopy::IsSupported() {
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
    if (!program.Build(CommonShaders::ssVertexDefault, CommonShaders::ssCopy_FCopy) ||
        !m_pHelper->Blender().Disable() || !SetFilter(src, GL_LINEAR))
        return false;
    const bool drawn = program.Bind() && program->SetInt1("SwapChannels", Flag(swap)) &&
                       m_pHelper->BuildQuad(src, false, nullptr);
    // Other operations sample this texture texel by texel: the filter goes back whatever happened.
    const bool restored = SetFilter(src, GL_NEAREST);
    return drawn && restored;
}

// ---------------------------------------------------------------------------------------------
// Blur

bool CBlur::Process(const TextureParams& src, const TextureParams& dst, int kx, int ky, TextureParams* temporary,
                    bool withFormat) {
    return Run(src, dst, kx, ky, temporary, withFormat, false);
}

bool CBlur::Run(const TextureParams& src, const TextureParams& dst, int kx, int ky, TextureParams* temporary,
                bool withFormat, bool twinTemporary) {
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst) || kx < 0 || ky < 0 ||
        !IsTexturesEqual(src, dst, withFormat))
        return false;
    if (temporary) {
        if (!CheckTexture(*temporary) || !IsTexturesEqual(src, *temporary, withFormat && !twinTemporary))
            return false;
        if (withFormat && twinTemporary &&
            UnswappedFormat(src.pTexture->GetPixelFormat()) != UnswappedFormat(temporary->pTexture->GetPixelFormat()))
            return false;
    }

    Program horizontal(m_pHelper), vertical(m_pHelper);
    if (!horizontal.Build(CommonShaders::ssVertexDefault, CommonShaders::ssBlur_HBlur) ||
        !vertical.Build(CommonShaders::ssVertexDefault, CommonShaders::ssBlur_VBlur))
        return false;
    Temporary made(m_pHelper);
    TextureParams* between = temporary;
    if (!between) {
        if (!made.Create(src.nRoiWidth, src.nRoiHeight, src.pfPixelFormat))
            return false;
        between = &made.Get();
    }

    bool ok = SetFilter(src, GL_NEAREST);
    ok = SetFilter(*between, GL_NEAREST) && ok;
    ok = m_pHelper->Blender().Disable() && ok;

    // A pass after a refused target would draw into another picture.
    if (!m_pHelper->SetRenderTarget(between))
        return false;
    vertical.Bind();
    vertical->SetInt1("blurSize", ky / 2);
    vertical->SetInt1("isOdd", ky % 2);
    m_pHelper->BuildQuad(src, false, nullptr);

    if (!m_pHelper->SetRenderTarget(&dst))
        return false;
    horizontal.Bind();
    horizontal->SetInt1("blurSize", kx / 2);
    horizontal->SetInt1("isOdd", kx % 2);
    m_pHelper->BuildQuad(*between, false, nullptr);
    return ok;
}

bool CBlur::IsSupported() {
    return Builds(m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssBlur_HBlur) &&
           Builds(m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssBlur_VBlur);
}

// ---------------------------------------------------------------------------------------------
// Bilateral smoothing

CBilateralFast::Constants CBilateralFast::GetConstants(int kernel, float rangeSigma, float spatial) {
    Constants c{};
    const int h = kernel >> 1;
    const float s = spatial;
    const float gauss = -1.0f / (2 * s * s);
    float sum = 0;
    for (int i = 1; i <= h; ++i) {
        const float t = 0.5f * (1.1f - s) * static_cast<float>(i) / static_cast<float>(h);
        sum += static_cast<float>(std::exp(static_cast<double>(t * t * gauss)));
    }
    c.nKernelHalfSize = h;
    c.fPosAdjustment = static_cast<float>(-std::log(2.0 * sum + 1.0));
    // A window of one texel has no neighbours to place.
    const float step = h > 0 ? std::fabs(1.1f - s) * 0.5f / static_cast<float>(h) : 0.0f;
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
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst) || !IsTexturesEqual(src, dst, false) || kernel < 0 ||
        (direction != kVertical && direction != kHorizontal))
        return false;
    if (kernel == 0)
        return CCopy(m_pHelper).Process(src, dst);

    Program program(m_pHelper);
    bool ok = program.Build(CommonShaders::ssVertexDefault, direction == kVertical
                                                                ? CommonShaders::ssBilateralFast_Vertical
                                                                : CommonShaders::ssBilateralFast_Horizontal);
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
    if (!(reach < 310.0f))
        return 619;
    int k = 2 * static_cast<int>(reach);
    if (k <= 2)
        k = 3;
    return k | 1;
}

bool CSmooth::Process(const TextureParams& src, const TextureParams& dst, float f1, float f2, float radius,
                      float contrast, bool doubled) {
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst) || !IsTexturesEqual(src, dst, false) || radius < 0)
        return false;
    if (!(radius > 0))
        return CCopy(m_pHelper).Process(src, dst);

    Temporary between(m_pHelper);
    if (!between.Create(src.nRoiWidth, src.nRoiHeight, Swapped(src) ? kPixelFormatARGB8 : kPixelFormatBGRA8))
        return false;
    Program curve(m_pHelper);
    if (!curve.Build(CommonShaders::ssVertexDefault, CommonShaders::ssSmooth_Contrast))
        return false;

    const int k = KernelSize(src.nRoiHeight, radius, doubled);
    const float rangeSigma = f2 * f2 * f2;
    const float spatial = std::max(0.0001f, f1 * f1);
    const TextureParams& temporary = between.Get();
    auto contrastPass = [&] {
        curve.Bind();
        curve->SetInt1("SwapChannelsSrc", Flag(Swapped(temporary)));
        curve->SetInt1("SwapChannelsDst", Flag(Swapped(dst)));
        curve->SetFloat1("fContrast", contrast);
        m_pHelper->BuildQuad(temporary, false, nullptr);
    };

    // Each contrast pass draws only once its direction is done and dst is the target again.
    CBilateralFast bilateral(m_pHelper);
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
    if (!m_pHelper || !stage || !CheckTexture(src0) || !CheckTexture(src1) || !CheckTexture(dst) ||
        !(IsTexturesEqual(src0, src1, true) || IsTexturesEqual(src0, dst, true)))
        return false;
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
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst) || !IsTexturesEqual(src, dst, true) || !(min < max))
        return false;
    Program program(m_pHelper);
    if (!program.Build(CommonShaders::ssVertexDefault, CommonShaders::ssClamp_FClamp))
        return false;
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
    if (!helper || !CGPUProcessor::CheckTexture(src0) || !CGPUProcessor::CheckTexture(src1) ||
        !CGPUProcessor::CheckTexture(dst) || dst.pTexture == src0.pTexture || dst.pTexture == src1.pTexture)
        return false;
    return program.Build(CommonShaders::ssVertexBiTexture, fragment) && SetFilter(src0, GL_NEAREST) &&
           SetFilter(src1, GL_NEAREST) && helper->Blender().Disable() && helper->SetRenderTarget(&dst) &&
           program.Bind() && program->SetInt1("SwapChannelsSrc0", Flag(Swapped(src0))) &&
           program->SetInt1("SwapChannelsSrc1", Flag(Swapped(src1))) &&
           program->SetInt1("SwapChannelsDst", Flag(Swapped(dst)));
}

}  // namespace

bool CCombine::Process(const TextureParams& src0, const TextureParams& src1, const TextureParams& dst, float c0,
                       float c1, float low, float high) {
    if (!m_pHelper)
        return false;
    Program program(m_pHelper);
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
    return PrepareTwoSources(m_pHelper, program, CommonShaders::ssMix_FMix, src0, src1, dst) &&
           program->SetFloat4("vMix", w0, w1, w2, w3) && m_pHelper->BuildQuad(src0, src1, false, nullptr);
}

bool CMix::Process(const TextureParams& src0, const TextureParams& src1, const TextureParams& dst, float w) {
    return Process(src0, src1, dst, w, w, w, w);
}

bool CMix::IsSupported() { return Builds(m_pHelper, CommonShaders::ssVertexBiTexture, CommonShaders::ssMix_FMix); }

}  // namespace GPUProcessors
