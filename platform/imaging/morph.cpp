// Dilation with an arbitrary flat mask.
//
// The mask is kept as runs: horizontal stretches of non-zero cells. The maximum over a run of
// length l equals the larger of two maxima over windows of 2^k <= l samples that cover it, one
// flush left and one flush right. So each source row, padded once by replicating its end pixels,
// gets the sliding maxima of every window of 2^k pixels (k = 0 .. log2 of the longest run, each
// level one elementwise max of the level below and itself shifted), and an output row is the
// maximum of two table reads per run. The work per output sample grows with the number of runs
// (about the mask's height), not with the mask's width, and every loop runs along a row, where it
// vectorises. The tables of the rows under the mask live in a ring of as many rows as the mask is
// high; a row enters it before the output row that overwrites it, which is what lets the dilation
// run in place.
#include <cstring>
#include <new>

#include "platform/imaging/ImagingFilter.h"
#include "platform/imaging/Scratch.h"
#include "platform/imaging/internal.h"

namespace imaging {

using detail::CheckPicture;
using detail::FirstError;
using detail::RowOf;
using detail::Scratch;

namespace {

enum class MorphKind { U8C1, U8C4, F32C1, F32C4 };

struct Run {
    int row, start, length, level;  // level: the largest k with 2^k <= length
};

}  // namespace

struct IppiMorphState {
    MorphKind kind;
    int roiWidth;
    IppiSize maskSize;
    IppiPoint anchor;
    int runCount;
    int levels;  // table levels needed: 1 + the largest run's level
    Run* runs;
};

namespace {

int Log2(int n) {
    int k = 0;
    while ((2 << k) <= n)
        ++k;
    return k;
}

IppStatus InitAlloc(MorphKind kind, int roiWidth, const Ipp8u* pMask, IppiSize maskSize, IppiPoint anchor,
                    IppiMorphState** ppState) {
    if (!ppState)
        return ippStsNullPtrErr;
    *ppState = nullptr;
    if (!pMask)
        return ippStsNullPtrErr;
    if (roiWidth <= 0)
        return ippStsSizeErr;
    if (maskSize.width <= 0 || maskSize.height <= 0 || static_cast<int64_t>(maskSize.width) * maskSize.height > INT32_MAX)
        return ippStsMaskSizeErr;
    if (anchor.x < 0 || anchor.x >= maskSize.width || anchor.y < 0 || anchor.y >= maskSize.height)
        return ippStsAnchorErr;
    int count = 0;
    for (int i = 0; i < maskSize.height; ++i)
        for (int j = 0; j < maskSize.width; ++j)
            count += pMask[i * maskSize.width + j] && (j == 0 || !pMask[i * maskSize.width + j - 1]);
    IppiMorphState* state = new (std::nothrow) IppiMorphState{kind, roiWidth, maskSize, anchor, count, 0, nullptr};
    Run* runs = count ? new (std::nothrow) Run[count] : nullptr;
    if (!state || (count && !runs)) {
        delete state;
        delete[] runs;
        return ippStsMemAllocErr;
    }
    int n = 0, longest = 0;
    for (int i = 0; i < maskSize.height; ++i) {
        const Ipp8u* row = pMask + i * maskSize.width;
        for (int j = 0; j < maskSize.width; ++j) {
            if (!row[j] || (j > 0 && row[j - 1]))
                continue;
            int end = j;
            while (end < maskSize.width && row[end])
                ++end;
            runs[n++] = Run{i, j, end - j, Log2(end - j)};
            longest = std::max(longest, end - j);
        }
    }
    state->runs = runs;
    state->levels = count ? Log2(longest) + 1 : 0;
    *ppState = state;
    return ippStsNoErr;
}

template <class T>
IMAGING_ROW inline T Max(T a, T b) {
    return a < b ? b : a;
}

template <class T, int C>
IppStatus Dilate(MorphKind kind, const T* pSrc, int srcStep, T* pDst, int dstStep, IppiSize roi, IppiBorderType border,
                 const IppiMorphState* state) {
    if (!state)
        return ippStsNullPtrErr;
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, C * sizeof(T)), CheckPicture(pDst, dstStep, roi, C * sizeof(T))}))
        return s;
    if (state->kind != kind)
        return ippStsContextMatchErr;
    if (roi.width > state->roiWidth)
        return ippStsSizeErr;
    if (border != ippBorderRepl)
        return ippStsBorderErr;

    const int w = roi.width, h = roi.height;
    if (state->runCount == 0) {  // nothing under the mask: the picture as it is
        if (pSrc != pDst)
            for (int y = 0; y < h; ++y)
                std::memmove(RowOf(pDst, dstStep, y), RowOf(pSrc, srcStep, y), static_cast<size_t>(w) * C * sizeof(T));
        return ippStsNoErr;
    }

    const int mw = state->maskSize.width, mh = state->maskSize.height, ax = state->anchor.x, ay = state->anchor.y;
    const int padded = w + mw - 1;                // pixels of a padded row: ax on the left, mw - 1 - ax on the right
    const int64_t levelSamples = static_cast<int64_t>(padded) * C;
    const int levels = state->levels;
    const int slots = std::min(mh, h);
    Scratch<T> ring(levelSamples * levels * slots);
    Scratch<int> held(slots);
    Scratch<T> accumulator(static_cast<int64_t>(w) * C);
    if (!ring.Ok() || !held.Ok() || !accumulator.Ok())
        return ippStsMemAllocErr;
    T* tables = ring.Get();
    int* heldRow = held.Get();
    T* acc = accumulator.Get();
    for (int i = 0; i < slots; ++i)
        heldRow[i] = -1;
    const Run* runs = state->runs;
    const int runCount = state->runCount;
    const int n = w * C;

    auto tablesOf = [=](int row) IMAGING_ROW { return tables + (row % slots) * levelSamples * levels; };
    // The padded row and its sliding maxima over 2, 4, 8, ... pixels.
    auto build = [=](int row) IMAGING_ROW {
        T* t = tablesOf(row);
        const T* s = RowOf(pSrc, srcStep, row);
        for (int x = 0; x < ax; ++x)
            for (int c = 0; c < C; ++c)
                t[x * C + c] = s[c];
        std::memcpy(t + ax * C, s, static_cast<size_t>(n) * sizeof(T));
        for (int x = ax + w; x < padded; ++x)
            for (int c = 0; c < C; ++c)
                t[x * C + c] = s[(w - 1) * C + c];
        for (int k = 1; k < levels; ++k) {
            const T* below = t + (k - 1) * levelSamples;
            T* level = t + k * levelSamples;
            const int shift = (1 << (k - 1)) * C;
            const int64_t valid = (static_cast<int64_t>(padded) - (1 << k) + 1) * C;
            for (int64_t i = 0; i < valid; ++i)
                level[i] = Max(below[i], below[i + shift]);
        }
    };

    ForEachRow(h, [=](int y) IMAGING_ROW {
        // Every row under the mask enters the ring before this output row is written.
        const int top = std::clamp(y - ay, 0, h - 1), bottom = std::clamp(y - ay + mh - 1, 0, h - 1);
        for (int r = top; r <= bottom; ++r)
            if (heldRow[r % slots] != r) {
                build(r);
                heldRow[r % slots] = r;
            }
        for (int i = 0; i < runCount; ++i) {
            const Run run = runs[i];
            const T* level = tablesOf(std::clamp(y + run.row - ay, 0, h - 1)) + run.level * levelSamples;
            const T* left = level + run.start * C;
            const T* right = level + (run.start + run.length - (1 << run.level)) * C;
            if (i == 0)
                for (int s = 0; s < n; ++s)
                    acc[s] = Max(left[s], right[s]);
            else
                for (int s = 0; s < n; ++s)
                    acc[s] = Max(acc[s], Max(left[s], right[s]));
        }
        std::memcpy(RowOf(pDst, dstStep, y), acc, static_cast<size_t>(n) * sizeof(T));
    });
    return ippStsNoErr;
}

}  // namespace

IppStatus ippiMorphologyInitAlloc_8u_C1R(int roiWidth, const Ipp8u* pMask, IppiSize maskSize, IppiPoint anchor,
                                         IppiMorphState** ppState) {
    return InitAlloc(MorphKind::U8C1, roiWidth, pMask, maskSize, anchor, ppState);
}
IppStatus ippiMorphologyInitAlloc_8u_C4R(int roiWidth, const Ipp8u* pMask, IppiSize maskSize, IppiPoint anchor,
                                         IppiMorphState** ppState) {
    return InitAlloc(MorphKind::U8C4, roiWidth, pMask, maskSize, anchor, ppState);
}
IppStatus ippiMorphologyInitAlloc_32f_C1R(int roiWidth, const Ipp8u* pMask, IppiSize maskSize, IppiPoint anchor,
                                          IppiMorphState** ppState) {
    return InitAlloc(MorphKind::F32C1, roiWidth, pMask, maskSize, anchor, ppState);
}
IppStatus ippiMorphologyInitAlloc_32f_C4R(int roiWidth, const Ipp8u* pMask, IppiSize maskSize, IppiPoint anchor,
                                          IppiMorphState** ppState) {
    return InitAlloc(MorphKind::F32C4, roiWidth, pMask, maskSize, anchor, ppState);
}

IppStatus ippiMorphologyFree(IppiMorphState* pState) {
    if (!pState)
        return ippStsNullPtrErr;
    delete[] pState->runs;
    delete pState;
    return ippStsNoErr;
}

IppStatus ippiDilateBorderReplicate_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                           IppiBorderType borderType, IppiMorphState* pState) {
    return Dilate<Ipp8u, 1>(MorphKind::U8C1, pSrc, srcStep, pDst, dstStep, roiSize, borderType, pState);
}
IppStatus ippiDilateBorderReplicate_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                           IppiBorderType borderType, IppiMorphState* pState) {
    return Dilate<Ipp8u, 4>(MorphKind::U8C4, pSrc, srcStep, pDst, dstStep, roiSize, borderType, pState);
}
IppStatus ippiDilateBorderReplicate_32f_C1R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep,
                                            IppiSize roiSize, IppiBorderType borderType, IppiMorphState* pState) {
    return Dilate<Ipp32f, 1>(MorphKind::F32C1, pSrc, srcStep, pDst, dstStep, roiSize, borderType, pState);
}
IppStatus ippiDilateBorderReplicate_32f_C4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep,
                                            IppiSize roiSize, IppiBorderType borderType, IppiMorphState* pState) {
    return Dilate<Ipp32f, 4>(MorphKind::F32C4, pSrc, srcStep, pDst, dstStep, roiSize, borderType, pState);
}

}  // namespace imaging
