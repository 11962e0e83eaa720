// Colour twists and the 8-bit HSV conversions.
#include <cstring>

#include "platform/imaging/internal.h"

namespace imaging {

using detail::CheckPicture;
using detail::FirstError;
using detail::RowOf;
using detail::Saturate8u;
using detail::StoreColourRow;

namespace {

// Wraps the matrix in an object so that the row body captures its twelve floats by value; the bare
// parameter is a pointer and would be captured as one. Columns 0 to 2 weigh the input channels and
// column 3 is a constant added to the sum.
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
    // Must precede the construction of Twist, which reads the matrix at once.
    if (!twist)
        return ippStsNullPtrErr;
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, 4 * sizeof(In)), CheckPicture(pDst, dstStep, roi, 4 * sizeof(Out))}))
        return s;
    const Twist t(twist);
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        const In* s = RowOf(pSrc, srcStep, y);
        Out* d = RowOf(pDst, dstStep, y);
        // Computes one pixel for both output kinds. whole is a compile-time tag handed through to
        // ColoursOf; the float inputs ignore it.
        auto twisted = [=](int x, float o[3], auto whole) IMAGING_ROW {
            // The three inputs are loaded before anything is written to o. In the float forms o is
            // the destination pixel itself, so an in-place twist would otherwise feed new values
            // into the later channels.
            float c0, c1, c2;
            if constexpr (sizeof(In) == 1) {
                const uint32_t p = detail::ColoursOf(s + 4 * x, whole);
                c0 = float(ByteOf(p, 0)), c1 = float(ByteOf(p, 1)), c2 = float(ByteOf(p, 2));
            } else {
                c0 = s[4 * x], c1 = s[4 * x + 1], c2 = s[4 * x + 2];
            }
            // A row of {0.5, 0.25, 0, 10} takes the pixel (100, 40, 7) to 50 + 10 + 0 + 10 = 70.
            for (int k = 0; k < 3; ++k)
                o[k] = t.m[k][0] * c0 + t.m[k][1] * c1 + t.m[k][2] * c2 + t.m[k][3];
        };
        // 8-bit results go through a float temporary and are saturated; float results are written
        // straight to the picture, unclamped.
        if constexpr (sizeof(Out) == 1) {
            StoreColourRow(d, w, [=](int x, Ipp8u c[3], auto whole) IMAGING_ROW {
                float o[3];
                twisted(x, o, whole);
                for (int k = 0; k < 3; ++k)
                    c[k] = Saturate8u(o[k]);
            });
        } else {
            // Float forms never touch channel 3: the colour conversions apply them one float into
            // each pixel, where "channel 3" is the next pixel's first float.
            for (int x = 0; x < w; ++x)
                twisted(x, d + 4 * x, std::false_type{});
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
    // Works in place because each pixel depends on itself alone.
    return TwistPixels(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roi, twist);
}

namespace {

// The colours of a row of w pixels from colours(x, c, whole), as StoreColourRow stores them; with
// CopyAlpha every pixel is whole and its channel 3 is the source's, stored with the colours.
template <bool CopyAlpha, class Colours>
IMAGING_ROW inline void StoreHSVRow(const Ipp8u* s, Ipp8u* d, int w, Colours colours) {
    // With CopyAlpha the four bytes are all replaced, so one plain word store does and the old
    // destination pixel is not needed.
    if constexpr (CopyAlpha) {
        for (int x = 0; x < w; ++x) {
            Ipp8u c[3];
            // Channel 3 is the top byte of the word and is already in position for the merge
            // below. It is taken before the store, so source and destination may be the same
            // picture.
            const uint32_t alpha = LoadWord(s + 4 * x) & 0xFF000000u;
            colours(x, c, std::true_type{});
            const uint32_t word = uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | alpha;
            std::memcpy(d + 4 * x, &word, 4);
        }
    } else {
        StoreColourRow(d, w, colours);
    }
}

// CopyAlpha separates the two public forms: true brings channel 3 over from the source, false
// leaves its handling to StoreColourRow.
template <bool CopyAlpha>
IppStatus RGBToHSV8u(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, 4), CheckPicture(pDst, dstStep, roi, 4)}))
        return s;
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        const Ipp8u* s = RowOf(pSrc, srcStep, y);
        Ipp8u* d = RowOf(pDst, dstStep, y);
        StoreHSVRow<CopyAlpha>(s, d, w, [=](int x, Ipp8u c[3], auto whole) IMAGING_ROW {
            const uint32_t p = detail::ColoursOf(s + 4 * x, whole);
            const float r = float(ByteOf(p, 0)), g = float(ByteOf(p, 1)), b = float(ByteOf(p, 2));
            // The arithmetic is done in float, and the lambda supplies the conversion to 8 bits
            // that HSVOf applies.
            detail::HSVOf(r, g, b, 255.0f, [](float x) IMAGING_ROW { return Saturate8u(x); }, c);
        });
    });
    return ippStsNoErr;
}

template <bool CopyAlpha>
IppStatus HSVToRGB8u(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, 4), CheckPicture(pDst, dstStep, roi, 4)}))
        return s;
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        const Ipp8u* s = RowOf(pSrc, srcStep, y);
        Ipp8u* d = RowOf(pDst, dstStep, y);
        StoreHSVRow<CopyAlpha>(s, d, w, [=](int x, Ipp8u c[3], auto whole) IMAGING_ROW {
            const uint32_t p = detail::ColoursOf(s + 4 * x, whole);
            // Hue goes from 0..255 to 0..6, one unit per sixth of the colour circle, and
            // saturation to 0..1: hue 85 becomes 2 and saturation 51 becomes 0.2. The value stays
            // in 0..255, so the channels come out on the byte scale.
            const float h6 = float(ByteOf(p, 0)) * (6.0f / 255.0f), sat = float(ByteOf(p, 1)) * (1.0f / 255.0f), v = float(ByteOf(p, 2));
            // Red, green and blue share one formula and differ only in the first argument: 5, 3
            // and 1.
            c[0] = Saturate8u(detail::HSVChannel(5.0f, h6, sat, v));
            c[1] = Saturate8u(detail::HSVChannel(3.0f, h6, sat, v));
            c[2] = Saturate8u(detail::HSVChannel(1.0f, h6, sat, v));
        });
    });
    return ippStsNoErr;
}

}  // namespace

IppStatus ippiRGBToHSV_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return RGBToHSV8u<false>(pSrc, srcStep, pDst, dstStep, roi);
}

IppStatus ippiHSVToRGB_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return HSVToRGB8u<false>(pSrc, srcStep, pDst, dstStep, roi);
}

IppStatus RGBToHSV_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    // Unlike the AC4 form, this fills channel 3 of the destination too, so the destination need
    // not hold a picture beforehand.
    return RGBToHSV8u<true>(pSrc, srcStep, pDst, dstStep, roi);
}

IppStatus HSVToRGB_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi) {
    return HSVToRGB8u<true>(pSrc, srcStep, pDst, dstStep, roi);
}

}  // namespace imaging
