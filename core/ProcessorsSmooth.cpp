// Edge-preserving smoothing.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/Processors.h"
#include "core/VLMath.h"
#include "platform/imaging/RowLoop.h"
#include "platform/imaging/Scratch.h"

namespace Processors {

using namespace imaging;
using imaging::detail::Scratch;

namespace {

// The fifth-order series of e^t: the weights need no better, and it stays finite for every t the
// tables meet.
float ExpSeries(float t) {
    const float t2 = t * t, t3 = t2 * t, t4 = t3 * t, t5 = t4 * t;
    return 1.0f + t + 0.5f * t2 + 0.16666667f * t3 + 0.041666668f * t4 + 0.008333333f * t5;
}

// Truncation toward zero that is defined for every float: NaN gives 0, huge values stop at +-2^30.
int Truncate(float f) {
    if (!(f == f))
        return 0;
    return static_cast<int>(std::clamp(f, -1073741824.0f, 1073741824.0f));
}

bool IsBGRA8(const FrameArg& f) { return f.m_kind == FrameKind::Color8 && f.m_pfPixelFormat == kPixelFormatBGRA8; }

bool SharesBuffer(const CFrame* frame, std::initializer_list<const CFrame*> others) {
    for (const CFrame* o : others)
        if (o && o->m_pBuffer == frame->m_pBuffer)
            return true;
    return false;
}

// A caller's frame for a converted picture: 8-bit BGRA of exactly that size, apart from the others.
bool Fits(CFrame* frame, int width, int height, std::initializer_list<const CFrame*> others) {
    const FrameArg f = Describe(frame);
    return frame && IsBGRA8(f) && f.m_nWidth == width && f.m_nHeight == height && !SharesBuffer(frame, others);
}

// One pass over `count` samples: out[i] = curve[sum / wsum] with, over the taps q,
// w = kernel[q] * range[255 + N - C] >> 8, sum += N * w and wsum += w (starting at 1); N is
// neighbour(q)[i] and C is centre[i]. Sums stay below 2^26 and the weight sum below 2^18, so they
// fit signed 32 bits and the double quotient truncates to the exact integer one. The row helpers
// take pointers that never alias, so the vectoriser takes them (the range and curve reads become
// gathers).
IMAGING_ROW inline void SmoothTap(int count, const uint8_t* __restrict centre, const uint8_t* __restrict n, uint32_t k,
                                  const uint32_t* __restrict range, uint32_t* __restrict sum, uint32_t* __restrict wsum) {
    for (int i = 0; i < count; ++i) {
        const int v = n[i];
        const uint32_t w = (k * range[255 + v - int(centre[i])]) >> 8;
        sum[i] += uint32_t(v) * w;
        wsum[i] += w;
    }
}

IMAGING_ROW inline void SmoothFinish(int count, const uint32_t* __restrict sum, const uint32_t* __restrict wsum,
                                     const int32_t* __restrict curve, uint8_t* __restrict out) {
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(
            curve[static_cast<int>(static_cast<double>(int32_t(sum[i])) / static_cast<double>(int32_t(wsum[i])))]);
}

constexpr int kWeightRow = 511;  // range entries 0 ... 510, every difference of two samples

// The weights of the pairs (p, p + o) of a padded line, p from -o to count - 1, into pair[p + o].
// The range table is even and the kernel symmetric, so sample x's tap at +o and sample x + o's tap
// at -o have one and the same weight: computed once, it serves both, which halves the table reads.
IMAGING_ROW inline void SmoothPairs(int count, const uint8_t* __restrict line, int o, const uint32_t* __restrict weight,
                                    uint32_t* __restrict pair) {
    for (int p = -o; p < count; ++p)
        pair[p + o] = weight[int(line[p + o]) - int(line[p])];
}

IMAGING_ROW inline void SmoothAddPairs(int count, const uint8_t* __restrict line, int o, const uint32_t* __restrict pair,
                                       uint32_t* __restrict sum, uint32_t* __restrict wsum) {
    for (int x = 0; x < count; ++x) {
        const uint32_t after = pair[x + o], before = pair[x];
        sum[x] += uint32_t(line[x + o]) * after + uint32_t(line[x - o]) * before;
        wsum[x] += after + before;
    }
}

// A tap's weights as a function of the difference d of two samples: (kernel x range) >> 8 falls
// in steps as |d| grows, and a kernel entry of a few units leaves only a few steps (at most the
// entry's value less one). Such a tap's
// weight is then base + the drops of the steps |d| has not yet passed, compares and adds on every
// lane at once, where the table would be read sample by sample; the sums are the same integers.
struct Ladder {
    static constexpr int kSteps = 8;
    bool ok = false;
    int steps = 0;
    int32_t last[kSteps] = {-1, -1, -1, -1, -1, -1, -1, -1};  // the largest |d| of each step
    uint32_t drop[kSteps] = {};               // what the weight falls by past it
    uint32_t base = 0;                        // the weight at |d| = 255

    Ladder() = default;
    // weight points at the entry of d = 0 of a table symmetric in d.
    explicit Ladder(const uint32_t* weight) {
        for (int d = 0; d < 255; ++d) {
            if (weight[d] < weight[d + 1])
                return;  // not falling: only the table serves
            if (weight[d] != weight[d + 1]) {
                if (steps == kSteps)
                    return;
                last[steps] = d;
                drop[steps++] = weight[d] - weight[d + 1];
            }
        }
        base = weight[255];
        ok = true;
    }
};

// Steps: the steps looked at, at least the ladder's.
template <int Steps>
IMAGING_ROW inline uint32_t LadderWeight(const Ladder& ladder, int a, int b) {
    const int d = a > b ? a - b : b - a;
    uint32_t w = ladder.base;
    for (int j = 0; j < Steps; ++j)
        w += d <= ladder.last[j] ? ladder.drop[j] : 0u;
    return w;
}

template <int Steps>
IMAGING_ROW inline void SmoothPairsLadder(int count, const uint8_t* __restrict line, int o, Ladder ladder,
                                          uint32_t* __restrict pair) {
    for (int p = -o; p < count; ++p)
        pair[p + o] = LadderWeight<Steps>(ladder, line[p + o], line[p]);
}

// SmoothSamples over a line laid out with r samples before and after it, the pairs sharing their
// weights; the sums are the same integers, only added in another order.
IMAGING_ROW inline void SmoothLine(int count, const uint8_t* line, int r, const uint32_t* kernel, const uint32_t* range,
                                   const uint32_t* weights, const Ladder* ladders, const int32_t* curve, uint32_t* sum,
                                   uint32_t* wsum, uint32_t* pair, uint8_t* out) {
    const uint32_t centre = (kernel[r] * range[255]) >> 8;
    for (int i = 0; i < count; ++i) {
        sum[i] = uint32_t(line[i]) * centre;
        wsum[i] = 1 + centre;
    }
    for (int o = 1; o <= r; ++o) {
        if (ladders[o].ok && ladders[o].steps <= 4)
            SmoothPairsLadder<4>(count, line, o, ladders[o], pair);
        else if (ladders[o].ok)
            SmoothPairsLadder<Ladder::kSteps>(count, line, o, ladders[o], pair);
        else
            SmoothPairs(count, line, o, weights + kWeightRow * o + 255, pair);
        SmoothAddPairs(count, line, o, pair, sum, wsum);
    }
    SmoothFinish(count, sum, wsum, curve, out);
}

// Row a's tap towards row b and row b's tap towards row a share one weight, as in SmoothLine.
IMAGING_ROW inline void SmoothRowPair(int count, const uint8_t* __restrict a, const uint8_t* __restrict b,
                                      const uint32_t* __restrict weight, uint32_t* __restrict sumA,
                                      uint32_t* __restrict wsumA, uint32_t* __restrict sumB, uint32_t* __restrict wsumB) {
    for (int i = 0; i < count; ++i) {
        const uint32_t w = weight[int(b[i]) - int(a[i])];
        sumA[i] += uint32_t(b[i]) * w;
        wsumA[i] += w;
        sumB[i] += uint32_t(a[i]) * w;
        wsumB[i] += w;
    }
}

template <int Steps>
IMAGING_ROW inline void SmoothRowPairLadder(int count, const uint8_t* __restrict a, const uint8_t* __restrict b,
                                            Ladder ladder, uint32_t* __restrict sumA, uint32_t* __restrict wsumA,
                                            uint32_t* __restrict sumB, uint32_t* __restrict wsumB) {
    for (int i = 0; i < count; ++i) {
        const uint32_t w = LadderWeight<Steps>(ladder, a[i], b[i]);
        sumA[i] += uint32_t(b[i]) * w;
        wsumA[i] += w;
        sumB[i] += uint32_t(a[i]) * w;
        wsumB[i] += w;
    }
}

IMAGING_ROW inline void SmoothStart(int count, const uint8_t* __restrict centre, uint32_t weight, uint32_t* __restrict sum,
                                    uint32_t* __restrict wsum) {
    for (int i = 0; i < count; ++i) {
        sum[i] = uint32_t(centre[i]) * weight;
        wsum[i] = 1 + weight;
    }
}

template <class Neighbour>
IMAGING_ROW inline void SmoothSamples(int count, const uint8_t* centre, Neighbour neighbour, int taps, const uint32_t* kernel,
                                      const uint32_t* range, const int32_t* curve, uint32_t* sum, uint32_t* wsum,
                                      uint8_t* out) {
    for (int i = 0; i < count; ++i) {
        sum[i] = 0;
        wsum[i] = 1;
    }
    for (int q = 0; q < taps; ++q)
        SmoothTap(count, centre, neighbour(q), kernel[q], range, sum, wsum);
    SmoothFinish(count, sum, wsum, curve, out);
}

}  // namespace

int CSmooth::KernelSize(int height, float c, bool field) {
    float t = static_cast<float>(height) / 240.0f * (field ? 2.0f : 1.0f) * c * 15.0f;
    // In float first, so no size converts out of range; NaN and negative sizes act as 0.
    t = t >= 0.0f ? std::min(t, 310.0f) : 0.0f;
    const int n = 2 * static_cast<int>(t) + 1;
    return n <= 2 ? 3 : n >= 620 ? 619 : n;
}

void CSmooth::FillGaussKernel(int n, float x) {
    n = std::clamp(n, 1, 619);
    const float s = x * x;
    const float beta = s >= 9.9999997e-07f ? 0.5f / s : 500000.0f;
    float u = (1.10000002f - x) * -0.5f;
    const float step = n > 1 ? (1.10000002f - x) / static_cast<float>(n - 1) : 0.0f;
    uint32_t total = 0;
    for (int i = 0; i < n / 2; ++i) {
        const float e = u * u * beta;
        const uint32_t w = static_cast<uint32_t>(std::clamp(Truncate(1.0f / ExpSeries(e) * 255.0f * 255.0f + 0.5f), 0, 65025));
        m_anKernel[i] = m_anKernel[n - 1 - i] = w;
        total += w;
        u += step;
    }
    m_anKernel[n / 2] = 65025;
    // Past about 128 taps the division leaves entries of 1 or 0, whose combined weights
    // (kernel x range >> 8) are all 0: the sum would divide by the starting 1 alone and the picture
    // turn black. An entry of 2 weighs 1 against a neighbour of the centre's value.
    const uint32_t divisor = (2 * total + 65025) >> 8;
    for (int i = 0; i < n; ++i)
        m_anKernel[i] = std::max<uint32_t>(m_anKernel[i] / divisor, 2);
}

void CSmooth::FillTables(float a, float b, float v, int n) {
    FillGaussKernel(n, a * a);

    const float b3 = b * b * b;
    const float k = static_cast<float>((b3 >= 0.0001 ? 1.0f / b3 : 10000.0f) / 1.4142135623730951);
    for (int i = 0; i < 256; ++i) {
        const float d = static_cast<float>(i) * k * 0.003921569f;
        const uint32_t w = static_cast<uint32_t>(std::clamp(Truncate(255.0f / ExpSeries(d * d) + 0.5f), 0, 255));
        m_anRange[255 + i] = m_anRange[255 - i] = w;
    }
    m_anRange[511] = 0;

    // The tone curve: y = (1 - v) x + v (sin((x - 0.5) pi) / 2 + 1/2), raised by 5 v.
    //   255 |        ..--'''   v = 1: an S through (0, 5) and (255, 255)
    //       |     .-'
    //       |  .-'           v = 0: the identity
    //     0 |-'____________
    const int lift = Truncate(5.0f * v);
    for (int i = 0; i < 256; ++i) {
        const float x = static_cast<float>(i) * 0.003921569f;
        const float y = (1.0f - v) * x + v * (0.5f * VLMath::FastSin((x - 0.5f) * 3.1415927f) + 0.5f);
        const int64_t value = static_cast<int64_t>(Truncate(y * 255.0f + 0.5f)) + lift;
        m_abCurve[i] = static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
    }
}

bool CSmooth::Process(CFrame* src, CFrame* dst, CFrame* work, MemoryAllocator* allocator, float a, float b, float c,
                      float v, bool field, CFrame* srcWork, CFrame* dstWork) {
    const FrameArg s = Describe(src), d = Describe(dst);
    if (!s.IsValid() || !d.IsValid())
        return false;
    if (s.m_kind == FrameKind::Gray8 && d.m_kind == FrameKind::Gray8) {
        return Render_8u_C1R(src, dst, work, allocator, a, b, c, v, field);
    }
    // Anything else is smoothed as 8-bit BGRA; a conversion that fails leaves the destination alone.
    CFrame ownSrc, ownDst;
    CFrame* from = src;
    if (!IsBGRA8(s)) {
        from = Fits(srcWork, s.m_nWidth, s.m_nHeight, {src, dst, dstWork}) ? srcWork : &ownSrc;
        if (from == &ownSrc && !ownSrc.Init(s.m_nWidth, s.m_nHeight, 4, allocator, kPixelFormatBGRA8, src->m_bFlipped))
            return false;
        if (!CColorSpaceConverter().Process(src, from))
            return false;
    }
    CFrame* to = dst;
    if (!IsBGRA8(d)) {
        // Converted first, so that the frame carries the destination's alpha back.
        to = Fits(dstWork, d.m_nWidth, d.m_nHeight, {src, dst, from}) ? dstWork : &ownDst;
        if (to == &ownDst && !ownDst.Init(d.m_nWidth, d.m_nHeight, 4, allocator, kPixelFormatBGRA8, dst->m_bFlipped))
            return false;
        if (!CColorSpaceConverter().Process(dst, to))
            return false;
    }
    if (!Render_8u_AC4R(from, to, work, allocator, a, b, c, v, field))
        return false;
    return to == dst || CColorSpaceConverter().Process(to, dst);
}

bool CSmooth::Render_8u_AC4R(CFrame* src, CFrame* dst, CFrame* work, MemoryAllocator* allocator, float a, float b,
                             float c, float v, bool field) {
    return Render<4>(src, dst, work, allocator, a, b, c, v, field);
}

bool CSmooth::Render_8u_C1R(CFrame* src, CFrame* dst, CFrame* work, MemoryAllocator* allocator, float a, float b,
                            float c, float v, bool field) {
    return Render<1>(src, dst, work, allocator, a, b, c, v, field);
}

// Four channels: blue, green and red are smoothed, alpha is never written to the destination (the
// work frame carries the source's alpha so the vertical pass reads defined bytes throughout).
template <int C>
bool CSmooth::Render(CFrame* src, CFrame* dst, CFrame* work, MemoryAllocator* allocator, float a, float b, float c,
                     float v, bool field) {
    const FrameArg s = Describe(src), d = Describe(dst);
    const bool accepted = C == 4 ? IsBGRA8(s) && IsBGRA8(d) : s.m_kind == FrameKind::Gray8 && d.m_kind == FrameKind::Gray8;
    const IppiSize size = Overlap({&s, &d});
    if (!accepted || size.width <= 0 || size.height <= 0)
        return false;
    const int width = size.width, height = size.height;

    // The horizontal pass's result: the caller's frame when it holds the overlap and is apart from
    // both pictures, else one of our own.
    CFrame own;
    const FrameArg given = Describe(work);
    FrameArg w = given;
    if (!(work && given.m_kind == s.m_kind && given.m_pfPixelFormat == s.m_pfPixelFormat && given.m_nWidth >= width &&
          given.m_nHeight >= height && !SharesBuffer(work, {src, dst}))) {
        if (!own.Init(width, height, s.m_nDepth, allocator, s.m_pfPixelFormat, src->m_bFlipped))
            return false;
        w = Describe(&own);
    }

    const int n = KernelSize(height, c, field), r = n / 2;
    FillTables(a, b, v, n);
    const uint32_t* kernel = m_anKernel;
    const uint32_t* range = m_anRange;
    int32_t curveWords[256];  // the curve as words, which a gather reads
    for (int i = 0; i < 256; ++i)
        curveWords[i] = m_abCurve[i];
    const int32_t* curve = curveWords;

    const int lanes = width * C;
    Scratch<uint32_t> sums(2 * static_cast<int64_t>(lanes));
    Scratch<uint8_t> padded(static_cast<int64_t>(width) + 2 * r);
    Scratch<uint8_t> row(lanes);
    Scratch<uint32_t> pairs(static_cast<int64_t>(width) + r);
    if (!sums.Ok() || !padded.Ok() || !row.Ok() || !pairs.Ok())
        return false;
    uint32_t* pair = pairs.Get();
    // The weights of the taps at 1 ... r, a row of table entries each, with the kernel weight
    // multiplied in: the pairs' inner loops then read one table and do no arithmetic for it.
    Scratch<uint32_t> weightRows(kWeightRow * (static_cast<int64_t>(r) + 1));
    if (!weightRows.Ok())
        return false;
    uint32_t* weights = weightRows.Get();
    for (int o = 1; o <= r; ++o)
        for (int e = 0; e < kWeightRow; ++e)
            weights[kWeightRow * o + e] = (kernel[r + o] * range[e]) >> 8;
    Scratch<Ladder> ladderRows(static_cast<int64_t>(r) + 1);
    if (!ladderRows.Ok())
        return false;
    Ladder* ladders = ladderRows.Get();
    new (ladders) Ladder();
    for (int o = 1; o <= r; ++o)
        new (ladders + o) Ladder(weights + kWeightRow * o + 255);
    uint32_t* sum = sums.Get();
    uint32_t* wsum = sum + lanes;
    uint8_t* line = padded.Get();
    uint8_t* smoothed = row.Get();

    // Horizontal: each channel of a row laid out with r copies of its end samples on either side,
    // smoothed into a row of its own and stored into its place in the pixels.
    ForEachRow(height, [=](int y) IMAGING_ROW {
        const uint8_t* from = s.Row<const uint8_t>(y);
        uint8_t* to = w.Row<uint8_t>(y);
        for (int ch = 0; ch < (C == 4 ? 3 : 1); ++ch) {
            for (int i = 0; i < r; ++i) {
                line[i] = from[ch];
                line[r + width + i] = from[(width - 1) * C + ch];
            }
            for (int x = 0; x < width; ++x)
                line[r + x] = from[x * C + ch];
            SmoothLine(width, line + r, r, kernel, range, weights, ladders, curve, sum, wsum, pair, C == 4 ? smoothed : to);
            if (C == 4)
                for (int x = 0; x < width; ++x)
                    to[x * 4 + ch] = smoothed[x];
        }
        if (C == 4)
            for (int x = 0; x < width; ++x)
                to[x * 4 + 3] = from[x * 4 + 3];
    });

    // Vertical: every lane of a row at once, neighbours from the rows above and below, clamped.
    // Four channels are smoothed into a row of their own and stored around the alpha.
    // Sharing the weights of row pairs needs the sums of every row still open, r + 1 at most; where
    // they cannot be had, each row is smoothed on its own (the same result, twice the table reads).
    const int open = std::min(r, height - 1) + 1;
    Scratch<uint32_t> ring(2 * static_cast<int64_t>(lanes) * open);
    if (ring.Ok()) {
        uint32_t* const rings = ring.Get();
        const uint32_t centreWeight = (kernel[r] * range[255]) >> 8;
        auto sumOf = [=](int y) IMAGING_ROW { return rings + 2 * static_cast<ptrdiff_t>(lanes) * (y % open); };
        for (int y = 0; y < open; ++y)
            SmoothStart(lanes, w.Row<const uint8_t>(y), centreWeight, sumOf(y), sumOf(y) + lanes);
        // The rows go in order: row y's sums are complete once its pairs with every later row are
        // added (the earlier rows added theirs before), with the taps a clamp sends to an edge row.
        ForEachRow(height, [=](int y) IMAGING_ROW {
            const uint8_t* centre = w.Row<const uint8_t>(y);
            uint32_t* sum = sumOf(y);
            uint32_t* wsum = sum + lanes;
            for (int o = 1; o <= r; ++o) {
                if (y + o < height) {
                    uint32_t* other = sumOf(y + o);
                    if (ladders[o].ok && ladders[o].steps <= 4)
                        SmoothRowPairLadder<4>(lanes, centre, w.Row<const uint8_t>(y + o), ladders[o], sum, wsum, other,
                                               other + lanes);
                    else if (ladders[o].ok)
                        SmoothRowPairLadder<Ladder::kSteps>(lanes, centre, w.Row<const uint8_t>(y + o), ladders[o], sum,
                                                            wsum, other, other + lanes);
                    else
                        SmoothRowPair(lanes, centre, w.Row<const uint8_t>(y + o), weights + kWeightRow * o + 255, sum,
                                      wsum, other, other + lanes);
                } else {
                    SmoothTap(lanes, centre, w.Row<const uint8_t>(height - 1), kernel[r + o], range, sum, wsum);
                }
                if (y - o < 0)
                    SmoothTap(lanes, centre, w.Row<const uint8_t>(0), kernel[r - o], range, sum, wsum);
            }
            uint8_t* out = d.Row<uint8_t>(y);
            SmoothFinish(lanes, sum, wsum, curve, C == 4 ? smoothed : out);
            if (C == 4)
                for (int x = 0; x < width; ++x)
                    StoreAllBut<3>(out + 4 * x, smoothed[4 * x], smoothed[4 * x + 1], smoothed[4 * x + 2], 0);
            if (y + open < height)
                SmoothStart(lanes, w.Row<const uint8_t>(y + open), centreWeight, sum, wsum);
        });
        return true;
    }
    ForEachRow(height, [=](int y) IMAGING_ROW {
        const uint8_t* centre = w.Row<const uint8_t>(y);
        auto neighbour = [=](int q) IMAGING_ROW { return w.Row<const uint8_t>(std::clamp(y + q - r, 0, height - 1)); };
        uint8_t* out = d.Row<uint8_t>(y);
        if constexpr (C == 4) {
            SmoothSamples(lanes, centre, neighbour, n, kernel, range, curve, sum, wsum, smoothed);
            for (int x = 0; x < width; ++x)
                StoreAllBut<3>(out + 4 * x, smoothed[4 * x], smoothed[4 * x + 1], smoothed[4 * x + 2], 0);
        } else {
            SmoothSamples(lanes, centre, neighbour, n, kernel, range, curve, sum, wsum, out);
        }
    });
    return true;
}

}  // namespace Processors
