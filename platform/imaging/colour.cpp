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

// Channels 0..2 of each four-sample pixel through the twist; channel 3 untouched.
template <class In, class Out, class Store>
IppStatus TwistPixels(const In* pSrc, int srcStep, Out* pDst, int dstStep, IppiSize roi, const Ipp32f twist[3][4],
                      Store store) {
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
            for (int k = 0; k < 3; ++k)
                d[4 * x + k] = store(t.m[k][0] * c0 + t.m[k][1] * c1 + t.m[k][2] * c2 + t.m[k][3]);
        }
    });
    return ippStsNoErr;
}

struct StoreFloat {
    IMAGING_ROW float operator()(float v) const { return v; }
};
struct Store8u {
    IMAGING_ROW Ipp8u operator()(float v) const { return Saturate8u(v); }
};

}  // namespace

IppStatus ippiColorTwist32f_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                                    const Ipp32f twist[3][4]) {
    return TwistPixels(pSrc, srcStep, pDst, dstStep, roi, twist, Store8u{});
}

IppStatus ippiColorTwist_32f_AC4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi,
                                  const Ipp32f twist[3][4]) {
    return TwistPixels(pSrc, srcStep, pDst, dstStep, roi, twist, StoreFloat{});
}

IppStatus ippiColorTwist_32f_AC4IR(Ipp32f* pSrcDst, int srcDstStep, IppiSize roi, const Ipp32f twist[3][4]) {
    return TwistPixels(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roi, twist, StoreFloat{});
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
            d[4 * x] = span > 0.0f ? Saturate8u(h * (255.0f / 360.0f)) : 0;
            d[4 * x + 1] = span > 0.0f ? Saturate8u(255.0f * span / v) : 0;
            d[4 * x + 2] = static_cast<Ipp8u>(v);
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
            // Sector i of six, f the way through it; 360 degrees is sector 0 again.
            float t = s[4 * x] * (6.0f / 255.0f);
            t = t >= 6.0f ? t - 6.0f : t;
            const float sat = s[4 * x + 1] * (1.0f / 255.0f), v = s[4 * x + 2];
            const int i = static_cast<int>(t);
            const float f = t - static_cast<float>(i);
            const float p = v * (1.0f - sat), q = v * (1.0f - sat * f), u = v * (1.0f - sat * (1.0f - f));
            const float r = i == 0 || i == 5 ? v : i == 1 ? q : i == 4 ? u : p;
            const float g = i == 0 ? u : i == 1 || i == 2 ? v : i == 3 ? q : p;
            const float b = i == 2 ? u : i == 3 || i == 4 ? v : i == 5 ? q : p;
            d[4 * x] = Saturate8u(r);
            d[4 * x + 1] = Saturate8u(g);
            d[4 * x + 2] = Saturate8u(b);
        }
    });
    return ippStsNoErr;
}

}  // namespace imaging
