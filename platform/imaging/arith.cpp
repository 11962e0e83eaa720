// Arithmetic on pictures and with constants.
#include <cmath>

#include "platform/imaging/internal.h"

namespace imaging {

using detail::CheckPicture;
using detail::FirstError;
using detail::RowOf;

namespace {

// (sum / 2^scale) rounded half to even, saturated to 8 bits; sum is at most 510.
IMAGING_ROW inline Ipp8u ScaleSum(unsigned sum, int scale, unsigned half, unsigned mask) {
    // A negative scale multiplies: sum 3 with scale -2 gives 12. Capping the shift at 8 changes no
    // result, since a nonzero sum shifted by 8 is already above 255, and it keeps the shift within
    // the word.
    if (scale <= 0)
        return static_cast<Ipp8u>(std::min(sum << std::min(-scale, 8), 255u));
    const unsigned q = sum >> scale, r = sum & mask;
    // The remainder rounds up when above half, or when equal to half with q odd. With scale 2, sum
    // 10 is 2.5 and stays 2, while sum 14 is 3.5 and becomes 4.
    return static_cast<Ipp8u>(std::min(q + ((r > half) | ((r == half) & q & 1u)), 255u));
}

// Adds pSrc into pSrcDst and divides by 2^scale. The 8-bit samples are summed in 16 bits, so
// nothing is lost before scaling. Channels are treated alike, so a row is simply width * Channels
// samples.
template <int Channels>
IppStatus AddScaled8u(const Ipp8u* pSrc, int srcStep, Ipp8u* pSrcDst, int srcDstStep, IppiSize roi, int scale) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, Channels), CheckPicture(pSrcDst, srcDstStep, roi, Channels)}))
        return s;
    const int n = roi.width * Channels;
    // Each op has its own type, so each gets its own compiled row loop with the rounding inlined.
    // For scale 1 the op adds the low bit only when the half is odd: 5 gives 2 and 7 gives 4.
    // Above 16 the answer is 0, as 510 / 2^17 is far below one half, and the shifts of the general
    // rule stay within the word.
    auto rows = [&](auto op) {
        ForEachRow(roi.height, [=](int y) IMAGING_ROW {
            const Ipp8u* a = RowOf(pSrc, srcStep, y);
            Ipp8u* b = RowOf(pSrcDst, srcDstStep, y);
            for (int i = 0; i < n; ++i)
                b[i] = op(uint16_t(a[i] + b[i]));
        });
    };
    // The two factors the library uses get loops of their own; any other takes the general rule.
    if (scale == 0)
        rows([](uint16_t sum) IMAGING_ROW { return Ipp8u(std::min(sum, uint16_t(255))); });
    else if (scale == 1)
        rows([](uint16_t sum) IMAGING_ROW { return Ipp8u((sum >> 1) + (sum & (sum >> 1) & 1)); });
    else if (scale > 16)
        rows([](uint16_t) IMAGING_ROW { return Ipp8u(0); });
    else {
        // For scale 3 these are 4 and 7. A negative scale leaves them 0, because ScaleSum returns
        // before using them.
        const unsigned half = scale > 0 ? 1u << (scale - 1) : 0, mask = scale > 0 ? (1u << scale) - 1 : 0;
        rows([=](uint16_t sum) IMAGING_ROW { return ScaleSum(sum, scale, half, mask); });
    }
    return ippStsNoErr;
}

// Float sums are stored as they come, with no scaling or saturation. The checks count 4 bytes per
// sample.
template <int Channels>
IppStatus Add32f(const Ipp32f* pSrc, int srcStep, Ipp32f* pSrcDst, int srcDstStep, IppiSize roi) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, Channels * 4), CheckPicture(pSrcDst, srcDstStep, roi, Channels * 4)}))
        return s;
    const int n = roi.width * Channels;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        const Ipp32f* a = RowOf(pSrc, srcStep, y);
        Ipp32f* b = RowOf(pSrcDst, srcDstStep, y);
        for (int i = 0; i < n; ++i)
            b[i] += a[i];
    });
    return ippStsNoErr;
}

// Multiplies by value / 255, so 255 leaves a sample unchanged and 128 turns 200 into 100. value is
// not checked for null here: the four-channel entry does that, and the one-channel entry passes
// the address of its own argument.
template <int Channels>
IppStatus MulCScale8u(const Ipp8u* value, Ipp8u* pSrcDst, int step, IppiSize roi) {
    if (IppStatus s = CheckPicture(pSrcDst, step, roi, Channels))
        return s;
    // The row body captures this copy by value, so writing pixels cannot change the factors
    // midway.
    uint16_t v[Channels];
    for (int c = 0; c < Channels; ++c)
        v[c] = value[c];
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        Ipp8u* p = RowOf(pSrcDst, step, y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < Channels; ++c)
                p[x * Channels + c] = static_cast<Ipp8u>(detail::Div255Round(uint16_t(p[x * Channels + c] * v[c])));
    });
    return ippStsNoErr;
}

// Per-channel map of a four-float pixel; AC4 forms (Colours = 3) leave channel 3 unread and unwritten.
template <int Channels, int Colours, class Op>
IppStatus Map32f(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi, Op op) {
    // The check counts all the channels of a pixel even when fewer are mapped, since the step from
    // pixel to pixel covers them.
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, Channels * 4), CheckPicture(pDst, dstStep, roi, Channels * 4)}))
        return s;
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        const Ipp32f* s = RowOf(pSrc, srcStep, y);
        Ipp32f* d = RowOf(pDst, dstStep, y);
        // Each result depends only on the sample at the same place, which is what lets the
        // in-place forms pass one picture as both source and destination.
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < Colours; ++c)
                d[x * Channels + c] = op(s[x * Channels + c], c);
    });
    return ippStsNoErr;
}

// Carries the factors inside the object, so they travel by value into the row body; c picks the
// factor of the channel.
struct Mul {
    Ipp32f v[4];
    IMAGING_ROW Ipp32f operator()(Ipp32f x, int c) const { return x * v[c]; }
};
struct Plus {
    Ipp32f v[4];
    IMAGING_ROW Ipp32f operator()(Ipp32f x, int c) const { return x + v[c]; }
};

}  // namespace

IppStatus ippiAdd_8u_C1IRSfs(const Ipp8u* pSrc, int srcStep, Ipp8u* pSrcDst, int srcDstStep, IppiSize roi, int scaleFactor) {
    return AddScaled8u<1>(pSrc, srcStep, pSrcDst, srcDstStep, roi, scaleFactor);
}
IppStatus ippiAdd_8u_C4IRSfs(const Ipp8u* pSrc, int srcStep, Ipp8u* pSrcDst, int srcDstStep, IppiSize roi, int scaleFactor) {
    return AddScaled8u<4>(pSrc, srcStep, pSrcDst, srcDstStep, roi, scaleFactor);
}
IppStatus ippiAdd_32f_C1IR(const Ipp32f* pSrc, int srcStep, Ipp32f* pSrcDst, int srcDstStep, IppiSize roi) {
    return Add32f<1>(pSrc, srcStep, pSrcDst, srcDstStep, roi);
}
IppStatus ippiAdd_32f_C4IR(const Ipp32f* pSrc, int srcStep, Ipp32f* pSrcDst, int srcDstStep, IppiSize roi) {
    return Add32f<4>(pSrc, srcStep, pSrcDst, srcDstStep, roi);
}

IppStatus ippiMulCScale_8u_C1IR(Ipp8u value, Ipp8u* pSrcDst, int srcDstStep, IppiSize roi) {
    return MulCScale8u<1>(&value, pSrcDst, srcDstStep, roi);
}
IppStatus ippiMulCScale_8u_C4IR(const Ipp8u value[4], Ipp8u* pSrcDst, int srcDstStep, IppiSize roi) {
    if (!value)
        return ippStsNullPtrErr;
    return MulCScale8u<4>(value, pSrcDst, srcDstStep, roi);
}

IppStatus ippiMulC_32f_C1IR(Ipp32f value, Ipp32f* pSrcDst, int srcDstStep, IppiSize roi) {
    // Only v[0] is read with a single channel; the other three just fill the array.
    return Map32f<1, 1>(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roi, Mul{{value, value, value, value}});
}
IppStatus ippiMulC_32f_C4IR(const Ipp32f value[4], Ipp32f* pSrcDst, int srcDstStep, IppiSize roi) {
    if (!value)
        return ippStsNullPtrErr;
    return Map32f<4, 4>(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roi, Mul{{value[0], value[1], value[2], value[3]}});
}
IppStatus ippiMulC_32f_AC4IR(const Ipp32f value[3], Ipp32f* pSrcDst, int srcDstStep, IppiSize roi) {
    // The null check on value happens in the form called here.
    return ippiMulC_32f_AC4R(pSrcDst, srcDstStep, value, pSrcDst, srcDstStep, roi);
}
IppStatus ippiMulC_32f_AC4R(const Ipp32f* pSrc, int srcStep, const Ipp32f value[3], Ipp32f* pDst, int dstStep, IppiSize roi) {
    if (!value)
        return ippStsNullPtrErr;
    // The fourth factor is never read, because Colours is 3 and channel 3 is skipped.
    return Map32f<4, 3>(pSrc, srcStep, pDst, dstStep, roi, Mul{{value[0], value[1], value[2], 1.0f}});
}
IppStatus ippiAddC_32f_AC4IR(const Ipp32f value[3], Ipp32f* pSrcDst, int srcDstStep, IppiSize roi) {
    return ippiAddC_32f_AC4R(pSrcDst, srcDstStep, value, pSrcDst, srcDstStep, roi);
}
IppStatus ippiAddC_32f_AC4R(const Ipp32f* pSrc, int srcStep, const Ipp32f value[3], Ipp32f* pDst, int dstStep, IppiSize roi) {
    if (!value)
        return ippStsNullPtrErr;
    return Map32f<4, 3>(pSrc, srcStep, pDst, dstStep, roi, Plus{{value[0], value[1], value[2], 0.0f}});
}

IppStatus ippiSqr_32f_C4IR(Ipp32f* pSrcDst, int srcDstStep, IppiSize roi) {
    return Map32f<4, 4>(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roi, [](Ipp32f x, int) IMAGING_ROW { return x * x; });
}

// A negative sample does not stop the work: the whole picture is processed, and the status then
// tells that at least one was met.
IppStatus ippiSqrt_32f_C4IR(Ipp32f* pSrcDst, int srcDstStep, IppiSize roi) {
    if (IppStatus s = CheckPicture(pSrcDst, srcDstStep, roi, 16))
        return s;
    const int n = roi.width * 4;
    bool negative = false;
    // The row body captures by value, so it needs a pointer to report back to this flag.
    bool* anyNegative = &negative;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        Ipp32f* p = RowOf(pSrcDst, srcDstStep, y);
        // Gathering the flag in a local keeps writes through the pointer out of the pixel loop,
        // leaving one per row.
        bool rowNegative = false;
        for (int i = 0; i < n; ++i) {
            // The test must come before the root overwrites the sample. Negative zero and NaN
            // compare false and do not raise the flag.
            rowNegative |= p[i] < 0.0f;
            p[i] = std::sqrt(p[i]);  // NaN for a negative sample; the layer builds without errno
        }
        *anyNegative |= rowNegative;
    });
    return negative ? ippStsSqrtNegArg : ippStsNoErr;
}

IppStatus ippiThreshold_LTVal_32f_C4IR(Ipp32f* pSrcDst, int srcDstStep, IppiSize roi, const Ipp32f threshold[4],
                                       const Ipp32f value[4]) {
    if (!threshold || !value)
        return ippStsNullPtrErr;
    // Strictly below the threshold is replaced: with t = 0.5 and v = 0, 0.3 becomes 0 but 0.5
    // stays. A NaN sample compares false and is kept.
    struct Op {
        Ipp32f t[4], v[4];
        IMAGING_ROW Ipp32f operator()(Ipp32f x, int c) const { return x < t[c] ? v[c] : x; }
    } op{{threshold[0], threshold[1], threshold[2], threshold[3]}, {value[0], value[1], value[2], value[3]}};
    return Map32f<4, 4>(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roi, op);
}

}  // namespace imaging
