#include "core/ColorTwist.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/Processors.h"
#include "platform/imaging/Imaging.h"
#include "platform/imaging/RowLoop.h"
#include "platform/imaging/internal.h"

namespace Processors {

using namespace imaging;

namespace {

typedef float Matrix[5][5];

void Identity(Matrix m) {
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            m[r][c] = r == c ? 1.0f : 0.0f;
}

// target := a * b over columns 0 to 3; column 4 keeps its identity values (0, 0, 0, 0, 1).
void Multiply(const Matrix a, const Matrix b, Matrix target) {
    Matrix t;
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 5; ++k)
                sum += a[r][k] * b[k][c];
            t[r][c] = sum;
        }
        t[r][4] = r == 4 ? 1.0f : 0.0f;
    }
    std::memcpy(target, t, sizeof(Matrix));
}

// The twist as the primitive, followed by the copy of the source's alpha, gives it, in one pass.
// An ARGB picture is twisted as reversing it into BGRA, twisting (floats then held to 0..1) and
// reversing back gives it: the same products summed in the same order, so the same values.
template <class C, bool Swapped>
void TwistFrame(const FrameArg& s, const FrameArg& d, IppiSize size, const float matrix[3][4]) {
    float m[3][4];
    std::memcpy(m, matrix, sizeof(m));
    constexpr int A = Swapped ? 0 : 3;
    constexpr auto at = [](int j) { return Swapped ? 3 - j : j; };  // colour j of the BGRA order
    const int w = size.width;
    ForEachRow(size.height, [=](int y) IMAGING_ROW {
        const C* p = s.Row<const C>(y);
        C* o = d.Row<C>(y);
        for (int x = 0; x < w; ++x) {
            const int k = 4 * x;
            float c[3];
            if constexpr (sizeof(C) == 1) {
                const uint32_t word = LoadWord(p + k);
                for (int j = 0; j < 3; ++j)
                    c[j] = float(ByteOf(word, at(j)));
            } else {
                for (int j = 0; j < 3; ++j)
                    c[j] = p[k + at(j)];
            }
            float t[3];
            for (int r = 0; r < 3; ++r)
                t[r] = m[r][0] * c[0] + m[r][1] * c[1] + m[r][2] * c[2] + m[r][3];
            if constexpr (sizeof(C) == 1) {
                // Read again, not kept from above: in place the alpha is the same byte either way.
                uint32_t out = LoadWord(p + k) & (0xFFu << (8 * A));
                for (int r = 0; r < 3; ++r)
                    out |= uint32_t(detail::Saturate8u(t[r])) << (8 * at(r));
                std::memcpy(o + k, &out, 4);
            } else {
                o[k + A] = p[k + A];
                for (int r = 0; r < 3; ++r)
                    o[k + at(r)] = std::max(0.0f, std::min(t[r], 1.0f));  // NaN as 0, as ClampValues holds it
            }
        }
    });
}

}  // namespace

void CColorTwist::RotateColor(float matrix[5][5], float degrees, int i, int j, int before) {
    const float radians = degrees * 0.017453292f;
    Matrix rotation;
    Identity(rotation);
    rotation[i][i] = rotation[j][j] = std::cos(radians);
    rotation[j][i] = std::sin(radians);
    rotation[i][j] = -std::sin(radians);
    if (before)
        Multiply(rotation, matrix, matrix);
    else
        Multiply(matrix, rotation, matrix);
}

// Tilts the grey axis onto channel 0, shears so that the luminance plane stays put, rotates about
// channel 0, and tilts back.
void CColorTwist::RotateHue(float matrix[5][5], float degrees) {
    Matrix tilt;
    Identity(tilt);
    RotateColor(tilt, 45.0f, 1, 0, 0);
    RotateColor(tilt, -35.0f, 0, 2, 1);

    const float luminance[4] = {0.082f, 0.6094f, 0.3086f, 1.0f};
    float w[4];
    for (int j = 0; j < 4; ++j) {
        w[j] = tilt[4][j];
        for (int k = 0; k < 4; ++k)
            w[j] += luminance[k] * tilt[k][j];
    }
    const float z = w[0] / w[2];

    Matrix shear;
    Identity(shear);
    shear[1][0] = z;
    Multiply(shear, tilt, tilt);

    Matrix untilt;
    Identity(untilt);
    untilt[1][0] = -z;
    RotateColor(untilt, 35.0f, 0, 2, 1);
    RotateColor(untilt, -45.0f, 1, 0, 1);

    Multiply(tilt, matrix, matrix);
    RotateColor(matrix, degrees, 2, 1, 1);
    Multiply(untilt, matrix, matrix);
}

bool CColorTwist::GetMatrix(float contrast, float brightness, float saturation, float hue, unsigned tint, float tintAmount,
                            PixelFormat format, float matrix[3][4], bool nativeOrder) {
    const float k = contrast < 0.5f ? 2.0f * 0.4575f * contrast : 1.0f - 2.0f * 0.5425f * (1.0f - contrast);
    const float gain = k * k * 3.8f + 0.2f;
    const float s = static_cast<float>(3.0 * std::pow(static_cast<double>(saturation), 1.5849599838256836));

    float d = 2.0f * brightness - 1.0f, e = 2.0f * tintAmount - 1.0f;
    if (format == kPixelFormatBGRA8 || format == kPixelFormatARGB8) {
        d *= 255.0f;
        e *= 255.0f;
    }
    const float blue = (tint >> 16) & 0xFF, green = (tint >> 8) & 0xFF, red = tint & 0xFF;
    const float offsets[3] = {d + e * (blue / 255.0f - 0.5f), d + e * (green / 255.0f - 0.5f), d + e * (red / 255.0f - 0.5f)};

    Matrix m, step;
    Identity(m);
    Identity(step);
    for (int c = 0; c < 3; ++c)
        step[c][c] = gain;
    Multiply(m, step, m);

    Identity(step);
    for (int c = 0; c < 3; ++c)
        step[4][c] = offsets[c];
    Multiply(step, m, m);

    // Saturation: channel 0 carries the weight 0.3086 here, unlike the hue step's luminance vector.
    const float w0 = 0.3086f * (1.0f - s), w1 = 0.6094f * (1.0f - s), w2 = 0.082f * (1.0f - s);
    const Matrix sat = {
        {s + w0, w0, w0, 0, 0}, {w1, s + w1, w1, 0, 0}, {w2, w2, s + w2, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}};
    Multiply(sat, m, m);

    RotateHue(m, 180.0f - 360.0f * hue);

    for (int r = 0; r < 3; ++r) {
        matrix[r][0] = m[0][r];
        matrix[r][1] = m[1][r];
        matrix[r][2] = m[2][r];
        matrix[r][3] = m[4][r];
    }
    if (!nativeOrder) {
        for (int c = 0; c < 4; ++c)
            std::swap(matrix[0][c], matrix[2][c]);
        for (int r = 0; r < 3; ++r)
            std::swap(matrix[r][0], matrix[r][2]);
    }
    return true;
}

bool CColorTwist::GetMatrix(float contrast, float brightness, float saturation, float hue, PixelFormat format,
                            float matrix[3][4], bool nativeOrder) {
    return GetMatrix(contrast, brightness, saturation, hue, 0xFFFFFFFF, 0.5f, format, matrix, nativeOrder);
}

bool CColorTwist::ClampValues(CFrame* frame) {
    FrameArg f = Describe(frame);
    if (f.m_kind != FrameKind::Color32f || f.m_pfPixelFormat != kPixelFormatBGRA32F)
        return false;
    const int n = f.m_nWidth * 4;
    ForEachRow(f.m_nHeight, [=](int y) IMAGING_ROW {
        float* p = f.Row<float>(y);
        for (int i = 0; i < n; ++i)
            p[i] = std::max(0.0f, std::min(p[i], 1.0f));  // NaN as 0
    });
    return true;
}

bool CColorTwist::Process(CFrame* src, CFrame* dst, float contrast, float brightness, float saturation, float hue,
                          unsigned tint, float tintAmount, MemoryAllocator& allocator) {
    FrameArg s = Describe(src), d = Describe(dst);
    if (!s.IsValid() || d.m_kind != s.m_kind)
        return false;
    const PixelFormat format = s.m_pfPixelFormat;
    if (!s.IsColor())
        return CCopy().Process(src, dst);

    const IppiSize size = Overlap({&s, &d});
    float matrix[3][4];
    GetMatrix(contrast, brightness, saturation, hue, tint, tintAmount, format, matrix, true);

    // The twist always runs on BGRA order with alpha as the skipped fourth channel; ARGB frames go
    // through work frames in BGRA order.
    bool ok = false;
    if (format == kPixelFormatBGRA8 && d.m_pfPixelFormat == format && size.width > 0 && size.height > 0 && PixelByPixelSafe(s, d, size)) {
        TwistFrame<uint8_t, false>(s, d, size, matrix);
        return true;
    } else if (format == kPixelFormatBGRA32F && d.m_pfPixelFormat == format && size.width > 0 && size.height > 0 &&
               size.width == d.m_nWidth && size.height == d.m_nHeight && PixelByPixelSafe(s, d, size)) {
        // The clamp below holds the whole destination; in one pass only where the overlap is all of it.
        TwistFrame<float, false>(s, d, size, matrix);
        return true;
    } else if (format == kPixelFormatBGRA8) {
        ok = ippiColorTwist32f_8u_AC4R(s.Row<Ipp8u>(0), int(s.m_nStep), d.Row<Ipp8u>(0), int(d.m_nStep), size, matrix) == ippStsNoErr;
    } else if (format == kPixelFormatBGRA32F) {
        ok = ippiColorTwist_32f_AC4R(s.Row<Ipp32f>(0), int(s.m_nStep), d.Row<Ipp32f>(0), int(d.m_nStep), size, matrix) == ippStsNoErr &&
             ClampValues(dst);
    } else if (d.m_pfPixelFormat == format && PixelByPixelSafe(s, d, size)) {
        // The work frames are still taken from the host, so that a host out of memory fails the
        // twist as it always has; they are never written, so their pages are never touched.
        const bool bytes = format == kPixelFormatARGB8;
        const PixelFormat work = bytes ? kPixelFormatBGRA8 : kPixelFormatBGRA32F;
        CFrame a, b;
        if (!a.Init(size.width, size.height, s.m_nDepth, &allocator, work, src->m_bFlipped) ||
            !b.Init(size.width, size.height, s.m_nDepth, &allocator, work, src->m_bFlipped))
        {
            CCopyPlane().Process(src, dst, 0, 0);
            return false;
        }
        if (bytes)
            TwistFrame<uint8_t, true>(s, d, size, matrix);
        else
            TwistFrame<float, true>(s, d, size, matrix);
        return true;
    } else {
        const bool bytes = format == kPixelFormatARGB8;
        const PixelFormat work = bytes ? kPixelFormatBGRA8 : kPixelFormatBGRA32F;
        CFrame a, b;
        ok = a.Init(size.width, size.height, s.m_nDepth, &allocator, work, src->m_bFlipped) &&
             b.Init(size.width, size.height, s.m_nDepth, &allocator, work, src->m_bFlipped) &&
             CChannelReverse().Process(src, &a) && CCopyPlane().Process(&a, &b, 3, 3);
        if (ok && bytes)
            ok = ippiColorTwist32f_8u_AC4R(a.m_pBuffer, a.m_nByteSpan, b.m_pBuffer, b.m_nByteSpan, size, matrix) == ippStsNoErr;
        else if (ok)
            ok = ippiColorTwist_32f_AC4R(reinterpret_cast<Ipp32f*>(a.m_pBuffer), a.m_nByteSpan, reinterpret_cast<Ipp32f*>(b.m_pBuffer),
                                         b.m_nByteSpan, size, matrix) == ippStsNoErr &&
                 ClampValues(&b);
        ok = ok && CChannelReverse().Process(&b, dst);
    }
    // Whatever happened to the colours, the destination's alpha is the source's.
    const int alpha = AlphaChannel(format);
    return CCopyPlane().Process(src, dst, alpha, alpha) && ok;
}

bool CColorTwist::Process(CFrame* src, CFrame* dst, float contrast, float brightness, float saturation, float hue,
                          MemoryAllocator& allocator) {
    return Process(src, dst, contrast, brightness, saturation, hue, 0xFFFFFFFF, 0.5f, allocator);
}

}  // namespace Processors
