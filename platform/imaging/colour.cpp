// Colour twists and the 8-bit HSV conversions.
#include "platform/imaging/internal.h"

namespace imaging {

using detail::CheckPicture;
using detail::FirstError;
using detail::RowOf;
using detail::Saturate8u;

namespace {

struct Twist {
    float m[3][4];
    explicit Twist(const Ipp32f t[3][4]) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                m[r][c] = t[r][c];
    }
};

// Channels 0..2 of each four-sample pixel through the twist; channel 3 keeps its value.
template <class In, class Out>
IppStatus TwistPixels(const In* pSrc, int srcStep, Out* pDst, int dstStep, IppiSize roi, const Ipp32f twist[3][4]) {
    if (!twist)
        return ippStsNullPtrErr;
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, 4 * sizeof(In)), CheckPicture(pDst, dstStep, roi, 4 * sizeof(Out))}))
        return s;
    const Twist t(twist);
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        const In* s = RowOf(pSrc, srcStep, y);
        Out* d = RowOf(pDst, dstStep, y);
        for (int x = 0; x < w; ++x) {
            const float c0 = s[4 * x], c1 = s[4 * x + 1], c2 = s[4 * x + 2];
            float o[3];
            for (int k = 0; k < 3; ++k)
                o[k] = t.m[k][0] * c0 + t.m[k][1] * c1 + t.m[k][2] * c2 + t.m[k][3];
            if constexpr (sizeof(Out) == 1) {
                StoreAllBut<3>(d + 4 * x, Saturate8u(o[0]), Saturate8u(o[1]), Saturate8u(o[2]), 0);
            } else {
                // Float forms never touch channel 3: the colour conversions apply them one float
                // into each pixel, where "channel 3" is the next pixel's first float.
                d[4 * x] = o[0];
                d[4 * x + 1] = o[1];
                d[4 * x + 2] = o[2];
            }
        }
    });
    return ippStsNoErr;
}

}  // namespace

IppStatus ippiColorTwist32f_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                                    const Ipp32f twist[3][4]) {
    return TwistPixels(pSrc, srcStep, pDst, dstStep, roi, twist);
}

IppStatus ippiColorTwist_32f_AC4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi,
                                  const Ipp32f twist[3][4]) {
    return TwistPixels(pSrc, srcStep, pDst, dstStep, roi, twist);
}

IppStatus ippiColorTwist_32f_AC4IR(Ipp32f* pSrcDst, int srcDstStep, IppiSize roi, const Ipp32f twist[3][4]) {
    return TwistPixels(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roi, twist);
}

IppStatus ippiRGBToHSV_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, 4), CheckPicture(pDst, dstStep, roi, 4)}))
        return s;
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        const Ipp8u* s = RowOf(pSrc, srcStep, y);
        Ipp8u* d = RowOf(pDst, dstStep, y);
        for (int x = 0; x < w; ++x) {
            const float r = s[4 * x], g = s[4 * x + 1], b = s[4 * x + 2];
            const float v = std::max(r, std::max(g, b)), m = std::min(r, std::min(g, b));
            // Ties go to r, then g. A grey pixel divides by 1 and its hue is then dropped.
            const float span = v - m, q = span > 0.0f ? 60.0f / span : 60.0f;
            float h = r == v ? (g - b) * q : g == v ? 120.0f + (b - r) * q : 240.0f + (r - g) * q;
            h = h < 0.0f ? h + 360.0f : h;
            StoreAllBut<3>(d + 4 * x, span > 0.0f ? Saturate8u(h * (255.0f / 360.0f)) : 0,
                           span > 0.0f ? Saturate8u(255.0f * span / v) : 0, static_cast<Ipp8u>(v), 0);
        }
    });
    return ippStsNoErr;
}

IppStatus ippiHSVToRGB_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, 4), CheckPicture(pDst, dstStep, roi, 4)}))
        return s;
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        const Ipp8u* s = RowOf(pSrc, srcStep, y);
        Ipp8u* d = RowOf(pDst, dstStep, y);
        for (int x = 0; x < w; ++x) {
            // Channel n (red 5, green 3, blue 1) is v * (1 - s * ramp(k)), k = (n + hue / 60) mod 6,
            // ramp(k) = min(k, 4 - k) held to 0..1: no sectors, so no branches.
            const float h6 = s[4 * x] * (6.0f / 255.0f), sat = s[4 * x + 1] * (1.0f / 255.0f), v = s[4 * x + 2];
            auto channel = [=](float n) IMAGING_ROW {
                float k = n + h6;
                k = k >= 6.0f ? k - 6.0f : k;
                const float ramp = std::max(0.0f, std::min(std::min(k, 4.0f - k), 1.0f));
                return v * (1.0f - sat * ramp);
            };
            const float r = channel(5.0f), g = channel(3.0f), b = channel(1.0f);
            StoreAllBut<3>(d + 4 * x, Saturate8u(r), Saturate8u(g), Saturate8u(b), 0);
        }
    });
    return ippStsNoErr;
}

}  // namespace imaging
