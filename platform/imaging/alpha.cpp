// Alpha composition and premultiplication of 8-bit four-channel pictures (alpha in channel 3).
#include <cstring>

#include "platform/imaging/internal.h"

namespace imaging {

using detail::CheckPicture;
using detail::Div255Round;
using detail::Div255Round32;
using detail::FirstError;
using detail::RowOf;

// With ippAlphaOver the source colours are not yet multiplied by their alphas, but the result's
// are: alpha 128 and colour 200 over alpha 255 and colour 100 give under = 127, alpha 255 and
// colour (25600 + 12700) / 255 = 150. With ippAlphaOverPremul both inputs already carry their
// alphas.
IppStatus ippiAlphaComp_8u_AC4R(const Ipp8u* pSrc1, int src1Step, const Ipp8u* pSrc2, int src2Step, Ipp8u* pDst,
                                int dstStep, IppiSize roi, IppiAlphaType alphaType) {
    if (IppStatus s = FirstError({CheckPicture(pSrc1, src1Step, roi, 4), CheckPicture(pSrc2, src2Step, roi, 4),
                                  CheckPicture(pDst, dstStep, roi, 4)}))
        return s;
    // Only these two types have a row loop; the pictures are checked first, so their errors take
    // precedence.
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
            // Whole words in 32-bit lanes (see LoadWord); every value is the one the 16-bit
            // forms of these rules give, as none passes 255 * 255 + 128.
            for (int x = 0; x < w; ++x) {
                // Both pixels are read in full before the store below, so the destination may be
                // one of the sources at the same pitch.
                const uint32_t p1 = LoadWord(s1 + 4 * x), p2 = LoadWord(s2 + 4 * x);
                const uint32_t a = p1 >> 24, keep = 255 - a;
                const uint32_t under = Div255Round32(keep * (p2 >> 24));  // a + under <= 255
                uint32_t out = (a + under) << 24;
                for (int c = 0; c < 3; ++c) {
                    const uint32_t A = uint32_t(ByteOf(p1, c)), B = uint32_t(ByteOf(p2, c));
                    // A premultiplied colour larger than its alpha could pass 255 and spill into
                    // the next channel's byte, hence the min: A = 200, a = 100, B = 255 gives 355,
                    // stored as 255. The other branch needs none, as a + under is at most 255 and
                    // so the quotient is too.
                    if constexpr (premultiplied)
                        out |= std::min(A + Div255Round32(keep * B), 255u) << (8 * c);
                    else
                        out |= Div255Round32(a * A + under * B) << (8 * c);
                }
                std::memcpy(d + 4 * x, &out, 4);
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
            // The product is at most 255 * 255 = 65025, which fits 16 bits. Colour 200 at alpha
            // 128 becomes 25600 / 255, rounded to 100.
            const uint16_t a = s[4 * x + 3];
            for (int k = 0; k < 3; ++k)
                c[k] = static_cast<Ipp8u>(Div255Round(uint16_t(s[4 * x + k] * a)));
        });
    });
    return ippStsNoErr;
}

}  // namespace imaging
