// 8-bit <-> 16-bit and float <-> 16-bit conversions and 16-bit scaling by constants.
#include <cmath>

#include "platform/imaging/ImagingStylix.h"
#include "platform/imaging/internal.h"

namespace imaging {

using detail::CheckPicture;
using detail::FirstError;
using detail::RowOf;

// Converts four-channel pictures between 8-bit, 16-bit and float samples, and scales the colours
// of a 16-bit picture in place. The functions share no state and can be called in any order. Each
// one checks its arguments before it touches a pixel, then hands a row body to ForEachRow, which
// finds its rows through byte steps. The C4 forms convert all four channels, while the AC4 forms
// skip channel 3 and so leave that channel of the destination as it was.
IppStatus ippiConvert_8u16u_C4R(const Ipp8u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, 4), CheckPicture(pDst, dstStep, roi, 8)}))
        return s;
    const int n = 4 * roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        const Ipp8u* s = RowOf(pSrc, srcStep, y);
        Ipp16u* d = RowOf(pDst, dstStep, y);
        for (int i = 0; i < n; ++i)
            d[i] = s[i];
    });
    return ippStsNoErr;
}

IppStatus ippiConvert_16u8u_C4R(const Ipp16u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, 8), CheckPicture(pDst, dstStep, roi, 4)}))
        return s;
    const int n = 4 * roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        const Ipp16u* s = RowOf(pSrc, srcStep, y);
        Ipp8u* d = RowOf(pDst, dstStep, y);
        // Larger samples are held at 255 rather than cut to their low byte: 300 becomes 255, where
        // a bare cast would give 44.
        for (int i = 0; i < n; ++i)
            d[i] = static_cast<Ipp8u>(std::min<Ipp16u>(s[i], 255));
    });
    return ippStsNoErr;
}

IppStatus ippiConvert_32f16u_AC4R(const Ipp32f* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi,
                                  IppRoundMode roundMode) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, 16), CheckPicture(pDst, dstStep, roi, 8)}))
        return s;
    // An unknown mode is refused here because the row body treats whatever is neither ippRndZero
    // nor ippRndNear as ippRndFinancial.
    if (roundMode != ippRndZero && roundMode != ippRndNear && roundMode != ippRndFinancial)
        return ippStsBadArgErr;
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        const Ipp32f* s = RowOf(pSrc, srcStep, y);
        Ipp16u* d = RowOf(pDst, dstStep, y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // Held first (NaN to 0), so every mode works on 0..65535 and the cast is defined.
                const float v = std::max(0.0f, std::min(s[4 * x + c], 65535.0f));
                // The three modes part only at fractions: 2.5 gives 2 by truncation, 2 with halves
                // to even and 3 with std::round, which takes halves away from zero.
                const float r = roundMode == ippRndZero ? std::trunc(v)
                                : roundMode == ippRndNear ? detail::RoundHalfEven(v)
                                                          : std::round(v);
                d[4 * x + c] = static_cast<Ipp16u>(r);
            }
    });
    return ippStsNoErr;
}

IppStatus ippiConvert_16u32f_AC4R(const Ipp16u* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, 8), CheckPicture(pDst, dstStep, roi, 16)}))
        return s;
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        const Ipp16u* s = RowOf(pSrc, srcStep, y);
        Ipp32f* d = RowOf(pDst, dstStep, y);
        // No scaling and no rounding: a float holds each 16-bit value exactly, so 65535 becomes
        // 65535.0.
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                d[4 * x + c] = s[4 * x + c];
    });
    return ippStsNoErr;
}

IppStatus ippiMulC_16u_AC4IRSfs(const Ipp16u value[3], Ipp16u* pSrcDst, int srcDstStep, IppiSize roi, int scaleFactor) {
    if (!value)
        return ippStsNullPtrErr;
    if (IppStatus s = CheckPicture(pSrcDst, srcDstStep, roi, 8))
        return s;
    // The exact product (below 2^32) divided by 2^scale with halves to even, then saturated. A
    // negative factor multiplies by 2^-scale; past 32 bits either way the result is 0 or saturated.
    const uint32_t v0 = value[0], v1 = value[1], v2 = value[2];
    const int w = roi.width;
    if (scaleFactor <= 0) {
        // The cap of 32 keeps the shift inside 64 bits without changing a result: a product below
        // 2^32 still fits after it, and one that is not zero is then far above 0xFFFF.
        const int up = std::min(-scaleFactor, 32);
        ForEachRow(roi.height, [=](int y) IMAGING_ROW {
            Ipp16u* d = RowOf(pSrcDst, srcDstStep, y);
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    // Widened before the multiplication, so neither product nor shift loses bits:
                    // 1000 * 3 with a factor of -1 gives 6000, and 40000 * 2 with factor 0 gives
                    // 80000, stored as 65535.
                    const uint64_t p = (uint64_t(d[4 * x + c]) * (c == 0 ? v0 : c == 1 ? v1 : v2)) << up;
                    d[4 * x + c] = static_cast<Ipp16u>(std::min<uint64_t>(p, 0xFFFF));
                }
        });
        return ippStsNoErr;
    }
    // 33 is the smallest cap that always means 0: the largest product, 65535 * 65535, is just
    // under half of 2^33, whereas divided by 2^32 it would still round to 1.
    const int down = std::min(scaleFactor, 33);
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        Ipp16u* d = RowOf(pSrcDst, srcDstStep, y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                d[4 * x + c] = detail::MulScaled16u(d[4 * x + c], c == 0 ? v0 : c == 1 ? v1 : v2, down);
    });
    return ippStsNoErr;
}

}  // namespace imaging
