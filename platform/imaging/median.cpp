// Median filters over a sliding histogram whose cost per pixel does not grow with the window.
//
// For one channel, each source column keeps the histogram of its samples in the window's rows, in
// 256 fine bins and 16 coarse bins of 16 values each. Moving down a row changes every column by one
// sample out and one in. Along a row the window's histogram is the sum of its columns': the coarse
// bins follow the window exactly (one column in, one out per pixel), and each 16-bin fine segment is
// brought up to date only when the median falls into it, which in real pictures is the same segment
// or two from pixel to pixel.
//
//     column histograms        window coarse bins   fine segment k, updated when needed
//     | | | |#|#|#|#|#| | |    [c0 c1 ... c15]  ->  median in bin k  ->  [f(16k) ... f(16k+15)]
//
// The picture is worked in vertical stripes so that the column histograms of a stripe stay in the
// processor's second-level cache. Without a border around the picture (the BorderRepl forms) a
// window that reaches past an edge reads the edge column or row again: the histograms are those of
// the picture's own columns, so the memory does not grow with the window.
//
// Small windows, whose histograms would cost more than their samples, take the samples themselves:
// every byte of a pixel at once (channels are independent lanes of the same minimum and maximum),
// through a selection network for the middle sample, or for 3 x 3 through the middle of the
// column-sorted window. 3 x 3, 5 x 5 and 7 x 7 work eight pixels at a time in registers, the larger
// two's networks fixed when the library is built; the others run their network over 64 pixels in
// memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/imaging/ImagingStylix.h"
#include "platform/imaging/internal.h"

namespace imaging {

using detail::CheckPicture;
using detail::FirstError;
using detail::RowOf;

namespace {

constexpr int kBins = 256, kCoarse = 16, kFine = 16;
constexpr size_t kStripeCacheBytes = 256 * 1024;

struct Scratch {
    void* p = nullptr;
    ~Scratch() { std::free(p); }
    bool Allocate(size_t bytes) {
        p = std::aligned_alloc(64, (bytes + 63) / 64 * 64);
        return p != nullptr;
    }
};

template <class Count>
IMAGING_ROW inline void AddSub16(Count* acc, const Count* in, const Count* out) {
    for (int i = 0; i < 16; ++i)
        acc[i] = Count(acc[i] + in[i] - out[i]);
}

template <class Count>
IMAGING_ROW inline void Add16(Count* acc, const Count* in) {
    for (int i = 0; i < 16; ++i)
        acc[i] = Count(acc[i] + in[i]);
}

template <class Count>
IMAGING_ROW inline void AddTimes16(Count* acc, const Count* in, unsigned times) {
    for (int i = 0; i < 16; ++i)
        acc[i] = Count(acc[i] + in[i] * times);
}

// Where the window may read, relative to the source pixel under the first destination pixel:
// columns colLo .. colHi and rows rowLo .. rowHi. A window reaching past them counts the edge column
// or row once for each place beyond it, as a replicated border would hold it.
struct Reach {
    int colLo, colHi, rowLo, rowHi;
};

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The source columns a stripe of `width` destination columns from x0 reads, within the reach.
struct StripeColumns {
    int first, last;
    StripeColumns(int x0, int width, int mw, int ax, const Reach& reach)
        : first(Clamp(x0 - ax, reach.colLo, reach.colHi)), last(Clamp(x0 + width - 1 + mw - 1 - ax, reach.colLo, reach.colHi)) {}
    int Count() const { return last - first + 1; }
};

// One channel of one stripe of `width` destination columns from x0. `origin` is the source sample
// under the first destination pixel; the column histograms are those of the stripe's distinct
// source columns, and window column k (0 .. width + mw - 2) reads the one at slot(k).
template <class Count>
void MedianStripe(const Ipp8u* origin, int srcStep, Ipp8u* pDst, int dstStep, int x0, int width, int height, int mw,
                  int mh, IppiPoint anchor, const Reach& reach, Count* fine, Count* coarse) {
    const StripeColumns columns(x0, width, mw, anchor.x, reach);
    const int cols = columns.Count(), first = columns.first;
    const auto slot = [=](int k) { return Clamp(x0 - anchor.x + k, first, columns.last) - first; };
    const auto row = [=](int i) { return RowOf(origin, srcStep, Clamp(i - anchor.y, reach.rowLo, reach.rowHi)); };
    // Adds the 16 counts at `offset` of the histograms (`stride` apart) of window columns x ..
    // x + mw - 1: the columns beyond the stripe's first and last source column are those columns
    // again, added once with their number.
    const auto addWindow = [=](Count* acc, const Count* histograms, int stride, int offset, int x) {
        const int from = x0 - anchor.x + x, to = from + mw - 1;
        const int before = std::min(mw, std::max(0, first - from));
        const int after = std::min(mw, std::max(0, to - columns.last));
        if (before)
            AddTimes16(acc, histograms + offset, static_cast<unsigned>(before));
        if (after)
            AddTimes16(acc, histograms + (cols - 1) * stride + offset, static_cast<unsigned>(after));
        for (int c = std::max(from, first); c <= std::min(to, columns.last); ++c)
            Add16(acc, histograms + (c - first) * stride + offset);
    };
    const unsigned rank = static_cast<unsigned>(mw) * static_cast<unsigned>(mh) / 2;
    std::memset(fine, 0, sizeof(Count) * kBins * cols);
    std::memset(coarse, 0, sizeof(Count) * kCoarse * cols);
    // The first window's rows, -ay .. mh - 1 - ay: those beyond the reach are its edge rows again,
    // counted once with their number.
    const int top = -anchor.y, bottom = mh - 1 - anchor.y;
    const int above = std::min(mh, std::max(0, reach.rowLo - top));
    const int below = std::min(mh, std::max(0, bottom - reach.rowHi));
    const auto addRow = [=](int r, int times) {
        const Ipp8u* s = RowOf(origin, srcStep, r) + 4 * static_cast<ptrdiff_t>(first);
        for (int j = 0; j < cols; ++j) {
            const int v = s[4 * j];
            fine[j * kBins + v] = Count(fine[j * kBins + v] + times);
            coarse[j * kCoarse + (v >> 4)] = Count(coarse[j * kCoarse + (v >> 4)] + times);
        }
    };
    if (above)
        addRow(reach.rowLo, above);
    if (below)
        addRow(reach.rowHi, below);
    for (int r = std::max(top, reach.rowLo); r <= std::min(bottom, reach.rowHi); ++r)
        addRow(r, 1);
    ForEachRow(height, [=](int y) IMAGING_ROW {
        if (y > 0) {
            const Ipp8u* out = row(y - 1) + 4 * static_cast<ptrdiff_t>(first);
            const Ipp8u* in = row(y - 1 + mh) + 4 * static_cast<ptrdiff_t>(first);
            for (int j = 0; j < cols; ++j) {
                const int o = out[4 * j], n = in[4 * j];
                --fine[j * kBins + o];
                --coarse[j * kCoarse + (o >> 4)];
                ++fine[j * kBins + n];
                ++coarse[j * kCoarse + (n >> 4)];
            }
        }
        Count windowCoarse[kCoarse] = {};
        Count windowFine[kBins];
        int upToDate[kCoarse];  // the pixel each fine segment was last brought to
        for (int k = 0; k < kCoarse; ++k)
            upToDate[k] = -mw;
        addWindow(windowCoarse, coarse, kCoarse, 0, 0);
        Ipp8u* d = RowOf(pDst, dstStep, y) + 4 * static_cast<ptrdiff_t>(x0);
        for (int x = 0; x < width; ++x) {
            if (x > 0)
                AddSub16(windowCoarse, coarse + slot(x + mw - 1) * kCoarse, coarse + slot(x - 1) * kCoarse);
            unsigned below = 0;
            int k = 0;
            while (below + windowCoarse[k] <= rank)
                below += windowCoarse[k++];
            Count* segment = windowFine + k * kFine;
            const int since = upToDate[k];
            if (2 * (x - since) >= mw) {
                std::memset(segment, 0, sizeof(Count) * kFine);
                addWindow(segment, fine, kBins, k * kFine, x);
            } else {
                for (int j = since + 1; j <= x; ++j)
                    AddSub16(segment, fine + slot(j + mw - 1) * kBins + k * kFine, fine + slot(j - 1) * kBins + k * kFine);
            }
            upToDate[k] = x;
            // The next pixel most likely needs this segment again: fetch its two columns early.
            __builtin_prefetch(fine + slot(x + mw) * kBins + k * kFine);
            __builtin_prefetch(fine + slot(x) * kBins + k * kFine);
            // Count from the nearer end of the segment.
            const unsigned target = rank - below, total = windowCoarse[k];
            int v;
            if (2 * target < total) {
                v = 0;
                for (unsigned sum = segment[0]; sum <= target; sum += segment[++v]) {
                }
            } else {
                v = kFine - 1;
                for (unsigned above = segment[v]; total - above > target; above += segment[--v]) {
                }
            }
            d[4 * x] = static_cast<Ipp8u>(k * kFine + v);
        }
    });
}

// The destination columns of a stripe: as many as keep its column histograms in the cache.
template <class Count>
int StripeWidth(IppiSize roi, IppiSize mask) {
    const size_t columnBytes = sizeof(Count) * (kBins + kCoarse);
    const int budget = static_cast<int>(kStripeCacheBytes / columnBytes);
    return std::min(roi.width, std::max(64, budget - (mask.width - 1)));
}

template <class Count>
size_t ScratchBytes(IppiSize roi, IppiSize mask, const Reach& reach) {
    // A stripe reads its own columns and the window's reach beyond them, but no more than the reach.
    const int64_t window = static_cast<int64_t>(StripeWidth<Count>(roi, mask)) + mask.width - 1;
    const int64_t cols = std::min(window, static_cast<int64_t>(reach.colHi) - reach.colLo + 1);
    return sizeof(Count) * (kBins + kCoarse) * static_cast<size_t>(cols);
}

template <class Count>
IppStatus MedianChannels(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, IppiSize mask,
                         IppiPoint anchor, const Reach& reach, int channels) {
    const int stripe = StripeWidth<Count>(roi, mask);
    const size_t cols = ScratchBytes<Count>(roi, mask, reach) / (sizeof(Count) * (kBins + kCoarse));
    Scratch fine, coarse;
    if (!fine.Allocate(sizeof(Count) * kBins * cols) || !coarse.Allocate(sizeof(Count) * kCoarse * cols))
        return ippStsMemAllocErr;
    for (int x0 = 0; x0 < roi.width; x0 += stripe) {
        const int width = std::min(stripe, roi.width - x0);
        for (int c = 0; c < channels; ++c)
            MedianStripe<Count>(pSrc + c, srcStep, pDst + c, dstStep, x0, width, roi.height, mask.width, mask.height,
                                anchor, reach, static_cast<Count*>(fine.p), static_cast<Count*>(coarse.p));
    }
    return ippStsNoErr;
}


// ---------------------------------------------------------------------------------------------
// Small windows

// Windows of up to this many samples go through a selection network, and so does 9 x 9.
constexpr int kNetworkSamples = 49;
// Pixels worked at once: the network's samples, 4 bytes each, stay in the first-level cache.
constexpr int kChunk = 64, kChunkBytes = 4 * kChunk;
// Batcher's network for 128 inputs has 1471 exchanges; fewer remain for fewer samples.
constexpr int kMaxExchanges = 1472;

// Compare-exchange of samples lo < hi: the smaller goes to lo, the larger to hi; an exchange whose
// other output no later step reads keeps only the one that is read.
struct Exchange {
    uint16_t lo, hi;
    bool keepMin, keepMax;
};

// The exchanges that bring the middle sample (index n / 2) of n to its place: Batcher's
// odd-even merge sort for the next power of two, without the exchanges that touch samples past n
// (those would hold +infinity and never move), then without every exchange the middle does not
// depend on. Returns the number of exchanges.
constexpr int MedianNetwork(int n, Exchange* out) {
    int p2 = 1;
    while (p2 < n)
        p2 <<= 1;
    Exchange all[kMaxExchanges]{};
    int count = 0;
    for (int p = 1; p < p2; p <<= 1)
        for (int k = p; k >= 1; k >>= 1)
            for (int j = k % p; j + k < p2; j += 2 * k)
                for (int i = 0; i < std::min(k, p2 - j - k); ++i)
                    if ((i + j) / (2 * p) == (i + j + k) / (2 * p) && i + j + k < n)
                        all[count++] = {static_cast<uint16_t>(i + j), static_cast<uint16_t>(i + j + k), true, true};
    bool needed[128] = {};
    needed[n / 2] = true;
    // Backwards from the middle, marking the samples each kept exchange reads.
    int kept = 0;
    for (int e = count - 1; e >= 0; --e) {
        Exchange& x = all[e];
        x.keepMin = needed[x.lo];
        x.keepMax = needed[x.hi];
        if (x.keepMin || x.keepMax) {
            needed[x.lo] = needed[x.hi] = true;
            ++kept;
        }
    }
    int at = 0;
    for (int e = 0; e < count; ++e)
        if (all[e].keepMin || all[e].keepMax)
            out[at++] = all[e];
    return kept;
}

// The networks of the square windows fixed when the library is built, so that their samples of 32
// bytes (eight pixels) stay in registers, as far as there are registers, from first to last.
struct FixedNetwork {
    Exchange e[kMaxExchanges]{};
    int count = 0;
};

constexpr FixedNetwork MakeNetwork(int n) {
    FixedNetwork net;
    net.count = MedianNetwork(n, net.e);
    return net;
}

template <int N>
constexpr FixedNetwork kNetwork = MakeNetwork(N);

typedef Ipp8u Samples32 __attribute__((vector_size(32)));

template <int N, size_t I>
IMAGING_ROW inline void FixedExchange(Samples32* w) {
    constexpr Exchange x = kNetwork<N>.e[I];
    const Samples32 a = w[x.lo], b = w[x.hi];
    if constexpr (x.keepMin)
        w[x.lo] = a < b ? a : b;
    if constexpr (x.keepMax)
        w[x.hi] = a < b ? b : a;
}

template <int N, size_t Base, size_t... I>
IMAGING_ROW inline void FixedExchanges(Samples32* w, std::index_sequence<I...>) {
    (FixedExchange<N, Base + I>(w), ...);
}

// In blocks of 64 exchanges, which keeps every expression within what compilers nest.
template <int N, size_t Base = 0>
IMAGING_ROW inline void RunFixedNetwork(Samples32* w) {
    constexpr size_t count = static_cast<size_t>(kNetwork<N>.count);
    if constexpr (Base < count) {
        FixedExchanges<N, Base>(w, std::make_index_sequence<(count - Base < 64 ? count - Base : 64)>{});
        RunFixedNetwork<N, Base + 64>(w);
    }
}

// The middles of eight pixels' Side x Side windows, their rows at rows[0 .. Side - 1] (from the
// first pixel's window column 0), into m.
template <int Side>
IMAGING_ROW inline void MiddleFixed(const Ipp8u* const* rows, Ipp8u* m) {
    Samples32 w[Side * Side];
    for (int i = 0; i < Side; ++i)
        for (int j = 0; j < Side; ++j)
            std::memcpy(&w[Side * i + j], rows[i] + 4 * j, sizeof(Samples32));
    RunFixedNetwork<Side * Side>(w);
    std::memcpy(m, &w[Side * Side / 2], sizeof(Samples32));
}

// Window rows, each the source row with the window's reach beyond the roi's columns filled in: a
// ring of mh rows, row i of the window for destination row y at slot (y + i) mod mh.
struct RowRing {
    Ipp8u* base;
    size_t rowBytes;
    int rows;
    Ipp8u* Slot(int logical) const { return base + rowBytes * static_cast<size_t>(((logical % rows) + rows) % rows); }
};

size_t RingRowBytes(IppiSize roi, IppiSize mask) {
    // A chunk past the last pixel, so the last chunk of a row reads bytes that are there.
    return 4 * (static_cast<size_t>(roi.width) + mask.width - 1 + kChunk);
}

// Window row `logical` (relative to the source row under destination row 0, less anchor.y): the
// samples of window columns 0 .. width + mw - 2, from source columns clamped to the reach.
void FillRingRow(const RowRing& ring, int logical, const Ipp8u* origin, int srcStep, IppiSize roi, IppiSize mask,
                 IppiPoint anchor, const Reach& reach) {
    const Ipp8u* s = RowOf(origin, srcStep, Clamp(logical, reach.rowLo, reach.rowHi));
    Ipp8u* d = ring.Slot(logical);
    const int columns = roi.width + mask.width - 1;
    // Window column k reads source column k - anchor.x: directly in the middle, the edge beyond it.
    const int first = std::min(columns, std::max(0, reach.colLo + anchor.x));
    const int last = std::max(first, std::min(columns, reach.colHi + anchor.x + 1));
    for (int k = 0; k < first; ++k)
        std::memcpy(d + 4 * k, s + 4 * static_cast<ptrdiff_t>(reach.colLo), 4);
    std::memcpy(d + 4 * first, s + 4 * static_cast<ptrdiff_t>(first - anchor.x), 4 * static_cast<size_t>(last - first));
    for (int k = last; k < columns; ++k)
        std::memcpy(d + 4 * k, s + 4 * static_cast<ptrdiff_t>(reach.colHi), 4);
}

// Writes the medians of a destination row, leaving channel 3 alone unless all four are filtered.
IMAGING_ROW inline void StoreMedians(Ipp8u* d, const Ipp8u* m, int bytes, bool allFour) {
    if (allFour && bytes == 32) {
        std::memcpy(d, m, 32);  // a whole group of eight pixels: one store, not a call
        return;
    }
    if (allFour) {
        std::memcpy(d, m, static_cast<size_t>(bytes));
        return;
    }
    for (int i = 0; i < bytes; ++i)
        d[i] = (i & 3) == 3 ? d[i] : m[i];
}

// The middles of eight pixels' 3 x 3 windows, their rows at rows[0..2]: each window column's three
// samples put in order, then the middle of (the largest low, the middle of the middles, the
// smallest high), all in registers. (x < y ? x : y is the lanes' minimum.)
IMAGING_ROW inline void Middle3x3(const Ipp8u* const* rows, Ipp8u* m) {
    Samples32 lo[3], mid[3], hi[3];
    for (int j = 0; j < 3; ++j) {
        Samples32 r0, r1, r2;
        std::memcpy(&r0, rows[0] + 4 * j, sizeof(Samples32));
        std::memcpy(&r1, rows[1] + 4 * j, sizeof(Samples32));
        std::memcpy(&r2, rows[2] + 4 * j, sizeof(Samples32));
        const Samples32 a = r0 < r1 ? r0 : r1, b = r0 < r1 ? r1 : r0;
        const Samples32 c = a < r2 ? r2 : a;
        lo[j] = a < r2 ? a : r2;
        mid[j] = b < c ? b : c;
        hi[j] = b < c ? c : b;
    }
    const Samples32 l01 = lo[0] < lo[1] ? lo[1] : lo[0], l = l01 < lo[2] ? lo[2] : l01;
    const Samples32 h01 = hi[0] < hi[1] ? hi[0] : hi[1], h = h01 < hi[2] ? h01 : hi[2];
    const Samples32 p = mid[0] < mid[1] ? mid[0] : mid[1], q = mid[0] < mid[1] ? mid[1] : mid[0];
    const Samples32 q2 = q < mid[2] ? q : mid[2], c = p < q2 ? q2 : p;
    const Samples32 u = l < h ? l : h, v = l < h ? h : l;
    const Samples32 v2 = v < c ? v : c, out = u < v2 ? v2 : u;
    std::memcpy(m, &out, sizeof(Samples32));
}

// Eight pixels at a time through the fixed network of a Side x Side window.
template <int Side>
IMAGING_ROW inline void MedianRowFixed(const RowRing& ring, int first, Ipp8u* d, int width, Ipp8u* m, bool allFour) {
    const Ipp8u* rows[Side];
    for (int i = 0; i < Side; ++i)
        rows[i] = ring.Slot(first + i);
    for (int x0 = 0; x0 < width; x0 += 8) {
        const Ipp8u* at[Side];
        for (int i = 0; i < Side; ++i)
            at[i] = rows[i] + 4 * static_cast<ptrdiff_t>(x0);
        if constexpr (Side == 3)
            Middle3x3(at, m);
        else
            MiddleFixed<Side>(at, m);
        StoreMedians(d + 4 * static_cast<ptrdiff_t>(x0), m, 4 * std::min(8, width - x0), allFour);
    }
}

// One exchange over a chunk's bytes.
IMAGING_ROW inline void ExchangeChunk(Ipp8u* __restrict a, Ipp8u* __restrict b, bool keepMin, bool keepMax) {
    if (keepMin && keepMax) {
        // The larger as both less the smaller: one minimum a byte, where a separate maximum made the
        // vectoriser compare and blend.
        for (int i = 0; i < kChunkBytes; ++i) {
            const Ipp8u x = a[i], y = b[i], u = std::min(x, y);
            a[i] = u;
            b[i] = static_cast<Ipp8u>(x ^ y ^ u);
        }
    } else if (keepMin) {
        for (int i = 0; i < kChunkBytes; ++i)
            a[i] = std::min(a[i], b[i]);
    } else {
        for (int i = 0; i < kChunkBytes; ++i)
            b[i] = std::max(a[i], b[i]);
    }
}

IppStatus MedianSmall(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, IppiSize mask,
                      IppiPoint anchor, const Reach& reach, bool allFour) {
    const int n = mask.width * mask.height;
    Exchange network[kMaxExchanges];
    const bool threeByThree = mask.width == 3 && mask.height == 3;
    const int exchanges = threeByThree ? 0 : MedianNetwork(n, network);
    const RowRing ringShape{nullptr, RingRowBytes(roi, mask), mask.height};
    // The ring, then the network's samples (or the 3 x 3 form's sorted columns).
    const size_t ringBytes = ringShape.rowBytes * static_cast<size_t>(mask.height);
    const size_t workBytes = static_cast<size_t>(n) * kChunkBytes;
    Scratch scratch;
    if (!scratch.Allocate(ringBytes + workBytes + kChunkBytes))
        return ippStsMemAllocErr;
    std::memset(scratch.p, 0, ringBytes + workBytes + kChunkBytes);
    const RowRing ring{static_cast<Ipp8u*>(scratch.p), ringShape.rowBytes, mask.height};
    Ipp8u* const work = ring.base + ringBytes;
    for (int i = 0; i < mask.height - 1; ++i)
        FillRingRow(ring, i - anchor.y, pSrc, srcStep, roi, mask, anchor, reach);
    const int width = roi.width, mw = mask.width, mh = mask.height, ay = anchor.y;
    const Exchange* const net = network;
    ForEachRow(roi.height, [=](int y) IMAGING_ROW {
        FillRingRow(ring, y + mh - 1 - ay, pSrc, srcStep, roi, mask, anchor, reach);
        Ipp8u* d = RowOf(pDst, dstStep, y);
        if (threeByThree) {
            MedianRowFixed<3>(ring, y - ay, d, width, work, allFour);
            return;
        }
        if (mw == 5 && mh == 5) {
            MedianRowFixed<5>(ring, y - ay, d, width, work, allFour);
            return;
        }
        if (mw == 7 && mh == 7) {
            MedianRowFixed<7>(ring, y - ay, d, width, work, allFour);
            return;
        }
        if (mw == 9 && mh == 9) {
            MedianRowFixed<9>(ring, y - ay, d, width, work, allFour);
            return;
        }
        for (int x0 = 0; x0 < width; x0 += kChunk) {
            for (int i = 0; i < mh; ++i) {
                const Ipp8u* r = ring.Slot(y - ay + i) + 4 * static_cast<ptrdiff_t>(x0);
                for (int j = 0; j < mw; ++j)
                    std::memcpy(work + static_cast<size_t>(i * mw + j) * kChunkBytes, r + 4 * j, kChunkBytes);
            }
            for (int e = 0; e < exchanges; ++e)
                ExchangeChunk(work + static_cast<size_t>(net[e].lo) * kChunkBytes,
                              work + static_cast<size_t>(net[e].hi) * kChunkBytes, net[e].keepMin, net[e].keepMax);
            StoreMedians(d + 4 * static_cast<ptrdiff_t>(x0), work + static_cast<size_t>(n / 2) * kChunkBytes,
                         4 * std::min(kChunk, width - x0), allFour);
        }
    });
    return ippStsNoErr;
}

bool SmallWindow(IppiSize mask) {
    return static_cast<int64_t>(mask.width) * mask.height <= kNetworkSamples || (mask.width == 9 && mask.height == 9);
}

size_t SmallScratchBytes(IppiSize roi, IppiSize mask) {
    const size_t row = RingRowBytes(roi, mask);
    const size_t work = static_cast<size_t>(mask.width) * mask.height * kChunkBytes;
    return row * static_cast<size_t>(mask.height) + work + kChunkBytes;
}

// ---------------------------------------------------------------------------------------------

IppStatus CheckMedian(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, IppiSize mask,
                      IppiPoint anchor) {
    if (IppStatus s = FirstError({CheckPicture(pSrc, srcStep, roi, 4), CheckPicture(pDst, dstStep, roi, 4)}))
        return s;
    if (mask.width <= 0 || mask.height <= 0)
        return ippStsMaskSizeErr;
    if (anchor.x < 0 || anchor.x >= mask.width || anchor.y < 0 || anchor.y >= mask.height)
        return ippStsAnchorErr;
    if (static_cast<int64_t>(roi.width) + mask.width > INT32_MAX / 4 ||
        static_cast<int64_t>(roi.height) + mask.height > INT32_MAX ||
        static_cast<int64_t>(mask.width) * mask.height > INT32_MAX)
        return ippStsMaskSizeErr;
    return ippStsNoErr;
}

// A window's counts fit 16 bits up to 65535 samples (a 255 x 257 window).
bool SmallCounts(IppiSize mask) { return static_cast<int64_t>(mask.width) * mask.height <= 0xFFFF; }

IppStatus Median(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, IppiSize mask,
                 IppiPoint anchor, const Reach& reach, int channels) {
    if (IppStatus s = CheckMedian(pSrc, srcStep, pDst, dstStep, roi, mask, anchor))
        return s;
    if (SmallWindow(mask))
        return MedianSmall(pSrc, srcStep, pDst, dstStep, roi, mask, anchor, reach, channels == 4);
    if (SmallCounts(mask))
        return MedianChannels<uint16_t>(pSrc, srcStep, pDst, dstStep, roi, mask, anchor, reach, channels);
    return MedianChannels<uint32_t>(pSrc, srcStep, pDst, dstStep, roi, mask, anchor, reach, channels);
}

// Everything the window reaches around the roi, which the caller supplies.
Reach Bordered(IppiSize roi, IppiSize mask, IppiPoint anchor) {
    return {-anchor.x, roi.width - 1 + mask.width - 1 - anchor.x, -anchor.y, roi.height - 1 + mask.height - 1 - anchor.y};
}

// The roi alone.
Reach Inside(IppiSize roi) { return {0, roi.width - 1, 0, roi.height - 1}; }

}  // namespace

IppStatus ippiFilterMedian_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                  IppiSize maskSize, IppiPoint anchor) {
    return Median(pSrc, srcStep, pDst, dstStep, dstRoiSize, maskSize, anchor, Bordered(dstRoiSize, maskSize, anchor), 4);
}

IppStatus ippiFilterMedian_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                   IppiSize maskSize, IppiPoint anchor) {
    return Median(pSrc, srcStep, pDst, dstStep, dstRoiSize, maskSize, anchor, Bordered(dstRoiSize, maskSize, anchor), 3);
}

IppStatus ippiFilterMedianBorderRepl_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                            IppiSize dstRoiSize, IppiSize maskSize, IppiPoint anchor) {
    return Median(pSrc, srcStep, pDst, dstStep, dstRoiSize, maskSize, anchor, Inside(dstRoiSize), 4);
}

IppStatus ippiFilterMedianBorderRepl_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                             IppiSize dstRoiSize, IppiSize maskSize, IppiPoint anchor) {
    return Median(pSrc, srcStep, pDst, dstStep, dstRoiSize, maskSize, anchor, Inside(dstRoiSize), 3);
}

size_t FilterMedianBorderReplScratchBytes(IppiSize dstRoiSize, IppiSize maskSize) {
    if (dstRoiSize.width <= 0 || dstRoiSize.height <= 0 || maskSize.width <= 0 || maskSize.height <= 0)
        return 0;
    const Reach reach = Inside(dstRoiSize);
    if (SmallWindow(maskSize))
        return SmallScratchBytes(dstRoiSize, maskSize);
    return SmallCounts(maskSize) ? ScratchBytes<uint16_t>(dstRoiSize, maskSize, reach)
                                 : ScratchBytes<uint32_t>(dstRoiSize, maskSize, reach);
}

}  // namespace imaging
