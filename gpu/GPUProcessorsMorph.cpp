// The summed-area table and the fast elliptic dilation.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gpu/GLHeaders.h"
#include "gpu/GPUProcessors.h"
#include "gpu/GPUProcessorsCommon.h"

namespace GPUProcessors {

using namespace detail;

// ---------------------------------------------------------------------------------------------
// Segment tree

namespace detail {

int ScanBlock(int length) {
    // Blocks of about sqrt(length) texels: a texel reads half a block of its own block's texels
    // and half the blocks before, on average, and the two balance there.
    int block = std::clamp(static_cast<int>(std::ceil(std::sqrt(static_cast<double>(std::max(length, 1))))), 1,
                           kScanMaxBlock);
    if ((length + block - 1) / block > kScanMaxBlocks)
        block = (length + kScanMaxBlocks - 1) / kScanMaxBlocks;
    return block <= kScanMaxBlock ? block : 0;
}

bool Scan::Build() {
    return block.Build(CommonShaders::ssVertexDefault, CommonShaders::ssScan_Block) &&
           carry.Build(CommonShaders::ssVertexDefault, CommonShaders::ssScan_Carry);
}

bool Scan::Run(const TextureParams& src, const TextureParams& between, const TextureParams& dst, bool vertical) {
    const int n = ScanBlock(vertical ? src.nRoiHeight : src.nRoiWidth);
    if (n == 0)
        return false;
    const float ax = vertical ? 0.0f : 1.0f, ay = vertical ? 1.0f : 0.0f;
    if (!m_pHelper->SetRenderTarget(&between))
        return false;
    block.Bind();
    block->SetFloat2("vAxis", ax, ay);
    block->SetInt1("nBlock", n);
    m_pHelper->BuildQuad(src, false, nullptr);
    if (!m_pHelper->SetRenderTarget(&dst))
        return false;
    carry.Bind();
    carry->SetFloat2("vAxis", ax, ay);
    carry->SetInt1("nBlock", n);
    m_pHelper->BuildQuad(between, false, nullptr);
    return true;
}

}  // namespace detail

bool CSegmentTree::Process(const TextureParams& src, const TextureParams& dst) {
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst) || !IsTexturesEqual(src, dst, false))
        return false;
    Temporary between(m_pHelper);
    if (!between.Create(src.nRoiWidth, src.nRoiHeight, Swapped(src) ? kPixelFormatARGB32F : kPixelFormatBGRA32F))
        return false;
    Scan scan(m_pHelper);
    if (!scan.Build())
        return false;
    bool ok = SetFilter(src, GL_NEAREST) && SetFilter(between.Get(), GL_NEAREST) && SetFilter(dst, GL_NEAREST);
    ok = m_pHelper->Blender().Disable() && ok;
    // Along the rows into dst, then down the columns of that; a pass whose target was refused
    // would draw into another picture, so the table stops there.
    return scan.Run(src, between.Get(), dst, false) && scan.Run(dst, between.Get(), dst, true) && ok;
}

bool CSegmentTree::IsSupported() {
    return CCopy(m_pHelper).IsSupported() &&
           Builds(m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssScan_Block) &&
           Builds(m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssScan_Carry);
}

// ---------------------------------------------------------------------------------------------
// Fast elliptic dilation

std::vector<CDilateEllipseFast::Iteration> CDilateEllipseFast::Iterations(int size, bool halveVertical, int width,
                                                                          int height) {
    std::vector<Iteration> steps;
    if (size <= 0)
        return steps;
    const int vertical = halveVertical ? 1 : 0;
    const int half = (size >> 1) | 1;
    int step = std::min(half, std::min(half / 4 + 1, 8));
    int sx = 0, sy = 0;
    while (steps.size() < 100) {
        sx += step;
        const int ry = step >> vertical;
        sy += ry;
        const int rest = half - sx;
        const int d = std::max(step, 1);
        Iteration it{};
        it.nRadiusX = step;
        it.nRadiusY = ry;
        it.nStepX = std::clamp(rest / d, 1, 3);
        it.nStepY = std::max(std::clamp((half - sy) / d, 1, 3) >> vertical, 1);
        it.nWidth = width / d;
        it.nHeight = height / std::max(ry, 1);
        steps.push_back(it);
        step = std::min(rest < 15 ? 5 : step, rest);
        if (step < 1)
            break;
    }
    return steps;
}

namespace {

constexpr int kEllipsePoints = 32;  // DilateEllipseFast.glsl's vPoints0 to vPoints3

// The points e = (i / nStepX, j / nStepY) of the grid inside the unit circle, two to a column of
// four matrices (x, y, x, y): the program reads only these, not the whole grid.
struct EllipsePoints {
    float m[4][16] = {};
    int n = 0;
    EllipsePoints(int nStepX, int nStepY) {
        for (int j = -nStepY; j <= nStepY; ++j)
            for (int i = -nStepX; i <= nStepX; ++i) {
                const float ex = static_cast<float>(i) / static_cast<float>(nStepX);
                const float ey = static_cast<float>(j) / static_cast<float>(nStepY);
                if (ex * ex + ey * ey > 1.0f || n == kEllipsePoints)
                    continue;
                m[n / 8][(n % 8) * 2] = ex;
                m[n / 8][(n % 8) * 2 + 1] = ey;
                ++n;
            }
    }
};

bool SetPoints(Program& program, const EllipsePoints& points) {
    return program->SetMatf4("vPoints0", false, points.m[0]) && program->SetMatf4("vPoints1", false, points.m[1]) &&
           program->SetMatf4("vPoints2", false, points.m[2]) && program->SetMatf4("vPoints3", false, points.m[3]) &&
           program->SetInt1("nPoints", points.n);
}

}  // namespace

double CDilateEllipseFast::ResizeFactor(int size) {
    if (size <= 20)
        return 1.0;
    return std::max(0.5, (std::pow(size - 20, 0.75) + 20) / size);
}

bool CDilateEllipseFast::Check(const TextureParams& src, const TextureParams& dst, int size,
                               const TextureParams* temporary1, const TextureParams* temporary2) const {
    if (!m_pHelper || size < 0 || !CheckTexture(src) || !CheckTexture(dst) || !IsTexturesEqual(src, dst, true))
        return false;
    for (const TextureParams* t : {temporary1, temporary2})
        if (t && (!CheckTexture(*t) || !IsTexturesEqual(src, *t, true)))
            return false;
    return true;
}

bool CDilateEllipseFast::Process(const TextureParams& src, const TextureParams& dst, int size, bool halveVertical,
                                 bool alphaOnly, bool maxFilter, TextureParams* temporary1,
                                 TextureParams* temporary2) {
    if (!Check(src, dst, size, temporary1, temporary2))
        return false;
    Program program(m_pHelper);
    const bool built = program.Build(CommonShaders::ssVertexBiTexture, CommonShaders::ssDilateEllipseFast);

    // The work runs in the unswapped order: the views below carry the unswapped twin, so copies
    // between them keep the storage order and the last copy into dst turns it round once.
    const PixelFormat twin = UnswappedFormat(src.pfPixelFormat);
    Temporary made1(m_pHelper), made2(m_pHelper);
    bool have = true;
    const TextureParams* t1 = temporary1;
    const TextureParams* t2 = temporary2;
    if (!t1) {
        have = made1.Create(src.nRoiWidth, src.nRoiHeight, twin);
        t1 = &made1.Get();
    }
    if (!t2) {
        have = have && made2.Create(src.nRoiWidth, src.nRoiHeight, twin);
        t2 = &made2.Get();
    }
    bool ok = built && have;

    TextureParams a = *t1, b = *t2;
    a.pfPixelFormat = UnswappedFormat(a.pfPixelFormat);
    b.pfPixelFormat = UnswappedFormat(b.pfPixelFormat);
    const TextureParams* images[3] = {&a, &b, &src};
    int c = 2;
    if (src.pfPixelFormat != a.pfPixelFormat) {
        if (ok)
            ok = CResize(m_pHelper).Process(src, a);
        c = 0;
    }

    // The shrunk copy lives in a corner of dst. It carries the unswapped twin as well: in dst's own
    // order a swapped dst would meet the work images channel against the wrong channel.
    TextureParams shrunk = dst;
    shrunk.pfPixelFormat = UnswappedFormat(dst.pfPixelFormat);
    CResize resize(m_pHelper);
    CBlur blur(m_pHelper);
    for (const Iteration& it : Iterations(size, halveVertical, src.nRoiWidth, src.nRoiHeight)) {
        if (!ok)
            return false;
        const int next = (c + 1) % 2;
        shrunk.nRoiWidth = it.nWidth;
        shrunk.nRoiHeight = it.nHeight;
        TextureParams scratch = *images[next];
        scratch.nRoiWidth = it.nWidth;
        scratch.nRoiHeight = it.nHeight;
        // The scratch view is a work texture in the unswapped twin of dst's storage; the blur
        // treats the channels alike, so that pairing is accepted.
        ok = resize.Process(*images[c], shrunk) && blur.Run(shrunk, shrunk, 5, 5, &scratch, true, true) &&
             m_pHelper->SetRenderTarget(images[next]) && program.Bind() &&
             program->SetInt1("radiusX", it.nRadiusX) && program->SetInt1("radiusY", it.nRadiusY) &&
             SetPoints(program, EllipsePoints(it.nStepX, it.nStepY)) &&
             program->SetInt1("maxFilter", Flag(maxFilter)) && program->SetInt1("alphaOnly", Flag(alphaOnly)) &&
             m_pHelper->BuildQuad(*images[c], shrunk, false, nullptr);
        c = next;
    }
    return ok && CCopy(m_pHelper).Process(*images[c], dst);
}

bool CDilateEllipseFast::ProcessResize(const TextureParams& src, const TextureParams& dst, int size,
                                       bool halveVertical, bool alphaOnly, bool maxFilter, TextureParams* temporary1,
                                       TextureParams* temporary2) {
    if (!Check(src, dst, size, temporary1, temporary2))
        return false;
    if (size <= 20)
        return Process(src, dst, size, halveVertical, alphaOnly, maxFilter, temporary1, temporary2);
    const double f = ResizeFactor(size);
    const int w = std::max(1, static_cast<int>(src.nRoiWidth * f));
    const int h = std::max(1, static_cast<int>(src.nRoiHeight * f));
    if (w >= src.nRoiWidth && h >= src.nRoiHeight)
        return Process(src, dst, size, halveVertical, alphaOnly, maxFilter, temporary1, temporary2);

    TextureParams reduced = dst;
    reduced.nRoiWidth = w;
    reduced.nRoiHeight = h;
    {
        Program gauss(m_pHelper);
        bool ok = gauss.Build(CommonShaders::ssVertexDefault, CommonShaders::ssEnlagre_gauss3x3);
        ok = SetFilter(dst, GL_LINEAR) && ok;
        ok = ok && m_pHelper->SetRenderTarget(&reduced) && gauss.Bind() &&
             gauss->SetInt1("SwapChannels", Flag(Swapped(reduced) != Swapped(src))) &&
             m_pHelper->BuildQuad(src, false, nullptr);
        if (!ok)
            return false;
    }
    Temporary result(m_pHelper);
    if (!result.Create(w, h, dst.pfPixelFormat))
        return false;
    TextureParams view1, view2;
    if (temporary1) {
        view1 = *temporary1;
        view1.nRoiWidth = w;
        view1.nRoiHeight = h;
    }
    if (temporary2) {
        view2 = *temporary2;
        view2.nRoiWidth = w;
        view2.nRoiHeight = h;
    }
    if (!Process(reduced, result.Get(), static_cast<int>(f * size), halveVertical, alphaOnly, maxFilter,
                 temporary1 ? &view1 : nullptr, temporary2 ? &view2 : nullptr))
        return false;
    return CResize(m_pHelper).Process(result.Get(), dst);
}

}  // namespace GPUProcessors
