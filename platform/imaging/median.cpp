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
// processor's second-level cache. Without a border around the picture (the BorderRepl forms) a
// window that reaches past an edge reads the edge column or row again: the histograms are those of
// the picture's own columns, so the memory does not grow with the window.
#include <algorithm>
#include <cstddef>
#include <cstdint>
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

template <class Count>
IMAGING_ROW inline void AddTimes16(Count* acc, const Count* in, unsigned times) {
    for (int i = 0; i < 16; ++i)
        acc[i] = Count(acc[i] + in[i] * times);
}

// Where the window may read, relative to the source pixel under the first destination pixel:
// columns colLo .. colHi and rows rowLo .. rowHi. A window reaching past them counts the edge column
// or row once for each place beyond it, as a replicated border would hold it.
struct Reach {
    int colLo, colHi, rowLo, rowHi;
};

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The source columns a stripe of `width` destination columns from x0 reads, within the reach.
struct StripeColumns {
    int first, last;
    StripeColumns(int x0, int width, int mw, int ax, const Reach& reach)
        : first(Clamp(x0 - ax, reach.colLo, reach.colHi)), last(Clamp(x0 + width - 1 + mw - 1 - ax, reach.colLo, reach.colHi)) {}
    int Count() const { return last - first + 1; }
};

// One channel of one stripe of `width` destination columns from x0. `origin` is the source sample
// under the first destination pixel; the column histograms are those of the stripe's distinct
// source columns, and window column k (0 .. width + mw - 2) reads the one at slot(k).
template <class Count>
void MedianStripe(const Ipp8u* origin, int srcStep, Ipp8u* pDst, int dstStep, int x0, int width, int height, int mw,
                  int mh, IppiPoint anchor, const Reach& reach, Count* fine, Count* coarse) {
    const StripeColumns columns(x0, width, mw, anchor.x, reach);
    const int cols = columns.Count(), first = columns.first;
    const auto slot = [=](int k) { return Clamp(x0 - anchor.x + k, first, columns.last) - first; };
    const auto row = [=](int i) { return RowOf(origin, srcStep, Clamp(i - anchor.y, reach.rowLo, reach.rowHi)); };
    // Adds the 16 counts at `offset` of the histograms (`stride` apart) of window columns x ..
    // x + mw - 1: the columns beyond the stripe's first and last source column are those columns
    // again, added once with their number.
    const auto addWindow = [=](Count* acc, const Count* histograms, int stride, int offset, int x) {
        const int from = x0 - anchor.x + x, to = from + mw - 1;
        const int before = std::min(mw, std::max(0, first - from));
        const int after = std::min(mw, std::max(0, to - columns.last));
        if (before)
            AddTimes16(acc, histograms + offset, static_cast<unsigned>(before));
        if (after)
            AddTimes16(acc, histograms + (cols - 1) * stride + offset, static_cast<unsigned>(after));
        for (int c = std::max(from, first); c <= std::min(to, columns.last); ++c)
            Add16(acc, histograms + (c - first) * stride + offset);
    };
    const unsigned rank = static_cast<unsigned>(mw) * static_cast<unsigned>(mh) / 2;
    std::memset(fine, 0, sizeof(Count) * kBins * cols);
    std::memset(coarse, 0, sizeof(Count) * kCoarse * cols);
    // The first window's rows, -ay .. mh - 1 - ay: those beyond the reach are its edge rows again,
    // counted once with their number.
    const int top = -anchor.y, bottom = mh - 1 - anchor.y;
    const int above = std::min(mh, std::max(0, reach.rowLo - top));
    const int below = std::min(mh, std::max(0, bottom - reach.rowHi));
    const auto addRow = [=](int r, int times) {
        const Ipp8u* s = RowOf(origin, srcStep, r) + 4 * static_cast<ptrdiff_t>(first);
        for (int j = 0; j < cols; ++j) {
            const int v = s[4 * j];
            fine[j * kBins + v] = Count(fine[j * kBins + v] + times);
            coarse[j * kCoarse + (v >> 4)] = Count(coarse[j * kCoarse + (v >> 4)] + times);
        }
    };
    if (above)
        addRow(reach.rowLo, above);
    if (below)
        addRow(reach.rowHi, below);
    for (int r = std::max(top, reach.rowLo); r <= std::min(bottom, reach.rowHi); ++r)
        addRow(r, 1);
    ForEachRow(height, [=](int y) IMAGING_ROW {
        if (y > 0) {
            const Ipp8u* out = row(y - 1) + 4 * static_cast<ptrdiff_t>(first);
            const Ipp8u* in = row(y - 1 + mh) + 4 * static_cast<ptrdiff_t>(first);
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
        addWindow(windowCoarse, coarse, kCoarse, 0, 0);
        Ipp8u* d = RowOf(pDst, dstStep, y) + 4 * static_cast<ptrdiff_t>(x0);
        for (int x = 0; x < width; ++x) {
            if (x > 0)
                AddSub16(windowCoarse, coarse + slot(x + mw - 1) * kCoarse, coarse + slot(x - 1) * kCoarse);
            unsigned below = 0;
            int k = 0;
            while (below + windowCoarse[k] <= rank)
                below += windowCoarse[k++];
            Count* segment = windowFine + k * kFine;
            const int since = upToDate[k];
            if (2 * (x - since) >= mw) {
                std::memset(segment, 0, sizeof(Count) * kFine);
                addWindow(segment, fine, kBins, k * kFine, x);
            } else {
                for (int j = since + 1; j <= x; ++j)
                    AddSub16(segment, fine + slot(j + mw - 1) * kBins + k * kFine, fine + slot(j - 1) * kBins + k * kFine);
            }
            upToDate[k] = x;
            // The next pixel most likely needs this segment again: fetch its two columns early.
            __builtin_prefetch(fine + slot(x + mw) * kBins + k * kFine);
            __builtin_prefetch(fine + slot(x) * kBins + k * kFine);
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

// The destination columns of a stripe: as many as keep its column histograms in the cache.
template <class Count>
int StripeWidth(IppiSize roi, IppiSize mask) {
    const size_t columnBytes = sizeof(Count) * (kBins + kCoarse);
    const int budget = static_cast<int>(kStripeCacheBytes / columnBytes);
    return std::min(roi.width, std::max(64, budget - (mask.width - 1)));
}

template <class Count>
size_t ScratchBytes(IppiSize roi, IppiSize mask, const Reach& reach) {
    // A stripe reads its own columns and the window's reach beyond them, but no more than the reach.
    const int64_t window = static_cast<int64_t>(StripeWidth<Count>(roi, mask)) + mask.width - 1;
    const int64_t cols = std::min(window, static_cast<int64_t>(reach.colHi) - reach.colLo + 1);
    return sizeof(Count) * (kBins + kCoarse) * static_cast<size_t>(cols);
}

template <class Count>
IppStatus MedianChannels(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, IppiSize mask,
                         IppiPoint anchor, const Reach& reach, int channels) {
    const int stripe = StripeWidth<Count>(roi, mask);
    const size_t cols = ScratchBytes<Count>(roi, mask, reach) / (sizeof(Count) * (kBins + kCoarse));
    Scratch fine, coarse;
    if (!fine.Allocate(sizeof(Count) * kBins * cols) || !coarse.Allocate(sizeof(Count) * kCoarse * cols))
        return ippStsMemAllocErr;
    for (int x0 = 0; x0 < roi.width; x0 += stripe) {
        const int width = std::min(stripe, roi.width - x0);
        for (int c = 0; c < channels; ++c)
            MedianStripe<Count>(pSrc + c, srcStep, pDst + c, dstStep, x0, width, roi.height, mask.width, mask.height,
                                anchor, reach, static_cast<Count*>(fine.p), static_cast<Count*>(coarse.p));
    }
    return ippStsNoErr;
}

IppStatus CheckMedian(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, IppiSize mask,
                      IppiPoint anchor) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, 4), CheckPicture(pDst, dstStep, roi, 4)}))
        return s;
    if (mask.width <= 0 || mask.height <= 0)
        return ippStsMaskSizeErr;
    if (anchor.x < 0 || anchor.x >= mask.width || anchor.y < 0 || anchor.y >= mask.height)
        return ippStsAnchorErr;
    if (static_cast<int64_t>(roi.width) + mask.width > INT32_MAX / 4 ||
        static_cast<int64_t>(roi.height) + mask.height > INT32_MAX ||
        static_cast<int64_t>(mask.width) * mask.height > INT32_MAX)
        return ippStsMaskSizeErr;
    return ippStsNoErr;
}

// A window's counts fit 16 bits up to 65535 samples (a 255 x 257 window).
bool SmallCounts(IppiSize mask) { return static_cast<int64_t>(mask.width) * mask.height <= 0xFFFF; }

IppStatus Median(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, IppiSize mask,
                 IppiPoint anchor, const Reach& reach, int channels) {
    if (IppStatus s = CheckMedian(pSrc, srcStep, pDst, dstStep, roi, mask, anchor))
        return s;
    if (SmallCounts(mask))
        return MedianChannels<uint16_t>(pSrc, srcStep, pDst, dstStep, roi, mask, anchor, reach, channels);
    return MedianChannels<uint32_t>(pSrc, srcStep, pDst, dstStep, roi, mask, anchor, reach, channels);
}

// Everything the window reaches around the roi, which the caller supplies.
Reach Bordered(IppiSize roi, IppiSize mask, IppiPoint anchor) {
    return {-anchor.x, roi.width - 1 + mask.width - 1 - anchor.x, -anchor.y, roi.height - 1 + mask.height - 1 - anchor.y};
}

// The roi alone.
Reach Inside(IppiSize roi) { return {0, roi.width - 1, 0, roi.height - 1}; }

}  // namespace

IppStatus ippiFilterMedian_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                  IppiSize maskSize, IppiPoint anchor) {
    return Median(pSrc, srcStep, pDst, dstStep, dstRoiSize, maskSize, anchor, Bordered(dstRoiSize, maskSize, anchor), 4);
}

IppStatus ippiFilterMedian_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                   IppiSize maskSize, IppiPoint anchor) {
    return Median(pSrc, srcStep, pDst, dstStep, dstRoiSize, maskSize, anchor, Bordered(dstRoiSize, maskSize, anchor), 3);
}

IppStatus ippiFilterMedianBorderRepl_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                            IppiSize dstRoiSize, IppiSize maskSize, IppiPoint anchor) {
    return Median(pSrc, srcStep, pDst, dstStep, dstRoiSize, maskSize, anchor, Inside(dstRoiSize), 4);
}

IppStatus ippiFilterMedianBorderRepl_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                             IppiSize dstRoiSize, IppiSize maskSize, IppiPoint anchor) {
    return Median(pSrc, srcStep, pDst, dstStep, dstRoiSize, maskSize, anchor, Inside(dstRoiSize), 3);
}

size_t FilterMedianBorderReplScratchBytes(IppiSize dstRoiSize, IppiSize maskSize) {
    if (dstRoiSize.width <= 0 || dstRoiSize.height <= 0 || maskSize.width <= 0 || maskSize.height <= 0)
        return 0;
    const Reach reach = Inside(dstRoiSize);
    return SmallCounts(maskSize) ? ScratchBytes<uint16_t>(dstRoiSize, maskSize, reach)
                                 : ScratchBytes<uint32_t>(dstRoiSize, maskSize, reach);
}

}  // namespace imaging
