// Our own image primitives, under the names and argument orders the library's operations use.
//
// Rules every primitive obeys (pinned by tests/unit/imaging_*):
// - Pictures are rows of `step` bytes; a step may exceed width x channels x sample size, and a
//   negative step walks the rows downward in memory. Only the `roi` (region of interest) is read
//   and written; padding beyond it is never touched.
// - Buffers from ippiMalloc_* have rows aligned to 64 bytes and start on a 64-byte boundary.
// - A primitive given a null pointer, a non-positive size or a step too small for its width answers
//   ippStsNullPtrErr / ippStsSizeErr / ippStsStepErr and writes nothing. Errors are negative,
//   warnings positive: a caller that wants "no error" tests for ippStsNoErr.
// - Source and destination may be the same buffer with the same step (the result is that of the
//   in-place form); pictures that overlap in any other way are not supported.
// - Channel forms take pointers to the channel inside the first pixel: `C4C1R` reads that channel
//   of a four-channel picture, `C1C4R` and `C4CR` write it.
// - `AC4` forms leave channel 3 of the destination as it was and never use channel 3 of a source,
//   except that AlphaComp and AlphaPremul read it as alpha and AlphaComp writes the composite alpha
//   there. The 8-bit forms may store it back with the value it held, never at a row's last pixel;
//   so no `AC4` colour form touches anything past the last pixel's channel 2, and they may be
//   applied one sample into each pixel (channels 1 to 3 of an ARGB picture as the colours).
// - Float primitives compute in single precision and clamp nothing.
// - 8-bit results round to nearest and saturate to 0..255. In detail:
//   * x * v / 255 (MulCScale, AlphaPremul) is the exact quotient rounded to nearest; a half
//     cannot occur because 255 is odd.
//   * `Sfs` forms divide the exact result by 2^scaleFactor, round halves to even, then saturate:
//     Add_8u with factor 1 gives (1 + 2) / 2 -> 2 and (2 + 3) / 2 -> 2.
//   * Float to 8-bit (ColorTwist32f_8u, HSVToRGB_8u, RGBToHSV_8u) rounds to nearest with halves to
//     even, saturates, and turns NaN into 0.
//   * AlphaComp, alpha a and colour A of the first source over alpha b and colour B of the second:
//     the under weight d = (255 - a) * b / 255; over: colour (a*A + d*B) / 255, alpha a + d;
//     over premultiplied: colour A + (255 - a) * B / 255 (saturated), alpha a + d; each quotient
//     rounded to nearest on its own.
//   * 8-bit HSV reads channel 0 as red and 2 as blue and writes H, S, V to channels 0, 1, 2:
//     V = max, S = 255 * (max - min) / max, H = hue in degrees * 255 / 360, so 255 stands for 360
//     degrees, the same hue as 0. HSVToRGB reads hue H * 360 / 255 degrees.
// - Sqrt of a negative sample writes NaN and answers the warning ippStsSqrtNegArg after the whole
//   picture is written.
// - Resize (ImagingResize.h): pixel centres map onto pixel centres. Destination pixel x samples the
//   source at srcRoi.x + (x + 0.5) / xFactor - 0.5 (rows likewise), so a factor of 1 copies exactly
//   in every mode. Only srcRoi cut to the picture is read; beyond its edges the edge pixels repeat.
//   Nearest takes the pixel under floor(srcRoi.x + (x + 0.5) / xFactor): 2 x 2 -> 4 x 4 gives
//   2 x 2 blocks. Linear weights the two neighbours; cubic the four, with the Catmull-Rom kernel
//   (Keys, a = -0.5): it passes through the samples, keeps a constant picture constant, and
//   halfway between samples gives (-p0 + 9 p1 + 9 p2 - p3) / 16. Kernels keep their width when
//   shrinking (no averaging). Rows are weighted first, then columns, in single precision; 8-bit
//   results round once, at the end, and saturate; float results (cubic overshoot) are kept.
//   Resizing has no in-place form: source and destination must not overlap.
// - Packed 4:2:2 (YCbCr422 forms): bytes Y0 Cb Y1 Cr for each pair of pixels, BT.601 in the
//   studio range. With Y' = 0.299 R + 0.587 G + 0.114 B on 0..255: Y = 16 + Y' * 219 / 255,
//   Cb = 128 + (B - Y') / 1.772 * 224 / 255, Cr = 128 + (R - Y') / 1.402 * 224 / 255; black is
//   (16, 128, 128), white (235, 128, 128), mid grey 128 gives Y 126. A pair's Cb and Cr are those of
//   the mean of its two pixels; going back, both pixels take the pair's chroma (no interpolation)
//   and alpha is the value given. An odd width ends in a lone pixel of two bytes, its Y and its
//   own Cb (its Cr has no place); going back it borrows Cr from the pair to its left, or 128 in a
//   row one pixel wide. Nothing past 2 x width bytes of a packed row is touched.
// - Processor-specific code is chosen once by ippStaticInit; every level gives identical results
//   (no fused multiply-add, no reassociation).
// Neighbourhood primitives (ImagingFilter.h):
// - Filters are true convolutions: with a kernel of kw x kh cells stored row by row and anchor
//   (ax, ay), destination pixel (x, y) = sum over cells (i, j) of kernel[i * kw + j] times source
//   pixel (x + ax - j, y + ay - i). The kernel is reversed and its anchor cell weighs the pixel
//   itself, so (1, 0, 0) with anchor 1 takes the right-hand neighbour. A filter reads the source
//   from kw - 1 - ax columns left of the roi to ax right of it (rows likewise), and the caller
//   provides those pixels. Row filters are one-row kernels, column filters one-column kernels.
//   Unlike the other primitives, a filter's source and destination must not overlap.
// - Float kernels add their products in single precision, cell by cell in kernel order; an 8-bit
//   result is then rounded and saturated as float to 8-bit above. Integer kernels sum exactly and
//   the sum / divisor is rounded to nearest with halves to even, then saturated: (1, 2, 1) / 4 over
//   0, 1, 1 gives 1 and over 0, 1, 0 gives 0. A divisor of 0 answers ippStsDivisorErr.
// - The 3 x 3 low-pass filter (FilterLowpass) is the sum of the nine pixels over 9 rounded to
//   nearest (9 being odd, no half occurs): eight pixels of 255 about a 0 give 227.
// - Dilation: destination pixel (x, y) = the maximum of source pixels (x + j - ax, y + i - ay) over
//   the non-zero mask cells (i, j); the mask lies on the picture with its anchor on the pixel, not
//   reflected. Outside the roi the nearest roi pixel stands in (ippBorderRepl). A mask without a
//   non-zero cell copies the picture. A dilation may run in place.
// - A replicated border gives every pixel outside the copied picture the nearest picture pixel; the
//   source may lie anywhere inside its own destination.
// - The rules from here on are pinned by tests/unit/stylix_imaging_test.cpp.
// - Windowed filters (FilterMedian, FilterSharpen, FilterSeparable) read the source around the roi:
//   the caller supplies that border, and the destination lies apart from the source (here the
//   same buffer is not allowed). A window of maskSize with anchor (ax, ay) covers, for destination
//   pixel (x, y), source columns x - ax to x - ax + width - 1 and rows y - ay to y - ay + height - 1.
//   The median is the sample of rank n / 2 (from 0) of the n in the window: the middle one, or for
//   an even n the upper of the two middle ones.
// - FilterSeparable is a true convolution like the 2-D filters (weight i meets the source pixel
//   anchor - i away), so an asymmetric kernel works in one tested orientation.
// - The sharpen kernel is (1/8) * [-1 -1 -1; -1 16 -1; -1 -1 -1]: the exact quotient rounded to
//   nearest with halves to even, saturated; a flat area keeps its value.
// - RGBToGray weights channels 0, 1, 2 by 0.299, 0.587, 0.114 (channel 0 as red), in float.
// - 16-bit HSV reads channel 0 as red, as the 8-bit form does. H and S span 0..65535: S = 65535 *
//   (max - min) / max, H = hue in degrees * 65535 / 360 (65535 stands for 360 degrees, the same hue
//   as 0); V = max stays in the input's units. Each is rounded to nearest. HSVToRGB writes V's units,
//   rounded and saturated to 0..65535; 8-bit values held in 16 bits survive a round trip exactly.
// - Convert_16u8u saturates above 255; MulC_16u's Sfs form follows the Sfs rule above, saturating
//   at 65535.
// - Float to 16-bit (Convert_32f16u) rounds in the mode given (ippRndNear: halves to even;
//   ippRndFinancial: halves away from zero; ippRndZero: toward zero), saturates to 0..65535 and
//   turns NaN into 0. 16-bit to float is exact.
// - Bit reduction (ReduceBits, reduce.cpp) to L levels over a range of M (255 or 65535): level k
//   is k * M / (L - 1) rounded half up (L 7 over 255: 0, 43, 85, 128, 170, 213, 255). A sample
//   goes to the level nearest to it in the exact placement k * M / (L - 1); an integer sample never
//   lies halfway. Each colour channel is reduced on its own; channel 3 is the AC4 rule's.
//   * Error diffusion (Floyd-Steinberg / 16, Jarvis-Judice-Ninke / 48, Stucki / 42) walks the rows
//     from the picture's first row, each left to right. A sample's value is the sample plus the
//     error it was given, that sum divided by the divisor and rounded half up, held to 0..M; the
//     value minus its level is the error (an integer), spread over the neighbours by the weights
//     in exact integers. Error that would fall outside the roi is dropped.
//   * Ordered dithering with the 4 x 4 Bayer matrix B anchored at the roi's top-left pixel: with
//     t = v * (L - 1) / M, the level is floor(t), one higher when the fraction of t exceeds
//     (B[y % 4][x % 4] + 0.5) / 16.
//   Noise is not offered: any noise but 0 answers ippStsNoiseValErr; levels outside 2..M + 1 and
//   unknown dither types answer ippStsBadArgErr.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging {

typedef uint8_t Ipp8u;
typedef uint16_t Ipp16u;
typedef int16_t Ipp16s;
typedef int32_t Ipp32s;
typedef float Ipp32f;
typedef double Ipp64f;

struct IppiSize {
    int width;
    int height;
};

struct IppiPoint {
    int x;
    int y;
};

struct IppiRect {
    int x;
    int y;
    int width;
    int height;
};

enum IppStatus : int {
    ippStsNoErr = 0,
    ippStsNoOperation = 1,  // a warning: nothing was done
    ippStsSqrtNegArg = 3,   // a warning: negative input met, the output was still written
    ippStsErr = -2,
    ippStsSizeErr = -6,
    ippStsNullPtrErr = -8,
    ippStsMemAllocErr = -9,
    ippStsStepErr = -14,
    ippStsAnchorErr = -34,
    ippStsMaskSizeErr = -33,
    ippStsAlphaTypeErr = -59,
    ippStsChannelOrderErr = -60,
    ippStsBadArgErr = -5,
    ippStsNoiseValErr = -125,
};

enum IppRoundMode : int { ippRndZero = 0, ippRndNear = 1, ippRndFinancial = 2 };

enum IppiDitherType : int { ippDitherNone = 0, ippDitherFS = 1, ippDitherJJN = 2, ippDitherStucki = 3, ippDitherBayer = 4 };

// The processor-specific variant, chosen once by ippStaticInit.
enum class CpuLevel { Generic, SSE42, AVX2 };

// Picks the implementation every primitive uses for the rest of the process. Called once at load.
IppStatus ippStaticInit();
CpuLevel ippGetCpuLevel();

// ---------------------------------------------------------------------------------------------
// Allocation (alloc.cpp)

// Aligned pictures. `pStepBytes` receives the row pitch in bytes; null on failure or bad sizes.
Ipp8u* ippiMalloc_8u_C1(int width, int height, int* pStepBytes);
Ipp8u* ippiMalloc_8u_C2(int width, int height, int* pStepBytes);
Ipp8u* ippiMalloc_8u_C3(int width, int height, int* pStepBytes);
Ipp8u* ippiMalloc_8u_C4(int width, int height, int* pStepBytes);
Ipp16u* ippiMalloc_16u_C1(int width, int height, int* pStepBytes);
Ipp16u* ippiMalloc_16u_C2(int width, int height, int* pStepBytes);
Ipp16u* ippiMalloc_16u_C3(int width, int height, int* pStepBytes);
Ipp16u* ippiMalloc_16u_C4(int width, int height, int* pStepBytes);
Ipp32f* ippiMalloc_32f_C1(int width, int height, int* pStepBytes);
Ipp32f* ippiMalloc_32f_C4(int width, int height, int* pStepBytes);
void ippiFree(void* ptr);

// Aligned byte buffers.
Ipp8u* ippsMalloc_8u(int length);
void ippsFree(void* ptr);

// ---------------------------------------------------------------------------------------------
// Copies, channel copies, fills, channel order (copy.cpp)

IppStatus ippiCopy_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi);
IppStatus ippiCopy_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi);
IppStatus ippiCopy_32f_C1R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi);
IppStatus ippiCopy_32f_C4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi);
IppStatus ippiCopy_8u_C4C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi);
IppStatus ippiCopy_8u_C1C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi);
IppStatus ippiCopy_8u_C4CR(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi);
IppStatus ippiCopy_32f_C4C1R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi);
IppStatus ippiCopy_32f_C1C4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi);
IppStatus ippiCopy_32f_C4CR(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi);

IppStatus ippiSet_8u_C1R(Ipp8u value, Ipp8u* pDst, int dstStep, IppiSize roi);
IppStatus ippiSet_8u_C4R(const Ipp8u value[4], Ipp8u* pDst, int dstStep, IppiSize roi);
IppStatus ippiSet_8u_C4CR(Ipp8u value, Ipp8u* pDst, int dstStep, IppiSize roi);
IppStatus ippiSet_32f_C1R(Ipp32f value, Ipp32f* pDst, int dstStep, IppiSize roi);
IppStatus ippiSet_32f_C4R(const Ipp32f value[4], Ipp32f* pDst, int dstStep, IppiSize roi);
IppStatus ippiSet_32f_C4CR(Ipp32f value, Ipp32f* pDst, int dstStep, IppiSize roi);

// New channel c takes old channel dstOrder[c]; every entry must be 0..3 (else ippStsChannelOrderErr).
IppStatus ippiSwapChannels_8u_C4IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roi, const int dstOrder[4]);

// ---------------------------------------------------------------------------------------------
// Arithmetic (arith.cpp). `I` forms write their last picture argument in place.

IppStatus ippiAdd_8u_C1IRSfs(const Ipp8u* pSrc, int srcStep, Ipp8u* pSrcDst, int srcDstStep, IppiSize roi, int scaleFactor);
IppStatus ippiAdd_8u_C4IRSfs(const Ipp8u* pSrc, int srcStep, Ipp8u* pSrcDst, int srcDstStep, IppiSize roi, int scaleFactor);
IppStatus ippiAdd_32f_C1IR(const Ipp32f* pSrc, int srcStep, Ipp32f* pSrcDst, int srcDstStep, IppiSize roi);
IppStatus ippiAdd_32f_C4IR(const Ipp32f* pSrc, int srcStep, Ipp32f* pSrcDst, int srcDstStep, IppiSize roi);

// x * value / 255 per channel.
IppStatus ippiMulCScale_8u_C1IR(Ipp8u value, Ipp8u* pSrcDst, int srcDstStep, IppiSize roi);
IppStatus ippiMulCScale_8u_C4IR(const Ipp8u value[4], Ipp8u* pSrcDst, int srcDstStep, IppiSize roi);

IppStatus ippiMulC_32f_C1IR(Ipp32f value, Ipp32f* pSrcDst, int srcDstStep, IppiSize roi);
IppStatus ippiMulC_32f_C4IR(const Ipp32f value[4], Ipp32f* pSrcDst, int srcDstStep, IppiSize roi);
IppStatus ippiMulC_32f_AC4IR(const Ipp32f value[3], Ipp32f* pSrcDst, int srcDstStep, IppiSize roi);
IppStatus ippiMulC_32f_AC4R(const Ipp32f* pSrc, int srcStep, const Ipp32f value[3], Ipp32f* pDst, int dstStep, IppiSize roi);
IppStatus ippiAddC_32f_AC4IR(const Ipp32f value[3], Ipp32f* pSrcDst, int srcDstStep, IppiSize roi);
IppStatus ippiAddC_32f_AC4R(const Ipp32f* pSrc, int srcStep, const Ipp32f value[3], Ipp32f* pDst, int dstStep, IppiSize roi);

IppStatus ippiSqr_32f_C4IR(Ipp32f* pSrcDst, int srcDstStep, IppiSize roi);
IppStatus ippiSqrt_32f_C4IR(Ipp32f* pSrcDst, int srcDstStep, IppiSize roi);
// A sample below its channel's threshold becomes that channel's value; NaN stays.
IppStatus ippiThreshold_LTVal_32f_C4IR(Ipp32f* pSrcDst, int srcDstStep, IppiSize roi, const Ipp32f threshold[4],
                                       const Ipp32f value[4]);

// ---------------------------------------------------------------------------------------------
// Colour (colour.cpp)

// Output channel k (0..2) = twist[k][0] * c0 + twist[k][1] * c1 + twist[k][2] * c2 + twist[k][3].
IppStatus ippiColorTwist32f_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                                    const Ipp32f twist[3][4]);
IppStatus ippiColorTwist_32f_AC4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi,
                                  const Ipp32f twist[3][4]);
IppStatus ippiColorTwist_32f_AC4IR(Ipp32f* pSrcDst, int srcDstStep, IppiSize roi, const Ipp32f twist[3][4]);

IppStatus ippiRGBToHSV_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi);
IppStatus ippiHSVToRGB_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi);
// The two above with channel 3 copied from the source in the same pass. pSrc may be pDst.
IppStatus RGBToHSV_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi);
IppStatus HSVToRGB_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi);

// ---------------------------------------------------------------------------------------------
// Bit reduction (reduce.cpp) and float <-> 16-bit (convert16.cpp)

IppStatus ippiReduceBits_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, int noise,
                                 IppiDitherType dtype, int levels);
IppStatus ippiReduceBits_16u_AC4R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi, int noise,
                                  IppiDitherType dtype, int levels);

IppStatus ippiConvert_32f16u_AC4R(const Ipp32f* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi,
                                  IppRoundMode roundMode);
IppStatus ippiConvert_16u32f_AC4R(const Ipp16u* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi);

// ---------------------------------------------------------------------------------------------
// Alpha (alpha.cpp)

enum IppiAlphaType : int {
    ippAlphaOver = 0,
    ippAlphaOverPremul = 6,
};

// The first source composited over the second into the destination; other types answer
// ippStsAlphaTypeErr.
IppStatus ippiAlphaComp_8u_AC4R(const Ipp8u* pSrc1, int src1Step, const Ipp8u* pSrc2, int src2Step, Ipp8u* pDst,
                                int dstStep, IppiSize roi, IppiAlphaType alphaType);
IppStatus ippiAlphaPremul_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi);

}  // namespace imaging

#include "platform/imaging/ImagingResize.h"
#include "platform/imaging/ImagingFilter.h"
#include "platform/imaging/ImagingStylix.h"
#include "platform/imaging/ImagingFill.h"
