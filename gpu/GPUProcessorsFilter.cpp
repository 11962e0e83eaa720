// Kernels in tiles and 3 x 3, the histogram by point scatter, the median's capability test, noise.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gpu/GLHeaders.h"
#include "gpu/GPUProcessors.h"
#include "gpu/GPUProcessorsCommon.h"

namespace GPUProcessors {

using namespace detail;

// ---------------------------------------------------------------------------------------------
// Filters

std::vector<CFilter::Tile> CFilter::Tiles(int width, int height, const float* kernel, int anchorX, int anchorY) {
    std::vector<Tile> tiles;
    if (!kernel || width <= 0 || height <= 0)
        return tiles;
    for (int ty = 0; ty < (height + 3) / 4; ++ty) {
        for (int tx = 0; tx < (width + 3) / 4; ++tx) {
            Tile t{};
            for (int k = 0; k < 4; ++k)
                for (int l = 0; l < 4; ++l) {
                    const int row = 4 * ty + k, column = 4 * tx + l;
                    t.fMatrix[k * 4 + l] = row < height && column < width ? kernel[row * width + column] : 0.0f;
                }
            t.nShiftX = 4 * tx - anchorX;
            t.nShiftY = 4 * ty - anchorY;
            tiles.push_back(t);
        }
    }
    return tiles;
}

std::vector<float> CFilter::ReverseKernel(const float* kernel, int width, int height) {
    std::vector<float> reversed;
    if (!kernel || width <= 0 || height <= 0)
        return reversed;
    reversed.resize(static_cast<size_t>(width) * height);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            reversed[static_cast<size_t>(j) * width + i] = kernel[(height - 1 - j) * width + (width - 1 - i)];
    return reversed;
}

namespace {

constexpr int kLineTaps = 32;  // taps of one line pass (Filter_Line.glsl)

// The kernel as column[j] * row[i], when it is that product to within float rounding (a Gaussian's
// weights are products of two exponentials): two one-dimensional passes then do the work of a pass
// per 4 x 4 tile.
bool Factor(const float* kernel, int width, int height, std::vector<float>& row, std::vector<float>& column) {
    if (width < 2 || height < 2)
        return false;
    int p = 0, q = 0;
    float peak = 0;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            if (std::fabs(kernel[j * width + i]) > peak) {
                peak = std::fabs(kernel[j * width + i]);
                p = j;
                q = i;
            }
    if (!(peak > 0) || !std::isfinite(peak))
        return false;
    row.assign(kernel + static_cast<size_t>(p) * width, kernel + static_cast<size_t>(p + 1) * width);
    column.resize(static_cast<size_t>(height));
    for (int j = 0; j < height; ++j)
        column[j] = kernel[j * width + q] / kernel[p * width + q];
    const float tolerance = 1e-6f * peak;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            if (!(std::fabs(kernel[j * width + i] - column[j] * row[i]) <= tolerance))
                return false;
    return true;
}

int LinePasses(const std::vector<float>& weights) {
    return static_cast<int>((weights.size() + kLineTaps - 1) / kLineTaps);
}

// The line kernel along one axis from src into the current target, its first tap `first` texels
// away; the passes of a kernel longer than one pass add up by blending, so the target is then a
// float one, cleared, with additive blending on.
void DrawLine(GPUHelper* helper, Program& program, const TextureParams& src, const std::vector<float>& weights,
              int first, bool vertical) {
    for (size_t start = 0; start < weights.size(); start += kLineTaps) {
        float w[kLineTaps] = {};
        for (size_t k = 0; k < kLineTaps && start + k < weights.size(); ++k)
            w[k] = weights[start + k];
        program.Bind();
        program->SetMatf4("fWeights0", false, w);
        program->SetMatf4("fWeights1", false, w + 16);
        program->SetInt1("nFirst", first + static_cast<int>(start));
        program->SetFloat2("vAxis", vertical ? 0.0f : 1.0f, vertical ? 1.0f : 0.0f);
        helper->BuildQuad(src, false, nullptr);
    }
}

// Selects `target` for a line of `passes` passes: cleared and adding up when there are several.
// False when the target or the blend state was refused.
bool StartLine(GPUHelper* helper, const TextureParams& target, int passes) {
    if (!helper->SetRenderTarget(&target))
        return false;
    if (passes == 1)
        return helper->Blender().Disable();
    ClearRegion(helper, target);
    return helper->Blender().Enable(GPUHelper::kBlendAdd, GPUHelper::kBlendAdd) &&
           helper->Blender().BlendFuncSeparate(GPUHelper::kOne, GPUHelper::kOne, GPUHelper::kOne, GPUHelper::kOne);
}

}  // namespace

bool CFilter::Process(const TextureParams& src, const TextureParams& dst, int width, int height, const float* kernel,
                      int anchorX, int anchorY) {
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst) || !IsTexturesEqual(src, dst, false) || !kernel ||
        anchorX < 0 || anchorX >= width || anchorY < 0 || anchorY >= height)
        return false;
    std::vector<float> row, column;
    if (Factor(kernel, width, height, row, column))
        return ProcessSeparable(src, dst, row, column, anchorX, anchorY);

    Program program(m_pHelper);
    if (!program.Build(CommonShaders::ssVertexDefault, CommonShaders::ssFilter_FShader))
        return false;
    bool ok = SetFilter(src, GL_NEAREST);
    ok = m_pHelper->Blender().Disable() && ok;

    // The tiles add up by blending, which an 8-bit target would round and clip at every pass.
    Temporary sums(m_pHelper);
    const bool inPlace = IsFloatFormat(dst.pfPixelFormat);
    if (!inPlace &&
        !sums.Create(dst.nRoiWidth, dst.nRoiHeight, Swapped(dst) ? kPixelFormatARGB32F : kPixelFormatBGRA32F))
        return false;
    const TextureParams& target = inPlace ? dst : sums.Get();

    // Tiles drawn after a refused target would land in another picture; a blend state that did
    // not take would leave a sum of the wrong tiles: that decides the result too.
    if (!m_pHelper->SetRenderTarget(&target))
        return false;
    ClearRegion(m_pHelper, target);
    ok = m_pHelper->Blender().Enable(GPUHelper::kBlendAdd, GPUHelper::kBlendAdd) && ok;
    ok = m_pHelper->Blender().BlendFuncSeparate(GPUHelper::kOne, GPUHelper::kOne, GPUHelper::kOne, GPUHelper::kOne) &&
         ok;
    for (const Tile& tile : Tiles(width, height, kernel, anchorX, anchorY)) {
        program.Bind();
        program->SetMatf4("fMatrix", true, tile.fMatrix);
        program->SetInt2("vShift", tile.nShiftX, tile.nShiftY);
        m_pHelper->BuildQuad(src, false, nullptr);
    }
    m_pHelper->Blender().Disable();

    if (!inPlace)
        return ok && CCopy(m_pHelper).Process(sums.Get(), dst);
    return ok;
}

bool CFilter::ProcessSeparable(const TextureParams& src, const TextureParams& dst, const std::vector<float>& row,
                               const std::vector<float>& column, int anchorX, int anchorY) {
    Program program(m_pHelper);
    if (!program.Build(CommonShaders::ssVertexDefault, CommonShaders::ssFilter_Line))
        return false;
    bool ok = SetFilter(src, GL_NEAREST);
    ok = m_pHelper->Blender().Disable() && ok;

    // Down the columns into a float picture (an 8-bit one would round and clip between the two
    // lines), then across into dst; a row longer than one pass adds up in a float target too.
    const PixelFormat floats = Swapped(dst) ? kPixelFormatARGB32F : kPixelFormatBGRA32F;
    Temporary down(m_pHelper), across(m_pHelper);
    if (!down.Create(dst.nRoiWidth, dst.nRoiHeight, floats))
        return false;
    const bool direct = LinePasses(row) == 1 || IsFloatFormat(dst.pfPixelFormat);
    if (!direct && !across.Create(dst.nRoiWidth, dst.nRoiHeight, floats))
        return false;
    ok = SetFilter(down.Get(), GL_NEAREST) && ok;

    // Passes drawn after a refused target would land in another picture.
    if (!StartLine(m_pHelper, down.Get(), LinePasses(column)))
        return false;
    DrawLine(m_pHelper, program, src, column, -anchorY, true);
    const TextureParams& target = direct ? dst : across.Get();
    if (!StartLine(m_pHelper, target, LinePasses(row))) {
        m_pHelper->Blender().Disable();
        return false;
    }
    DrawLine(m_pHelper, program, down.Get(), row, -anchorX, false);
    m_pHelper->Blender().Disable();
    if (!direct)
        return ok && CCopy(m_pHelper).Process(across.Get(), dst);
    return ok;
}

bool CFilter::IsSupported() {
    return CCopy(m_pHelper).IsSupported() &&
           Builds(m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssFilter_FShader) &&
           Builds(m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssFilter_Line);
}

bool CFilter3x3::Process(const TextureParams& src, const TextureParams& dst, const float* matrix, bool inShaderOrder) {
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst) || !IsTexturesEqual(src, dst, true) || !matrix)
        return false;
    Program program(m_pHelper);
    if (!program.Build(CommonShaders::ssVertexDefault, CommonShaders::ssFilter3x3_Filter))
        return false;
    bool ok = SetFilter(src, GL_NEAREST);
    ok = m_pHelper->Blender().Disable() && ok;
    if (!m_pHelper->SetRenderTarget(&dst))
        return false;
    program.Bind();
    // The host takes matrices column by column, the order the program indexes them in.
    program->SetMatf3("fMatrix", !inShaderOrder, matrix);
    m_pHelper->BuildQuad(src, false, nullptr);
    return ok;
}

bool CFilter3x3::IsSupported() {
    return Builds(m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssFilter3x3_Filter);
}

// ---------------------------------------------------------------------------------------------
// Histogram

CHistogram::Planes CHistogram::GetPlanes(ColorPlane plane) {
    switch (plane) {
    case kRed: return {1, {0, 0, 0, 0}, GL_RED, 1};
    case kGreen: return {1, {1, 0, 0, 0}, GL_GREEN, 1};
    case kBlue: return {1, {2, 0, 0, 0}, GL_BLUE, 1};
    case kAlpha: return {1, {3, 0, 0, 0}, GL_ALPHA, 1};
    case kRGB: return {3, {0, 1, 2, 0}, GL_RGB, 3};
    default: return {4, {0, 1, 2, 3}, GL_RGBA, 4};
    }
}

bool CHistogram::ProcessGPU(const TextureParams& src, const TextureParams& dst, ColorPlane plane, int buckets) {
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst) || dst.nRoiHeight != 1 || dst.nRoiWidth != buckets ||
        buckets > 256)
        return false;
    if (!m_pHelper->Has(kARB_pixel_buffer_object) || !m_pHelper->Has(kARB_vertex_buffer_object))
        return false;
    const Planes planes = GetPlanes(plane);
    const size_t pixels = static_cast<size_t>(src.nRoiWidth) * static_cast<size_t>(src.nRoiHeight);
    CGPUBuffer samples(*m_pHelper);
    if (!samples.Create(nullptr, pixels * static_cast<size_t>(planes.nBytesPerPixel), GL_DYNAMIC_DRAW))
        return false;
    bool ok = SetFilter(src, GL_NEAREST);
    ok = m_pHelper->Blender().Disable() && ok;

    // The samples go from src into the buffer; a read-back into no buffer would write through a
    // null pointer, so every step of it decides whether anything is counted.
    ok = m_pHelper->SetRenderTarget(&src, false, false, true) && ok;
    if (ok) {
        ::glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
        ok = m_pHelper->BindBuffer(GL_PIXEL_PACK_BUFFER_ARB, samples.Get());
    }
    if (ok) {
        const bool tight = planes.nBytesPerPixel == 1 || planes.nBytesPerPixel == 3;
        if (tight)
            ::glPixelStorei(GL_PACK_ALIGNMENT, 1);
        ::glReadPixels(src.nRoiLeft, src.nRoiTop, src.nRoiWidth, src.nRoiHeight, planes.nReadFormat, GL_UNSIGNED_BYTE,
                       nullptr);
        if (tight)
            ::glPixelStorei(GL_PACK_ALIGNMENT, 4);
        m_pHelper->BindBuffer(GL_PIXEL_PACK_BUFFER_ARB, nullptr);
    }
    if (!ok)
        return false;

    // Counted here from the mapped buffer: a point drawn per sample cost dozens of full-frame passes,
    // and the counts are whole numbers either way. They go into dst through a float picture of one
    // row, red counts in red and so on (BGRA32F keeps blue, green, red, alpha in memory).
    const uint8_t* bytes = static_cast<const uint8_t*>(samples.Map());
    if (!bytes)
        return false;
    static const int s_memory[4] = {2, 1, 0, 3};
    std::vector<uint32_t> counts(static_cast<size_t>(buckets) * 4, 0);
    const size_t stride = static_cast<size_t>(planes.nBytesPerPixel);
    for (int p = 0; p < planes.nChannels; ++p) {
        uint32_t* slot = counts.data() + s_memory[planes.aChannels[p]];
        const uint8_t* sample = bytes + p;
        for (size_t i = 0; i < pixels; ++i, sample += stride)
            ++slot[static_cast<size_t>(*sample * buckets / 256) * 4];
    }
    ok = samples.Unmap();
    std::vector<float> values(counts.begin(), counts.end());
    Temporary row(m_pHelper);
    return ok && row.Create(buckets, 1, kPixelFormatBGRA32F, values.data()) &&
           CCopy(m_pHelper).Process(row.Get(), dst);
}

bool CHistogram::IsSupportedGPU() {
    return m_pHelper && m_pHelper->Has(kARB_pixel_buffer_object) && m_pHelper->Has(kARB_vertex_buffer_object) &&
           Builds(m_pHelper, CommonShaders::ssHistogram_V1_Vert, CommonShaders::ssHistogram_V1_Frag, false);
}

// ---------------------------------------------------------------------------------------------
// Median and noise

bool CMedian::IsSupported() {
    return CCopy(m_pHelper).IsSupported() &&
           Builds(m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssMedian_InitDiagonal) &&
           Builds(m_pHelper, CommonShaders::ssVertexTriTexture, CommonShaders::ssMedian_UpdateDiagonal) &&
           Builds(m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssMedian_FMedian) &&
           Builds(m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssMedian_Remap);
}

bool CNoiseGen::Process(const TextureParams& texture, CRandom& random) {
    if (!texture.pTexture || texture.nTexWidth <= 0 || texture.nTexHeight <= 0)
        return false;
    const size_t texels = static_cast<size_t>(texture.nTexWidth) * static_cast<size_t>(texture.nTexHeight);
    auto floats = [&random](size_t n) {
        std::vector<float> values(n);
        for (float& v : values)
            v = static_cast<float>(random.Next() % 10000) / 9999.0f;
        return values;
    };
    auto bytes = [&random](size_t n) {
        std::vector<uint8_t> values(n);
        for (uint8_t& v : values)
            v = static_cast<uint8_t>(random.Next() % 256);
        return values;
    };
    switch (texture.pfPixelFormat) {
    case kPixelFormatBGRA8:
    case kPixelFormatARGB8: return texture.pTexture->Upload(kPixelFormatBGRA8, bytes(texels * 4).data(), 0);
    case kPixelFormatARGB32F: return texture.pTexture->Upload(kPixelFormatBGRA32F, floats(texels * 4).data(), 0);
    // An 8-bit single-channel texture stores bytes: floats would fill it with their bytes' values
    // and leave three quarters of what was made unread.
    case kPixelFormatGray8: return texture.pTexture->Upload(kPixelFormatGray8, bytes(texels).data(), 0);
    case kPixelFormatGray32F: return texture.pTexture->Upload(kPixelFormatGray32F, floats(texels).data(), 0);
    default: return texture.pTexture->Upload(texture.pfPixelFormat, floats(texels * 4).data(), 0);
    }
}

}  // namespace GPUProcessors
