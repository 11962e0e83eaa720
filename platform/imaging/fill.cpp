// The flood fill: runs of equal pixels, filled as they are found and kept on a stack of spans
// until their neighbouring rows have been looked at.
#include <cstring>

#include "platform/imaging/ImagingFill.h"
#include "platform/imaging/internal.h"

namespace imaging {

using detail::CheckPicture;
using detail::RowOf;

namespace {

// A filled run waiting for its neighbouring rows to be looked at: row y, columns x0..x1, found from
// the row y - dir over the columns p0..p1 of the run it was found from (dir 0 for the seed's run).
// That run is filled, so of row y - dir only the columns outside p0..p1 need a look.
struct Span {
    int32_t y, x0, x1, dir, p0, p1;
};

// A span is filled when it is pushed, so no pixel is ever pushed twice, and two spans of one row
// are parted by at least one pixel that was never in the region: a row holds at most
// (width + 1) / 2 of them at any time.
int64_t SpanCapacity(IppiSize roi) { return static_cast<int64_t>(roi.width + 1) / 2 * roi.height; }

inline uint32_t Word(const Ipp8u* row, int x) {
    uint32_t w;
    std::memcpy(&w, row + 4 * static_cast<ptrdiff_t>(x), 4);
    return w;
}

inline uint64_t Pair(const Ipp8u* row, int x) {
    uint64_t w;
    std::memcpy(&w, row + 4 * static_cast<ptrdiff_t>(x), 8);
    return w;
}

// The first column from x (up to `end`, inclusive) whose pixel is `old`, or end + 1.
inline int FindOld(const Ipp8u* row, int x, int end, uint32_t old) {
    const uint64_t two = old * 0x100000001ull;
    // Two pixels at a time while neither can be `old`: the pair differs from (old, old) in both
    // halves.
    for (; x < end; x += 2) {
        const uint64_t d = Pair(row, x) ^ two;
        if (static_cast<uint32_t>(d) == 0 || (d >> 32) == 0)
            break;
    }
    for (; x <= end; ++x)
        if (Word(row, x) == old)
            return x;
    return end + 1;
}

// The last column from x (up to `end`) before a pixel that is not `old`.
inline int RunEnd(const Ipp8u* row, int x, int end, uint32_t old) {
    const uint64_t two = old * 0x100000001ull;
    while (x + 2 <= end && Pair(row, x + 1) == two)
        x += 2;
    while (x < end && Word(row, x + 1) == old)
        ++x;
    return x;
}

}  // namespace

IppStatus ippiFloodFillGetSize(IppiSize roiSize, int* pBufSize) {
    if (!pBufSize)
        return ippStsNullPtrErr;
    if (roiSize.width <= 0 || roiSize.height <= 0)
        return ippStsSizeErr;
    const int64_t bytes = SpanCapacity(roiSize) * static_cast<int64_t>(sizeof(Span));
    if (bytes > 0x7FFFFFFF)
        return ippStsSizeErr;
    *pBufSize = static_cast<int>(bytes);
    return ippStsNoErr;
}

IppStatus ippiFloodFill_4Con_8u_C4IR(Ipp8u* pImage, int imageStep, IppiSize roiSize, IppiPoint seed,
                                     const Ipp8u newVal[4], IppiConnectedComp* pRegion, Ipp8u* pBuffer) {
    if (!newVal || !pBuffer)
        return ippStsNullPtrErr;
    if (IppStatus s = CheckPicture(pImage, imageStep, roiSize, 4))
        return s;
    if (seed.x < 0 || seed.y < 0 || seed.x >= roiSize.width || seed.y >= roiSize.height)
        return ippStsOutOfRangeErr;
    const int w = roiSize.width, h = roiSize.height;
    const uint32_t old = Word(RowOf(pImage, imageStep, seed.y), seed.x);
    uint32_t fill;
    std::memcpy(&fill, newVal, 4);

    IppiConnectedComp region{};
    for (int c = 0; c < 4; ++c)
        region.value[c] = newVal[c];
    if (old == fill) {
        if (pRegion)
            *pRegion = region;
        return ippStsNoErr;
    }

    const int64_t capacity = SpanCapacity(roiSize);
    int64_t top = 0;
    int64_t area = 0;
    int left = w, right = -1, upper = h, lower = -1;
    // The whole run of region pixels through x of row y, filled and kept for its neighbours.
    auto run = [&](Ipp8u* row, int y, int x, int dir, int p0, int p1) {
        int x0 = x;
        while (x0 > 0 && Word(row, x0 - 1) == old)
            --x0;
        const int x1 = RunEnd(row, x, w - 1, old);
        for (int i = x0; i <= x1; ++i)
            std::memcpy(row + 4 * static_cast<ptrdiff_t>(i), &fill, 4);
        area += x1 - x0 + 1;
        left = std::min(left, x0);
        right = std::max(right, x1);
        upper = std::min(upper, y);
        lower = std::max(lower, y);
        const Span span{y, x0, x1, dir, p0, p1};
        std::memcpy(pBuffer + top * static_cast<int64_t>(sizeof(Span)), &span, sizeof span);
        ++top;
        return x1;
    };
    // Every run of row ny that meets columns from..to, found from `span`.
    auto scan = [&](const Span& span, int ny, int from, int to) {
        if (ny < 0 || ny >= h || from > to)
            return true;
        Ipp8u* row = RowOf(pImage, imageStep, ny);
        for (int x = FindOld(row, from, to, old); x <= to; x = FindOld(row, x, to, old)) {
            if (top >= capacity)
                return false;  // cannot happen (see SpanCapacity); kept as the buffer's guard
            x = run(row, ny, x, ny - span.y, span.x0, span.x1) + 2;
        }
        return true;
    };

    run(RowOf(pImage, imageStep, seed.y), seed.y, seed.x, 0, 0, -1);
    while (top > 0) {
        --top;
        Span span;
        std::memcpy(&span, pBuffer + top * static_cast<int64_t>(sizeof(Span)), sizeof span);
        bool ok = true;
        if (span.dir == 0) {
            ok = scan(span, span.y - 1, span.x0, span.x1) && scan(span, span.y + 1, span.x0, span.x1);
        } else {
            // Onward in full; back toward the run it came from only beyond that run's ends.
            ok = scan(span, span.y + span.dir, span.x0, span.x1) &&
                 scan(span, span.y - span.dir, span.x0, std::min(span.x1, span.p0 - 1)) &&
                 scan(span, span.y - span.dir, std::max(span.x0, span.p1 + 1), span.x1);
        }
        if (!ok)
            return ippStsErr;
    }
    region.area = static_cast<Ipp64f>(area);
    region.rect = IppiRect{left, upper, right - left + 1, lower - upper + 1};
    if (pRegion)
        *pRegion = region;
    return ippStsNoErr;
}

}  // namespace imaging
