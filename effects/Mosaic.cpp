#include "effects/Mosaic.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <cstdlib>

#include "core/Processors.h"
#include "core/Random.h"
#include "effects/EffectShaderStages.h"
#include "gpu/GLHeaders.h"
#include "gpu/GPUProcessors.h"
#include "platform/imaging/Imaging.h"

// ---------------------------------------------------------------------------------------------
// Tables

const EffectParamInfo CStainedGlass::s_Params[3] = {
    SliderParam("Size", 0.5f, 0, 100, 0, 0, 0, 48, 30),
    SliderParam("Shape", 0.5f, 0, 100, 1, 66, 0, 48, 30),
    CheckParam("Borders", false, 0, 90, 114, 10),
};

const char* const CStainedGlass::_s_szToolTips[3] = {
    "Sets size of tiles",
    "Sets shape of tiles",
    "Provides black line around tiles",
};

const char* const CStainedGlass::_s_szPresetNames[5] = {
    "Block Wall", "Layered Tiles", "Pebbles", "Slate Tiles", "Small Bricks",
};

// Size, Shape (floats), Borders: the check box slots keep the whole word the presets were saved
// with; the host reads its low byte.
const uint64_t CStainedGlass::_s_llPresetData[15] = {
    FloatSlot(0.365f),      FloatSlot(0.0f),  0x3F014701,
    FloatSlot(0.11000001f), FloatSlot(0.0f),  0x3F014701,
    FloatSlot(0.0f),        FloatSlot(0.99f), 0x3F014700,
    FloatSlot(0.19999999f), FloatSlot(1.0f),  0x3F014701,
    FloatSlot(0.0f),        FloatSlot(0.0f),  0x3F014701,
};

const EffectTables CStainedGlass::s_Tables = {
    "Mosaic", s_Params, 3, _s_szPresetNames, 5, _s_llPresetData, _s_szToolTips,
};

// ---------------------------------------------------------------------------------------------
// The grids

namespace {

// A host's 0, negative, NaN or huge aspect would give no rows, a negative point count or undefined
// conversions.
float SaneAspect(double aspect) {
    if (!(aspect > 0) || aspect > FLT_MAX)
        return 1.0f;
    const float a = static_cast<float>(aspect);
    return a > 0 ? a : 1.0f;
}

// At least `low`, at most max(low, high), taken in float before the conversion.
int ClampedCount(float value, float low, float high) {
    if (std::isnan(value))
        value = low;
    return static_cast<int>(std::clamp(value, low, std::max(low, high)));
}

float SmallestTile(float z) { return z > 0.02f ? z : 0.02f; }

}  // namespace

CStainedGlass::Settings CStainedGlass::ReadSettings(IVideoHost* host) {
    const CParamReader read(host, s_Tables);
    Settings s;
    const float size = read.Float(0);
    const float shape = read.Float(1);
    s.borders = read.Check(2);
    s.z = 0.98f * size + 0.02f;
    s.j = (1 - shape) * 0.68f;
    return s;
}

CStainedGlass::Grid CStainedGlass::ProcessorGrid(int width, int height, float z, float jx, float jy, double aspect) {
    const float A = SaneAspect(aspect);
    const float W = static_cast<float>(std::max(width, 1)), H = static_cast<float>(std::max(height, 1));
    Grid g;
    g.w0 = std::max(2.0f, A * H * 0.3f * SmallestTile(z));
    g.cols = ClampedCount(W / g.w0, 1, W / 2);
    g.tw = std::max(2.0f, W / static_cast<float>(g.cols));
    g.rows = ClampedCount(H / (1.7f * g.tw / A), 1, H / 3);
    g.th = std::max(3.0f, H / static_cast<float>(g.rows));
    const float fx = 6 * jx + 1, fy = 6 * jy + 1;
    g.cx = g.tw >= fx ? static_cast<int>(g.tw / fx) : 1;
    g.cy = g.th >= fy ? static_cast<int>(g.th / fy) : 1;
    return g;
}

CStainedGlass::GPUGrid CStainedGlass::GPUGridFor(int width, int height, float z, float j, double aspect) {
    const float A = SaneAspect(aspect);
    const float W = static_cast<float>(std::max(width, 1)), H = static_cast<float>(std::max(height, 1));
    const float zz = SmallestTile(z);
    GPUGrid g;
    g.w0 = std::max(2.0f, H * A * 0.3f * zz);
    g.cols = ClampedCount(W / g.w0, 2, W / 2);
    g.tw = std::max(2.0f, W / static_cast<float>(g.cols));
    g.rows = ClampedCount(H / (g.tw / A), 2, H / 3);
    g.th = std::max(3.0f, H / static_cast<float>(g.rows));
    const float f = 6 * j + 1;
    g.jx = g.tw >= f ? static_cast<int>(2 * g.tw / f) : 2;
    g.jy = g.th >= f ? static_cast<int>(2 * g.th / f) : 2;
    g.hc = g.cols / 2;
    g.hr = g.rows / 2 + 1;
    g.count = (g.hc + 1) * g.hr - g.hr / 2;
    g.cellX = 2.0f / static_cast<float>(g.hc);
    g.cellY = 2.0f / static_cast<float>(g.hr - 1) / 1.15f;
    g.rangeX = 2 * static_cast<float>(g.jx) * 0.85f / W;
    g.rangeY = 2 * static_cast<float>(g.jy) * 0.73f / H;
    g.seed = std::fabs(zz + j);
    return g;
}

// ---------------------------------------------------------------------------------------------
// Lines and pixels

namespace {

bool IsBGRA8(const CFrame& frame) {
    return frame.m_pBuffer && frame.m_nDepth == 4 && frame.m_nWidth > 0 && frame.m_nHeight > 0 &&
           (frame.m_pfPixelFormat == kPixelFormatBGRA8 || frame.m_pfPixelFormat == kPixelFormatARGB8);
}

inline uint32_t WordAt(const unsigned char* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

inline unsigned char* PixelAt(const CFrame& frame, int x, int y) { return frame.Row(y) + 4 * static_cast<ptrdiff_t>(x); }

// The points of the line from (x0, y0) to (x1, y1) inclusive, each held inside the frame.
template <class Visit>
void WalkLine(const CFrame& frame, int x0, int y0, int x1, int y1, Visit&& visit) {
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    auto at = [&](int x, int y) {
        visit(std::clamp(x, 0, frame.m_nWidth - 1), std::clamp(y, 0, frame.m_nHeight - 1));
    };
    if (dx >= dy) {
        for (int n = 0; n <= dx; ++n)
            at(x0 + n * sx, dx ? y0 + sy * static_cast<int>(static_cast<int64_t>(n) * dy / dx) : y0);
    } else {
        for (int n = 0; n <= dy; ++n)
            at(x0 + sx * static_cast<int>(static_cast<int64_t>(n) * dx / dy), y0 + n * sy);
    }
}

// A buffer of one render through its allocator, given back on every way out.
class CRenderBuffer {
public:
    explicit CRenderBuffer(MemoryAllocator* allocator) : m_helper(allocator) {}
    ~CRenderBuffer() { m_helper.Free(m_pBuffer); }
    CRenderBuffer(const CRenderBuffer&) = delete;
    CRenderBuffer& operator=(const CRenderBuffer&) = delete;
    bool Allocate(size_t bytes) { return bytes <= 0xFFFFFFFFul && m_helper.Allocate(&m_pBuffer, bytes); }
    template <class T>
    T* As() const {
        return static_cast<T*>(m_pBuffer);
    }

private:
    MemoryAllocatorHelper m_helper;
    void* m_pBuffer = nullptr;
};

// The fill's work buffer for a frame.
class CFillBuffer {
public:
    ~CFillBuffer() { imaging::ippsFree(m_pBuffer); }
    bool Allocate(const CFrame& frame) {
        int bytes = 0;
        if (imaging::ippiFloodFillGetSize({frame.m_nWidth, frame.m_nHeight}, &bytes) != imaging::ippStsNoErr)
            return false;
        m_pBuffer = imaging::ippsMalloc_8u(bytes);
        return m_pBuffer != nullptr;
    }
    unsigned char* Get() const { return m_pBuffer; }

private:
    unsigned char* m_pBuffer = nullptr;
};

// 0x00BBGGRR as the fill's new value in BGRA order, alpha 255.
void FillValue(uint32_t colour, imaging::Ipp8u value[4]) {
    value[0] = static_cast<imaging::Ipp8u>(colour >> 16);
    value[1] = static_cast<imaging::Ipp8u>(colour >> 8);
    value[2] = static_cast<imaging::Ipp8u>(colour);
    value[3] = 255;
}

}  // namespace

void CStainedGlass::DrawLine(CFrame& frame, int x0, int y0, int x1, int y1, uint32_t colour) {
    if (!IsBGRA8(frame))
        return;
    const unsigned char bgra[4] = {static_cast<unsigned char>(colour >> 16), static_cast<unsigned char>(colour >> 8),
                                   static_cast<unsigned char>(colour), static_cast<unsigned char>(colour >> 24)};
    WalkLine(frame, x0, y0, x1, y1, [&](int x, int y) { std::memcpy(PixelAt(frame, x, y), bgra, 4); });
}

uint32_t CStainedGlass::GetAverageLineColor8u(const CFrame& frame, int x0, int y0, int x1, int y1) {
    if (!IsBGRA8(frame))
        return 0;
    auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < frame.m_nWidth && y < frame.m_nHeight; };
    if (!inside(x0, y0) || !inside(x1, y1))
        return 0;
    int64_t b = 0, g = 0, r = 0, n = 0;
    WalkLine(frame, x0, y0, x1, y1, [&](int x, int y) {
        const unsigned char* p = PixelAt(frame, x, y);
        b += p[0];
        g += p[1];
        r += p[2];
        ++n;
    });
    const float count = static_cast<float>(n);
    auto mean = [&](int64_t sum) { return static_cast<uint32_t>(static_cast<float>(sum) / count); };
    return mean(r) | mean(g) << 8 | mean(b) << 16;
}

bool CStainedGlass::DrawPixel(CFrame& frame, int x, int y, double intensity) {
    if (!IsBGRA8(frame) || x < 0 || y < 0 || x >= frame.m_nWidth || y >= frame.m_nHeight)
        return false;
    const double scaled = intensity * 255;
    const int l = std::isfinite(scaled) && std::fabs(scaled) < 2147483647.0 ? static_cast<int>(scaled) & 0xFF : 0;
    unsigned char* p = PixelAt(frame, x, y);
    for (int c = 0; c < 3; ++c)
        p[c] = static_cast<unsigned char>(p[c] * l >> 8);
    return true;
}

void CStainedGlass::Drawwuline(CFrame& frame, double x0, double y0, double x1, double y1) {
    if (x1 == x0 && y1 == y0)
        return;
    const bool steep = std::fabs(x1 - x0) <= std::fabs(y1 - y0);
    if (steep) {
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const double g = (y1 - y0) / (x1 - x0);
    // The pixel at (a, b) of the possibly swapped coordinates darkened by v.
    auto plot = [&](double a, double b, double v) {
        if (std::fabs(a) > 1e9 || std::fabs(b) > 1e9)
            return;
        const int ia = static_cast<int>(a), ib = static_cast<int>(b);
        if (steep)
            DrawPixel(frame, ib, ia, v);
        else
            DrawPixel(frame, ia, ib, v);
    };
    const double xe = std::floor(x0 + 0.5);
    const double ye = y0 + g * (xe - x0);
    const double gap = 1 - ((x0 + 0.5) - std::floor(x0 + 0.5));
    const double yp = std::floor(ye), fp = ye - yp;
    plot(xe, yp, fp * gap);
    if (steep)
        plot(xe, yp + 1, (1 - fp) * gap);

    const double xe2 = std::floor(x1 + 0.5);
    const double ye2 = y1 + g * (xe2 - x1);
    const double gap2 = 1 - ((x1 - 0.5) - std::floor(x1 - 0.5));
    const double yp2 = std::floor(ye2), fp2 = ye2 - yp2;
    plot(xe2, yp2, fp2 * gap2);
    if (steep)
        plot(xe2, yp2 + 1, (1 - fp2) * gap2);

    double y = ye + g;
    for (double x = xe + 1; x <= xe2 - 1; x += 1, y += g) {
        const double yi = std::floor(y), f = y - yi;
        plot(x, yi, f);
        plot(x, yi + 1, 1 - f);
    }
}

// ---------------------------------------------------------------------------------------------
// Fills and border removal

bool CStainedGlass::FloodFillBGRA8(CFrame& frame, const FillPoint* seeds, int count, unsigned char* buffer) {
    if (!IsBGRA8(frame) || !buffer || (count > 0 && !seeds))
        return false;
    const int W = frame.m_nWidth, H = frame.m_nHeight;
    auto isLine = [&](int x, int y) { return WordAt(PixelAt(frame, x, y)) == 0; };
    // Where a seed on a joint moves: left, right, above, below, then the four diagonals.
    static const int kMoves[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < count; ++i) {
        int x = std::clamp(seeds[i].x, 0, W - 1), y = std::clamp(seeds[i].y, 0, H - 1);
        if (isLine(x, y)) {
            bool moved = false;
            for (const auto& m : kMoves) {
                const int nx = std::clamp(x + m[0], 0, W - 1), ny = std::clamp(y + m[1], 0, H - 1);
                if (!isLine(nx, ny)) {
                    x = nx;
                    y = ny;
                    moved = true;
                    break;
                }
            }
            if (!moved)
                continue;
        }
        imaging::Ipp8u value[4];
        FillValue(seeds[i].colour, value);
        if (imaging::ippiFloodFill_4Con_8u_C4IR(frame.m_pBuffer, frame.m_nByteSpan, {W, H}, {x, y}, value, nullptr,
                                                buffer) != imaging::ippStsNoErr)
            return false;
    }
    return true;
}

namespace {

// The region of `frame` through (x, y), still at kUnreached, filled with the mean colour of src
// over its pixels. It first takes a mark nothing else has (alpha 253), which tells its pixels
// inside the rectangle the fill reports.
bool FillWithMean(const CFrame& src, CFrame& frame, int W, int H, int x, int y, unsigned char* buffer) {
    const imaging::Ipp8u mark[4] = {0xFF, 0xFF, 0xFF, 0xFD};
    const uint32_t markWord = WordAt(mark);
    imaging::IppiConnectedComp region{};
    if (imaging::ippiFloodFill_4Con_8u_C4IR(frame.m_pBuffer, frame.m_nByteSpan, {W, H}, {x, y}, mark, &region,
                                            buffer) != imaging::ippStsNoErr)
        return false;
    uint64_t sum[3] = {0, 0, 0}, n = 0;
    for (int ry = region.rect.y; ry < region.rect.y + region.rect.height; ++ry)
        for (int rx = region.rect.x; rx < region.rect.x + region.rect.width; ++rx) {
            if (WordAt(PixelAt(frame, rx, ry)) != markWord)
                continue;
            const unsigned char* s = PixelAt(src, rx, ry);
            for (int c = 0; c < 3; ++c)
                sum[c] += s[c];
            ++n;
        }
    if (n == 0)
        return false;
    const imaging::Ipp8u mean[4] = {static_cast<imaging::Ipp8u>(sum[0] / n), static_cast<imaging::Ipp8u>(sum[1] / n),
                                    static_cast<imaging::Ipp8u>(sum[2] / n), 255};
    return imaging::ippiFloodFill_4Con_8u_C4IR(frame.m_pBuffer, frame.m_nByteSpan, {W, H}, {x, y}, mean, nullptr,
                                               buffer) == imaging::ippStsNoErr;
}

// One pass over the frame, rows from top to bottom, pixels from left to right, in place. With src,
// each region still at kUnreached takes the mean colour of src over its pixels; with
// removeBorders, each line pixel (all four bytes zero) the mean of those of its four neighbours
// (below, above, left, right, held inside the frame) that are not line pixels, its alpha staying 0.
// A region below or right of a line pixel is filled before the pixel takes its neighbours' mean,
// so one pass gives what the two steps one after the other give.
bool Sweep(const CFrame* src, CFrame& frame, unsigned char* buffer, bool removeBorders) {
    if (!IsBGRA8(frame) || (src && (!IsBGRA8(*src) || !buffer)))
        return false;
    const int W = src ? std::min(src->m_nWidth, frame.m_nWidth) : frame.m_nWidth;
    const int H = src ? std::min(src->m_nHeight, frame.m_nHeight) : frame.m_nHeight;
    auto unreached = [&](int x, int y) { return src && WordAt(PixelAt(frame, x, y)) == CStainedGlass::kUnreached; };
    // Tiles are opaque; only line pixels (alpha 0) and regions no seed reached (254) need a look.
    const uint64_t kOpaque = 0xFF000000FF000000ull;
    for (int y = 0; y < H; ++y) {
        unsigned char* row = frame.Row(y);
        for (int x = 0; x < W; ++x) {
            if (x + 8 <= W) {
                uint64_t q[4];
                std::memcpy(q, row + 4 * x, 32);
                if ((q[0] & q[1] & q[2] & q[3] & kOpaque) == kOpaque) {
                    x += 7;
                    continue;
                }
            }
            unsigned char* p = row + 4 * x;
            if (p[3] == 255)
                continue;
            if (unreached(x, y)) {
                if (!FillWithMean(*src, frame, W, H, x, y, buffer))
                    return false;
                continue;
            }
            if (!removeBorders || WordAt(p) != 0)
                continue;
            const int below = std::min(y + 1, H - 1), right = std::min(x + 1, W - 1);
            if (src && (unreached(x, below) || unreached(right, y))) {
                if (unreached(x, below) && !FillWithMean(*src, frame, W, H, x, below, buffer))
                    return false;
                if (unreached(right, y) && !FillWithMean(*src, frame, W, H, right, y, buffer))
                    return false;
            }
            const unsigned char* near[4] = {PixelAt(frame, x, below), PixelAt(frame, x, std::max(y - 1, 0)),
                                            PixelAt(frame, std::max(x - 1, 0), y), PixelAt(frame, right, y)};
            uint32_t sum[3] = {0, 0, 0}, n = 0;
            for (const unsigned char* q : near) {
                // A line pixel adds nothing and does not count.
                const uint32_t word = WordAt(q);
                const uint32_t take = word != 0 ? 1u : 0u;
                sum[0] += (word & 0xFF) * take;
                sum[1] += ((word >> 8) & 0xFF) * take;
                sum[2] += ((word >> 16) & 0xFF) * take;
                n += take;
            }
            if (n == 0)
                continue;
            // sum / n for n of 1 to 4 and sums below 2^16 (x / 3 = x * 0xAAAB >> 17 there).
            static const uint32_t kReciprocal[5] = {0, 131072, 65536, 0xAAAB, 32768};
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<unsigned char>(std::min<uint32_t>(255, sum[c] * kReciprocal[n] >> 17));
        }
    }
    return true;
}

}  // namespace

bool CStainedGlass::FillUnreached(const CFrame& src, CFrame& frame, unsigned char* buffer) {
    return Sweep(&src, frame, buffer, false);
}

void CStainedGlass::RemoveBordersBGRA8(CFrame& frame) { Sweep(nullptr, frame, nullptr, true); }

// ---------------------------------------------------------------------------------------------
// The tiles

bool CStainedGlass::AddFacets(CFrame& src, CFrame& dst, float z, float jx, float jy, bool hardLines, bool borders,
                              float aspect, MemoryAllocator* allocator) {
    if (!IsBGRA8(src) || !IsBGRA8(dst))
        return false;
    // The same tiles in every frame of the same size and parameters.
    CRandom random(10);
    const int W = std::min(src.m_nWidth, dst.m_nWidth), H = std::min(src.m_nHeight, dst.m_nHeight);
    CFrame S, D;
    if (!S.Init(&src, 0, 0, W, H, src.m_bFlipped) || !D.Init(&dst, 0, 0, W, H, dst.m_bFlipped))
        return false;
    const Grid g = ProcessorGrid(W, H, z, jx, jy, aspect);
    const int cols = g.cols, rows = g.rows;

    struct Point {
        int32_t x, y;
    };
    const size_t stride = static_cast<size_t>(cols) + 1;
    CRenderBuffer points(allocator);
    if (!points.Allocate(stride * (static_cast<size_t>(rows) + 2) * sizeof(Point)))
        return false;
    Point* grid = points.As<Point>();
    auto at = [&](int i, int k) -> Point& { return grid[static_cast<size_t>(i) * stride + k]; };

    for (int i = 0; i <= rows + 1; ++i)
        for (int k = 0; k <= cols; ++k) {
            const int gx = random.Next();
            int dx = static_cast<int>((g.cx - gx % g.cx) * 0.85);
            if (k == 0 || k == cols)
                dx = 0;
            const int r = random.Next();
            const int sign = (k % 2) == (i % 2) ? -1 : 1;
            const int dy = static_cast<int>((r % g.cy) * sign * 0.73);
            const bool edgeRow = i == 0 || i == rows + 1;
            int x = static_cast<int>(static_cast<float>(k) * g.tw + static_cast<float>(edgeRow ? 0 : dx));
            int y = static_cast<int>(static_cast<float>(dy) + static_cast<float>(i) * g.th - g.th / 2);
            if (i == 0 || y < 0)
                y = 0;
            if (i == rows + 1 || y >= H)
                y = H - 1;
            if (k == 0 || x < 0)
                x = 0;
            if (k == cols || x >= W)
                x = W - 1;
            at(i, k) = {x, y};
        }

    // Untangling. Moved points stay inside the frame: a point pushed to y = -1 would give its tile
    // the colour of a line outside the picture, black.
    auto horizontal = [&](int i) {
        for (int k = 0; k < cols; ++k) {
            Point& a = at(i, k);
            Point& b = at(i, k + 1);
            if (a.x > b.x) {
                const int m = (a.x + b.x) >> 1;
                a.x = std::clamp(m - 1, 0, W - 1);
                b.x = std::clamp(m + 1, 0, W - 1);
            }
        }
    };
    auto vertical = [&](int i) {
        for (int k = 0; k < cols; ++k) {
            Point& a = at(i, k);
            Point& b = at(i + 1, k);
            if (a.y > b.y || a.y == b.y - 1) {
                const int m = (a.y + b.y) >> 1;
                a.y = std::clamp(m - 1, 0, H - 1);
                b.y = std::clamp(m + 1, 0, H - 1);
                a.x = b.x = (a.x + b.x) >> 1;
            }
        }
    };
    for (int i = 0; i <= rows + 1; ++i) {
        if (i > 0)
            horizontal(i);
        if (i <= rows)
            vertical(i);
    }

    // The joints: horizontal ones inside the picture, vertical ones staggered row by row.
    auto joints = [&](auto&& draw) {
        for (int i = 0; i <= rows + 1; ++i)
            for (int k = 0; k < cols; ++k) {
                if (i > 0 && i <= rows)
                    draw(at(i, k), at(i, k + 1));
                if (i <= rows && k > 0 && (k % 2) != (i % 2))
                    draw(at(i, k), at(i + 1, k));
            }
    };
    joints([&](const Point& a, const Point& b) { DrawLine(D, a.x, a.y, b.x, b.y, 0); });

    // One seed per tile, on the vertical line through its middle.
    CRenderBuffer seedBuffer(allocator);
    const size_t capacity = (static_cast<size_t>(cols) + 3) * (static_cast<size_t>(rows) + 3) / 2;
    if (!seedBuffer.Allocate(capacity * sizeof(FillPoint)))
        return false;
    FillPoint* seeds = seedBuffer.As<FillPoint>();
    int count = 0;
    auto average = [](uint32_t a, uint32_t b) {
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8)
            out |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) >> 1) << shift;
        return out;
    };
    for (int i = 0; i <= rows; ++i)
        for (int k = i % 2; k <= cols; k += 2) {
            const Point& p = at(i, k);
            const Point& q = at(i + 1, k);
            const int mx = (p.x + q.x) / 2, my = (p.y + q.y) / 2;
            FillPoint seed;
            seed.x = k == 0 ? 0 : k == cols ? W - 1 : mx;
            seed.y = i == 0 ? 0 : i == rows ? H - 1 : my;
            if (k == 0) {
                // The tile at the left side: from the picture's edge to the next column's points.
                seed.colour = average(GetAverageLineColor8u(S, 0, my, at(i, 1).x, at(i, 1).y),
                                      GetAverageLineColor8u(S, 0, my, at(i + 1, 1).x, at(i + 1, 1).y));
            } else if (k == cols) {
                seed.colour = average(GetAverageLineColor8u(S, W - 1, my, at(i, cols - 1).x, at(i, cols - 1).y),
                                      GetAverageLineColor8u(S, W - 1, my, at(i + 1, cols - 1).x, at(i + 1, cols - 1).y));
            } else {
                seed.colour = GetAverageLineColor8u(S, p.x, p.y, q.x, q.y);
            }
            if (static_cast<size_t>(count) < capacity)
                seeds[count++] = seed;
        }

    CFillBuffer fill;
    if (!fill.Allocate(D) || !FloodFillBGRA8(D, seeds, count, fill.Get()))
        return false;
    // Regions no seed reached take their mean colour; without borders the joints vanish, and hard
    // borders replace them by soft dark lines.
    if (!Sweep(&S, D, fill.Get(), !borders || hardLines))
        return false;
    if (borders && hardLines)
        joints([&](const Point& a, const Point& b) { Drawwuline(D, a.x, a.y, b.x, b.y); });
    return true;
}

// ---------------------------------------------------------------------------------------------
// On the processor

bool CStainedGlass::Render(IVideoHost* host, FrameParams* source, FrameParams*, FrameParams* destination,
                           RenderInfo* info) {
    return Guarded(false, [&] {
        if (!host)
            return false;
        CProcessorRender render(host);
        AspectHelper aspect;
        aspect.Init(info, true, false);
        const Settings s = ReadSettings(host);
        if (!render.Begin(source, destination))
            return false;
        if (!Processors::CSetColor().Process(&render.Q(), kUnreached))
            return false;
        if (!AddFacets(render.P(), render.Q(), s.z, s.j, s.j, true, s.borders, aspect.fAspect, render.Allocator()))
            return false;
        return render.Finish(GetName());
    });
}

// ---------------------------------------------------------------------------------------------
// On the GPU

namespace {

// The noise the host keeps for every render of the effect, freed (to the host's care) on every
// way out.
class CNamedTexture {
public:
    explicit CNamedTexture(GPUHelper& helper) : m_helper(helper) {}
    ~CNamedTexture() {
        if (m_bMade)
            m_helper.FreeTexture(m_texture);
    }
    CNamedTexture(const CNamedTexture&) = delete;
    CNamedTexture& operator=(const CNamedTexture&) = delete;

    bool Create(const char* name, int width, int height, PixelFormat format) {
        m_bMade = m_helper.CreateNamedTexture(m_texture, name, width, height, format, nullptr, 0, &m_bCreated);
        return m_bMade && m_texture.pTexture;
    }
    // Whether the host made it in this call (and it holds nothing yet).
    bool Created() const { return m_bCreated; }
    TextureParams& operator*() { return m_texture; }

private:
    GPUHelper& m_helper;
    TextureParams m_texture;
    bool m_bMade = false;
    bool m_bCreated = false;
};

// The vertex buffer holds no data the programs read; its size follows the point count in blocks
// of 100,000 points of 32 bytes.
size_t VertexBufferBytes(int count) {
    return static_cast<size_t>((std::max(count, 1) + 99999) / 100000) * 3200000u;
}

}  // namespace

bool CStainedGlass::GetGPUCapsGL(IVideoHost* host, GPUCaps* caps, unsigned) {
    return Guarded(false, [&] {
        using namespace EffectShaders;
        if (!HasHostGL(host, caps))
            return false;
        if (!Has(kARB_draw_instanced))
            return false;
        // The probe below finds geometry stages on any context of OpenGL 3.2 or later; a host whose
        // own record says it has none is taken at its word as well.
        const bool hostGeometry = Has(kEXT_geometry_shader4);
        if (!GPUCapsSkeleton(host, caps, {}))
            return false;
        bool fillBuilt = false;
        if (hostGeometry && Has(kEXT_geometry_shader4)) {
            CGPUProgram outline(*this);
            if (outline.Create(_ssMosaic_Vertex, _ssMosaic_Fragment, _ssMosaic_Outline)) {
                CGPUProgram fill(*this);
                fillBuilt = fill.Create(_ssMosaic_Vertex, _ssMosaic_Fragment, _ssMosaic_Fill);
            }
        }
        // A host that takes the answer alone still learns the render cannot run.
        if (!fillBuilt || !GPUProcessors::CSegmentTree(this).IsSupported())
            caps->bSupported = 0;
        return fillBuilt;
    });
}

bool CStainedGlass::RenderGL(IVideoHost* host, TextureParams* source, TextureParams*, TextureParams* destination,
                             RenderInfo* info) {
    return Guarded(false, [&] {
        using namespace EffectShaders;
        if (!source || !destination)
            return false;
        AspectHelper aspect;
        aspect.Init(info, true, false);
        const Settings s = ReadSettings(host);
        const int width = source->nRoiWidth, height = source->nRoiHeight;
        const GPUGrid g = GPUGridFor(width, height, s.z, s.j, aspect.fAspect);
        const bool swapped = IsSwappedFormat(source->pfPixelFormat);

        CGPUBuffer vertices(*this);
        CNamedTexture N(*this);
        CGPUTexture S(*this), D(*this);
        CGPUProgram outline(*this), fill(*this);
        // The noise is made as soon as the host has made its texture: a later failure would
        // otherwise leave the host holding a texture without noise for every render after.
        bool made = vertices.Create(nullptr, VertexBufferBytes(g.count), GL_STATIC_DRAW) &&
                    N.Create("RND_NOISE_512x256", 512, 256, kPixelFormatBGRA8);
        if (made && N.Created()) {
            CRandom random(10);
            made = GPUProcessors::CNoiseGen(this).Process(*N, random);
        }
        made = made && S.Create(width, height, swapped ? kPixelFormatARGB32F : kPixelFormatBGRA32F) &&
               D.Create(width, height, swapped ? kPixelFormatARGB8 : kPixelFormatBGRA8) &&
               outline.Create(_ssMosaic_Vertex, _ssMosaic_Fragment, _ssMosaic_Outline) &&
               fill.Create(_ssMosaic_Vertex, _ssMosaic_Fragment, _ssMosaic_Fill);
        if (!made) {
            ReportUsage(GetName(), nullptr);
            return false;
        }

        CommonGLSetup();
        bool ok = GPUProcessors::CSegmentTree(this).Process(*source, *S);
        ::glFinish();
        (*N).pTexture->SetFilter(GL_LINEAR);

        // D starts opaque white, as the processor's picture does, so nothing of what the host
        // left in it shows where no tile lands.
        bool selected = ok && SetRenderTarget(&*D, true);
        ok = selected && ClearCurrentRT(1, 1, 1, 1) && BindBuffer(GL_ARRAY_BUFFER, vertices.Get());
        if (ok) {
            ::glVertexPointer(2, GL_FLOAT, 0, nullptr);
            ::glEnableClientState(GL_VERTEX_ARRAY);
            auto draw = [&](CGPUProgram& program) {
                BindShader(*program);
                program->SetInt1("SwapChannelsSrc1", IsSwappedFormat(S->pfPixelFormat) ? 1 : 0);
                program->SetInt1("SwapChannelsSrc2", swapped ? 1 : 0);
                program->SetInt2("vGridSize", g.hc, g.hr);
                program->SetInt1("nWFlag", 1);
                program->SetFloat2("vCellSize", g.cellX, g.cellY);
                PrepareShader(&*N, &*S, source);
                program->SetFloat1("K", 0.15f);
                program->SetFloat2("vRange", g.rangeX, g.rangeY);
                program->SetFloat1("fSeed", g.seed);
                ::glDrawArrays(GL_POINTS, 0, g.count);
            };
            draw(fill);
            ::glFinish();
            if (s.borders)
                draw(outline);
            ::glDisableClientState(GL_VERTEX_ARRAY);
        }
        BindBuffer(GL_ARRAY_BUFFER, nullptr);
        if (selected && IsMultisampled())
            ok = HostGL()->ResolveRenderTarget(Context(), &*D) && ok;
        ClearMultisampled();

        D->bFlipped = source->bFlipped;
        EndPasses();
        // After any failed step the destination keeps what it held.
        if (ok)
            ok = FinalCopy(*D, *destination);
        ReportUsage(GetName(), nullptr);
        return ok;
    });
}
