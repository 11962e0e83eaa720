// Linear filters: square kernels, rows and columns.
#include <cmath>
#include <cstdlib>

#include "platform/imaging/ImagingFilter.h"
#include "platform/imaging/Scratch.h"
#include "platform/imaging/internal.h"

namespace imaging {

using detail::CheckPicture;
using detail::FirstError;
using detail::RowOf;
using detail::Scratch;

namespace {

// Integer sums divided by the divisor: the exact quotient rounded to nearest with halves to even,
// then saturated. The quotient of two doubles is the correctly rounded exact one, and an exact half
// is representable, so the rounding below never crosses a half while |sum| < 2^52.
IMAGING_ROW inline Ipp8u DivideRound8u(double sum, double divisor) {
    const double kMagic = 6755399441055744.0;  // 1.5 * 2^52: adding it leaves no fraction bits
    // Holding before rounding gives the same result as after it, since both limits are whole
    // numbers, and it keeps the cast to 8 bits in range. Negative quotients become 0.
    const double q = std::max(0.0, std::min(sum / divisor, 255.0));
    // At the size of kMagic neighbouring doubles are 1 apart, so the addition itself rounds: 5 / 2
    // = 2.5 gives 2 and 7 / 2 = 3.5 gives 4. This needs the default rounding mode and a build that
    // does not simplify the add and subtract away.
    return static_cast<Ipp8u>(static_cast<int>((q + kMagic) - kMagic));
}

// One filter call: the kernel as kw x kh cells, anchor (ax, ay); destination sample s of row y is
// the sum over the cells (i, j) of kernel[i * kw + j] times source sample s + (ax - j) * C of row
// y + ay - i, added in cell order into an accumulator of type Acc.
struct Geometry {
    // Size in cells and the anchor's column and row. The kernel is laid over the source mirrored:
    // with kw 3 and ax 1, cells 0, 1 and 2 of a kernel row read the pixels at x + 1, x and x - 1.
    int kw, kh, ax, ay;
};

// Adds one kernel cell's share to a whole row of sums; p is already shifted to that cell's source
// sample, so both arrays run with the same index.
template <class Acc, class In, class K>
IMAGING_ROW inline void AddTerm(Acc* acc, const In* p, K k, int n) {
    // Converted before the multiplication, so with 64-bit sums the products are 64-bit as well.
    const Acc kk = static_cast<Acc>(k);
    for (int s = 0; s < n; ++s)
        acc[s] += kk * static_cast<Acc>(p[s]);
}

// Colours: the AC4 forms. Channel 3 of the destination keeps its value, and the last pixel's
// channel 3 is never computed, so no source byte past a pixel's channel 2 is needed there.
template <class Acc, class In, class Out, class K, int C, bool Colours, class Store>
IppStatus Convolve(const In* pSrc, int srcStep, Out* pDst, int dstStep, IppiSize roi, const K* kernel, Geometry g,
                   Store store) {
    if (!kernel)
        return ippStsNullPtrErr;
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, C * sizeof(In)), CheckPicture(pDst, dstStep, roi, C * sizeof(Out))}))
        return s;
    // Size comes before anchor, since the anchor test only makes sense against a positive size.
    // ConvolveInteger relies on both tests being made here.
    if (g.kw <= 0 || g.kh <= 0)
        return ippStsMaskSizeErr;
    if (g.ax < 0 || g.ax >= g.kw || g.ay < 0 || g.ay >= g.kh)
        return ippStsAnchorErr;
    // Number of samples computed per row: five pixels of four channels make 20, or 19 in the
    // colour forms.
    const int lanes = Colours ? roi.width * C - 1 : roi.width * C;
    Scratch<Acc> scratch(lanes);
    if (!scratch.Ok())
        return ippStsMemAllocErr;
    // One row of sums, used again for each row of the picture. The row body holds only this raw
    // pointer, so rows must run one after another and be finished before scratch goes out of
    // scope.
    Acc* acc = scratch.Get();
    const int w = roi.width;
    const bool threeByThree = g.kw == 3 && g.kh == 3;
    // Row y reads source rows y + ay - kh + 1 to y + ay, and columns reach out by kw and ax in the
    // same way. The caller must therefore have readable pixels around the region, and the
    // destination must not overlay source rows that are still to be read.
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        if (threeByThree) {
            // The nine terms of a sample added in one go, in cell order: the same sums, with the
            // sum kept in a register instead of going through memory for each cell.
            const In* r0 = RowOf(pSrc, srcStep, y + g.ay) + g.ax * C;
            const In* r1 = RowOf(pSrc, srcStep, y + g.ay - 1) + g.ax * C;
            const In* r2 = RowOf(pSrc, srcStep, y + g.ay - 2) + g.ax * C;
            const Acc k0 = static_cast<Acc>(kernel[0]), k1 = static_cast<Acc>(kernel[1]), k2 = static_cast<Acc>(kernel[2]);
            const Acc k3 = static_cast<Acc>(kernel[3]), k4 = static_cast<Acc>(kernel[4]), k5 = static_cast<Acc>(kernel[5]);
            const Acc k6 = static_cast<Acc>(kernel[6]), k7 = static_cast<Acc>(kernel[7]), k8 = static_cast<Acc>(kernel[8]);
            // Going back by C samples reaches the same channel of the pixel to the left, so
            // channels never mix.
            for (int s = 0; s < lanes; ++s) {
                // Starting from 0 and adding in cell order matters for float sums, where another
                // order could round differently from the general path.
                Acc a = 0;
                a += k0 * static_cast<Acc>(r0[s]);
                a += k1 * static_cast<Acc>(r0[s - C]);
                a += k2 * static_cast<Acc>(r0[s - 2 * C]);
                a += k3 * static_cast<Acc>(r1[s]);
                a += k4 * static_cast<Acc>(r1[s - C]);
                a += k5 * static_cast<Acc>(r1[s - 2 * C]);
                a += k6 * static_cast<Acc>(r2[s]);
                a += k7 * static_cast<Acc>(r2[s - C]);
                a += k8 * static_cast<Acc>(r2[s - 2 * C]);
                // Assigned, not added, so this path needs no clearing of the previous row's sums.
                acc[s] = a;
            }
        } else {
            // The buffer still holds the sums of the row before, and AddTerm only adds.
            for (int s = 0; s < lanes; ++s)
                acc[s] = 0;
            // Cell by cell over the whole row: kernel row 0 goes with the lowest source row, y +
            // ay, and each further one with the row above.
            for (int i = 0; i < g.kh; ++i) {
                const In* row = RowOf(pSrc, srcStep, y + g.ay - i);
                for (int j = 0; j < g.kw; ++j)
                    AddTerm(acc, row + (g.ax - j) * C, kernel[i * g.kw + j], lanes);
            }
        }
        Out* d = RowOf(pDst, dstStep, y);
        // 8-bit colour rows go through StoreColourRow, which asks the callback for the three
        // colour bytes of pixel x. The sums of the row are complete by then.
        if constexpr (Colours && sizeof(Out) == 1) {
            detail::StoreColourRow(d, w, [=](int x, Ipp8u c[3]) IMAGING_ROW {
                for (int k = 0; k < 3; ++k)
                    c[k] = store(acc[4 * x + k]);
            });
        } else if constexpr (Colours) {
            // The highest index read is 4 * (w - 1) + 2, which is lanes - 1, so the sum that was
            // left out is never looked at.
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k)
                    d[4 * x + k] = store(acc[4 * x + k]);
        } else {
            for (int s = 0; s < lanes; ++s)
                d[s] = store(acc[s]);
        }
    });
    return ippStsNoErr;
}

// Float results are stored as they are, without limits, so sums below 0 or above 1 survive.
IMAGING_ROW inline Ipp32f StoreFloat(Ipp32f v) { return v; }
IMAGING_ROW inline Ipp8u StoreFloatAs8u(Ipp32f v) { return detail::Saturate8u(v); }

// Float kernels on float or 8-bit pictures.
template <class In, class Out, int C, bool Colours>
IppStatus ConvolveFloat(const In* pSrc, int srcStep, Out* pDst, int dstStep, IppiSize roi, const Ipp32f* kernel, Geometry g) {
    // Chosen at compile time by the output type; the branch not taken is discarded, so the
    // lambda's deduced return type is Ipp8u or Ipp32f and never both.
    auto store = [](Ipp32f v) IMAGING_ROW {
        if constexpr (sizeof(Out) == 1)
            return StoreFloatAs8u(v);
        else
            return StoreFloat(v);
    };
    return Convolve<Ipp32f, In, Out, Ipp32f, C, Colours>(pSrc, srcStep, pDst, dstStep, roi, kernel, g, store);
}

// Integer kernels on 8-bit pictures: 32-bit sums when the kernel cannot overflow them, else 64-bit.
template <int C, bool Colours>
IppStatus ConvolveInteger(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, const Ipp32s* kernel,
                          Geometry g, int divisor) {
    // Tested here as well as in Convolve, because the kernel is read below before Convolve is
    // called.
    if (!kernel)
        return ippStsNullPtrErr;
    // Refused before any division; a negative divisor is allowed and simply turns the sign of the
    // quotient.
    if (divisor == 0)
        return ippStsDivisorErr;
    // The largest magnitude a sum can reach, counted only as far as it decides the sum's type.
    int64_t reach = 0;
    // With a size that is not positive the count is 0, so the kernel is not read and Convolve
    // reports the size error.
    const int64_t cells = g.kw > 0 && g.kh > 0 ? static_cast<int64_t>(g.kw) * g.kh : 0;
    // Adds each weight's magnitude times 255, the largest sample, which bounds partial sums too.
    // Weights totalling 8421504 reach 2147483520 and stay in 32 bits; 8421505 reaches 2147483775
    // and needs 64. Stopping at the first excess also keeps reach itself from overflowing on large
    // kernels.
    for (int64_t i = 0; i < cells && reach <= INT32_MAX; ++i)
        reach += std::llabs(static_cast<int64_t>(kernel[i])) * 255;
    const double d = divisor;
    if (reach <= INT32_MAX) {
        // A 32-bit sum converts to double without loss, so only the division rounds before
        // DivideRound8u does.
        auto store = [=](int32_t sum) IMAGING_ROW { return DivideRound8u(static_cast<double>(sum), d); };
        return Convolve<int32_t, Ipp8u, Ipp8u, Ipp32s, C, Colours>(pSrc, srcStep, pDst, dstStep, roi, kernel, g, store);
    }
    auto store = [=](int64_t sum) IMAGING_ROW { return DivideRound8u(static_cast<double>(sum), d); };
    return Convolve<int64_t, Ipp8u, Ipp8u, Ipp32s, C, Colours>(pSrc, srcStep, pDst, dstStep, roi, kernel, g, store);
}

// Width and height are taken separately, so the kernel may be any rectangle.
Geometry Square(IppiSize kernelSize, IppiPoint anchor) { return {kernelSize.width, kernelSize.height, anchor.x, anchor.y}; }
// With one kernel row and ay 0, destination row y reads source row y alone; only columns beyond
// the region are needed.
Geometry Row(int length, int anchor) { return {length, 1, anchor, 0}; }
// The counterpart: one kernel column and ax 0, so only rows above and below the region are needed.
Geometry Column(int length, int anchor) { return {1, length, 0, anchor}; }

}  // namespace

// pSrc points at the source pixel that belongs to the first destination pixel, not at the corner
// of the border around it. The same holds for the other filters here.
IppStatus ippiFilter_32f_C4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoi,
                             const Ipp32f* pKernel, IppiSize kernelSize, IppiPoint anchor) {
    return ConvolveFloat<Ipp32f, Ipp32f, 4, false>(pSrc, srcStep, pDst, dstStep, dstRoi, pKernel, Square(kernelSize, anchor));
}
// Float weights on 8-bit samples: there is no divisor, so the kernel must carry its own scale,
// such as nine weights of 1/9 for a mean.
IppStatus ippiFilter32f_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoi,
                               const Ipp32f* pKernel, IppiSize kernelSize, IppiPoint anchor) {
    return ConvolveFloat<Ipp8u, Ipp8u, 1, false>(pSrc, srcStep, pDst, dstStep, dstRoi, pKernel, Square(kernelSize, anchor));
}
// Three channels are filtered independently, with neighbours three bytes apart.
IppStatus ippiFilter32f_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoi,
                               const Ipp32f* pKernel, IppiSize kernelSize, IppiPoint anchor) {
    return ConvolveFloat<Ipp8u, Ipp8u, 3, false>(pSrc, srcStep, pDst, dstStep, dstRoi, pKernel, Square(kernelSize, anchor));
}
IppStatus ippiFilter32f_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoi,
                               const Ipp32f* pKernel, IppiSize kernelSize, IppiPoint anchor) {
    return ConvolveFloat<Ipp8u, Ipp8u, 4, false>(pSrc, srcStep, pDst, dstStep, dstRoi, pKernel, Square(kernelSize, anchor));
}

// Integer weights with a divisor: weights 1, 2, 1 and divisor 4 on samples 10, 20, 40 give 90 / 4
// = 22.5, stored as 22 because halves go to even.
IppStatus ippiFilterRow_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoi,
                               const Ipp32s* pKernel, int kernelSize, int xAnchor, int divisor) {
    return ConvolveInteger<1, false>(pSrc, srcStep, pDst, dstStep, dstRoi, pKernel, Row(kernelSize, xAnchor), divisor);
}
IppStatus ippiFilterRow_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoi,
                               const Ipp32s* pKernel, int kernelSize, int xAnchor, int divisor) {
    return ConvolveInteger<4, false>(pSrc, srcStep, pDst, dstStep, dstRoi, pKernel, Row(kernelSize, xAnchor), divisor);
}
// Filters channels 0 to 2 only; channel 3 of the destination keeps its value, unlike in the C4
// form above, which filters it like a colour.
IppStatus ippiFilterRow_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoi,
                                const Ipp32s* pKernel, int kernelSize, int xAnchor, int divisor) {
    return ConvolveInteger<4, true>(pSrc, srcStep, pDst, dstStep, dstRoi, pKernel, Row(kernelSize, xAnchor), divisor);
}
// yAnchor counts kernel cells from the first, which meets the lowest source row: with length 3 and
// anchor 1, cell 0 reads row y + 1 and cell 2 row y - 1.
IppStatus ippiFilterColumn_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoi,
                                  const Ipp32s* pKernel, int kernelSize, int yAnchor, int divisor) {
    return ConvolveInteger<1, false>(pSrc, srcStep, pDst, dstStep, dstRoi, pKernel, Column(kernelSize, yAnchor), divisor);
}
IppStatus ippiFilterColumn_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoi,
                                  const Ipp32s* pKernel, int kernelSize, int yAnchor, int divisor) {
    return ConvolveInteger<4, false>(pSrc, srcStep, pDst, dstStep, dstRoi, pKernel, Column(kernelSize, yAnchor), divisor);
}
IppStatus ippiFilterColumn_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoi,
                                   const Ipp32s* pKernel, int kernelSize, int yAnchor, int divisor) {
    return ConvolveInteger<4, true>(pSrc, srcStep, pDst, dstStep, dstRoi, pKernel, Column(kernelSize, yAnchor), divisor);
}

// The float forms take no divisor and do not limit their results, so any normalising has to be in
// the weights.
IppStatus ippiFilterRow_32f_C1R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoi,
                                const Ipp32f* pKernel, int kernelSize, int xAnchor) {
    return ConvolveFloat<Ipp32f, Ipp32f, 1, false>(pSrc, srcStep, pDst, dstStep, dstRoi, pKernel, Row(kernelSize, xAnchor));
}
IppStatus ippiFilterRow_32f_C4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoi,
                                const Ipp32f* pKernel, int kernelSize, int xAnchor) {
    return ConvolveFloat<Ipp32f, Ipp32f, 4, false>(pSrc, srcStep, pDst, dstStep, dstRoi, pKernel, Row(kernelSize, xAnchor));
}
IppStatus ippiFilterRow_32f_AC4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoi,
                                 const Ipp32f* pKernel, int kernelSize, int xAnchor) {
    return ConvolveFloat<Ipp32f, Ipp32f, 4, true>(pSrc, srcStep, pDst, dstStep, dstRoi, pKernel, Row(kernelSize, xAnchor));
}
IppStatus ippiFilterColumn_32f_C1R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoi,
                                   const Ipp32f* pKernel, int kernelSize, int yAnchor) {
    return ConvolveFloat<Ipp32f, Ipp32f, 1, false>(pSrc, srcStep, pDst, dstStep, dstRoi, pKernel, Column(kernelSize, yAnchor));
}
IppStatus ippiFilterColumn_32f_C4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoi,
                                   const Ipp32f* pKernel, int kernelSize, int yAnchor) {
    return ConvolveFloat<Ipp32f, Ipp32f, 4, false>(pSrc, srcStep, pDst, dstStep, dstRoi, pKernel, Column(kernelSize, yAnchor));
}
// As in the 8-bit colour form, channel 3 of the destination is left alone.
IppStatus ippiFilterColumn_32f_AC4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoi,
                                    const Ipp32f* pKernel, int kernelSize, int yAnchor) {
    return ConvolveFloat<Ipp32f, Ipp32f, 4, true>(pSrc, srcStep, pDst, dstStep, dstRoi, pKernel, Column(kernelSize, yAnchor));
}

IppStatus ippiFilterLowpass_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoi,
                                   IppiMaskSize mask) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, dstRoi, 1), CheckPicture(pDst, dstStep, dstRoi, 1)}))
        return s;
    // 3x3 is the one mask handled; the border of one pixel and the divisor 9 below are fixed to
    // it.
    if (mask != ippMskSize3x3)
        return ippStsMaskSizeErr;
    const int w = dstRoi.width;
    // Column sums of three rows one pixel wider on each side, then the sums of three of them.
    Scratch<uint16_t> scratch(w + 2);
    if (!scratch.Ok())
        return ippStsMemAllocErr;
    // 16 bits are ample, as a column sum is at most 3 * 255 = 765.
    uint16_t* column = scratch.Get();
    for (int y = 0; y < dstRoi.height; ++y) {
        // The three pointers start one pixel left of the region, so index 0 is column -1 and index
        // w + 1 is column w. Rows -1 and height are read too, so a readable border of one pixel is
        // needed on every side.
        const Ipp8u* above = RowOf(pSrc, srcStep, y - 1) - 1;
        const Ipp8u* row = RowOf(pSrc, srcStep, y) - 1;
        const Ipp8u* below = RowOf(pSrc, srcStep, y + 1) - 1;
        for (int x = 0; x < w + 2; ++x)
            column[x] = static_cast<uint16_t>(above[x] + row[x] + below[x]);
        // Row y is written before it is read again as the row above y + 1, so source and
        // destination must be separate pictures.
        Ipp8u* d = RowOf(pDst, dstStep, y);
        // Adding 4 before dividing by 9 rounds to nearest: a sum of 13 gives 1 and 14 gives 2.
        // Ninths have no exact halves, and the largest sum, 2295, gives 255, so nothing needs
        // limiting.
        for (int x = 0; x < w; ++x)
            d[x] = static_cast<Ipp8u>((column[x] + column[x + 1] + column[x + 2] + 4) / 9);
    }
    return ippStsNoErr;
}

}  // namespace imaging
