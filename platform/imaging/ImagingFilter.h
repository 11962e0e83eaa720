// Neighbourhood primitives: replicated borders (border.cpp), linear filters (filter.cpp) and
// morphology (morph.cpp). They obey the rules at the top of Imaging.h; the rules of this family are
// written there too (borders, kernel orientation, rounding, the dilation mask).
#pragma once

#include "platform/imaging/Imaging.h"

namespace imaging {

// Status values of this family, beside those of Imaging.h.
constexpr IppStatus ippStsDivisorErr = IppStatus(-51);       // an integer kernel's divisor is 0
constexpr IppStatus ippStsBorderErr = IppStatus(-225);       // a border type the primitive does not offer
constexpr IppStatus ippStsContextMatchErr = IppStatus(-17);  // a morphology state of another kind

// ---------------------------------------------------------------------------------------------
// Replicated borders (border.cpp)

// The srcRoi picture goes to (leftBorderWidth, topBorderHeight) of the dstRoi picture and every
// other destination pixel takes the nearest picture pixel. dstRoi must hold the picture there
// (else ippStsSizeErr). The source may lie anywhere inside its own destination (same buffer, same
// step), as when a frame's interior is spread over its own margin.
IppStatus ippiCopyReplicateBorder_8u_C1R(const Ipp8u* pSrc, int srcStep, IppiSize srcRoi, Ipp8u* pDst, int dstStep,
                                         IppiSize dstRoi, int topBorderHeight, int leftBorderWidth);
IppStatus ippiCopyReplicateBorder_8u_C3R(const Ipp8u* pSrc, int srcStep, IppiSize srcRoi, Ipp8u* pDst, int dstStep,
                                         IppiSize dstRoi, int topBorderHeight, int leftBorderWidth);
IppStatus ippiCopyReplicateBorder_8u_C4R(const Ipp8u* pSrc, int srcStep, IppiSize srcRoi, Ipp8u* pDst, int dstStep,
                                         IppiSize dstRoi, int topBorderHeight, int leftBorderWidth);

// ---------------------------------------------------------------------------------------------
// Linear filters (filter.cpp). pSrc is the source pixel under the first destination pixel; the
// filters read around it as far as the kernel reaches (see the rules), and the caller provides
// those pixels. Source and destination must not overlap.

// Two-dimensional kernels of kernelSize.width x kernelSize.height floats, row by row.
IppStatus ippiFilter_32f_C4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoi,
                             const Ipp32f* pKernel, IppiSize kernelSize, IppiPoint anchor);
IppStatus ippiFilter32f_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoi,
                               const Ipp32f* pKernel, IppiSize kernelSize, IppiPoint anchor);
IppStatus ippiFilter32f_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoi,
                               const Ipp32f* pKernel, IppiSize kernelSize, IppiPoint anchor);
IppStatus ippiFilter32f_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoi,
                               const Ipp32f* pKernel, IppiSize kernelSize, IppiPoint anchor);

// One-dimensional kernels of kernelSize entries; the 8-bit forms take integers and a divisor.
IppStatus ippiFilterRow_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoi,
                               const Ipp32s* pKernel, int kernelSize, int xAnchor, int divisor);
IppStatus ippiFilterRow_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoi,
                               const Ipp32s* pKernel, int kernelSize, int xAnchor, int divisor);
IppStatus ippiFilterRow_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoi,
                                const Ipp32s* pKernel, int kernelSize, int xAnchor, int divisor);
IppStatus ippiFilterColumn_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoi,
                                  const Ipp32s* pKernel, int kernelSize, int yAnchor, int divisor);
IppStatus ippiFilterColumn_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoi,
                                  const Ipp32s* pKernel, int kernelSize, int yAnchor, int divisor);
IppStatus ippiFilterColumn_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoi,
                                   const Ipp32s* pKernel, int kernelSize, int yAnchor, int divisor);

IppStatus ippiFilterRow_32f_C1R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoi,
                                const Ipp32f* pKernel, int kernelSize, int xAnchor);
IppStatus ippiFilterRow_32f_C4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoi,
                                const Ipp32f* pKernel, int kernelSize, int xAnchor);
IppStatus ippiFilterRow_32f_AC4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoi,
                                 const Ipp32f* pKernel, int kernelSize, int xAnchor);
IppStatus ippiFilterColumn_32f_C1R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoi,
                                   const Ipp32f* pKernel, int kernelSize, int yAnchor);
IppStatus ippiFilterColumn_32f_C4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoi,
                                   const Ipp32f* pKernel, int kernelSize, int yAnchor);
IppStatus ippiFilterColumn_32f_AC4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoi,
                                    const Ipp32f* pKernel, int kernelSize, int yAnchor);

// The low-pass masks.
enum IppiMaskSize : int {
    ippMskSize3x3 = 33,
};

// The mean of the 3 x 3 pixels about each destination pixel (the sum over 9, rounded to nearest),
// reading one pixel round the roi. Masks other than 3 x 3 answer ippStsMaskSizeErr.
IppStatus ippiFilterLowpass_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoi,
                                   IppiMaskSize mask);

// ---------------------------------------------------------------------------------------------
// Morphology (morph.cpp)

enum IppiBorderType : int {
    ippBorderRepl = 1,  // pixels outside the roi are its nearest edge pixel
};

// A mask prepared for dilations of one sample kind over rois up to roiWidth wide. Made by the
// InitAlloc of that kind, given back with ippiMorphologyFree.
struct IppiMorphState;

IppStatus ippiMorphologyInitAlloc_8u_C1R(int roiWidth, const Ipp8u* pMask, IppiSize maskSize, IppiPoint anchor,
                                         IppiMorphState** ppState);
IppStatus ippiMorphologyInitAlloc_8u_C4R(int roiWidth, const Ipp8u* pMask, IppiSize maskSize, IppiPoint anchor,
                                         IppiMorphState** ppState);
IppStatus ippiMorphologyInitAlloc_32f_C1R(int roiWidth, const Ipp8u* pMask, IppiSize maskSize, IppiPoint anchor,
                                          IppiMorphState** ppState);
IppStatus ippiMorphologyInitAlloc_32f_C4R(int roiWidth, const Ipp8u* pMask, IppiSize maskSize, IppiPoint anchor,
                                          IppiMorphState** ppState);
IppStatus ippiMorphologyFree(IppiMorphState* pState);

// Each sample becomes the maximum under the mask. The state must be of the same kind and made for
// a width of at least roiSize.width; only ippBorderRepl is offered. May run in place.
IppStatus ippiDilateBorderReplicate_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                           IppiBorderType borderType, IppiMorphState* pState);
IppStatus ippiDilateBorderReplicate_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                           IppiBorderType borderType, IppiMorphState* pState);
IppStatus ippiDilateBorderReplicate_32f_C1R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep,
                                            IppiSize roiSize, IppiBorderType borderType, IppiMorphState* pState);
IppStatus ippiDilateBorderReplicate_32f_C4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep,
                                            IppiSize roiSize, IppiBorderType borderType, IppiMorphState* pState);

}  // namespace imaging
