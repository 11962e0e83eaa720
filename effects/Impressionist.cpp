#include "effects/Impressionist.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "core/ColorTwist.h"
#include "core/PixelTypes.h"
#include "core/Processors.h"
#include "core/Stylix.h"
#include "core/VLMath.h"
#include "effects/EffectShaderStages.h"
#include "gpu/GLHeaders.h"
#include "gpu/GPUProcessors.h"

// ---------------------------------------------------------------------------------------------
// Tables

const EffectParamInfo CImpressionist::s_Params[12] = {
    SliderParam("Color Shift", 0.535f, -100, 100, 1, 0, 0, 198, 30),
    SliderParam("Color", 0.66f, -100, 100, 1, 66, 0, 198, 30),
    SliderParam("Brightness", 0.5f, -100, 100, 1, 132, 0, 198, 30),
    SliderParam("Contrast", 0.6f, -100, 100, 1, 198, 0, 198, 30),
    SliderParam("Brush Size", 0.2f, 0, 100, 1, 0, 90, 198, 30),
    SliderParam("Brush Stroke", 0.1f, 0, 100, 1, 66, 90, 198, 30),
    SliderParam("Brush Angle", 0.155f, 0, 360, 1, 132, 90, 198, 30),
    SliderParam("Smoothing", 0.5f, 0, 100, 1, 198, 90, 198, 30),
    CheckParam("Random Size", false, 0, 180, 198, 10),
    CheckParam("Random Angle", true, 0, 205, 198, 10),
    CheckParam("Lock Variations", true, 0, 230, 198, 10),
    SliderParam("Blend", 0.74f, 10, 100, 1, 198, 180, 198, 30),
};

const char* const CImpressionist::_s_szToolTips[12] = {
    EffectTips::kColorShift,
    EffectTips::kColor,
    EffectTips::kBrightness,
    EffectTips::kContrast,
    "Sets size and quantity of brush strokes",
    "Sets shape of brush",
    "Sets direction of brush stroke",
    "Rounds the brush strokes",
    "Sets variable brush size",
    "Sets variable brush angle",
    "Sets same brush positions for all frames",
    "Mixes original image and modified image",
};

const char* const CImpressionist::_s_szPresetNames[13] = {
    "Abstract", "Broad Strokes", "Confetti Storm", "Dark Murk",     "Detailed",       "Dramatic",    "Electrified Hair",
    "Mottled Haze", "Noise",     "Refined",        "Reset to None", "Splashed Paint", "Water Color",
};

namespace {
// Check-box slots keep the words they were stored with: only the low byte is the value.
constexpr uint64_t kOff = 0, kOn = 1;
constexpr uint64_t F(float value) { return FloatSlot(value); }
}  // namespace

// Color Shift, Color, Brightness, Contrast, Brush Size, Brush Stroke, Brush Angle, Smoothing (floats),
// Random Size, Random Angle, Lock Variations (check boxes), Blend (float).
const uint64_t CImpressionist::_s_llPresetData[156] = {
    F(0.5451f), F(1),       F(0.42f),  F(0.91f),   F(0.855f), F(0.815f), F(0.62f),  F(0.505f),
    kOff,       0x3F800001, 0x3F0B8501, F(1),
    F(0.525f),  F(0.675f),  F(0.47f),  F(0.54f),   F(0.475f), F(0.75f),  F(0.9f),   F(0.66f),
    0x3F28F500, 0x3F28F500, 0x3F28F501, F(1),
    F(0.5001f), F(0.5001f), F(0.5f),   F(0.5001f), F(1),      F(0),      F(0.115f), F(0),
    kOff,       kOn,        0x3F0B8500, F(1),
    F(0.525f),  F(0.21f),   F(0.47f),  F(0.54f),   F(0.21f),  F(0.35f),  F(0.63f),  F(1),
    kOn,        0x3F800001, 0x3F0B8501, F(1),
    F(0.455f),  F(0.525f),  F(0.49f),  F(0.5f),    F(0.105f), F(0.42f),  F(0),      F(0.08f),
    0x3DA3D700, 0x3DA3D700, 0x3DA3D701, F(1),
    F(0.455f),  F(1),       F(0.335f), F(1),       F(0.165f), F(0.42f),  F(0),      F(0.115f),
    0x3F28F500, 0x3F28F500, 0x3F0B8501, F(0.865f),
    F(0.525f),  F(0.54f),   F(0.53f),  F(0.525f),  F(0.82f),  F(1),      F(0.63f),  F(0),
    kOn,        0x3F800001, 0x3F0B8501, F(0.855f),
    F(0.695f),  F(0.235f),  F(0.425f), F(0.675f),  F(0.19f),  F(0.205f), F(0.54f),  F(1),
    kOff,       0x3F800001, 0x3F0B8501, F(0.5f),
    F(0.5001f), F(0.5001f), F(0.5f),   F(0.5001f), F(0.135f), F(0),      F(0.115f), F(0),
    kOff,       kOn,        0x3F0B8500, F(0.39f),
    F(0.525f),  F(0.675f),  F(0.47f),  F(0.54f),   F(0.145f), F(0.23f),  F(0.9f),   F(0.175f),
    0x3E333300, 0x3E333300, 0x3E333301, F(0.73f),
    F(0.5001f), F(0.5001f), F(0.5f),   F(0.5001f), F(0),      F(0),      F(0),      F(0),
    kOff,       0x3F800001, 0x3F4CCC01, F(0),
    F(0.5451f), F(1),       F(0.455f), F(1),       F(0.855f), F(0.53f),  F(0.35f),  F(1),
    kOff,       0x3F800000, 0x3F0B8501, F(1),
    F(0.5451f), F(0.5951f), F(0.5f),   F(0.5001f), F(0.125f), F(0),      F(0),      F(0.795f),
    kOff,       0x3F800001, 0x3F0B8501, F(0.65f),
};

const EffectTables CImpressionist::s_Tables = {
    "Impressionist", s_Params, 12, _s_szPresetNames, 13, _s_llPresetData, _s_szToolTips,
};

// ---------------------------------------------------------------------------------------------
// The strokes, shared by both paths

CImpressionist::Settings CImpressionist::ReadSettings(IVideoHost* host) {
    const CParamReader read(host, s_Tables);
    Settings s;
    s.fBrushSize = read.Float(4);
    s.fBrushStroke = read.Float(5);
    s.fBrushAngle = read.Float(6);
    s.bRandomSize = read.Check(8);
    s.bRandomAngle = read.Check(9);
    s.bLockVariations = read.Check(10);
    s.fBlend = read.Float(11);
    s.fContrast = read.Float(3);
    s.fBrightness = read.Float(2);
    s.fColor = read.Float(1);
    s.fColorShift = read.Float(0);
    s.fSmoothing = read.Float(7);
    return s;
}

CImpressionist::Derived CImpressionist::Derive(const Settings& s, int width, int height, float aspect) {
    Derived d;
    const float H = static_cast<float>(height);
    d.fAspect = aspect;
    const float brushLength = 0.5f * s.fBrushSize * H * 0.25f;
    d.nLength = static_cast<int>(brushLength * aspect);
    d.nWidth = static_cast<int>(aspect * (0.25f * (H * (0.5f * s.fBrushSize * (1 - s.fBrushStroke)))));
    d.fAngle = static_cast<float>(static_cast<double>(1 - s.fBrushAngle) * 6.2831853);
    // The pixel count in 64 bits: a frame of more than 2^31 pixels must not wrap.
    const int64_t pixels = static_cast<int64_t>(width) * height;
    d.nStrokes = static_cast<int64_t>(static_cast<float>(pixels) * 0.1f);
    d.fHue = 0.5f + (s.fColorShift - 0.5f) * 0.3f;
    d.fSmooth = s.fSmoothing * s.fSmoothing;
    return d;
}

void CImpressionist::SmoothingRadii(float smooth, int height, float aspect, int& rx, int& ry) {
    const float hs = static_cast<float>(height) * (smooth * 5) / 240;
    rx = std::max(1, static_cast<int>(hs * aspect));
    ry = std::max(1, static_cast<int>(static_cast<float>(rx) / aspect));
}

unsigned CImpressionist::Seed(const Settings& s, const RenderInfo* info) {
    if (s.bLockVariations)
        return 10000;
    return info ? static_cast<unsigned>(info->nFrameSeed) : 0;
}

CImpressionist::Stroke CImpressionist::GetRandomLine(CRandom& random, int width, int height, float angle,
                                                     bool randomAngle, int length, int strokeWidth, bool randomSize,
                                                     float aspect) {
    const auto fraction = [&] { return random.Next() / 2147483647.0; };
    Stroke k;
    k.x0 = static_cast<int32_t>(fraction() * width);
    k.y0 = static_cast<int32_t>(fraction() * height);
    const float a = randomAngle ? static_cast<float>(fraction() * 6.2831853) : angle;
    int n = length;
    if (randomSize) {
        n = static_cast<int>((2 * length) * fraction());
        random.Next();  // drawn and not used: the sequence of every later stroke depends on it
    }
    const float len = static_cast<float>(n);
    k.x1 = static_cast<int32_t>(static_cast<float>(k.x0) + VLMath::FastCos(a) * len);
    k.y1 = static_cast<int32_t>(static_cast<float>(k.y0) + VLMath::FastSin(a) * len / aspect);
    const int dx = std::abs(k.x1 - k.x0);
    const int dya = static_cast<int>(static_cast<float>(std::abs(k.y1 - k.y0)) * aspect);
    const float fdx = static_cast<float>(dx), fdya = static_cast<float>(dya);
    const float r = VLMath::FastSqrt(fdx * fdx + fdya * fdya);
    int w;
    if (dx >= dya) {
        const float c = r < 0.001f ? 0.0f : fdx / r;
        w = static_cast<int>(c * static_cast<float>(strokeWidth) / aspect);
    } else {
        const float c = r < 0.001f ? 0.0f : fdya / r;
        w = static_cast<int>(c * static_cast<float>(strokeWidth));
    }
    k.fWidth = std::max(aspect, static_cast<float>(w));
    return k;
}

// The walk of a stroke: an error walk along its longer axis in a space where a row counts `aspect`
// units, one span across the stroke's width per step. Spans start at trunc(centre - width / 2),
// truncated toward zero as the stroke model has always done.
bool CImpressionist::Walk(const Stroke& k, float aspect, std::vector<Span>& spans) {
    spans.clear();
    const int dx = std::abs(k.x1 - k.x0);
    const int dya = static_cast<int>(static_cast<float>(std::abs(k.y1 - k.y0)) * aspect);
    const float half = k.fWidth / 2;
    const int count = static_cast<int>(std::ceil(k.fWidth));
    if (dx >= dya) {
        const bool fromStart = k.x0 <= k.x1;
        const int xs = fromStart ? k.x0 : k.x1, ys = fromStart ? k.y0 : k.y1;
        const int xe = fromStart ? k.x1 : k.x0, ye = fromStart ? k.y1 : k.y0;
        const float step = ye > ys ? 1 / aspect : -1 / aspect;
        int e = 2 * dya - dx;
        float y = static_cast<float>(ys);
        int yr = ys;
        for (int x = xs + 1; x <= xe; ++x) {
            if (e < 0) {
                e += 2 * dya;
            } else {
                y += step;
                yr = static_cast<int>(y);
                e += 2 * (dya - dx);
            }
            spans.push_back({x, static_cast<int>(static_cast<float>(yr) - half), count});
        }
        return true;
    }
    const bool fromStart = k.y0 <= k.y1;
    const int xs = fromStart ? k.x0 : k.x1, ys = fromStart ? k.y0 : k.y1;
    const int xe = fromStart ? k.x1 : k.x0, ye = fromStart ? k.y1 : k.y0;
    const int step = xe > xs ? 1 : -1;
    int e = 2 * dx - dya;
    int x = xs;
    for (int y = ys + 1; y <= ye; ++y) {
        if (e < 0) {
            e += 2 * dx;
        } else {
            x += step;
            e += 2 * (dx - dya);
        }
        spans.push_back({y, static_cast<int>(static_cast<float>(x) - half), count});
    }
    return false;
}

namespace {

// Coverage of a picture as bits, one word array per line (rows or columns).
class CCoverage {
public:
    CCoverage(int lines, int length) : m_nWords((length + 63) / 64), m_bits(static_cast<size_t>(lines) * m_nWords) {}

    uint64_t* Line(int line) { return &m_bits[static_cast<size_t>(line) * m_nWords]; }

    // Whether a bit of [lo, hi) on the line is clear.
    bool AnyClear(int line, int lo, int hi) {
        const uint64_t* w = Line(line);
        for (int i = lo >> 6; i <= (hi - 1) >> 6; ++i)
            if (~w[i] & Mask(i, lo, hi))
                return true;
        return false;
    }
    // Calls take(position) for each clear bit of [lo, hi) on the line, then sets them all.
    template <class Take>
    void TakeClear(int line, int lo, int hi, Take&& take) {
        uint64_t* w = Line(line);
        for (int i = lo >> 6; i <= (hi - 1) >> 6; ++i) {
            const uint64_t mask = Mask(i, lo, hi);
            for (uint64_t clear = ~w[i] & mask; clear; clear &= clear - 1)
                take((i << 6) + std::countr_zero(clear));
            w[i] |= mask;
        }
    }
    void Set(int line, int position) { Line(line)[position >> 6] |= uint64_t(1) << (position & 63); }

private:
    // The bits of word i inside [lo, hi).
    static uint64_t Mask(int i, int lo, int hi) {
        const int from = std::max(lo - (i << 6), 0), to = std::min(hi - (i << 6), 64);
        const uint64_t upper = to == 64 ? ~uint64_t(0) : (uint64_t(1) << to) - 1;
        return upper & ~((uint64_t(1) << from) - 1);
    }

    size_t m_nWords;
    std::vector<uint64_t> m_bits;
};

// Running sums of the 8-bit source along every column and every row, blue, green and red packed
// 21 bits apart in one word, so the sum over a span is two reads and one subtraction. A line of up
// to 8224 pixels keeps each field below 2^21, and as the sums only grow along a line no field ever
// borrows from the next.
//
// Both tables are stored position-major with neighbouring lines side by side: a stroke steps from
// one line to the next, so the sums of its successive spans lie next to each other in memory. Each
// is built when a stroke first needs it.
template <class T>
class CLineSums {
public:
    static constexpr int kMaxLength = (1 << 21) / 255;
    static bool Fits(int width, int height) { return width <= kMaxLength && height <= kMaxLength; }

    CLineSums(const Processors::FrameArg& s, int width, int height) : m_s(s), m_nWidth(width), m_nHeight(height) {}

    // Asks for the two sums of a span ahead of Sum, when the table is there: a stroke's spans are
    // looked at before its colour is needed, and fetching them together hides the memory's wait.
    void Prefetch(const CImpressionist::Span& p, bool down) const {
        const std::vector<uint64_t>& t = down ? m_columns : m_rows;
        if (t.empty())
            return;
        const size_t lines = down ? m_nWidth : m_nHeight;
        __builtin_prefetch(&t[static_cast<size_t>(p.first + p.count) * lines + p.line]);
        __builtin_prefetch(&t[static_cast<size_t>(p.first) * lines + p.line]);
    }

    // The packed sum of the span.
    uint64_t Sum(const CImpressionist::Span& p, bool down) {
        std::vector<uint64_t>& t = down ? m_columns : m_rows;
        if (t.empty())
            down ? BuildColumns() : BuildRows();
        const size_t lines = down ? m_nWidth : m_nHeight;
        return t[static_cast<size_t>(p.first + p.count) * lines + p.line] - t[static_cast<size_t>(p.first) * lines + p.line];
    }

    // The source's pixel (x, y) from a copy stored column by column, where the pixels of a thin
    // near-vertical stroke lie next to each other.
    const T& Transposed(int x, int y) {
        if (m_transposed.empty())
            BuildTransposed();
        return m_transposed[static_cast<size_t>(x) * m_nHeight + y];
    }

private:
    // Eight rows at a time, so each write fills whole cache lines, as BuildRows does.
    void BuildTransposed() {
        const size_t height = m_nHeight;
        m_transposed.resize(m_nWidth * height);
        for (size_t y0 = 0; y0 < height; y0 += 8) {
            const size_t rows = std::min<size_t>(8, height - y0);
            const T* px[8];
            for (size_t j = 0; j < rows; ++j)
                px[j] = m_s.Row<T>(static_cast<int>(y0 + j));
            T* to = &m_transposed[y0];
            for (size_t x = 0; x < m_nWidth; ++x, to += height)
                for (size_t j = 0; j < rows; ++j)
                    to[j] = px[j][x];
        }
    }

    static uint64_t Pack(const T& px) {
        return static_cast<uint64_t>(px.b) | static_cast<uint64_t>(px.g) << 21 | static_cast<uint64_t>(px.r) << 42;
    }

    // Entry (y, x) sums rows 0 .. y - 1 of column x.
    void BuildColumns() {
        const size_t width = m_nWidth;
        m_columns.assign((m_nHeight + 1) * width, 0);
        for (size_t y = 0; y < m_nHeight; ++y) {
            const T* px = m_s.Row<T>(static_cast<int>(y));
            const uint64_t* above = &m_columns[y * width];
            uint64_t* below = &m_columns[(y + 1) * width];
            for (size_t x = 0; x < width; ++x)
                below[x] = above[x] + Pack(px[x]);
        }
    }

    // Entry (x, y) sums columns 0 .. x - 1 of row y, built eight rows at a time so each write fills
    // whole cache lines.
    void BuildRows() {
        const size_t height = m_nHeight;
        m_rows.resize((m_nWidth + 1) * height);
        for (size_t y0 = 0; y0 < height; y0 += 8) {
            const size_t rows = std::min<size_t>(8, height - y0);
            const T* px[8];
            uint64_t sum[8] = {};
            for (size_t j = 0; j < rows; ++j)
                px[j] = m_s.Row<T>(static_cast<int>(y0 + j));
            uint64_t* to = &m_rows[y0];
            for (size_t j = 0; j < rows; ++j)
                to[j] = 0;
            for (size_t x = 0; x < m_nWidth; ++x) {
                to += height;
                for (size_t j = 0; j < rows; ++j)
                    to[j] = sum[j] += Pack(px[j][x]);
            }
        }
    }

    const Processors::FrameArg& m_s;
    size_t m_nWidth, m_nHeight;
    std::vector<uint64_t> m_columns;  // H + 1 positions of W columns
    std::vector<uint64_t> m_rows;     // W + 1 positions of H rows
    std::vector<T> m_transposed;      // W columns of H pixels
};

template <class T>
bool PaintStrokesOf(CFrame& S, CFrame& D, const std::vector<CImpressionist::Stroke>& strokes, float aspect) {
    using Sum = typename T::Sum;
    using Channel = typename T::Channel;
    const Processors::FrameArg s = Processors::Describe(&S), d = Processors::Describe(&D);
    if (!s.IsColor() || !d.IsColor() || s.m_pfPixelFormat != T::kFormat || d.m_pfPixelFormat != T::kFormat)
        return false;
    const int width = std::min(s.m_nWidth, d.m_nWidth), height = std::min(s.m_nHeight, d.m_nHeight);
    if (width <= 0 || height <= 0)
        return true;
    // Bits by row (a bit per column) for the spans of near-vertical strokes, and by column for the
    // spans of near-horizontal ones; both stay in step as pixels are painted.
    CCoverage rows(height, width), columns(width, height);
    int64_t uncovered = static_cast<int64_t>(width) * height;
    std::vector<CImpressionist::Span> spans;
    std::unique_ptr<CLineSums<T>> sums;
    if constexpr (!T::kFloat)
        if (CLineSums<T>::Fits(width, height))
            sums = std::make_unique<CLineSums<T>>(s, width, height);

    for (auto k = strokes.rbegin(); k != strokes.rend() && uncovered > 0; ++k) {
        const bool down = CImpressionist::Walk(*k, aspect, spans);
        // Spans only a few pixels long read fewer cache lines from the picture, where sixteen
        // neighbouring spans share each line (down columns as the picture is stored, along rows
        // in its column-by-column copy), than from the tables.
        const bool thin = std::ceil(k->fWidth) <= 3;
        const bool tableSums = sums && !thin;
        const int lines = down ? width : height, length = down ? height : width;
        CCoverage& along = down ? columns : rows;
        // Only what lies inside the picture counts, for the colour as for the painting.
        size_t kept = 0;
        bool visible = false;
        for (const CImpressionist::Span& p : spans) {
            const int lo = std::max(p.first, 0), hi = std::min(p.first + p.count, length);
            if (p.line < 0 || p.line >= lines || lo >= hi)
                continue;
            spans[kept++] = {p.line, lo, hi - lo};
            if (tableSums)
                sums->Prefetch(spans[kept - 1], down);
            visible = visible || along.AnyClear(p.line, lo, hi);
        }
        if (!visible)
            continue;
        spans.resize(kept);

        // The mean of the source under the whole stroke; a visible stroke has at least one pixel.
        Sum b = 0, g = 0, r = 0;
        int64_t n = 0;
        if (tableSums) {
            // Each span's fields stay below 2^21; unpacked per span, the totals cannot overflow.
            for (const CImpressionist::Span& p : spans) {
                const uint64_t packed = sums->Sum(p, down);
                b += static_cast<Sum>(packed & 0x1FFFFF);
                g += static_cast<Sum>((packed >> 21) & 0x1FFFFF);
                r += static_cast<Sum>(packed >> 42);
                n += p.count;
            }
        } else {
            const bool transposed = sums && !down;
            for (const CImpressionist::Span& p : spans) {
                for (int i = p.first; i < p.first + p.count; ++i) {
                    const T& px = down         ? s.Row<T>(i)[p.line]
                                  : transposed ? sums->Transposed(i, p.line)
                                               : s.Row<T>(p.line)[i];
                    b += px.b;
                    g += px.g;
                    r += px.r;
                }
                n += p.count;
            }
        }
        T colour{};
        colour.b = static_cast<Channel>(b / static_cast<Sum>(n));
        colour.g = static_cast<Channel>(g / static_cast<Sum>(n));
        colour.r = static_cast<Channel>(r / static_cast<Sum>(n));

        for (const CImpressionist::Span& p : spans) {
            if (down) {
                along.TakeClear(p.line, p.first, p.first + p.count, [&](int y) {
                    d.Row<T>(y)[p.line] = colour;
                    rows.Set(y, p.line);
                    --uncovered;
                });
            } else {
                T* row = d.Row<T>(p.line);
                along.TakeClear(p.line, p.first, p.first + p.count, [&](int x) {
                    row[x] = colour;
                    columns.Set(x, p.line);
                    --uncovered;
                });
            }
        }
    }
    return true;
}

}  // namespace

bool CImpressionist::PaintStrokes(CFrame& S, CFrame& D, const std::vector<Stroke>& strokes, float aspect) {
    return DispatchPixelFormat(S.m_pfPixelFormat, false,
                               [&](auto tag) { return PaintStrokesOf<typename decltype(tag)::Type>(S, D, strokes, aspect); });
}

// ---------------------------------------------------------------------------------------------
// On the processor

namespace {

// The median of a picture in the host's format: in place for 8-bit pictures, through an 8-bit BGRA
// copy for float ones, so a smoothed float picture keeps 8-bit precision as it always has.
bool SmoothPicture(CProcessorRender& render, CFrame& D, int rx, int ry) {
    if (D.m_nDepth == 4)
        return Stylix::CMedian().Process(D, rx, ry);
    CFrame T;
    return render.MakeWorkFrame(T, 4) && Processors::CColorSpaceConverter().Process(&D, &T) &&
           Stylix::CMedian().Process(T, rx, ry) && Processors::CColorSpaceConverter().Process(&T, &D);
}

}  // namespace

bool CImpressionist::Render(IVideoHost* host, FrameParams* source, FrameParams*, FrameParams* destination,
                            RenderInfo* info) {
    return Guarded(false, [&] {
        if (!host)
            return false;
        AspectHelper aspect;
        aspect.Init(info, true, false);
        CProcessorRender render(host);
        const Settings s = ReadSettings(host);
        if (!render.BeginDirect(source, destination))
            return false;
        CFrame& S = render.S();
        CFrame& D = render.D();
        const int W = S.m_nWidth, H = S.m_nHeight;
        const Derived d = Derive(s, W, H, aspect.fAspect);

        std::vector<Stroke> strokes;
        strokes.reserve(static_cast<size_t>(d.nStrokes));
        ForEachStroke(s, d, info, W, H, [&](const Stroke& k) { strokes.push_back(k); });
        int rx = 0, ry = 0;
        SmoothingRadii(d.fSmooth, H, d.fAspect, rx, ry);

        if (!Processors::CCopy().Process(&S, &D))
            return false;
        if (!PaintStrokes(S, D, strokes, d.fAspect))
            return false;
        if (d.fSmooth > 0 && !SmoothPicture(render, D, rx, ry))
            return false;
        if (!Processors::CColorTwist().Process(&D, &D, s.fContrast, s.fBrightness, s.fColor, d.fHue,
                                               *render.Allocator()))
            return false;
        return render.Finish(GetName(), [&](CFrame& from, CFrame& to) {
            return Processors::CMix().Process(&from, &to, &to, 1 - s.fBlend, s.fBlend);
        });
    });
}

// ---------------------------------------------------------------------------------------------
// On the GPU

bool CImpressionist::GetGPUCapsGL(IVideoHost* host, GPUCaps* caps, unsigned) {
    return Guarded(false, [&] {
        using namespace EffectShaders;
        if (!HasHostGL(host, caps))
            return false;
        // The strokes need geometry programs and the context's instanced drawing; without them the
        // host renders on the processor.
        if (!Has(kEXT_geometry_shader4) || !Has(kARB_draw_instanced))
            return false;
        if (!GPUCapsSkeleton(host, caps, {{&_ssImpressionist_AverageV, &_ssImpressionist_AverageF}}))
            return false;
        // The stroke and compose programs are not in the answer's list but a render needs both.
        CGPUProgram strokes(*this), compose(*this);
        const bool built = strokes.Create(_ssImpressionist_Vertex, _ssImpressionist_Fragment, _ssImpressionist_Geometry) &&
                           compose.Create(_ssVertexTriTexture, _ssImpressionist_Colorize);
        strokes.Free();
        compose.Free();
        return built && GPUProcessors::CMix(this).IsSupported() && GPUProcessors::CSegmentTree(this).IsSupported() &&
               GPUProcessors::CMedian(this).IsSupported();
    });
}

void CImpressionist::MakeRecord(const Stroke& k, int width, int height, float record[5]) {
    const float rx = 1.0f / static_cast<float>(std::max(width - 1, 1));
    const float ry = 1.0f / static_cast<float>(std::max(height - 1, 1));
    record[0] = static_cast<float>(k.x0) * rx;
    record[1] = static_cast<float>(k.y0) * ry;
    record[2] = static_cast<float>(k.x1) * rx;
    record[3] = static_cast<float>(k.y1) * ry;
    record[4] = k.fWidth / 2;
}

namespace {

// Records of kRecordFloats floats, kRecordBytes apart, drawn as points: the end points as the
// vertex position, half the width as the attribute "fInWidth".
constexpr int kRecordFloats = 5;
constexpr int kRecordBytes = kRecordFloats * 4;
constexpr int64_t kBatch = 104857600;

// Both stroke programs take the aspect, the region's size and whether rows run bottom-up, then
// draw every record.
bool DrawRecords(GPUHelper& helper, GLShaderProgram& program, IGLBuffer* records, int64_t count, float aspect,
                 int width, int height, int mirror) {
    program.SetFloat1("fAspect", aspect);
    program.SetInt1("nTableWidth", width);
    program.SetInt1("nTableHeight", height);
    program.SetInt1("bMirror", mirror);
    if (count == 0)
        return true;
    int location = -1;
    if (!program.Shader() || !program.Shader()->GetAttribLocation("fInWidth", &location) || location < 0)
        return false;
    if (!helper.BindBuffer(GL_ARRAY_BUFFER_ARB, records))
        return false;
    const GLuint attribute = static_cast<GLuint>(location);
    ::glEnableClientState(GL_VERTEX_ARRAY);
    ::glVertexPointer(4, GL_FLOAT, kRecordBytes, nullptr);
    ::glEnableVertexAttribArrayARB(attribute);
    ::glVertexAttribPointerARB(attribute, 1, GL_FLOAT, GL_FALSE, kRecordBytes, reinterpret_cast<const void*>(16));
    for (int64_t first = 0; first < count; first += kBatch)
        ::glDrawArrays(GL_POINTS, static_cast<GLint>(first), static_cast<GLsizei>(std::min(count - first, kBatch)));
    ::glDisableVertexAttribArrayARB(attribute);
    ::glDisableClientState(GL_VERTEX_ARRAY);
    helper.BindBuffer(GL_ARRAY_BUFFER_ARB, nullptr);
    return true;
}

}  // namespace

bool CImpressionist::RenderGL(IVideoHost* host, TextureParams* source, TextureParams*, TextureParams* destination,
                              RenderInfo* info) {
    return Guarded(false, [&] {
        if (!source || !destination)
            return false;
        const bool done = PaintOnGPU(host, *source, *destination, info);
        ReportUsage(GetName(), nullptr);
        return done;
    });
}

bool CImpressionist::PaintOnGPU(IVideoHost* host, TextureParams& source, TextureParams& destination, RenderInfo* info) {
    using namespace EffectShaders;
    AspectHelper aspect;
    aspect.Init(info, true, false);
    const Settings s = ReadSettings(host);
    const int W = source.nRoiWidth, H = source.nRoiHeight;
    if (W <= 0 || H <= 0)
        return false;
    const Derived d = Derive(s, W, H, aspect.fAspect);
    const int mirror = source.bFlipped ? 1 : 0;

    // Freed in the reverse order: the buffer, the programs, then C, B, A, S and E.
    CGPUTexture E(*this), S(*this), A(*this), B(*this), C(*this);
    CGPUProgram strokes(*this), colours(*this), compose(*this);
    CGPUBuffer records(*this);
    if (!S.Create(W, H, kPixelFormatBGRA32F) || !A.Create(W, H, kPixelFormatBGRA8) ||
        !B.Create(W, H, kPixelFormatBGRA8) || !C.Create(W, H, kPixelFormatBGRA8))
        return false;
    if (!strokes.Create(_ssImpressionist_Vertex, _ssImpressionist_Fragment, _ssImpressionist_Geometry) ||
        !colours.Create(_ssImpressionist_AverageV, _ssImpressionist_AverageF) ||
        !compose.Create(_ssVertexTriTexture, _ssImpressionist_Colorize))
        return false;
    // No strokes, no buffer: the painted picture is the source.
    if (d.nStrokes > 0 && !records.Create(nullptr, static_cast<size_t>(d.nStrokes) * kRecordBytes, GL_STREAM_DRAW))
        return false;

    CommonGLSetup();
    const bool done = PaintPasses(s, d, info, source, mirror, E, S, A, B, C, strokes, colours, compose, records);
    EndPasses();
    // A failed step leaves the destination as it was.
    if (!done)
        return false;
    C->bFlipped = source.bFlipped;
    return FinalCopy(*C, destination);
}

bool CImpressionist::PaintPasses(const Settings& s, const Derived& d, const RenderInfo* info, TextureParams& source,
                                 int mirror, CGPUTexture& E, CGPUTexture& S, CGPUTexture& A, CGPUTexture& B,
                                 CGPUTexture& C, CGPUProgram& strokes, CGPUProgram& colours, CGPUProgram& compose,
                                 CGPUBuffer& records) {
    const int W = source.nRoiWidth, H = source.nRoiHeight;
    const GPUStuff::TextureRect whole{0, 0, 1, 1};
    // The passes read the source in BGRA order.
    TextureParams* pass = &source;
    if (IsSwappedFormat(source.pfPixelFormat)) {
        if (!E.Create(W, H, kPixelFormatBGRA8) || !GPUProcessors::CCopy(this).Process(source, *E))
            return false;
        pass = &*E;
    }
    if (!GPUProcessors::CSegmentTree(this).Process(*pass, *S))
        return false;

    if (d.nStrokes > 0) {
        if (!BindBuffer(GL_ARRAY_BUFFER_ARB, records.Get()))
            return false;
        float* record = static_cast<float*>(records.Map());
        if (!record)
            return false;
        ForEachStroke(s, d, info, W, H, [&](const Stroke& k) {
            MakeRecord(k, W, H, record);
            record += kRecordFloats;
        });
        const bool unmapped = records.Unmap();
        BindBuffer(GL_ARRAY_BUFFER_ARB, nullptr);
        if (!unmapped)
            return false;
    }

    // The stroke image: each pixel the number of the last stroke over it, 0 where none is.
    if (!SetRenderTarget(&*A) || !Blender().Disable())
        return false;
    ClearCurrentRT(0, 0, 0, 0);
    BindShader(*strokes);
    if (!DrawRecords(*this, *strokes, records.Get(), d.nStrokes, d.fAspect, W, H, mirror))
        return false;

    // The colour table: stroke i's mean source colour at texel (i mod W, i / W).
    if (!SetRenderTarget(&*B))
        return false;
    BindShader(*colours);
    colours->SetTexInf(0, *S, whole);
    colours->SetTexInf(1, *pass, whole);
    if (!DrawRecords(*this, *colours, records.Get(), d.nStrokes, d.fAspect, W, H, mirror))
        return false;

    // The painted picture into C.
    if (!SetRenderTarget(&*C))
        return false;
    BindShader(*compose);
    compose->SetInt1("nTableWidth", W);
    if (!PrepareShader(pass, &*A, &*B) || !BuildQuad(*pass, false, nullptr))
        return false;

    // The median on the processor, or C as it is, into A.
    if (d.fSmooth > 0) {
        int rx = 0, ry = 0;
        SmoothingRadii(d.fSmooth, H, d.fAspect, rx, ry);
        CFrame F;
        if (!F.Init(W, H, 4, nullptr, kPixelFormatBGRA8, false) || !ReadBack(*C, F) ||
            !Stylix::CMedian().Process(F, rx, ry) || !A.Create(F, kPixelFormatBGRA8))
            return false;
    } else if (!GPUProcessors::CCopy(this).Process(*C, *A)) {
        return false;
    }

    // Twisted into B, whose colours are no longer needed, and mixed with the source into C.
    float matrix[3][4];
    if (!Processors::CColorTwist::GetMatrix(s.fContrast, s.fBrightness, s.fColor, d.fHue, kPixelFormatBGRA32F, matrix,
                                            false))
        return false;
    return GPUProcessors::CColorTwist(this).Process(*A, *B, matrix) &&
           GPUProcessors::CMix(this).Process(*pass, *B, *C, s.fBlend, s.fBlend, s.fBlend, 0);
}
