// 16-bit HSV. Hue and saturation use the whole 16-bit range; value stays in the units of the input,
// so 8-bit samples held in 16 bits come back as 8-bit samples and a scaled value may pass 255 until
// the conversion back to 8 bits saturates it.
#include "platform/imaging/ImagingStylix.h"
#include "platform/imaging/internal.h"

namespace imaging {

using detail::CheckPicture;
using detail::FirstError;
using detail::RowOf;

namespace {

// Round to nearest (halves to even) and saturate to 16 bits; NaN gives 0.
IMAGING_ROW inline Ipp16u Saturate16u(double v) {
    const double x = std::max(0.0, std::min(v, 65535.0));
    const double kMagic = 6755399441055744.0;  // 1.5 * 2^52: adding it leaves no fraction bits
    return static_cast<Ipp16u>(static_cast<int>((x + kMagic) - kMagic));
}

// Channel 3 of the destination is never written: the HSV work pictures keep alpha apart.
template <class Pixel>
IppStatus Convert(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi, Pixel pixel) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, 8), CheckPicture(pDst, dstStep, roi, 8)}))
        return s;
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        const Ipp16u* s = RowOf(pSrc, srcStep, y);
        Ipp16u* d = RowOf(pDst, dstStep, y);
        for (int x = 0; x < w; ++x)
            pixel(s + 4 * x, d + 4 * x);
    });
    return ippStsNoErr;
}

}  // namespace

IppStatus ippiRGBToHSV_16u_AC4R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi) {
    return Convert(pSrc, srcStep, pDst, dstStep, roi, [](const Ipp16u* s, Ipp16u* d) IMAGING_ROW {
        const double r = s[0], g = s[1], b = s[2];
        const double v = std::max(r, std::max(g, b)), m = std::min(r, std::min(g, b));
        // Ties go to r, then g. A grey pixel divides by 1 and its hue is then dropped.
        const double span = v - m, q = span > 0.0 ? 60.0 / span : 60.0;
        double h = r == v ? (g - b) * q : g == v ? 120.0 + (b - r) * q : 240.0 + (r - g) * q;
        h = h < 0.0 ? h + 360.0 : h;
        d[0] = span > 0.0 ? Saturate16u(h * (65535.0 / 360.0)) : 0;
        d[1] = span > 0.0 ? Saturate16u(65535.0 * span / v) : 0;
        d[2] = static_cast<Ipp16u>(v);
    });
}

IppStatus ippiHSVToRGB_16u_AC4R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi) {
    return Convert(pSrc, srcStep, pDst, dstStep, roi, [](const Ipp16u* s, Ipp16u* d) IMAGING_ROW {
        // Channel n (red 5, green 3, blue 1) is v * (1 - s * ramp(k)), k = (n + hue / 60) mod 6,
        // ramp(k) = min(k, 4 - k) held to 0..1, as in the 8-bit form.
        const double h6 = s[0] * (6.0 / 65535.0), sat = s[1] * (1.0 / 65535.0), v = s[2];
        auto channel = [=](double n) IMAGING_ROW {
            double k = n + h6;
            k = k >= 6.0 ? k - 6.0 : k;
            const double ramp = std::max(0.0, std::min(std::min(k, 4.0 - k), 1.0));
            return v * (1.0 - sat * ramp);
        };
        d[0] = Saturate16u(channel(5.0));
        d[1] = Saturate16u(channel(3.0));
        d[2] = Saturate16u(channel(1.0));
    });
}

}  // namespace imaging
