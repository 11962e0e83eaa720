// The flood fill: runs of equal pixels, filled as they are found and kept on a stack of spans
// until their neighbouring rows have been looked at.
#include <cstring>

#include "platform/imaging/ImagingFill.h"
#include "platform/imaging/internal.h"

namespace imaging {

using detail::CheckPicture;
using detail::RowOf;

namespace {

struct Span {
    int32_t y, x0, x1;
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
    // Fills [x0, x1] of row y and keeps it for its neighbours.
    auto take = [&](Ipp8u* row, int y, int x0, int x1) {
        for (int x = x0; x <= x1; ++x)
            std::memcpy(row + 4 * static_cast<ptrdiff_t>(x), &fill, 4);
        area += x1 - x0 + 1;
        left = std::min(left, x0);
        right = std::max(right, x1);
        upper = std::min(upper, y);
        lower = std::max(lower, y);
        const Span span{y, x0, x1};
        std::memcpy(pBuffer + top * static_cast<int64_t>(sizeof(Span)), &span, sizeof span);
        ++top;
    };
    // The whole run of region pixels through x of row y.
    auto run = [&](Ipp8u* row, int y, int x) {
        int x0 = x, x1 = x;
        while (x0 > 0 && Word(row, x0 - 1) == old)
            --x0;
        while (x1 + 1 < w && Word(row, x1 + 1) == old)
            ++x1;
        take(row, y, x0, x1);
        return x1;
    };

    run(RowOf(pImage, imageStep, seed.y), seed.y, seed.x);
    while (top > 0) {
        --top;
        Span span;
        std::memcpy(&span, pBuffer + top * static_cast<int64_t>(sizeof(Span)), sizeof span);
        for (int ny : {span.y - 1, span.y + 1}) {
            if (ny < 0 || ny >= h)
                continue;
            Ipp8u* row = RowOf(pImage, imageStep, ny);
            for (int x = span.x0; x <= span.x1; ++x) {
                if (Word(row, x) != old)
                    continue;
                if (top >= capacity)
                    return ippStsErr;  // cannot happen (see SpanCapacity); kept as the buffer's guard
                x = run(row, ny, x) + 1;
            }
        }
    }
    region.area = static_cast<Ipp64f>(area);
    region.rect = IppiRect{left, upper, right - left + 1, lower - upper + 1};
    if (pRegion)
        *pRegion = region;
    return ippStsNoErr;
}

}  // namespace imaging
