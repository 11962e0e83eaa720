// Copies with a replicated border.
#include <cstring>

#include "platform/imaging/ImagingFilter.h"
#include "platform/imaging/internal.h"

namespace imaging {

using detail::CheckPicture;
using detail::FirstError;
using detail::RowOf;

namespace {

template <int PixelBytes>
IppStatus CopyReplicateBorder(const Ipp8u* pSrc, int srcStep, IppiSize srcRoi, Ipp8u* pDst, int dstStep, IppiSize dstRoi,
                              int top, int left) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, srcRoi, PixelBytes), CheckPicture(pDst, dstStep, dstRoi, PixelBytes)}))
        return s;
    if (top < 0 || left < 0 || static_cast<int64_t>(srcRoi.width) + left > dstRoi.width ||
        static_cast<int64_t>(srcRoi.height) + top > dstRoi.height)
        return ippStsSizeErr;
    const int w = srcRoi.width, h = srcRoi.height;
    const size_t rowBytes = static_cast<size_t>(w) * PixelBytes;
    Ipp8u* image = RowOf(pDst, dstStep, top) + static_cast<ptrdiff_t>(left) * PixelBytes;

    // The picture first. A source inside its own destination is read before it is overwritten:
    // rows are taken starting from the side the picture moves towards, and memmove takes care of
    // each row.
    const bool lastRowFirst = (image > pSrc) == (dstStep > 0);
    for (int i = 0; i < h; ++i) {
        const int y = lastRowFirst ? h - 1 - i : i;
        std::memmove(RowOf(image, dstStep, y), RowOf(pSrc, srcStep, y), rowBytes);
    }

    // Then every border from the picture as it now stands in the destination: left and right
    // of each picture row, then whole rows above and below.
    const int right = dstRoi.width - w - left;
    for (int y = 0; y < h; ++y) {
        Ipp8u* row = RowOf(image, dstStep, y);
        for (int x = 1; x <= left; ++x)
            std::memcpy(row - static_cast<ptrdiff_t>(x) * PixelBytes, row, PixelBytes);
        Ipp8u* last = row + rowBytes - PixelBytes;
        for (int x = 1; x <= right; ++x)
            std::memcpy(last + static_cast<ptrdiff_t>(x) * PixelBytes, last, PixelBytes);
    }
    const size_t fullBytes = static_cast<size_t>(dstRoi.width) * PixelBytes;
    const Ipp8u* first = RowOf(pDst, dstStep, top);
    const Ipp8u* lastRow = RowOf(pDst, dstStep, top + h - 1);
    for (int y = 0; y < top; ++y)
        std::memcpy(RowOf(pDst, dstStep, y), first, fullBytes);
    for (int y = top + h; y < dstRoi.height; ++y)
        std::memcpy(RowOf(pDst, dstStep, y), lastRow, fullBytes);
    return ippStsNoErr;
}

}  // namespace

IppStatus ippiCopyReplicateBorder_8u_C1R(const Ipp8u* pSrc, int srcStep, IppiSize srcRoi, Ipp8u* pDst, int dstStep,
                                         IppiSize dstRoi, int topBorderHeight, int leftBorderWidth) {
    return CopyReplicateBorder<1>(pSrc, srcStep, srcRoi, pDst, dstStep, dstRoi, topBorderHeight, leftBorderWidth);
}
IppStatus ippiCopyReplicateBorder_8u_C3R(const Ipp8u* pSrc, int srcStep, IppiSize srcRoi, Ipp8u* pDst, int dstStep,
                                         IppiSize dstRoi, int topBorderHeight, int leftBorderWidth) {
    return CopyReplicateBorder<3>(pSrc, srcStep, srcRoi, pDst, dstStep, dstRoi, topBorderHeight, leftBorderWidth);
}
IppStatus ippiCopyReplicateBorder_8u_C4R(const Ipp8u* pSrc, int srcStep, IppiSize srcRoi, Ipp8u* pDst, int dstStep,
                                         IppiSize dstRoi, int topBorderHeight, int leftBorderWidth) {
    return CopyReplicateBorder<4>(pSrc, srcStep, srcRoi, pDst, dstStep, dstRoi, topBorderHeight, leftBorderWidth);
}

}  // namespace imaging
