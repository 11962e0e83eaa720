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

// Hue and saturation over the whole 16-bit range, value as given.
IMAGING_ROW inline void ToHSV(double r, double g, double b, Ipp16u* d) {
    detail::HSVOf(r, g, b, 65535.0, [](double x) IMAGING_ROW { return Saturate16u(x); }, d);
}

IMAGING_ROW inline void FromHSV(double hue, double saturation, double value, Ipp16u* d) {
    const double h6 = hue * (6.0 / 65535.0), sat = saturation * (1.0 / 65535.0), v = value;
    d[0] = Saturate16u(detail::HSVChannel(5.0, h6, sat, v));
    d[1] = Saturate16u(detail::HSVChannel(3.0, h6, sat, v));
    d[2] = Saturate16u(detail::HSVChannel(1.0, h6, sat, v));
}

}  // namespace

IppStatus ippiRGBToHSV_16u_AC4R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi) {
    return Convert(pSrc, srcStep, pDst, dstStep, roi,
                   [](const Ipp16u* s, Ipp16u* d) IMAGING_ROW { ToHSV(s[0], s[1], s[2], d); });
}

IppStatus ippiHSVToRGB_16u_AC4R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi) {
    return Convert(pSrc, srcStep, pDst, dstStep, roi,
                   [](const Ipp16u* s, Ipp16u* d) IMAGING_ROW { FromHSV(s[0], s[1], s[2], d); });
}

// ToHSV's 60 / span and its saturation for 8-bit value v and span (v * 256 + span).
struct EightBitHSV {
    double sixtyOver[256];
    Ipp16u saturation[256 * 256];
    EightBitHSV() : sixtyOver{}, saturation{} {
        for (int span = 1; span < 256; ++span)
            sixtyOver[span] = 60.0 / static_cast<double>(span);
        for (int v = 1; v < 256; ++v)
            for (int span = 1; span <= v; ++span)
                saturation[v * 256 + span] = Saturate16u(65535.0 * static_cast<double>(span) / static_cast<double>(v));
    }
};

IppStatus ScaleHSV_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                          const Ipp16u factors[3]) {
    if (!factors)
        return ippStsNullPtrErr;
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, 4), CheckPicture(pDst, dstStep, roi, 4)}))
        return s;
    const uint32_t f0 = factors[0], f1 = factors[1];
    // With 8-bit samples the divisions of ToHSV take few operands: their results come from tables
    // made once, the same doubles and the same saturations.
    static const EightBitHSV tables;
    const EightBitHSV* const t = &tables;
    int32_t values[256];
    for (int v = 0; v < 256; ++v)
        values[v] = detail::MulScaled16u(static_cast<uint32_t>(v), factors[2], 7);
    const int32_t* const scaledValue = values;
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        const Ipp8u* s = RowOf(pSrc, srcStep, y);
        Ipp8u* d = RowOf(pDst, dstStep, y);
        for (int x = 0; x < w; ++x) {
            Ipp16u rgb[3];
            const int r = s[4 * x], g = s[4 * x + 1], b = s[4 * x + 2];
            const int v = std::max(r, std::max(g, b)), span = v - std::min(r, std::min(g, b));
            // No test for grey: its table entries are 0, so its hue and saturation come out 0 as
            // ToHSV gives them, and the loop has no branch. The products fit 32 bits.
            const double h = detail::HueDegrees<double>(r, g, b, v, t->sixtyOver[span]);
            const Ipp16u hue = detail::MulScaled16u<uint32_t>(Saturate16u(h * (65535.0 / 360.0)), f0, 7);
            const Ipp16u saturation = detail::MulScaled16u<uint32_t>(t->saturation[v * 256 + span], f1, 7);
            FromHSV(hue, saturation, scaledValue[v], rgb);
            const Ipp8u alpha = s[4 * x + 3];
            d[4 * x] = static_cast<Ipp8u>(std::min<Ipp16u>(rgb[0], 255));
            d[4 * x + 1] = static_cast<Ipp8u>(std::min<Ipp16u>(rgb[1], 255));
            d[4 * x + 2] = static_cast<Ipp8u>(std::min<Ipp16u>(rgb[2], 255));
            d[4 * x + 3] = alpha;
        }
    });
    return ippStsNoErr;
}

}  // namespace imaging
