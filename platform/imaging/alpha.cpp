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
    // The type as a compile-time flag: the vectoriser cannot select on a loop-invariant bool.
    auto rows = [&](auto premultipliedTag) {
        ForEachRow(roi.height, [=](int y) IMAGING_ROW {
            constexpr bool premultiplied = decltype(premultipliedTag)::value;
            const Ipp8u* s1 = RowOf(pSrc1, src1Step, y);
            const Ipp8u* s2 = RowOf(pSrc2, src2Step, y);
            Ipp8u* d = RowOf(pDst, dstStep, y);
            for (int x = 0; x < w; ++x) {
                const uint16_t a = s1[4 * x + 3], keep = uint16_t(255 - a);
                const uint16_t under = Div255Round(uint16_t(keep * s2[4 * x + 3]));  // a + under <= 255
                for (int c = 0; c < 3; ++c) {
                    const uint16_t A = s1[4 * x + c], B = s2[4 * x + c];
                    if constexpr (premultiplied)
                        d[4 * x + c] = Ipp8u(std::min(uint16_t(A + Div255Round(uint16_t(keep * B))), uint16_t(255)));
                    else
                        d[4 * x + c] = Ipp8u(Div255Round(uint16_t(a * A + under * B)));
                }
                d[4 * x + 3] = Ipp8u(a + under);
            }
        });
    };
    if (alphaType == ippAlphaOverPremul)
        rows(std::true_type{});
    else
        rows(std::false_type{});
    return ippStsNoErr;
}

IppStatus ippiAlphaPremul_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, 4), CheckPicture(pDst, dstStep, roi, 4)}))
        return s;
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        const Ipp8u* s = RowOf(pSrc, srcStep, y);
        Ipp8u* d = RowOf(pDst, dstStep, y);
        detail::StoreColourRow(d, w, [=](int x, Ipp8u c[3]) IMAGING_ROW {
            const uint16_t a = s[4 * x + 3];
            for (int k = 0; k < 3; ++k)
                c[k] = static_cast<Ipp8u>(Div255Round(uint16_t(s[4 * x + k] * a)));
        });
    });
    return ippStsNoErr;
}

}  // namespace imaging
