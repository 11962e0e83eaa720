// Scaling four-channel pictures: nearest, linear and cubic sampling, the two directions one after
// the other.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platform/imaging/ImagingResize.h"
#include "platform/imaging/internal.h"

namespace imaging {

using detail::CheckPicture;
using detail::FirstError;
using detail::RowOf;

namespace {

// The source indices one direction may read: the roi cut to the picture, hi inclusive.
struct Span {
    int lo, hi;
    int Count() const { return hi - lo + 1; }
};

Span Cut(int roiStart, int roiLength, int pictureLength) {
    const int64_t lo = std::max<int64_t>(roiStart, 0);
    const int64_t hi = std::min<int64_t>(static_cast<int64_t>(roiStart) + roiLength, pictureLength) - 1;
    return lo <= hi ? Span{static_cast<int>(lo), static_cast<int>(hi)} : Span{0, -1};
}

int TapsOf(int interpolation) {
    switch (interpolation) {
    case IPPI_INTER_NN: return 1;
    case IPPI_INTER_LINEAR: return 2;
    case IPPI_INTER_CUBIC: return 4;
    default: return 0;
    }
}

// Catmull-Rom (Keys, a = -0.5) for the samples at -1, 0, 1, 2 around a position t in [0, 1) past
// sample 0. At t = 0 the weights are exactly 0, 1, 0, 0, so a whole-pixel position reads its sample.
void CubicWeights(float t, float w[4]) {
    const float t2 = t * t, t3 = t2 * t;
    w[0] = 0.5f * (-t3 + 2.0f * t2 - t);
    w[1] = 0.5f * (3.0f * t3 - 5.0f * t2 + 2.0f);
    w[2] = 0.5f * (-3.0f * t3 + 4.0f * t2 + t);
    w[3] = 0.5f * (t3 - t2);
}

// For each of `count` destination positions along one direction: `taps` source indices (counted
// from span.lo, clamped into the span, so the edges repeat) and their weights. Position i's centre
// lies at origin + (i + 0.5) / factor in source pixels; sample k's centre at k + 0.5.
void BuildTaps(int count, double factor, int origin, Span span, int interpolation, int* index, float* weight) {
    const int taps = TapsOf(interpolation);
    // Far outside the span every tap clamps to the edge; bounding the position first keeps the
    // conversion to int defined for any factor.
    const double lo = span.lo - 2.0, hi = span.hi + 2.0;
    for (int i = 0; i < count; ++i) {
        const double centre = origin + (i + 0.5) / factor;
        int* ix = index + static_cast<ptrdiff_t>(taps) * i;
        float* wx = weight + static_cast<ptrdiff_t>(taps) * i;
        if (taps == 1) {
            ix[0] = std::clamp(static_cast<int>(std::floor(std::clamp(centre, lo, hi))), span.lo, span.hi) - span.lo;
            wx[0] = 1.0f;
            continue;
        }
        const double s = std::clamp(centre - 0.5, lo, hi), base = std::floor(s);
        const float t = static_cast<float>(s - base);
        float w[4] = {1.0f - t, t, 0.0f, 0.0f};
        int first = static_cast<int>(base);
        if (taps == 4) {
            CubicWeights(t, w);
            first -= 1;
        }
        for (int k = 0; k < taps; ++k) {
            ix[k] = std::clamp(first + k, span.lo, span.hi) - span.lo;
            wx[k] = w[k];
        }
    }
}

// One pixel's four channels as one vector, so that the horizontal pass is one vector operation per
// tap whatever the compiler makes of a loop over channels.
typedef float Float4 __attribute__((vector_size(16)));
typedef int Int4 __attribute__((vector_size(16)));

IMAGING_ROW inline Float4 Load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// 8-bit results saturate and round to nearest with halves to even, as Saturate8u does; a weighted
// sum of 8-bit samples is never NaN.
template <class T>
IMAGING_ROW inline void StorePixel(Float4 v, T* d) {
    if constexpr (sizeof(T) == 1) {
        const Float4 zero = {0.0f, 0.0f, 0.0f, 0.0f}, top = zero + 255.0f, magic = zero + 12582912.0f;
        v = v > zero ? v : zero;
        v = v < top ? v : top;
        const Int4 i = __builtin_convertvector((v + magic) - magic, Int4);
        for (int c = 0; c < 4; ++c)
            d[c] = static_cast<T>(i[c]);
    } else {
        std::memcpy(d, &v, sizeof v);
    }
}

// Destination row y copies source row iy[y], pixel x source pixel ix[x].
template <class T>
void Nearest(const T* pSrc, int srcStep, Span cols, Span rows, T* pDst, int dstStep, IppiSize dst, const int* ix,
             const int* iy) {
    const int w = dst.width;
    ForEachRow(dst.height, [=](int y) IMAGING_ROW {
        const T* s = RowOf(pSrc, srcStep, rows.lo + iy[y]) + 4 * static_cast<ptrdiff_t>(cols.lo);
        T* d = RowOf(pDst, dstStep, y);
        for (int x = 0; x < w; ++x)
            std::memcpy(d + 4 * x, s + 4 * ix[x], 4 * sizeof(T));  // one word or vector per pixel
    });
}

// Each destination row: its Taps source rows weighted into one float row over the readable
// columns, then each pixel from Taps pixels of that row. 8-bit results round once, at the end.
// The pointers are restrict-qualified: byte rows may otherwise alias the float row, and the
// vectoriser would give up.
template <class T, int Taps>
void Interpolate(const T* pSrc, int srcStep, Span cols, Span rows, T* pDst, int dstStep, IppiSize dst, const int* ix,
                 const float* wx, const int* iy, const float* wy, float* line) {
    const int n = 4 * cols.Count(), w = dst.width;
    ForEachRow(dst.height, [=](int y) IMAGING_ROW {
        auto source = [=](int k) IMAGING_ROW {
            return RowOf(pSrc, srcStep, rows.lo + iy[Taps * y + k]) + 4 * static_cast<ptrdiff_t>(cols.lo);
        };
        float* __restrict out = line;
        const T* __restrict r0 = source(0);
        const T* __restrict r1 = source(1);
        const float v0 = wy[Taps * y], v1 = wy[Taps * y + 1];
        if constexpr (Taps == 2) {
            for (int c = 0; c < n; ++c)
                out[c] = v0 * static_cast<float>(r0[c]) + v1 * static_cast<float>(r1[c]);
        } else {
            const T* __restrict r2 = source(2);
            const T* __restrict r3 = source(3);
            const float v2 = wy[Taps * y + 2], v3 = wy[Taps * y + 3];
            for (int c = 0; c < n; ++c)
                out[c] = v0 * static_cast<float>(r0[c]) + v1 * static_cast<float>(r1[c]) + v2 * static_cast<float>(r2[c]) +
                         v3 * static_cast<float>(r3[c]);
        }
        const float* __restrict in = line;
        T* __restrict d = RowOf(pDst, dstStep, y);
        for (int x = 0; x < w; ++x) {
            const int* hx = ix + Taps * x;
            const float* hw = wx + Taps * x;
            Float4 sum = hw[0] * Load4(in + 4 * hx[0]);
            for (int k = 1; k < Taps; ++k)
                sum += hw[k] * Load4(in + 4 * hx[k]);
            StorePixel(sum, d + 4 * x);
        }
    });
}

template <class T>
IppStatus Resize(const T* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, T* pDst, int dstStep, IppiSize dstRoi,
                 double xFactor, double yFactor, int interpolation) {
    if (!pSrc || !pDst)
        return ippStsNullPtrErr;
    if (srcRoi.width <= 0 || srcRoi.height <= 0)
        return ippStsSizeErr;
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, srcSize, 4 * sizeof(T)),
                                  CheckPicture(pDst, dstStep, dstRoi, 4 * sizeof(T))}))
        return s;
    if (!(xFactor > 0.0) || !(yFactor > 0.0) || !std::isfinite(xFactor) || !std::isfinite(yFactor))
        return ippStsResizeFactorErr;
    const int taps = TapsOf(interpolation);
    if (!taps)
        return ippStsInterpolationErr;
    const Span cols = Cut(srcRoi.x, srcRoi.width, srcSize.width), rows = Cut(srcRoi.y, srcRoi.height, srcSize.height);
    if (cols.Count() <= 0 || rows.Count() <= 0)
        return ippStsWrongIntersectROI;
    try {
        const size_t xs = static_cast<size_t>(taps) * dstRoi.width, ys = static_cast<size_t>(taps) * dstRoi.height;
        std::vector<int> index(xs + ys);
        std::vector<float> weight(xs + ys);
        BuildTaps(dstRoi.width, xFactor, srcRoi.x, cols, interpolation, index.data(), weight.data());
        BuildTaps(dstRoi.height, yFactor, srcRoi.y, rows, interpolation, index.data() + xs, weight.data() + xs);
        const int* ix = index.data();
        const int* iy = index.data() + xs;
        const float* wx = weight.data();
        const float* wy = weight.data() + xs;
        if (taps == 1) {
            Nearest(pSrc, srcStep, cols, rows, pDst, dstStep, dstRoi, ix, iy);
            return ippStsNoErr;
        }
        std::vector<float> line(4 * static_cast<size_t>(cols.Count()));
        if (taps == 2)
            Interpolate<T, 2>(pSrc, srcStep, cols, rows, pDst, dstStep, dstRoi, ix, wx, iy, wy, line.data());
        else
            Interpolate<T, 4>(pSrc, srcStep, cols, rows, pDst, dstStep, dstRoi, ix, wx, iy, wy, line.data());
        return ippStsNoErr;
    } catch (const std::bad_alloc&) {
        return ippStsMemAllocErr;
    }
}

}  // namespace

IppStatus ippiResize_8u_C4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst, int dstStep,
                            IppiSize dstRoiSize, double xFactor, double yFactor, int interpolation) {
    return Resize(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoiSize, xFactor, yFactor, interpolation);
}

IppStatus ippiResize_32f_C4R(const Ipp32f* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp32f* pDst,
                             int dstStep, IppiSize dstRoiSize, double xFactor, double yFactor, int interpolation) {
    return Resize(pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoiSize, xFactor, yFactor, interpolation);
}

}  // namespace imaging
