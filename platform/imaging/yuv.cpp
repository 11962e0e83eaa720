// Packed 4:2:2 Y'CbCr (Y0 Cb Y1 Cr) to and from 8-bit BGR with alpha, in the studio range of
// standard-definition video.
#include "platform/imaging/ImagingResize.h"
#include "platform/imaging/internal.h"

namespace imaging {

using detail::CheckPicture;
using detail::FirstError;
using detail::RowOf;
using detail::Saturate8u;

namespace {

// Y' = 0.299 R + 0.587 G + 0.114 B on 0..255; Y = 16 + Y' * 219 / 255, Cb = 128 + (B - Y') / 1.772 *
// 224 / 255, Cr = 128 + (R - Y') / 1.402 * 224 / 255.
constexpr float kLuma = 219.0f / 255.0f, kChroma = 224.0f / 255.0f;
constexpr float kYr = 0.299f * kLuma, kYg = 0.587f * kLuma, kYb = 0.114f * kLuma;
constexpr float kCbr = -0.168736f * kChroma, kCbg = -0.331264f * kChroma, kCbb = 0.5f * kChroma;
constexpr float kCrr = 0.5f * kChroma, kCrg = -0.418688f * kChroma, kCrb = -0.081312f * kChroma;

// The inverse, on Y - 16, Cb - 128 and Cr - 128.
constexpr float kFromY = 255.0f / 219.0f, kFromC = 255.0f / 224.0f;
constexpr float kRcr = 1.402f * kFromC;
constexpr float kGcb = -0.344136f * kFromC, kGcr = -0.714136f * kFromC;
constexpr float kBcb = 1.772f * kFromC;

IMAGING_ROW inline Ipp8u LumaOf(float b, float g, float r) { return Saturate8u(16.0f + kYr * r + kYg * g + kYb * b); }

IMAGING_ROW inline void ChromaOf(float b, float g, float r, Ipp8u* cb, Ipp8u* cr) {
    *cb = Saturate8u(128.0f + kCbr * r + kCbg * g + kCbb * b);
    *cr = Saturate8u(128.0f + kCrr * r + kCrg * g + kCrb * b);
}

IMAGING_ROW inline void ToBGR(Ipp8u yByte, float cb, float cr, Ipp8u alpha, Ipp8u* d) {
    const float y = kFromY * (static_cast<float>(yByte) - 16.0f);
    d[0] = Saturate8u(y + kBcb * cb);
    d[1] = Saturate8u(y + kGcb * cb + kGcr * cr);
    d[2] = Saturate8u(y + kRcr * cr);
    d[3] = alpha;
}

}  // namespace

IppStatus ippiYCbCr422ToBGR_8u_C2C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                     Ipp8u aval) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roiSize, 2), CheckPicture(pDst, dstStep, roiSize, 4)}))
        return s;
    const int w = roiSize.width, pairs = w / 2;
    ForEachRow(roiSize.height, [=](int y) IMAGING_ROW {
        const Ipp8u* s = RowOf(pSrc, srcStep, y);
        Ipp8u* d = RowOf(pDst, dstStep, y);
        for (int p = 0; p < pairs; ++p) {
            const float cb = static_cast<float>(s[4 * p + 1]) - 128.0f, cr = static_cast<float>(s[4 * p + 3]) - 128.0f;
            ToBGR(s[4 * p], cb, cr, aval, d + 8 * p);
            ToBGR(s[4 * p + 2], cb, cr, aval, d + 8 * p + 4);
        }
        if (w % 2) {
            // A lone last pixel has its Y and Cb; it borrows Cr from the pair to its left.
            const int x = w - 1;
            const float cb = static_cast<float>(s[2 * x + 1]) - 128.0f;
            const float cr = x > 0 ? static_cast<float>(s[2 * x - 1]) - 128.0f : 0.0f;
            ToBGR(s[2 * x], cb, cr, aval, d + 4 * x);
        }
    });
    return ippStsNoErr;
}

IppStatus ippiBGRToYCbCr422_8u_AC4C2R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roiSize, 4), CheckPicture(pDst, dstStep, roiSize, 2)}))
        return s;
    const int w = roiSize.width, pairs = w / 2;
    ForEachRow(roiSize.height, [=](int y) IMAGING_ROW {
        const Ipp8u* s = RowOf(pSrc, srcStep, y);
        Ipp8u* d = RowOf(pDst, dstStep, y);
        for (int p = 0; p < pairs; ++p) {
            const Ipp8u* a = s + 8 * p;
            const Ipp8u* b = a + 4;
            d[4 * p] = LumaOf(a[0], a[1], a[2]);
            d[4 * p + 2] = LumaOf(b[0], b[1], b[2]);
            // The pair's chroma is that of the mean of its two pixels.
            ChromaOf(0.5f * (a[0] + b[0]), 0.5f * (a[1] + b[1]), 0.5f * (a[2] + b[2]), d + 4 * p + 1, d + 4 * p + 3);
        }
        if (w % 2) {
            // Two bytes for a lone last pixel: its Y and its own Cb. Its Cr has no place in the row.
            const int x = w - 1;
            const Ipp8u* a = s + 4 * x;
            Ipp8u cr;
            d[2 * x] = LumaOf(a[0], a[1], a[2]);
            ChromaOf(a[0], a[1], a[2], d + 2 * x + 1, &cr);
        }
    });
    return ippStsNoErr;
}

}  // namespace imaging
