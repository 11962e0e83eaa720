// Alpha composition and premultiplication of 8-bit four-channel pictures (alpha in channel 3).
#include "platform/imaging/internal.h"

namespace imaging {

using detail::CheckPicture;
using detail::Div255Round;
using detail::FirstError;
using detail::RowOf;

IppStatus ippiAlphaComp_8u_AC4R(const Ipp8u* pSrc1, int src1Step, const Ipp8u* pSrc2, int src2Step, Ipp8u* pDst,
                                int dstStep, IppiSize roi, IppiAlphaType alphaType) {
    if (IppStatus s = FirstError({CheckPicture(pSrc1, src1Step, roi, 4), CheckPicture(pSrc2, src2Step, roi, 4),
                                  CheckPicture(pDst, dstStep, roi, 4)}))
        return s;
    if (alphaType != ippAlphaOver && alphaType != ippAlphaOverPremul)
        return ippStsAlphaTypeErr;
    const int w = roi.width;
    if (alphaType == ippAlphaOver) {
        ForEachRow(roi.height, [=](int y) IMAGING_ROW {
            const Ipp8u* s1 = RowOf(pSrc1, src1Step, y);
            const Ipp8u* s2 = RowOf(pSrc2, src2Step, y);
            Ipp8u* d = RowOf(pDst, dstStep, y);
            for (int x = 0; x < w; ++x) {
                const unsigned a = s1[4 * x + 3], b = s2[4 * x + 3];
                const unsigned over = 255 * a, under = (255 - a) * b;  // both weights out of 65025
                for (int c = 0; c < 3; ++c)
                    d[4 * x + c] = static_cast<Ipp8u>((over * s1[4 * x + c] + under * s2[4 * x + c] + 32512) / 65025);
                d[4 * x + 3] = static_cast<Ipp8u>(a + Div255Round(under));
            }
        });
    } else {
        ForEachRow(roi.height, [=](int y) IMAGING_ROW {
            const Ipp8u* s1 = RowOf(pSrc1, src1Step, y);
            const Ipp8u* s2 = RowOf(pSrc2, src2Step, y);
            Ipp8u* d = RowOf(pDst, dstStep, y);
            for (int x = 0; x < w; ++x) {
                const unsigned a = s1[4 * x + 3], keep = 255 - a;
                for (int c = 0; c < 3; ++c)
                    d[4 * x + c] = static_cast<Ipp8u>(std::min(s1[4 * x + c] + Div255Round(keep * s2[4 * x + c]), 255u));
                d[4 * x + 3] = static_cast<Ipp8u>(a + Div255Round(keep * s2[4 * x + 3]));
            }
        });
    }
    return ippStsNoErr;
}

IppStatus ippiAlphaPremul_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, 4), CheckPicture(pDst, dstStep, roi, 4)}))
        return s;
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        const Ipp8u* s = RowOf(pSrc, srcStep, y);
        Ipp8u* d = RowOf(pDst, dstStep, y);
        for (int x = 0; x < w; ++x) {
            const unsigned a = s[4 * x + 3];
            for (int c = 0; c < 3; ++c)
                d[4 * x + c] = static_cast<Ipp8u>(Div255Round(s[4 * x + c] * a));
        }
    });
    return ippStsNoErr;
}

}  // namespace imaging
