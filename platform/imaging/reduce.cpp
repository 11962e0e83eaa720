// Bit reduction: fewer levels per colour channel, plain, with ordered dithering or with error
// diffusion (the rules are in Imaging.h).
#include <cstring>

#include "platform/imaging/Scratch.h"
#include "platform/imaging/internal.h"

namespace imaging {

using detail::CheckPicture;
using detail::FirstError;
using detail::RowOf;
using detail::Scratch;

namespace {

// L levels over 0..M, in integers: no sample lies halfway, so no rounding rule enters the choice.
struct Placement {
    int64_t max;    // M
    int64_t steps;  // L - 1

    int64_t Nearest(int64_t v) const { return (2 * v * steps + max) / (2 * max); }
    int64_t Level(int64_t k) const { return (2 * k * max + steps) / (2 * steps); }
    // The level ordered dithering picks with Bayer cell b (0..15).
    int64_t Ordered(int64_t v, int b) const {
        const int64_t t = v * steps, q = t / max, r = t - q * max;
        // The fraction r / M exceeds (b + 0.5) / 16: never equal, 32 r being even and (2b + 1) M odd.
        return q + (32 * r > (2 * b + 1) * max ? 1 : 0);
    }
};

constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The weights of one diffusion: two to the right on the row, five (offsets -2..2) on each of the
// next two rows.
struct Diffusion {
    int divisor;
    int right[2];
    int below[2][5];
};
constexpr Diffusion kFloydSteinberg = {16, {7, 0}, {{0, 3, 5, 1, 0}, {0, 0, 0, 0, 0}}};
constexpr Diffusion kJarvisJudiceNinke = {48, {7, 5}, {{3, 5, 7, 5, 3}, {1, 3, 5, 3, 1}}};
constexpr Diffusion kStucki = {42, {8, 4}, {{2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}}};

// The sample plus the error it was given (in units of 1 / D), rounded half up and held to 0..M.
// The error received is never below -M x D, so with M x D added the quotient is one of
// non-negative numbers, which the compiler takes as a multiplication (a shift for 16).
template <int D>
inline int32_t Received(int32_t sample, int32_t error, int32_t max) {
    const int32_t bias = max * D;
    const int32_t q = static_cast<int32_t>(static_cast<uint32_t>(error + D / 2 + bias) / D) - max;
    return std::clamp(sample + q, 0, max);
}

// One diffusion, its weights known to the compiler so that the zero ones cost nothing. What a row
// receives from the two rows above is gathered first, in one pass the vectoriser takes; the row
// itself then runs left to right carrying what it passes on in registers.
template <class T, Diffusion K>
IppStatus Diffuse(const T* pSrc, int srcStep, T* pDst, int dstStep, IppiSize roi, const T* level) {
    // The errors of the last two rows and of this one, per pixel and channel, two pixels of zeros
    // on each side (error past the roi is dropped), and what this row receives from above, in
    // units of 1 / divisor: at most 2 x M x divisor, well inside 32 bits.
    const int n = 3 * roi.width;
    const int64_t span = n + 12;
    Scratch<int32_t> buffer(4 * span);
    if (!buffer.Ok())
        return ippStsMemAllocErr;
    std::memset(buffer.Get(), 0, sizeof(int32_t) * 4 * span);
    int32_t* errors[3] = {buffer.Get() + 6, buffer.Get() + span + 6, buffer.Get() + 2 * span + 6};
    int32_t* above = buffer.Get() + 3 * span;
    const int32_t max = static_cast<int32_t>(sizeof(T) == 1 ? 255 : 65535);
    for (int y = 0; y < roi.height; ++y) {
        const int32_t* up = errors[1];      // row y - 1
        const int32_t* upper = errors[2];   // row y - 2
        ForEachRow(1, [=](int) IMAGING_ROW {
            for (int i = 0; i < n; ++i) {
                int32_t sum = 0;
                for (int j = 0; j < 5; ++j)
                    sum += K.below[0][j] * up[i + 3 * (2 - j)] + K.below[1][j] * upper[i + 3 * (2 - j)];
                above[i] = sum;
            }
        });
        const T* s = RowOf(pSrc, srcStep, y);
        T* o = RowOf(pDst, dstStep, y);
        int32_t* e = errors[2];  // row y - 2 is no longer needed: this row's errors take its place
        int32_t toNext[3] = {0, 0, 0}, toAfterNext[3] = {0, 0, 0};
        for (int x = 0; x < roi.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int i = 3 * x + c;
                const int32_t v = Received<K.divisor>(s[4 * x + c], above[i] + toNext[c], max);
                const T chosen = level[v];
                o[4 * x + c] = chosen;
                e[i] = v - chosen;
                toNext[c] = toAfterNext[c] + K.right[0] * e[i];
                toAfterNext[c] = K.right[1] * e[i];
            }
        errors[2] = errors[1];
        errors[1] = e;
    }
    return ippStsNoErr;
}

// Plain reduction of bytes to at most 128 levels in arithmetic the vectoriser takes, where a table
// would be read sample by sample:
//   k = (2 (L - 1) v + 255) / 510, as (x * 32897) >> 24;
//   level = (k * a + 2^15) >> 16, a = 255 x 2^16 / (L - 1) rounded up: above the exact
//   k x 255 / (L - 1) + 1/2 by less than k / 2^16, short of the next whole number (at least
//   1 / (2 (L - 1)) away when the value is not whole itself).
// Both checked against the placement for every sample up to 158 levels.
void NearestBytes(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, int levels) {
    const uint32_t twice = 2 * uint32_t(levels - 1);
    const uint32_t a = uint32_t((255u * 65536u + uint32_t(levels - 2)) / uint32_t(levels - 1));
    const auto nearest = [=](uint32_t v) IMAGING_ROW {
        const uint32_t k = ((v * twice + 255) * 32897u) >> 24;
        return static_cast<Ipp8u>((k * a + 32768u) >> 16);
    };
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        const Ipp8u* s = RowOf(pSrc, srcStep, y);
        detail::StoreColourRow(RowOf(pDst, dstStep, y), w, [=](int x, Ipp8u* c, auto whole) IMAGING_ROW {
            const uint32_t p = detail::ColoursOf(s + 4 * x, whole);
            c[0] = nearest(p & 0xFF);
            c[1] = nearest((p >> 8) & 0xFF);
            c[2] = nearest((p >> 16) & 0xFF);
        });
    });
}

template <class T>
IppStatus Reduce(const T* pSrc, int srcStep, T* pDst, int dstStep, IppiSize roi, int noise, IppiDitherType dtype,
                 int levels) {
    constexpr int kMax = sizeof(T) == 1 ? 255 : 65535;
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, 4 * sizeof(T)), CheckPicture(pDst, dstStep, roi, 4 * sizeof(T))}))
        return s;
    if (noise != 0)
        return ippStsNoiseValErr;
    if (levels < 2 || levels > kMax + 1 || dtype < ippDitherNone || dtype > ippDitherBayer)
        return ippStsBadArgErr;
    const Placement place{kMax, levels - 1};

    if (dtype == ippDitherBayer) {
        // The level of every sample value in each of the 16 cells would take 16 x 2^16 entries for
        // 16 bits; 8-bit pictures take the table, 16-bit ones the arithmetic.
        if constexpr (sizeof(T) == 1) {
            Scratch<Ipp8u> table(16 * 256);
            if (!table.Ok())
                return ippStsMemAllocErr;
            for (int b = 0; b < 16; ++b)
                for (int v = 0; v < 256; ++v)
                    table.Get()[b * 256 + v] = static_cast<Ipp8u>(place.Level(place.Ordered(v, kBayer[b / 4][b % 4])));
            const Ipp8u* t = table.Get();
            const int w = roi.width;
            ForEachRow(roi.height, [=](int y) IMAGING_ROW {
                const Ipp8u* s = RowOf(pSrc, srcStep, y);
                const Ipp8u* row = t + 4 * 256 * (y & 3);
                detail::StoreColourRow(RowOf(pDst, dstStep, y), w, [=](int x, Ipp8u* c) IMAGING_ROW {
                    const Ipp8u* cell = row + 256 * (x & 3);
                    c[0] = cell[s[4 * x]];
                    c[1] = cell[s[4 * x + 1]];
                    c[2] = cell[s[4 * x + 2]];
                });
            });
        } else {
            for (int y = 0; y < roi.height; ++y) {
                const T* s = RowOf(pSrc, srcStep, y);
                T* o = RowOf(pDst, dstStep, y);
                for (int x = 0; x < roi.width; ++x)
                    for (int c = 0; c < 3; ++c)
                        o[4 * x + c] = static_cast<T>(place.Level(place.Ordered(s[4 * x + c], kBayer[y & 3][x & 3])));
            }
        }
        return ippStsNoErr;
    }

    if constexpr (sizeof(T) == 1) {
        if (dtype == ippDitherNone && levels <= 128) {
            NearestBytes(pSrc, srcStep, pDst, dstStep, roi, levels);
            return ippStsNoErr;
        }
    }

    // The level of every sample value.
    Scratch<T> nearest(kMax + 1);
    if (!nearest.Ok())
        return ippStsMemAllocErr;
    for (int v = 0; v <= kMax; ++v)
        nearest.Get()[v] = static_cast<T>(place.Level(place.Nearest(v)));
    const T* level = nearest.Get();

    switch (dtype) {
    case ippDitherFS: return Diffuse<T, kFloydSteinberg>(pSrc, srcStep, pDst, dstStep, roi, level);
    case ippDitherJJN: return Diffuse<T, kJarvisJudiceNinke>(pSrc, srcStep, pDst, dstStep, roi, level);
    case ippDitherStucki: return Diffuse<T, kStucki>(pSrc, srcStep, pDst, dstStep, roi, level);
    default: break;
    }
    const int w = roi.width;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        const T* s = RowOf(pSrc, srcStep, y);
        T* o = RowOf(pDst, dstStep, y);
        for (int x = 0; x < w; ++x) {
            o[4 * x] = level[s[4 * x]];
            o[4 * x + 1] = level[s[4 * x + 1]];
            o[4 * x + 2] = level[s[4 * x + 2]];
        }
    });
    return ippStsNoErr;
}

}  // namespace

IppStatus ippiReduceBits_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, int noise,
                                 IppiDitherType dtype, int levels) {
    return Reduce(pSrc, srcStep, pDst, dstStep, roi, noise, dtype, levels);
}

IppStatus ippiReduceBits_16u_AC4R(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi, int noise,
                                  IppiDitherType dtype, int levels) {
    return Reduce(pSrc, srcStep, pDst, dstStep, roi, noise, dtype, levels);
}

}  // namespace imaging
