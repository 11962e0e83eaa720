// The flood fill (fill.cpp). The rules of Imaging.h hold; those of the fill:
// - The region is the 4-connected set of roi pixels whose every channel equals the seed pixel's
//   (all four bytes of a C4 picture, alpha included); it takes the new value. The fill never
//   leaves the roi and does not cross a diagonal gap.
// - A new value equal to the seed pixel's is a no-op (ippStsNoErr, area 0), so a fill never has to
//   tell its own pixels apart from the region's.
// - The work buffer of ippiFloodFillGetSize for a roi bounds every fill of that roi; the fill
//   allocates nothing. A seed outside the roi answers ippStsOutOfRangeErr and writes nothing.
#pragma once

#include "platform/imaging/Imaging.h"

namespace imaging {

constexpr IppStatus ippStsOutOfRangeErr = static_cast<IppStatus>(-11);

// What a fill painted: the number of pixels, the new value and the bounding rectangle.
struct IppiConnectedComp {
    Ipp64f area;
    Ipp64f value[4];
    IppiRect rect;
};

IppStatus ippiFloodFillGetSize(IppiSize roiSize, int* pBufSize);
IppStatus ippiFloodFill_4Con_8u_C4IR(Ipp8u* pImage, int imageStep, IppiSize roiSize, IppiPoint seed,
                                     const Ipp8u newVal[4], IppiConnectedComp* pRegion, Ipp8u* pBuffer);

}  // namespace imaging
