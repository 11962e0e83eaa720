// The primitives of the drawing and painting operations: median and sharpen filters, a separable
// float-kernel filter on 8-bit pictures, gray conversions, negation, 8-bit <-> 16-bit conversions,
// 16-bit HSV and 16-bit scaling. The rules of Imaging.h hold; those particular to these families are
// written there too.
#pragma once

#include <cstddef>

#include "platform/imaging/Imaging.h"

namespace imaging {

// ---------------------------------------------------------------------------------------------
// Windowed filters (median.cpp, sharpen.cpp, separable.cpp). pSrc is the source pixel under the
// first destination pixel; the source must hold every pixel the window reaches around the roi.

// The median of each channel over a maskSize window placed with its anchor on the pixel. C4 filters
// all four channels, AC4 channels 0 to 2.
IppStatus ippiFilterMedian_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                  IppiSize maskSize, IppiPoint anchor);
IppStatus ippiFilterMedian_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                   IppiSize maskSize, IppiPoint anchor);
// The same medians with no border to supply: the source is the roi alone, and a window reaching
// past its edges takes the edge pixels there, as a replicated border would give them. The source
// must not share bytes with the destination.
IppStatus ippiFilterMedianBorderRepl_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                            IppiSize dstRoiSize, IppiSize maskSize, IppiPoint anchor);
IppStatus ippiFilterMedianBorderRepl_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                             IppiSize dstRoiSize, IppiSize maskSize, IppiPoint anchor);
// The working memory those take, in bytes: the column histograms of one stripe of the picture.
size_t FilterMedianBorderReplScratchBytes(IppiSize dstRoiSize, IppiSize maskSize);

// The fixed 3 x 3 sharpen of channels 0 to 2.
IppStatus ippiFilterSharpen_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize);

// Convolution with the kernel column[j] * row[i] (a row pass, then a column pass, in float): the
// result of a 2-D float-kernel filter with that kernel, up to the float rounding of the product.
// Every channel is filtered.
IppStatus ippiFilterSeparable32f_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                        const Ipp32f* pRowKernel, int rowLength, int rowAnchor,
                                        const Ipp32f* pColumnKernel, int columnLength, int columnAnchor);
IppStatus ippiFilterSeparable32f_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                        const Ipp32f* pRowKernel, int rowLength, int rowAnchor,
                                        const Ipp32f* pColumnKernel, int columnLength, int columnAnchor);
IppStatus ippiFilterSeparable32f_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                        const Ipp32f* pRowKernel, int rowLength, int rowAnchor,
                                        const Ipp32f* pColumnKernel, int columnLength, int columnAnchor);

// ---------------------------------------------------------------------------------------------
// Gray and negation (gray.cpp)

// 0.299 * channel 0 + 0.587 * channel 1 + 0.114 * channel 2.
IppStatus ippiRGBToGray_8u_C3C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi);
IppStatus ippiRGBToGray_8u_AC4C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi);
// coeffs[0] * channel 0 + coeffs[1] * channel 1 + coeffs[2] * channel 2 with the caller's weights,
// summed in float in that order, rounded and saturated as every 8-bit result; channel 3 is never
// read. A null coeffs answers ippStsNullPtrErr.
IppStatus ippiColorToGray_8u_AC4C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                                    const Ipp32f coeffs[3]);
// One plane into one channel of a three-channel picture (pDst points at that channel).
IppStatus ippiCopy_8u_C1C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi);
// 255 - v.
IppStatus ippiNot_8u_C1IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roi);

// ---------------------------------------------------------------------------------------------
// 16-bit pictures (convert16.cpp, hsv16.cpp)

IppStatus ippiConvert_8u16u_C4R(const Ipp8u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi);
// Values above 255 become 255.
IppStatus ippiConvert_16u8u_C4R(const Ipp16u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi);
// x * value[c] / 2^scaleFactor in channels 0 to 2.
IppStatus ippiMulC_16u_AC4IRSfs(const Ipp16u value[3], Ipp16u* pSrcDst, int srcDstStep, IppiSize roi, int scaleFactor);

IppStatus ippiRGBToHSV_16u_AC4R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi);
IppStatus ippiHSVToRGB_16u_AC4R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi);
// In one pass, what the 8-bit picture becomes through ippiConvert_8u16u_C4R, ippiRGBToHSV_16u_AC4R,
// ippiMulC_16u_AC4IRSfs(factors, scale 7), ippiHSVToRGB_16u_AC4R and ippiConvert_16u8u_C4R, with
// channel 3 copied: the same bytes. pSrc may be pDst.
IppStatus ScaleHSV_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                          const Ipp16u factors[3]);

}  // namespace imaging
