// The fixed 3 x 3 sharpen.
#include "platform/imaging/ImagingStylix.h"
#include "platform/imaging/internal.h"

namespace imaging {

using detail::CheckPicture;
using detail::FirstError;
using detail::RowOf;
using detail::Saturate8u;
using detail::StoreColourRow;

//  -1 -1 -1
//  -1 16 -1   / 8: twice the pixel less the mean of its eight neighbours, so a flat area keeps its
//  -1 -1 -1        value. The sum is a whole number, so v / 8 is exact in float before rounding.
IppStatus ippiFilterSharpen_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, 4), CheckPicture(pDst, dstStep, roi, 4)}))
        return s;
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        const Ipp8u* above = RowOf(pSrc, srcStep, y - 1);
        const Ipp8u* s = RowOf(pSrc, srcStep, y);
        const Ipp8u* below = RowOf(pSrc, srcStep, y + 1);
        StoreColourRow(RowOf(pDst, dstStep, y), w, [=](int x, Ipp8u c[3]) IMAGING_ROW {
            for (int k = 0; k < 3; ++k) {
                const int i = 4 * x + k;
                const int ring = above[i - 4] + above[i] + above[i + 4] + s[i - 4] + s[i + 4] + below[i - 4] +
                                 below[i] + below[i + 4];
                c[k] = Saturate8u(static_cast<float>(16 * s[i] - ring) * 0.125f);
            }
        });
    });
    return ippStsNoErr;
}

}  // namespace imaging
