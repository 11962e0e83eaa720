// What the primitive families share: argument checks, row addressing and the rounding rules of
// Imaging.h, written once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "platform/imaging/Imaging.h"
#include "platform/imaging/RowLoop.h"

namespace imaging {
namespace detail {

inline IppStatus CheckRoi(IppiSize roi) {
    return roi.width > 0 && roi.height > 0 ? ippStsNoErr : ippStsSizeErr;
}

// A picture argument: non-null, and a step whose size holds `pixelBytes` x roi.width.
inline IppStatus CheckPicture(const void* p, int step, IppiSize roi, int pixelBytes) {
    if (!p)
        return ippStsNullPtrErr;
    if (IppStatus s = CheckRoi(roi))
        return s;
    int64_t need = static_cast<int64_t>(roi.width) * pixelBytes;
    int64_t have = step < 0 ? -static_cast<int64_t>(step) : step;
    return have >= need ? ippStsNoErr : ippStsStepErr;
}

// The first failing check of several pictures, in argument order.
inline IppStatus FirstError(std::initializer_list<IppStatus> statuses) {
    for (IppStatus s : statuses)
        if (s != ippStsNoErr)
            return s;
    return ippStsNoErr;
}

template <class T>
inline T* RowOf(T* base, int step, int y) {
    using Byte = std::conditional_t<std::is_const_v<T>, const unsigned char, unsigned char>;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(base) + static_cast<ptrdiff_t>(step) * y);
}

// Round to nearest, halves to even, for 0 <= x < 2^22: adding 1.5 * 2^23 leaves no fraction bits,
// so the processor's own rounding does the work (and it vectorises, unlike lrintf).
IMAGING_ROW inline float RoundHalfEven(float x) {
    const float kMagic = 12582912.0f;
    return (x + kMagic) - kMagic;
}

// The hue in degrees of a colour (r, g, b) whose largest sample is v, q being 60 / (v - smallest):
// ties go to r, then g.
template <class T>
IMAGING_ROW inline T HueDegrees(T r, T g, T b, T v, T q) {
    const T h = r == v ? (g - b) * q : g == v ? T(120) + (b - r) * q : T(240) + (r - g) * q;
    return h < T(0) ? h + T(360) : h;
}

// Hue and saturation of (r, g, b) over 0 .. full (255 or 65535) through `saturate`, value its
// largest sample. A grey pixel divides by 1 and its hue and saturation are then 0.
template <class T, class Out, class Saturate>
IMAGING_ROW inline void HSVOf(T r, T g, T b, T full, Saturate saturate, Out hsv[3]) {
    const T v = std::max(r, std::max(g, b)), m = std::min(r, std::min(g, b));
    const T span = v - m, q = span > T(0) ? T(60) / span : T(60);
    const T h = HueDegrees(r, g, b, v, q);
    hsv[0] = span > T(0) ? saturate(h * (full / T(360))) : Out(0);
    hsv[1] = span > T(0) ? saturate(full * span / v) : Out(0);
    hsv[2] = static_cast<Out>(v);
}

// Channel n of an HSV pixel (red 5, green 3, blue 1) in the 8-bit and the 16-bit forms:
// v * (1 - s * ramp(k)), k = (n + hue / 60) mod 6, ramp(k) = min(k, 4 - k) held to 0..1, with
// h6 = hue / 60. No sectors, so no branches.
template <class T>
IMAGING_ROW inline T HSVChannel(T n, T h6, T sat, T v) {
    T k = n + h6;
    k = k >= T(6) ? k - T(6) : k;
    const T ramp = std::max(T(0), std::min(std::min(k, T(4) - k), T(1)));
    return v * (T(1) - sat * ramp);
}

// sample * factor / 2^down (1 <= down <= 33) with halves to even, saturated to 16 bits. Product may
// be 32 bits where sample and factor are 16-bit values and down is below 32.
template <class Product = uint64_t>
IMAGING_ROW inline Ipp16u MulScaled16u(uint32_t sample, uint32_t factor, int down) {
    const Product half = Product(1) << (down - 1), mask = (Product(1) << down) - 1;
    const Product p = Product(sample) * factor;
    const Product q = p >> down, r = p & mask;
    const Product rounded = q + ((r > half) | ((r == half) & q & 1u));
    return static_cast<Ipp16u>(std::min<Product>(rounded, 0xFFFF));
}

// Float to 8-bit: saturate (NaN -> 0), then round to nearest with halves to even.
IMAGING_ROW inline Ipp8u Saturate8u(float v) {
    float x = std::max(0.0f, std::min(v, 255.0f));  // max(0, NaN) is 0
    return static_cast<Ipp8u>(static_cast<int>(RoundHalfEven(x)));
}

// x / 255 rounded to nearest, exact for 0 <= x <= 255 * 255. Every step fits 16 bits, so the
// vectoriser works on sixteen samples at a time.
IMAGING_ROW inline uint16_t Div255Round(uint16_t x) {
    const uint16_t t = uint16_t(x + 128);
    const uint16_t u = uint16_t(t + (t >> 8));  // at most 65407
    return uint16_t(u >> 8);
}

// The same rule in a 32-bit lane, for loops that work on whole pixels (LoadWord): equal to
// Div255Round for every x up to 255 * 255.
IMAGING_ROW inline uint32_t Div255Round32(uint32_t x) {
    const uint32_t t = x + 128;
    return (t + (t >> 8)) >> 8;
}

// Channels 0..2 of the pixel at p as the low bytes of a word: read as one word where the pixel is
// whole, else byte by byte, as an AC4 picture given by its channel pointer may end at channel 2.
template <class Whole>
IMAGING_ROW inline uint32_t ColoursOf(const Ipp8u* p, Whole) {
    if constexpr (Whole::value)
        return LoadWord(p);
    else
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// The colours of a row of w four-byte pixels, channel 3 keeping its value: whole-word stores (which
// vectorise) up to the last pixel, and that one byte by byte, so that nothing past its channel 2 is
// touched. colours(x, c) fills c[0..2] for pixel x; a colours(x, c, whole) is told in whole (a
// std::bool_constant) whether the pixel's four bytes may be read as a word (ColoursOf).
template <class Colours>
IMAGING_ROW inline void StoreColourRow(Ipp8u* d, int w, Colours colours) {
    int x = 0;
    for (; x + 1 < w; ++x) {
        Ipp8u c[3];
        if constexpr (std::is_invocable_v<Colours, int, Ipp8u*, std::true_type>)
            colours(x, c, std::true_type{});
        else
            colours(x, c);
        StoreAllBut<3>(d + 4 * x, c[0], c[1], c[2], 0);
    }
    if (x < w) {
        Ipp8u c[3];
        if constexpr (std::is_invocable_v<Colours, int, Ipp8u*, std::false_type>)
            colours(x, c, std::false_type{});
        else
            colours(x, c);
        d[4 * x] = c[0];
        d[4 * x + 1] = c[1];
        d[4 * x + 2] = c[2];
    }
}

}  // namespace detail
}  // namespace imaging
