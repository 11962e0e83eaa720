// Border fills, convolutions, the tent blur and the elliptical dilation.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/Processors.h"
#include "platform/imaging/RowLoop.h"
#include "platform/imaging/Scratch.h"

namespace Processors {

using namespace imaging;
using imaging::detail::Scratch;

namespace {

bool Ok(IppStatus status) { return status == ippStsNoErr; }
int Step(const FrameArg& f) { return static_cast<int>(f.m_nStep); }
unsigned char* PixelAt(const FrameArg& f, int x, int y) {
    return f.m_pBuffer + f.m_nStep * y + static_cast<ptrdiff_t>(x) * f.m_nDepth;
}
template <class T>
T* At(const FrameArg& f, int x, int y, int sampleOffset = 0) {
    return reinterpret_cast<T*>(PixelAt(f, x, y)) + sampleOffset;
}

// Frames of one kind: the same sample type and channel count (BGRA and ARGB are one kind).
bool SameKind(const FrameArg& a, const FrameArg& b) { return a.IsValid() && a.m_kind == b.m_kind; }
bool IsFloatKind(FrameKind k) { return k == FrameKind::Color32f || k == FrameKind::Gray32f; }

// ---------------------------------------------------------------------------------------------
// Border fill

// The rectangle of the source that is the image.
struct Image {
    int x, y, width, height;
};

bool ImageOf(const FrameArg& src, bool interior, int x, int y, Image* image) {
    if (x < 0 || y < 0)
        return false;
    const int64_t w = interior ? src.m_nWidth - 2 * static_cast<int64_t>(x) : src.m_nWidth;
    const int64_t h = interior ? src.m_nHeight - 2 * static_cast<int64_t>(y) : src.m_nHeight;
    if (w <= 0 || h <= 0)
        return false;
    *image = interior ? Image{x, y, int(w), int(h)} : Image{0, 0, int(w), int(h)};
    return true;
}

// Pixels of pixelBytes bytes: the image rows into place at (x, y) (a source inside the destination
// is read before it is overwritten), then each row's ends outward, then the first and last rows
// up and down.
void ReplicateBorder(const unsigned char* from, ptrdiff_t fromStep, unsigned char* to, ptrdiff_t toStep, int toWidth,
                     int toHeight, int x, int y, int width, int height, int pixelBytes) {
    unsigned char* image = to + toStep * y + static_cast<ptrdiff_t>(x) * pixelBytes;
    const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
    const bool lastRowFirst = (image > from) == (toStep > 0);
    for (int i = 0; i < height; ++i) {
        const int r = lastRowFirst ? height - 1 - i : i;
        std::memmove(image + toStep * r, from + fromStep * r, rowBytes);
    }
    const int right = toWidth - width - x;
    for (int r = 0; r < height; ++r) {
        unsigned char* row = image + toStep * r;
        unsigned char* last = row + rowBytes - pixelBytes;
        for (int i = 1; i <= x; ++i)
            std::memcpy(row - static_cast<ptrdiff_t>(i) * pixelBytes, row, pixelBytes);
        for (int i = 1; i <= right; ++i)
            std::memcpy(last + static_cast<ptrdiff_t>(i) * pixelBytes, last, pixelBytes);
    }
    const size_t fullBytes = static_cast<size_t>(toWidth) * pixelBytes;
    for (int r = 0; r < y; ++r)
        std::memcpy(to + toStep * r, to + toStep * y, fullBytes);
    for (int r = y + height; r < toHeight; ++r)
        std::memcpy(to + toStep * r, to + toStep * (y + height - 1), fullBytes);
}

}  // namespace

bool CFillBorder::Process(CFrame* src, CFrame* dst, int x, int y) {
    FrameArg s = Describe(src), d = Describe(dst);
    if (!s.IsValid() || !d.IsValid())
        return false;
    const bool interior = s.m_pBuffer == d.m_pBuffer || (s.m_nWidth == d.m_nWidth && s.m_nHeight == d.m_nHeight);
    switch (s.m_kind) {
    case FrameKind::Color32f:
    case FrameKind::Gray32f: return Process32f(s, d, interior, x, y);
    case FrameKind::Color8:
    case FrameKind::Gray8: return Process8u(s, d, interior, x, y);
    default: return false;
    }
}

bool CFillBorder::Process8u(const FrameArg& src, const FrameArg& dst, bool interior, int x, int y) {
    Image im;
    if (src.m_nDepth != dst.m_nDepth || !ImageOf(src, interior, x, y, &im))
        return false;
    const IppiSize from{im.width, im.height}, to{dst.m_nWidth, dst.m_nHeight};
    const Ipp8u* image = At<Ipp8u>(src, im.x, im.y);
    switch (src.m_nDepth) {
    case 4: return Ok(ippiCopyReplicateBorder_8u_C4R(image, Step(src), from, dst.m_pBuffer, Step(dst), to, y, x));
    case 1: return Ok(ippiCopyReplicateBorder_8u_C1R(image, Step(src), from, dst.m_pBuffer, Step(dst), to, y, x));
    default: return false;
    }
}

bool CFillBorder::Process32f(const FrameArg& src, const FrameArg& dst, bool interior, int x, int y) {
    Image im;
    if (src.m_nDepth != dst.m_nDepth || (src.m_nDepth != 16 && src.m_nDepth != 4) || !ImageOf(src, interior, x, y, &im))
        return false;
    // The destination must hold the image at (x, y); its right and bottom borders are what is left.
    if (static_cast<int64_t>(x) + im.width > dst.m_nWidth || static_cast<int64_t>(y) + im.height > dst.m_nHeight)
        return false;
    ReplicateBorder(PixelAt(src, im.x, im.y), src.m_nStep, dst.m_pBuffer, dst.m_nStep, dst.m_nWidth, dst.m_nHeight, x, y,
                    im.width, im.height, src.m_nDepth);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Square convolution

bool CFilter::Process(CFrame* src, CFrame* dst, const float* kernel, int n, bool atOrigin) {
    FrameArg s = Describe(src), d = Describe(dst);
    if (!kernel || n < 1 || !SameKind(s, d) || s.m_kind == FrameKind::Gray32f)
        return false;
    const int h = n / 2;
    const int64_t w = s.m_nWidth - 2 * static_cast<int64_t>(h), r = s.m_nHeight - 2 * static_cast<int64_t>(h);
    const int o = atOrigin ? 0 : h;
    if (w <= 0 || r <= 0 || o + w > d.m_nWidth || o + r > d.m_nHeight)
        return false;
    const IppiSize roi{int(w), int(r)}, mask{n, n};
    const IppiPoint anchor{h, h};
    switch (s.m_kind) {
    case FrameKind::Color32f:
        return Ok(ippiFilter_32f_C4R(At<Ipp32f>(s, h, h), Step(s), At<Ipp32f>(d, o, o), Step(d), roi, kernel, mask, anchor));
    case FrameKind::Color8:
        return Ok(ippiFilter32f_8u_C4R(At<Ipp8u>(s, h, h), Step(s), At<Ipp8u>(d, o, o), Step(d), roi, kernel, mask, anchor));
    case FrameKind::Gray8:
        return Ok(ippiFilter32f_8u_C1R(At<Ipp8u>(s, h, h), Step(s), At<Ipp8u>(d, o, o), Step(d), roi, kernel, mask, anchor));
    default: return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Row and column convolution

namespace {

// Where a one-dimensional filter reads and writes, once it is known to stay inside both frames.
struct Line {
    int srcX, srcY;
    IppiSize roi;
    int dstX, dstY;
    int anchor;
};

bool RowLine(const FrameArg& s, const FrameArg& d, int length, int xBorder, int yBorder, Line* line) {
    if (length < 1 || xBorder < 0 || yBorder < 0 || xBorder >= length)
        return false;
    const int64_t L = length, xb = xBorder, yb = yBorder;
    const int64_t w = std::min<int64_t>(s.m_nWidth - L + L % 2, d.m_nWidth), r = std::min<int64_t>(s.m_nHeight - 2 * yb, d.m_nHeight);
    if (w <= 0 || r <= 0)
        return false;
    const int64_t dx = d.m_nWidth - w >= L ? xb + (d.m_nWidth - w - L) / 2 : 0;
    const int64_t dy = d.m_nHeight - r >= 2 * yb ? yb : 0;
    // Output column i reads source columns 2 xb + i - (L - 1) .. 2 xb + i.
    if (2 * xb - (L - 1) < 0 || 2 * xb + w > s.m_nWidth || dx + w > d.m_nWidth || dy + r > d.m_nHeight)
        return false;
    *line = Line{xBorder, yBorder, {int(w), int(r)}, int(dx), int(dy), xBorder};
    return true;
}

bool ColumnLine(const FrameArg& s, const FrameArg& d, int length, int xBorder, int yBorder, Line* line) {
    if (length < 1 || xBorder < 0 || yBorder < 0 || yBorder >= length)
        return false;
    const int64_t L = length, xb = xBorder, yb = yBorder;
    const int64_t w = std::min<int64_t>(s.m_nWidth - 2 * xb, d.m_nWidth), r = std::min<int64_t>(s.m_nHeight - L, d.m_nHeight);
    if (w <= 0 || r <= 0)
        return false;
    const int64_t dx = d.m_nWidth - w >= 2 * xb ? xb : 0;
    const int64_t dy = d.m_nHeight - r >= L ? yb + (d.m_nHeight - r - L) / 2 : 0;
    // Output row i reads source rows 2 yb + i - (L - 1) .. 2 yb + i.
    if (2 * yb - (L - 1) < 0 || 2 * yb + r > s.m_nHeight || dx + w > d.m_nWidth || dy + r > d.m_nHeight)
        return false;
    *line = Line{xBorder, yBorder, {int(w), int(r)}, int(dx), int(dy), yBorder};
    return true;
}

// The primitives of one direction, by sample type.
struct RowFilters {
    static constexpr auto c1 = ippiFilterRow_8u_C1R, c4 = ippiFilterRow_8u_C4R, ac4 = ippiFilterRow_8u_AC4R;
    static constexpr auto f1 = ippiFilterRow_32f_C1R, f4 = ippiFilterRow_32f_C4R, fac4 = ippiFilterRow_32f_AC4R;
    static constexpr auto geometry = RowLine;
};
struct ColumnFilters {
    static constexpr auto c1 = ippiFilterColumn_8u_C1R, c4 = ippiFilterColumn_8u_C4R, ac4 = ippiFilterColumn_8u_AC4R;
    static constexpr auto f1 = ippiFilterColumn_32f_C1R, f4 = ippiFilterColumn_32f_C4R, fac4 = ippiFilterColumn_32f_AC4R;
    static constexpr auto geometry = ColumnLine;
};

// Without filterAlpha only the colours are filtered: the AC4 forms, applied one sample into each
// pixel for ARGB frames, whose colours are channels 1 to 3.
template <class Filters, class K>
bool FilterLine(CFrame* src, CFrame* dst, const K* kernel, int length, int xBorder, int yBorder, int divisor,
                bool filterAlpha) {
    constexpr bool kFloat = std::is_same_v<K, float>;
    FrameArg s = Describe(src), d = Describe(dst);
    Line g;
    if (!kernel || !SameKind(s, d) || IsFloatKind(s.m_kind) != kFloat || !Filters::geometry(s, d, length, xBorder, yBorder, &g))
        return false;
    const int skip = !filterAlpha && IsSwappedFormat(s.m_pfPixelFormat) ? 1 : 0;
    if constexpr (kFloat) {
        const Ipp32f* from = At<Ipp32f>(s, g.srcX, g.srcY, skip);
        Ipp32f* to = At<Ipp32f>(d, g.dstX, g.dstY, skip);
        if (s.m_kind == FrameKind::Gray32f)
            return Ok(Filters::f1(from, Step(s), to, Step(d), g.roi, kernel, length, g.anchor));
        auto filter = filterAlpha ? Filters::f4 : Filters::fac4;
        return Ok(filter(from, Step(s), to, Step(d), g.roi, kernel, length, g.anchor));
    } else {
        const Ipp8u* from = At<Ipp8u>(s, g.srcX, g.srcY, skip);
        Ipp8u* to = At<Ipp8u>(d, g.dstX, g.dstY, skip);
        if (s.m_kind == FrameKind::Gray8)
            return Ok(Filters::c1(from, Step(s), to, Step(d), g.roi, kernel, length, g.anchor, divisor));
        auto filter = filterAlpha ? Filters::c4 : Filters::ac4;
        return Ok(filter(from, Step(s), to, Step(d), g.roi, kernel, length, g.anchor, divisor));
    }
}

}  // namespace

bool CFilterRow::Process(CFrame* src, CFrame* dst, const int32_t* kernel, int length, int xBorder, int yBorder,
                         int divisor, bool filterAlpha) {
    return FilterLine<RowFilters>(src, dst, kernel, length, xBorder, yBorder, divisor, filterAlpha);
}
bool CFilterRow::Process(CFrame* src, CFrame* dst, const float* kernel, int length, int xBorder, int yBorder,
                         int divisor, bool filterAlpha) {
    return FilterLine<RowFilters>(src, dst, kernel, length, xBorder, yBorder, divisor, filterAlpha);
}
bool CFilterColumn::Process(CFrame* src, CFrame* dst, const int32_t* kernel, int length, int xBorder, int yBorder,
                            int divisor, bool filterAlpha) {
    return FilterLine<ColumnFilters>(src, dst, kernel, length, xBorder, yBorder, divisor, filterAlpha);
}
bool CFilterColumn::Process(CFrame* src, CFrame* dst, const float* kernel, int length, int xBorder, int yBorder,
                            int divisor, bool filterAlpha) {
    return FilterLine<ColumnFilters>(src, dst, kernel, length, xBorder, yBorder, divisor, filterAlpha);
}

// ---------------------------------------------------------------------------------------------
// Tent blur
//
// The blur is defined as a chain: the picture copied into a frame with a margin of half a length,
// the margin and the picture's two outermost rows and columns filled from the picture inset by two
// more pixels, the column filter with the vertical tent into a second such frame (its last row
// short for odd lengths), that frame's margin filled the same way, and the row filter with the
// horizontal tent into the destination; 8-bit passes round their sums divided by the tent's sum.
// Every pixel of that chain is a clamped read of the picture, so it is computed here without the
// margins: the column pass over the picture's rows clamped to [iy0, iy1], the row pass over the
// columns clamped to [ix0, ix1] of the column pass, with i0 = 2 (or 0 for pictures of 4 pixels or
// less, which have no inset interior) and i1 its mirror. A tent of length L is a box of
// D1 = (L + 1) / 2 taps convolved with a box of D2 = L + 1 - D1 taps, so each pass keeps the tent
// sum and two box sums and updates them with four samples per step, whatever the length: exactly
// the direct sums for 8-bit frames, and in double precision (agreeing with a direct float filter to
// its rounding) for float frames.

namespace {

template <class T>
using BlurSum = std::conditional_t<std::is_same_v<T, float>, double, int32_t>;

// n / d rounded to nearest, halves to even, for 0 <= n < 2^26 and 0 < d < 2^18: a float estimate of
// the quotient within one of the floor, corrected with the exact remainder.
// Written with integer selects so that it vectorises.
IMAGING_ROW inline int32_t RoundedQuotient(int32_t n, int32_t d, float inverse) {
    int32_t q = static_cast<int32_t>(static_cast<float>(n) * inverse);
    int32_t r = n - q * d;
    const int32_t up = r >= d ? 1 : 0, down = r < 0 ? 1 : 0;
    q = q + up - down;
    r = n - q * d;
    const int32_t twice = 2 * r;
    return q + (twice > d ? 1 : twice == d ? (q & 1) : 0);
}

template <class T>
struct TentStore {
    int32_t divisor;
    float inverse;
    double sum;
    IMAGING_ROW T operator()(BlurSum<T> t) const {
        if constexpr (std::is_same_v<T, float>)
            return static_cast<float>(t / sum);
        else
            return static_cast<T>(RoundedQuotient(t, divisor, inverse));
    }
};

template <class T>
TentStore<T> StoreFor(int sum) {
    return TentStore<T>{sum, 1.0f / static_cast<float>(sum), static_cast<double>(sum)};
}

struct Span {
    int lo, hi;  // inclusive
};

Span Inset(int size) {
    const int i0 = size > 4 ? 2 : 0;
    return Span{i0, size - 1 - i0};
}

// Row helpers of the two passes; their pointers never alias (rows read may repeat, being clamped,
// but are only read), which lets the vectoriser take them.
template <class S, class T>
IMAGING_ROW inline void AddWeighted(S* __restrict acc, const T* __restrict p, S weight, int n) {
    for (int k = 0; k < n; ++k)
        acc[k] += weight * static_cast<S>(p[k]);
}

template <class S, class T>
IMAGING_ROW inline void AddRow(S* __restrict acc, const T* __restrict p, int n) {
    for (int k = 0; k < n; ++k)
        acc[k] += static_cast<S>(p[k]);
}

// One step of the window: the tent moves by the difference of the two boxes, each box by a row in
// and a row out.
template <class S, class T>
IMAGING_ROW inline void StepTent(S* __restrict tent, S* __restrict low, S* __restrict high, const T* __restrict a0,
                                 const T* __restrict a1, const T* __restrict b0, const T* __restrict b1, int n) {
    for (int k = 0; k < n; ++k) {
        tent[k] += high[k] - low[k];
        high[k] += static_cast<S>(b1[k]) - static_cast<S>(b0[k]);
        low[k] += static_cast<S>(a1[k]) - static_cast<S>(a0[k]);
    }
}

template <class T, class S, class Store>
IMAGING_ROW inline void StoreRow(T* __restrict d, const S* __restrict t, int n, Store store) {
    for (int k = 0; k < n; ++k)
        d[k] = store(t[k]);
}

template <class T, class S, class Store>
IMAGING_ROW inline void StoreRowReversed(T* __restrict d, const S* __restrict t, int n, Store store) {
    for (int k = 0; k < n; k += 4) {
        d[k] = store(t[k + 3]);
        d[k + 1] = store(t[k + 2]);
        d[k + 2] = store(t[k + 1]);
        d[k + 3] = store(t[k]);
    }
}

// The column pass: rows `rows` of `out` (columns `cols`) from the tent over the source rows
// y + half - (L - 1) .. y + half, clamped to `rows`. With `reverse`, pixel channel c of the output
// takes channel 3 - c.
template <class T, int C>
void TentColumns(const FrameArg& src, const FrameArg& out, Span cols, Span rows, int length, const int32_t* weights,
                 TentStore<T> store, bool reverse, BlurSum<T>* sums) {
    using S = BlurSum<T>;
    const int n = (cols.hi - cols.lo + 1) * C;
    const int d1 = (length + 1) / 2, d2 = length + 1 - d1, half = length / 2;
    S* tent = sums;
    S* low = sums + n;       // box sum of d1 rows from the window's first row
    S* high = sums + 2 * n;  // the same from d2 rows further
    const FrameArg s = src, o = out;
    auto row = [=](int y) IMAGING_ROW { return s.Row<const T>(std::clamp(y, rows.lo, rows.hi)) + cols.lo * C; };
    const int first = rows.lo + half - (length - 1);
    ForEachRow(rows.hi - rows.lo + 1, [=](int i) IMAGING_ROW {
        const int start = first + i;  // the window's first row
        if (i == 0) {
            for (int k = 0; k < 3 * n; ++k)
                sums[k] = 0;
            for (int m = 0; m < length; ++m)
                AddWeighted(tent, row(start + m), static_cast<S>(weights[m]), n);
            for (int a = 0; a < d1; ++a) {
                AddRow(low, row(start + a), n);
                AddRow(high, row(start + d2 + a), n);
            }
        }
        T* d = o.Row<T>(rows.lo + i) + cols.lo * C;
        if (C == 4 && reverse)
            StoreRowReversed(d, tent, n, store);
        else
            StoreRow(d, tent, n, store);
        StepTent(tent, low, high, row(start), row(start + d1), row(start + d2), row(start + d2 + d1), n);
    });
}

template <class T>
using RowSum = std::conditional_t<std::is_same_v<T, float>, double, uint32_t>;

// The row pass: every row of `out` over the overlap from row y of `in` clamped to `rows`, the tent
// over columns x + half - (L - 1) .. x + half clamped to `cols`. Along a row the sums are prefix
// sums: of the padded row, then of its boxes of D1, whose differences D2 apart are the tent. They
// wrap around in 32 bits for 8-bit frames, which leaves the differences exact. Channel `keep` (or
// -1) keeps its value.
template <class T, int C>
void TentRows(const FrameArg& in, const FrameArg& out, int width, int height, Span cols, Span rows, int length,
              TentStore<T> store, int keep, RowSum<T>* prefix, RowSum<T>* boxes, T* kept) {
    using S = RowSum<T>;
    const int d1 = (length + 1) / 2, d2 = length + 1 - d1, half = length / 2;
    const int left = length - 1 - half;  // padded pixel u is column u - left, clamped
    const int padded = width + length - 1;
    // Padded pixels [0, u0) repeat column cols.lo, [u1, padded) column cols.hi.
    const int u0 = std::min(padded, cols.lo + left), u1 = std::min(padded, cols.hi + left + 1);
    const int n = width * C;
    const FrameArg v = in, o = out;
    ForEachRow(height, [=](int y) IMAGING_ROW {
        const T* r = v.Row<const T>(std::clamp(y, rows.lo, rows.hi));
        S* __restrict pre = prefix;
        S* __restrict box = boxes;
        for (int c = 0; c < C; ++c)
            pre[c] = 0;
        for (int u = 0; u < padded; ++u) {
            const T* p = r + (u < u0 ? cols.lo : u < u1 ? u - left : cols.hi) * C;
            for (int c = 0; c < C; ++c)
                pre[(u + 1) * C + c] = pre[u * C + c] + static_cast<S>(p[c]);
        }
        for (int c = 0; c < C; ++c)
            box[c] = 0;
        for (int x = 0; x + 1 < width + d2; ++x)
            for (int c = 0; c < C; ++c)
                box[(x + 1) * C + c] = box[x * C + c] + (pre[(x + d1) * C + c] - pre[x * C + c]);
        T* d = o.Row<T>(y);
        if (keep >= 0)
            for (int x = 0; x < width; ++x)
                kept[x] = d[x * C + keep];
        for (int k = 0; k < n; ++k)
            d[k] = store(box[k + d2 * C] - box[k]);
        if (keep >= 0)
            for (int x = 0; x < width; ++x)
                d[x * C + keep] = kept[x];
    });
}

int BlurLength(float length) {
    if (!(length >= 1.0f))  // NaN too
        return 0;
    return length >= 1000.0f ? 1000 : static_cast<int>(length);
}

template <class T, int C>
bool Blur(const FrameArg& s, const FrameArg& d, int lh, int lv, MemoryAllocator* allocator, bool blurAlpha) {
    const IppiSize size = Overlap({&s, &d});
    if (size.width <= 0 || size.height <= 0)
        return false;
    const Span cols = Inset(size.width), rows = Inset(size.height);
    int32_t weights[1000], horizontal[1000];
    const int vsum = CBlur::TentKernel(lv, weights), hsum = CBlur::TentKernel(lh, horizontal);

    CFrame columns;  // the column pass, in the destination's channel order
    if (!columns.Init(size.width, size.height, s.m_nDepth, allocator, d.m_pfPixelFormat, false))
        return false;
    const FrameArg v = Describe(&columns);
    const int n = (cols.hi - cols.lo + 1) * C;
    const int64_t rowSums = (static_cast<int64_t>(size.width) + lh) * C;
    Scratch<BlurSum<T>> sums(3 * static_cast<int64_t>(n));
    Scratch<RowSum<T>> prefix(rowSums), boxes(rowSums);
    Scratch<T> kept(size.width);
    if (!v.IsValid() || !sums.Ok() || !prefix.Ok() || !boxes.Ok() || !kept.Ok())
        return false;
    const bool reverse = IsSwappedFormat(s.m_pfPixelFormat) != IsSwappedFormat(d.m_pfPixelFormat);
    TentColumns<T, C>(s, v, cols, rows, lv, weights, StoreFor<T>(vsum), reverse, sums.Get());
    const int keep = C == 4 && !blurAlpha ? AlphaChannel(d.m_pfPixelFormat) : -1;
    TentRows<T, C>(v, d, size.width, size.height, cols, rows, lh, StoreFor<T>(hsum), keep, prefix.Get(), boxes.Get(),
                   kept.Get());
    return true;
}

}  // namespace

int CBlur::TentKernel(int length, int32_t* weights) {
    const int d = (length + 1) / 2;
    for (int i = 0; i < length; ++i)
        weights[i] = i < d ? i + 1 : weights[length - 1 - i];
    return d * (d + 1) - (length % 2 ? d : 0);
}

bool CBlur::Process(CFrame* src, CFrame* dst, float horizontal, float vertical, MemoryAllocator* allocator, bool blurAlpha) {
    FrameArg s = Describe(src), d = Describe(dst);
    if (!SameKind(s, d))
        return false;
    const int lh = BlurLength(horizontal), lv = BlurLength(vertical);
    const bool colour = s.IsColor();
    const bool reverse = colour && IsSwappedFormat(s.m_pfPixelFormat) != IsSwappedFormat(d.m_pfPixelFormat);
    if (lh <= 0 || lv <= 0)
        return reverse ? CChannelReverse().Process(src, dst) : CCopy().Process(src, dst);
    bool ok = false;
    switch (s.m_kind) {
    case FrameKind::Color8: ok = Blur<uint8_t, 4>(s, d, lh, lv, allocator, blurAlpha); break;
    case FrameKind::Gray8: ok = Blur<uint8_t, 1>(s, d, lh, lv, allocator, blurAlpha); break;
    case FrameKind::Color32f: ok = Blur<float, 4>(s, d, lh, lv, allocator, blurAlpha); break;
    case FrameKind::Gray32f: ok = Blur<float, 1>(s, d, lh, lv, allocator, blurAlpha); break;
    default: return false;
    }
    // The destination's alpha was left alone; a separate destination takes the source's.
    if (ok && colour && !blurAlpha && s.m_pBuffer != d.m_pBuffer)
        ok = CCopyPlane().Process(src, dst, AlphaChannel(s.m_pfPixelFormat), AlphaChannel(d.m_pfPixelFormat));
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Elliptical dilation

void CDilateEllipse::FillMask(unsigned char* mask, int width, int height) {
    const int rx = width / 2, ry = height / 2;
    // A zero radius would divide by zero: no cell is inside.
    const float rx2 = static_cast<float>(rx) * static_cast<float>(rx), ry2 = static_cast<float>(ry) * static_cast<float>(ry);
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            const float dx = static_cast<float>(j - rx), dy = static_cast<float>(i - ry);
            mask[static_cast<size_t>(i) * width + j] = rx > 0 && ry > 0 && dx * dx / rx2 + dy * dy / ry2 <= 1.0f;
        }
}

bool CDilateEllipse::Process(CFrame* src, CFrame* dst, int width, int height, MemoryAllocator* allocator) {
    FrameArg s = Describe(src), d = Describe(dst);
    if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > INT32_MAX || !SameKind(s, d))
        return false;
    const IppiSize size = Overlap({&s, &d});
    if (size.width <= 0 || size.height <= 0)
        return false;
    MemoryAllocatorHelper helper(allocator);
    void* buffer = nullptr;
    if (!helper.Allocate(&buffer, static_cast<unsigned long>(width) * static_cast<unsigned long>(height)))
        return false;
    unsigned char* mask = static_cast<unsigned char*>(buffer);
    FillMask(mask, width, height);
    const IppiSize maskSize{width, height};
    const IppiPoint anchor{width / 2, height / 2};
    IppiMorphState* state = nullptr;
    IppStatus status = ippStsErr;
    switch (s.m_kind) {
    case FrameKind::Color32f:
        status = ippiMorphologyInitAlloc_32f_C4R(size.width, mask, maskSize, anchor, &state);
        if (Ok(status))
            status = ippiDilateBorderReplicate_32f_C4R(At<Ipp32f>(s, 0, 0), Step(s), At<Ipp32f>(d, 0, 0), Step(d), size,
                                                       ippBorderRepl, state);
        break;
    case FrameKind::Gray32f:
        status = ippiMorphologyInitAlloc_32f_C1R(size.width, mask, maskSize, anchor, &state);
        if (Ok(status))
            status = ippiDilateBorderReplicate_32f_C1R(At<Ipp32f>(s, 0, 0), Step(s), At<Ipp32f>(d, 0, 0), Step(d), size,
                                                       ippBorderRepl, state);
        break;
    case FrameKind::Color8:
        status = ippiMorphologyInitAlloc_8u_C4R(size.width, mask, maskSize, anchor, &state);
        if (Ok(status))
            status = ippiDilateBorderReplicate_8u_C4R(s.m_pBuffer, Step(s), d.m_pBuffer, Step(d), size, ippBorderRepl, state);
        break;
    case FrameKind::Gray8:
        status = ippiMorphologyInitAlloc_8u_C1R(size.width, mask, maskSize, anchor, &state);
        if (Ok(status))
            status = ippiDilateBorderReplicate_8u_C1R(s.m_pBuffer, Step(s), d.m_pBuffer, Step(d), size, ippBorderRepl, state);
        break;
    default: break;
    }
    if (state)
        ippiMorphologyFree(state);
    helper.Free(mask);
    return Ok(status);
}

}  // namespace Processors
