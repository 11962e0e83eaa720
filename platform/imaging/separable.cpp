// Separable float-kernel filters on 8-bit pictures. The picture is worked in vertical stripes; down
// each stripe every source row is widened to float once and filtered along the row into a ring one
// row longer than the column kernel, and destination rows are then the column kernel over that
// ring, two at a time, rounded. The sums run on blocks of samples held in registers; a kernel that
// reads the same backwards (the usual case: blurs) adds the two samples under equal weights first,
// halving the multiplications. Every sample, in the vector body or the tail, in a pair of rows or
// alone, is computed with the same operations in the same order, so a result does not depend on
// where its pixel lies.
#include <cstdlib>
#include <cstring>

#include "platform/imaging/ImagingStylix.h"
#include "platform/imaging/internal.h"

namespace imaging {

using detail::CheckPicture;
using detail::FirstError;
using detail::RowOf;
using detail::Saturate8u;

namespace {

typedef float V8 __attribute__((vector_size(32)));
constexpr int kBlock = 32;
constexpr size_t kRingBytes = 256 * 1024;  // a stripe's ring stays in the second-level cache

bool ReadsTheSameBackwards(const float* k, int length) {
    if (length % 2 == 0)
        return false;
    for (int i = 0; i < length / 2; ++i)
        if (k[i] != k[length - 1 - i])
            return false;
    return true;
}

struct Scratch {
    void* p = nullptr;
    ~Scratch() { std::free(p); }
    bool Allocate(size_t bytes) {
        p = std::aligned_alloc(64, (bytes + 63) / 64 * 64);
        return p != nullptr;
    }
};

// The row pass: out[n] = sum over t of k[t] * in[n + (length - 1 - t) * stride], for n < count.
// Alternate terms go to two partial sums, so that each addition does not wait for the one before.
IMAGING_ROW inline void RowSum(const float* in, int stride, const float* k, int length, bool mirrored, float* out,
                               int count) {
    auto rows = [=](int t) IMAGING_ROW { return in + static_cast<ptrdiff_t>(length - 1 - t) * stride; };
    const int half = length / 2, first = mirrored ? half : 0;
    // Term t: weight k[t] on rows(t), plus rows(length - 1 - t) when mirrored.
    const int terms = mirrored ? half : length, from = mirrored ? 0 : 1;
    int n = 0;
    for (; n + kBlock <= count; n += kBlock) {
        V8 acc[4], odd[4];
        for (int b = 0; b < 4; ++b) {
            V8 v;
            std::memcpy(&v, rows(first) + n + 8 * b, 32);
            acc[b] = k[first] * v;
            odd[b] = V8{};
        }
        int t = from;
        if (mirrored) {
            for (; t + 1 < terms; t += 2) {
                const float w = k[t], w1 = k[t + 1];
                const float *p = rows(t) + n, *q = rows(length - 1 - t) + n;
                const float *p1 = rows(t + 1) + n, *q1 = rows(length - 2 - t) + n;
                for (int b = 0; b < 4; ++b) {
                    V8 u, v, u1, v1;
                    std::memcpy(&u, p + 8 * b, 32);
                    std::memcpy(&v, q + 8 * b, 32);
                    std::memcpy(&u1, p1 + 8 * b, 32);
                    std::memcpy(&v1, q1 + 8 * b, 32);
                    acc[b] += w * (u + v);
                    odd[b] += w1 * (u1 + v1);
                }
            }
            if (t < terms) {
                const float w = k[t];
                const float *p = rows(t) + n, *q = rows(length - 1 - t) + n;
                for (int b = 0; b < 4; ++b) {
                    V8 u, v;
                    std::memcpy(&u, p + 8 * b, 32);
                    std::memcpy(&v, q + 8 * b, 32);
                    acc[b] += w * (u + v);
                }
            }
        } else {
            for (; t + 1 < terms; t += 2) {
                const float w = k[t], w1 = k[t + 1];
                const float *p = rows(t) + n, *p1 = rows(t + 1) + n;
                for (int b = 0; b < 4; ++b) {
                    V8 u, u1;
                    std::memcpy(&u, p + 8 * b, 32);
                    std::memcpy(&u1, p1 + 8 * b, 32);
                    acc[b] += w * u;
                    odd[b] += w1 * u1;
                }
            }
            if (t < terms) {
                const float w = k[t];
                const float* p = rows(t) + n;
                for (int b = 0; b < 4; ++b) {
                    V8 u;
                    std::memcpy(&u, p + 8 * b, 32);
                    acc[b] += w * u;
                }
            }
        }
        for (int b = 0; b < 4; ++b)
            acc[b] += odd[b];
        std::memcpy(out + n, acc, sizeof acc);
    }
    for (; n < count; ++n) {
        auto term = [=](int t) IMAGING_ROW { return k[t] * (mirrored ? rows(t)[n] + rows(length - 1 - t)[n] : rows(t)[n]); };
        float acc = k[first] * rows(first)[n], odd = 0.0f;
        int t = from;
        for (; t + 1 < terms; t += 2) {
            acc += term(t);
            odd += term(t + 1);
        }
        if (t < terms)
            acc += term(t);
        out[n] = acc + odd;
    }
}

// Two destination rows at once from rows[0..length]: out0[n] = sum over j of k[j] * rows[j + 1][n]
// and out1[n] = sum over j of k[j] * rows[j][n]. Each row is loaded once for both, which halves
// the reading of the ring; the two sums are independent, so neither waits for the other.
IMAGING_ROW inline void PairedSum(const float* const* rows, const float* k, int length, bool mirrored, float* out0,
                                  float* out1, int count) {
    constexpr int kPairBlock = 16;
    const int half = length / 2;
    int n = 0;
    for (; n + kPairBlock <= count; n += kPairBlock) {
        V8 s0[2], s1[2], a[2], b[2];
        for (int h = 0; h < 2; ++h) {
            std::memcpy(&a[h], rows[0] + n + 8 * h, 32);
            std::memcpy(&b[h], rows[length] + n + 8 * h, 32);
        }
        if (mirrored) {
            // Term t pairs rows t + 1 and length - t for out0, rows t and length - 1 - t for out1.
            for (int t = 0; t < half; ++t) {
                const float w = k[t];
                const float *p = rows[t + 1] + n, *q = rows[length - 1 - t] + n;
                for (int h = 0; h < 2; ++h) {
                    V8 u, v;
                    std::memcpy(&u, p + 8 * h, 32);
                    std::memcpy(&v, q + 8 * h, 32);
                    const V8 t0 = w * (u + b[h]), t1 = w * (a[h] + v);
                    s0[h] = t == 0 ? t0 : s0[h] + t0;
                    s1[h] = t == 0 ? t1 : s1[h] + t1;
                    a[h] = u;
                    b[h] = v;
                }
            }
            // Now a holds row half and b row half + 1.
            for (int h = 0; h < 2; ++h) {
                const V8 t0 = k[half] * b[h], t1 = k[half] * a[h];
                s0[h] = half == 0 ? t0 : s0[h] + t0;
                s1[h] = half == 0 ? t1 : s1[h] + t1;
            }
        } else {
            for (int j = 0; j < length; ++j) {
                const float w = k[j];
                const float* p = rows[j + 1] + n;
                for (int h = 0; h < 2; ++h) {
                    V8 u;
                    std::memcpy(&u, p + 8 * h, 32);
                    const V8 t0 = w * u, t1 = w * a[h];
                    s0[h] = j == 0 ? t0 : s0[h] + t0;
                    s1[h] = j == 0 ? t1 : s1[h] + t1;
                    a[h] = u;
                }
            }
        }
        std::memcpy(out0 + n, s0, sizeof s0);
        std::memcpy(out1 + n, s1, sizeof s1);
    }
    for (; n < count; ++n) {
        float s0 = 0.0f, s1 = 0.0f, a = rows[0][n], b = rows[length][n];
        if (mirrored) {
            for (int t = 0; t < half; ++t) {
                const float u = rows[t + 1][n], v = rows[length - 1 - t][n];
                const float t0 = k[t] * (u + b), t1 = k[t] * (a + v);
                s0 = t == 0 ? t0 : s0 + t0;
                s1 = t == 0 ? t1 : s1 + t1;
                a = u;
                b = v;
            }
            const float t0 = k[half] * b, t1 = k[half] * a;
            s0 = half == 0 ? t0 : s0 + t0;
            s1 = half == 0 ? t1 : s1 + t1;
        } else {
            for (int j = 0; j < length; ++j) {
                const float u = rows[j + 1][n];
                const float t0 = k[j] * u, t1 = k[j] * a;
                s0 = j == 0 ? t0 : s0 + t0;
                s1 = j == 0 ? t1 : s1 + t1;
                a = u;
            }
        }
        out0[n] = s0;
        out1[n] = s1;
    }
}

template <int C>
IppStatus Separable(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, const Ipp32f* rowK,
                    int rowLength, int rowAnchor, const Ipp32f* colK, int colLength, int colAnchor) {
    if (!rowK || !colK)
        return ippStsNullPtrErr;
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, C), CheckPicture(pDst, dstStep, roi, C)}))
        return s;
    if (rowLength <= 0 || colLength <= 0 || static_cast<int64_t>(roi.width) + rowLength > INT32_MAX / (4 * C) ||
        static_cast<int64_t>(roi.height) + colLength > INT32_MAX)
        return ippStsMaskSizeErr;
    if (rowAnchor < 0 || rowAnchor >= rowLength || colAnchor < 0 || colAnchor >= colLength)
        return ippStsAnchorErr;
    const int outCount = roi.width * C, reach = (rowLength - 1) * C, slots = colLength + 1;
    const int stripe = std::min(outCount, std::max(64, static_cast<int>(kRingBytes / (sizeof(float) * slots)) / kBlock * kBlock));
    Scratch ring, widened, summed, taps;
    if (!ring.Allocate(sizeof(float) * stripe * slots) || !widened.Allocate(sizeof(float) * (stripe + reach)) ||
        !summed.Allocate(sizeof(float) * 2 * stripe) || !taps.Allocate(sizeof(const float*) * slots))
        return ippStsMemAllocErr;
    float* const rings = static_cast<float*>(ring.p);
    float* const in = static_cast<float*>(widened.p);
    float* const out = static_cast<float*>(summed.p);
    const float** const rows = static_cast<const float**>(taps.p);
    const bool rowMirrored = ReadsTheSameBackwards(rowK, rowLength), colMirrored = ReadsTheSameBackwards(colK, colLength);
    // The kernel is reversed: row weight i meets the pixel rowAnchor - i to the right, column
    // weight j the row colAnchor - j below. Ring row r holds source row r + colAnchor - (colLength - 1),
    // so destination row y reads ring rows y to y + colLength - 1.
    const Ipp8u* const origin = RowOf(pSrc, srcStep, colAnchor - (colLength - 1)) - static_cast<ptrdiff_t>(rowLength - 1 - rowAnchor) * C;
    const int height = roi.height, last = roi.height + colLength - 2;
    for (int n0 = 0; n0 < outCount; n0 += stripe) {
        const int m = std::min(stripe, outCount - n0);
        ForEachRow(last + 1, [=](int r) IMAGING_ROW {
            const Ipp8u* s = RowOf(origin, srcStep, r) + n0;
            for (int i = 0; i < m + reach; ++i)
                in[i] = s[i];
            const int slot = r % slots;
            RowSum(in, C, rowK, rowLength, rowMirrored, rings + static_cast<ptrdiff_t>(slot) * stripe, m);
            // Rows y and y + 1 (y even) once ring row y + colLength is in; an odd last row alone, the
            // ring row its partner would need (not there) replaced by the newest, for a partner that
            // is dropped. rows[i] is ring row newest - i.
            const int y = r - colLength;
            const bool pair = y >= 0 && y % 2 == 0, single = r == last && height % 2 == 1;
            if (!pair && !single)
                return;
            int q = (pair ? r : r + 1) % slots;
            for (int i = 0; i < slots; ++i, q = q > 0 ? q - 1 : slots - 1)
                rows[i] = rings + static_cast<ptrdiff_t>(i == 0 && !pair ? slot : q) * stripe;
            PairedSum(rows, colK, colLength, colMirrored, out, out + stripe, m);
            const int first = pair ? y : height - 1;
            Ipp8u* d = RowOf(pDst, dstStep, first) + n0;
            for (int i = 0; i < m; ++i)
                d[i] = Saturate8u(out[i]);
            if (pair) {
                d = RowOf(pDst, dstStep, y + 1) + n0;
                for (int i = 0; i < m; ++i)
                    d[i] = Saturate8u(out[stripe + i]);
            }
        });
    }
    return ippStsNoErr;
}

}  // namespace

IppStatus ippiFilterSeparable32f_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                        const Ipp32f* pRowKernel, int rowLength, int rowAnchor,
                                        const Ipp32f* pColumnKernel, int columnLength, int columnAnchor) {
    return Separable<1>(pSrc, srcStep, pDst, dstStep, dstRoiSize, pRowKernel, rowLength, rowAnchor, pColumnKernel,
                        columnLength, columnAnchor);
}

IppStatus ippiFilterSeparable32f_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                        const Ipp32f* pRowKernel, int rowLength, int rowAnchor,
                                        const Ipp32f* pColumnKernel, int columnLength, int columnAnchor) {
    return Separable<3>(pSrc, srcStep, pDst, dstStep, dstRoiSize, pRowKernel, rowLength, rowAnchor, pColumnKernel,
                        columnLength, columnAnchor);
}

IppStatus ippiFilterSeparable32f_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                        const Ipp32f* pRowKernel, int rowLength, int rowAnchor,
                                        const Ipp32f* pColumnKernel, int columnLength, int columnAnchor) {
    return Separable<4>(pSrc, srcStep, pDst, dstStep, dstRoiSize, pRowKernel, rowLength, rowAnchor, pColumnKernel,
                        columnLength, columnAnchor);
}

}  // namespace imaging
