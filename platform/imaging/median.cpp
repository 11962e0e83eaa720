// Median filters over a sliding histogram whose cost per pixel does not grow with the window.
//
// For one channel, each source column keeps the histogram of its samples in the window's rows, in
// 256 fine bins and 16 coarse bins of 16 values each. Moving down a row changes every column by one
// sample out and one in. Along a row the window's histogram is the sum of its columns': the coarse
// bins follow the window exactly (one column in, one out per pixel), and each 16-bin fine segment is
// brought up to date only when the median falls into it, which in real pictures is the same segment
// or two from pixel to pixel.
//
//     column histograms        window coarse bins   fine segment k, updated when needed
//     | | | |#|#|#|#|#| | |    [c0 c1 ... c15]  ->  median in bin k  ->  [f(16k) ... f(16k+15)]
//
// The picture is worked in vertical stripes so that the column histograms of a stripe stay in the
// processor's second-level cache.
#include <cstdlib>
#include <cstring>

#include "platform/imaging/ImagingStylix.h"
#include "platform/imaging/internal.h"

namespace imaging {

using detail::CheckPicture;
using detail::FirstError;
using detail::RowOf;

namespace {

constexpr int kBins = 256, kCoarse = 16, kFine = 16;
constexpr size_t kStripeCacheBytes = 256 * 1024;

struct Scratch {
    void* p = nullptr;
    ~Scratch() { std::free(p); }
    bool Allocate(size_t bytes) {
        p = std::aligned_alloc(64, (bytes + 63) / 64 * 64);
        return p != nullptr;
    }
};

template <class Count>
IMAGING_ROW inline void AddSub16(Count* acc, const Count* in, const Count* out) {
    for (int i = 0; i < 16; ++i)
        acc[i] = Count(acc[i] + in[i] - out[i]);
}

template <class Count>
IMAGING_ROW inline void Add16(Count* acc, const Count* in) {
    for (int i = 0; i < 16; ++i)
        acc[i] = Count(acc[i] + in[i]);
}

// One channel of one stripe of `width` destination columns, which reads width + mw - 1 source
// columns. `origin` is the source sample under the window's top-left corner for the stripe's
// first pixel.
template <class Count>
void MedianStripe(const Ipp8u* origin, int srcStep, Ipp8u* pDst, int dstStep, int width, int height, int mw, int mh,
                  Count* fine, Count* coarse) {
    const int cols = width + mw - 1;
    const unsigned rank = static_cast<unsigned>(mw) * static_cast<unsigned>(mh) / 2;
    std::memset(fine, 0, sizeof(Count) * kBins * cols);
    std::memset(coarse, 0, sizeof(Count) * kCoarse * cols);
    for (int i = 0; i < mh; ++i) {
        const Ipp8u* s = RowOf(origin, srcStep, i);
        for (int j = 0; j < cols; ++j) {
            const int v = s[4 * j];
            ++fine[j * kBins + v];
            ++coarse[j * kCoarse + (v >> 4)];
        }
    }
    ForEachRow(height, [=](int y) IMAGING_ROW {
        if (y > 0) {
            const Ipp8u* out = RowOf(origin, srcStep, y - 1);
            const Ipp8u* in = RowOf(origin, srcStep, y - 1 + mh);
            for (int j = 0; j < cols; ++j) {
                const int o = out[4 * j], n = in[4 * j];
                --fine[j * kBins + o];
                --coarse[j * kCoarse + (o >> 4)];
                ++fine[j * kBins + n];
                ++coarse[j * kCoarse + (n >> 4)];
            }
        }
        Count windowCoarse[kCoarse] = {};
        Count windowFine[kBins];
        int upToDate[kCoarse];  // the pixel each fine segment was last brought to
        for (int k = 0; k < kCoarse; ++k)
            upToDate[k] = -mw;
        for (int j = 0; j < mw; ++j)
            Add16(windowCoarse, coarse + j * kCoarse);
        Ipp8u* d = RowOf(pDst, dstStep, y);
        for (int x = 0; x < width; ++x) {
            if (x > 0)
                AddSub16(windowCoarse, coarse + (x + mw - 1) * kCoarse, coarse + (x - 1) * kCoarse);
            unsigned below = 0;
            int k = 0;
            while (below + windowCoarse[k] <= rank)
                below += windowCoarse[k++];
            Count* segment = windowFine + k * kFine;
            const int since = upToDate[k];
            if (2 * (x - since) >= mw) {
                std::memset(segment, 0, sizeof(Count) * kFine);
                for (int j = x; j < x + mw; ++j)
                    Add16(segment, fine + j * kBins + k * kFine);
            } else {
                for (int j = since + 1; j <= x; ++j)
                    AddSub16(segment, fine + (j + mw - 1) * kBins + k * kFine, fine + (j - 1) * kBins + k * kFine);
            }
            upToDate[k] = x;
            // The next pixel most likely needs this segment again: fetch its two columns early.
            __builtin_prefetch(fine + (x + mw) * kBins + k * kFine);
            __builtin_prefetch(fine + x * kBins + k * kFine);
            // Count from the nearer end of the segment.
            const unsigned target = rank - below, total = windowCoarse[k];
            int v;
            if (2 * target < total) {
                v = 0;
                for (unsigned sum = segment[0]; sum <= target; sum += segment[++v]) {
                }
            } else {
                v = kFine - 1;
                for (unsigned above = segment[v]; total - above > target; above += segment[--v]) {
                }
            }
            d[4 * x] = static_cast<Ipp8u>(k * kFine + v);
        }
    });
}

template <class Count>
IppStatus MedianChannels(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, IppiSize mask,
                         IppiPoint anchor, int channels) {
    const int mw = mask.width, mh = mask.height;
    const size_t columnBytes = sizeof(Count) * (kBins + kCoarse);
    const int budget = static_cast<int>(kStripeCacheBytes / columnBytes);
    const int stripe = std::min(roi.width, std::max(64, budget - (mw - 1)));
    Scratch fine, coarse;
    const size_t cols = static_cast<size_t>(stripe) + mw - 1;
    if (!fine.Allocate(sizeof(Count) * kBins * cols) || !coarse.Allocate(sizeof(Count) * kCoarse * cols))
        return ippStsMemAllocErr;
    const Ipp8u* origin = RowOf(pSrc, srcStep, -anchor.y) - 4 * static_cast<ptrdiff_t>(anchor.x);
    for (int x0 = 0; x0 < roi.width; x0 += stripe) {
        const int width = std::min(stripe, roi.width - x0);
        for (int c = 0; c < channels; ++c)
            MedianStripe<Count>(origin + 4 * x0 + c, srcStep, pDst + 4 * x0 + c, dstStep, width, roi.height, mw, mh,
                                static_cast<Count*>(fine.p), static_cast<Count*>(coarse.p));
    }
    return ippStsNoErr;
}

IppStatus Median(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, IppiSize mask,
                 IppiPoint anchor, int channels) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, 4), CheckPicture(pDst, dstStep, roi, 4)}))
        return s;
    if (mask.width <= 0 || mask.height <= 0)
        return ippStsMaskSizeErr;
    if (anchor.x < 0 || anchor.x >= mask.width || anchor.y < 0 || anchor.y >= mask.height)
        return ippStsAnchorErr;
    if (static_cast<int64_t>(roi.width) + mask.width > INT32_MAX / 4 || static_cast<int64_t>(mask.width) * mask.height > INT32_MAX)
        return ippStsMaskSizeErr;
    // A window's counts fit 16 bits up to 65535 samples (a 255 x 257 window).
    if (static_cast<int64_t>(mask.width) * mask.height <= 0xFFFF)
        return MedianChannels<uint16_t>(pSrc, srcStep, pDst, dstStep, roi, mask, anchor, channels);
    return MedianChannels<uint32_t>(pSrc, srcStep, pDst, dstStep, roi, mask, anchor, channels);
}

}  // namespace

IppStatus ippiFilterMedian_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                  IppiSize maskSize, IppiPoint anchor) {
    return Median(pSrc, srcStep, pDst, dstStep, dstRoiSize, maskSize, anchor, 4);
}

IppStatus ippiFilterMedian_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                   IppiSize maskSize, IppiPoint anchor) {
    return Median(pSrc, srcStep, pDst, dstStep, dstRoiSize, maskSize, anchor, 3);
}

}  // namespace imaging
