// Gray conversion, the gray plane into a colour channel, and negation.
#include "platform/imaging/ImagingStylix.h"
#include "platform/imaging/internal.h"

namespace imaging {

using detail::CheckPicture;
using detail::FirstError;
using detail::RowOf;
using detail::Saturate8u;

namespace {

// Channels is the source pixel size in bytes: both the stride and the width check use it, and with
// 4 the fourth byte is skipped, never read.
template <int Channels>
IppStatus ToGray(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, Channels), CheckPicture(pDst, dstStep, roi, 1)}))
        return s;
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        const Ipp8u* s = RowOf(pSrc, srcStep, y);
        Ipp8u* d = RowOf(pDst, dstStep, y);
        for (int x = 0; x < w; ++x) {
            const Ipp8u* p = s + Channels * x;
            // The weights add up to 1, so equal samples keep their value. Pure red 255 gives
            // 76.245, stored as 76.
            d[x] = Saturate8u(0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]);
        }
    });
    return ippStsNoErr;
}

}  // namespace

IppStatus ippiRGBToGray_8u_C3C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return ToGray<3>(pSrc, srcStep, pDst, dstStep, roi);
}

IppStatus ippiRGBToGray_8u_AC4C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return ToGray<4>(pSrc, srcStep, pDst, dstStep, roi);
}

IppStatus ippiColorToGray_8u_AC4C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                                    const Ipp32f coeffs[3]) {
    // Tested before the pictures, so a null coeffs wins over a bad pointer, size or step.
    if (!coeffs)
        return ippStsNullPtrErr;
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, 4), CheckPicture(pDst, dstStep, roi, 1)}))
        return s;
    const int w = roi.width;
    // Read once here, so the row lambda carries three values instead of rereading coeffs between
    // byte stores.
    const Ipp32f c0 = coeffs[0], c1 = coeffs[1], c2 = coeffs[2];
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        const Ipp8u* s = RowOf(pSrc, srcStep, y);
        Ipp8u* d = RowOf(pDst, dstStep, y);
        for (int x = 0; x < w; ++x) {
            const Ipp8u* p = s + 4 * x;
            // The coefficients are not normalised: 1, 1, 1 on samples of 100 sums to 300 and is
            // stored as 255, while a negative sum becomes 0.
            d[x] = Saturate8u(c0 * p[0] + c1 * p[1] + c2 * p[2]);
        }
    });
    return ippStsNoErr;
}

// Writes one byte in three and leaves the other two as they were. The caller picks the channel by
// offsetting pDst: pDst + 2 fills bytes 2, 5, 8 and so on.
IppStatus ippiCopy_8u_C1C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, 1), CheckPicture(pDst, dstStep, roi, 3)}))
        return s;
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        const Ipp8u* s = RowOf(pSrc, srcStep, y);
        Ipp8u* d = RowOf(pDst, dstStep, y);
        for (int x = 0; x < w; ++x)
            d[3 * x] = s[x];
    });
    return ippStsNoErr;
}

IppStatus ippiNot_8u_C1IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roi) {
    if (IppStatus s = CheckPicture(pSrcDst, srcDstStep, roi, 1))
        return s;
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        Ipp8u* d = RowOf(pSrcDst, srcDstStep, y);
        // The complement is taken as int, and the cast keeps its low byte, which is 255 minus the
        // sample: 200 becomes 55. A second call restores the picture.
        for (int x = 0; x < w; ++x)
            d[x] = static_cast<Ipp8u>(~d[x]);
    });
    return ippStsNoErr;
}

}  // namespace imaging
