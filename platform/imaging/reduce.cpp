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

// a / d rounded down, for d > 0.
inline int32_t FloorDiv(int32_t a, int32_t d) {
    const int32_t q = a / d;
    return q - ((a % d) < 0 ? 1 : 0);
}

template <class T>
IppStatus Diffuse(const T* pSrc, int srcStep, T* pDst, int dstStep, IppiSize roi, const T* level,
                  const Diffusion& k) {
    // Three rows of errors received (this one and the next two), two cells of margin on each side
    // taking what falls outside the roi. Per pixel and channel, in units of 1 / divisor; the
    // largest sum is 2 x M x divisor, well inside 32 bits.
    const int64_t span = 3 * (static_cast<int64_t>(roi.width) + 4);
    Scratch<int32_t> errors(3 * span);
    if (!errors.Ok())
        return ippStsMemAllocErr;
    int32_t* rows[3] = {errors.Get(), errors.Get() + span, errors.Get() + 2 * span};
    std::memset(errors.Get(), 0, sizeof(int32_t) * 3 * span);
    const int32_t d = k.divisor, half = d / 2;
    const int32_t max = static_cast<int32_t>(sizeof(T) == 1 ? 255 : 65535);
    for (int y = 0; y < roi.height; ++y) {
        const T* s = RowOf(pSrc, srcStep, y);
        T* o = RowOf(pDst, dstStep, y);
        int32_t* here = rows[0] + 6;  // cell of pixel 0, channel 0
        int32_t* next = rows[1] + 6;
        int32_t* after = rows[2] + 6;
        for (int x = 0; x < roi.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int i = 3 * x + c;
                const int32_t v = std::clamp<int32_t>(s[4 * x + c] + FloorDiv(here[i] + half, d), 0, max);
                const T chosen = level[v];
                o[4 * x + c] = chosen;
                const int32_t e = v - chosen;
                here[i + 3] += k.right[0] * e;
                here[i + 6] += k.right[1] * e;
                for (int j = 0; j < 5; ++j) {
                    next[i + 3 * (j - 2)] += k.below[0][j] * e;
                    after[i + 3 * (j - 2)] += k.below[1][j] * e;
                }
            }
        int32_t* done = rows[0];
        std::memset(done, 0, sizeof(int32_t) * span);
        rows[0] = rows[1];
        rows[1] = rows[2];
        rows[2] = done;
    }
    return ippStsNoErr;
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

    // The level of every sample value.
    Scratch<T> nearest(kMax + 1);
    if (!nearest.Ok())
        return ippStsMemAllocErr;
    for (int v = 0; v <= kMax; ++v)
        nearest.Get()[v] = static_cast<T>(place.Level(place.Nearest(v)));
    const T* level = nearest.Get();

    switch (dtype) {
    case ippDitherFS: return Diffuse(pSrc, srcStep, pDst, dstStep, roi, level, kFloydSteinberg);
    case ippDitherJJN: return Diffuse(pSrc, srcStep, pDst, dstStep, roi, level, kJarvisJudiceNinke);
    case ippDitherStucki: return Diffuse(pSrc, srcStep, pDst, dstStep, roi, level, kStucki);
    default: break;
    }
    const int w = roi.width;
    if constexpr (sizeof(T) == 1) {
        ForEachRow(roi.height, [=](int y) IMAGING_ROW {
            const Ipp8u* s = RowOf(pSrc, srcStep, y);
            detail::StoreColourRow(RowOf(pDst, dstStep, y), w, [=](int x, Ipp8u* c) IMAGING_ROW {
                c[0] = level[s[4 * x]];
                c[1] = level[s[4 * x + 1]];
                c[2] = level[s[4 * x + 2]];
            });
        });
    } else {
        ForEachRow(roi.height, [=](int y) IMAGING_ROW {
            const T* s = RowOf(pSrc, srcStep, y);
            T* o = RowOf(pDst, dstStep, y);
            for (int x = 0; x < w; ++x) {
                o[4 * x] = level[s[4 * x]];
                o[4 * x + 1] = level[s[4 * x + 1]];
                o[4 * x + 2] = level[s[4 * x + 2]];
            }
        });
    }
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
