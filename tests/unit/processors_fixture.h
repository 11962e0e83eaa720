// Frames over buffers of our own: every row padded, guard bytes after the last row, everything a
// sentinel until written, so a test can tell exactly which bytes an operation touched.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Frame.h"
#include "core/PixelTypes.h"

namespace easeltest {

constexpr uint8_t kSentinel = 0xA5;
using Pixel = std::array<double, 4>;  // samples in memory order; 8-bit ones as 0..255

inline int ChannelsOf(int depth, PixelFormat format) {
    return depth == 1 || format == kPixelFormatGray32F ? 1 : 4;
}
inline bool IsFloatFrame(int depth, PixelFormat format) {
    return depth != 1 && (format == kPixelFormatBGRA32F || format == kPixelFormatARGB32F || format == kPixelFormatGray32F);
}
// Where the named channel sits in a four-channel pixel of this format.
struct Places {
    int b, g, r, a;
};
inline Places PlacesOf(PixelFormat format) {
    return IsSwappedFormat(format) ? Places{3, 2, 1, 0} : Places{0, 1, 2, 3};
}

class TestFrame {
public:
    // depth 0 takes the format's own depth.
    TestFrame(int width, int height, PixelFormat format, int depth = 0, int padBytes = 16, int guardBytes = 64)
        : m_width(width), m_height(height), m_depth(depth ? depth : PixelFormatDepth(format)), m_format(format) {
        m_pitch = width * m_depth + padBytes;
        m_bytes.assign(static_cast<size_t>(m_pitch) * height + guardBytes, kSentinel);
        frame.Init(m_bytes.data(), width, height, m_pitch, m_depth, format, false);
    }
    TestFrame(const TestFrame&) = delete;

    int Channels() const { return ChannelsOf(m_depth, m_format); }
    bool IsFloat() const { return IsFloatFrame(m_depth, m_format); }
    int SampleBytes() const { return IsFloat() ? 4 : 1; }
    unsigned char* SampleAt(int x, int y, int c) {
        return m_bytes.data() + static_cast<size_t>(y) * m_pitch + x * m_depth + c * SampleBytes();
    }
    const unsigned char* SampleAt(int x, int y, int c) const { return const_cast<TestFrame*>(this)->SampleAt(x, y, c); }

    double Get(int x, int y, int c) const {
        if (IsFloat()) {
            float v;
            std::memcpy(&v, SampleAt(x, y, c), 4);
            return v;
        }
        return *SampleAt(x, y, c);
    }
    void Set(int x, int y, int c, double v) {
        if (IsFloat()) {
            float f = static_cast<float>(v);
            std::memcpy(SampleAt(x, y, c), &f, 4);
        } else {
            *SampleAt(x, y, c) = static_cast<uint8_t>(v);
        }
    }
    Pixel Get(int x, int y) const {
        Pixel p{};
        for (int c = 0; c < Channels(); ++c)
            p[c] = Get(x, y, c);
        return p;
    }
    void Set(int x, int y, const Pixel& p) {
        for (int c = 0; c < Channels(); ++c)
            Set(x, y, c, p[c]);
    }
    // Deterministic samples in 0..255 or 0..1 over the picture (not the padding).
    void FillPattern(uint32_t seed) {
        uint32_t s = seed * 2654435761u + 12345u;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                for (int c = 0; c < Channels(); ++c) {
                    s = s * 1664525u + 1013904223u;
                    int v = static_cast<int>(s >> 24);
                    Set(x, y, c, IsFloat() ? v / 255.0 : v);
                }
    }
    bool IsSentinel(int x, int y, int c) const {
        for (int i = 0; i < SampleBytes(); ++i)
            if (SampleAt(x, y, c)[i] != kSentinel)
                return false;
        return true;
    }
    // Every byte outside the top-left w x h pixels is still the sentinel (padding and guard included).
    bool IntactOutside(int w, int h) const {
        for (size_t i = 0; i < m_bytes.size(); ++i) {
            const int y = static_cast<int>(i / m_pitch), x = static_cast<int>(i % m_pitch) / m_depth;
            const bool inside = y < h && x < w && static_cast<int>(i % m_pitch) < m_width * m_depth;
            if (!inside && m_bytes[i] != kSentinel)
                return false;
        }
        return true;
    }
    bool Intact() const { return IntactOutside(0, 0); }

    CFrame frame;
    int m_width, m_height, m_depth, m_pitch;
    PixelFormat m_format;

private:
    std::vector<unsigned char> m_bytes;
};

}  // namespace easeltest
