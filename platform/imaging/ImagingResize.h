// Scaling (resize.cpp) and packed 4:2:2 Y'CbCr conversions (yuv.cpp). Their rules are in the rules
// block at the top of Imaging.h, with the others.
#pragma once

#include "platform/imaging/Imaging.h"

namespace imaging {

// Interpolation codes of the resize primitives.
enum IppiInterpolationType : int {
    IPPI_INTER_NN = 1,
    IPPI_INTER_LINEAR = 2,
    IPPI_INTER_CUBIC = 4,
};

// Errors of this family, beside the common ones of Imaging.h.
constexpr IppStatus ippStsInterpolationErr = static_cast<IppStatus>(-22);
constexpr IppStatus ippStsResizeFactorErr = static_cast<IppStatus>(-23);
constexpr IppStatus ippStsWrongIntersectROI = static_cast<IppStatus>(-51);

// Scales the part `srcRoi` of a picture of `srcSize` by the factors and writes dstRoiSize pixels.
// Destination pixel (x, y) samples the source around (srcRoi.x + (x + 0.5) / xFactor - 0.5,
// srcRoi.y + (y + 0.5) / yFactor - 0.5).
IppStatus ippiResize_8u_C4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst, int dstStep,
                            IppiSize dstRoiSize, double xFactor, double yFactor, int interpolation);
IppStatus ippiResize_32f_C4R(const Ipp32f* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp32f* pDst,
                             int dstStep, IppiSize dstRoiSize, double xFactor, double yFactor, int interpolation);

// Packed Y0 Cb Y1 Cr (two bytes per pixel) to B, G, R and `aval` (four bytes per pixel), and back.
IppStatus ippiYCbCr422ToBGR_8u_C2C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                     Ipp8u aval);
IppStatus ippiBGRToYCbCr422_8u_AC4C2R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);

}  // namespace imaging
