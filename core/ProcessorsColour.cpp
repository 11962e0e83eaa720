// Tinted monochrome, the library's HSV form, and the in-place float operations.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/Processors.h"
#include "platform/imaging/RowLoop.h"

namespace Processors {

using namespace imaging;

namespace {

bool Ok(IppStatus status) { return status == ippStsNoErr; }
int Step(const FrameArg& f) { return static_cast<int>(f.m_nStep); }

bool SameColorKind(const FrameArg& a, const FrameArg& b) { return a.IsColor() && a.m_kind == b.m_kind; }

// Hue, saturation and value of (X, Y, Z), each 0..1, hue as a fraction of a turn. The library's
// form puts blue in X and red in Z; ties go to X, then Y. Written as selects, without branches, so
// that whole rows vectorise; a grey or black pixel divides by 1 and its results are then dropped.
IMAGING_ROW inline void ToHSV(float X, float Y, float Z, float& H, float& S, float& V) {
    V = std::max(X, std::max(Y, Z));
    const float m = std::min(X, std::min(Y, Z));
    const bool chroma = V > 0.0f && V > m;
    const float d = chroma ? V - m : 1.0f;
    const float x = (V - X) / d, y = (V - Y) / d, z = (V - Z) / d;
    float hue = X == V ? 60.0f * (z - y) : Y == V ? 60.0f * (2.0f + x - z) : 60.0f * (4.0f + y - x);
    hue = hue < 0.0f ? hue + 360.0f : hue;
    H = chroma ? hue / 360.0f : 0.0f;
    S = chroma ? d / (V > 0.0f ? V : 1.0f) : 0.0f;
}

//    t:  -1 ... 0 ... 1 ... 2 ... 3 ... 4 ... 5      (hue / 60, folded so 300..360 is -1..0)
//  max:  X . . . . . X | Y . . . . . Y | Z . . . . Z
// Out of range (or not a number) gives black; no saturation gives grey V.
IMAGING_ROW inline void FromHSV(float degrees, float S, float V, float& X, float& Y, float& Z) {
    const float t = (degrees >= 300.0f ? degrees - 360.0f : degrees) / 60.0f;
    const float m = (1.0f - S) * V, d = V - m;
    const bool first = t >= -1.0f && t <= 1.0f, second = t > 1.0f && t <= 3.0f, third = t > 3.0f && t < 5.0f;
    // The offset from the sector's centre, times d: the channel after the maximum rises past the
    // centre, the one before it falls back towards m.
    const float u = (first ? t : second ? t - 2.0f : t - 4.0f) * d;
    const float rising = m + (u < 0.0f ? 0.0f : u), falling = m - (u < 0.0f ? u : 0.0f);
    const bool valid = first || second || third;
    const float x = !valid ? 0.0f : first ? V : second ? falling : rising;
    const float y = !valid ? 0.0f : first ? rising : second ? V : falling;
    const float z = !valid ? 0.0f : first ? falling : second ? rising : V;
    const bool grey = !(S > 0.0f);
    X = grey ? V : x;
    Y = grey ? V : y;
    Z = grey ? V : z;
}

}  // namespace

bool CMonoChrome::Process(CFrame* src, CFrame* dst, unsigned tint) {
    FrameArg s = Describe(src), d = Describe(dst);
    if (!SameColorKind(s, d))
        return false;
    IppiSize size = Overlap({&s, &d});
    const float tr = tint & 0xFF, tg = (tint >> 8) & 0xFF, tb = (tint >> 16) & 0xFF;
    return DispatchPixelFormat(s.m_pfPixelFormat, false, [&](auto tag) {
        using T = typename decltype(tag)::Type;
        const int w = size.width;
        using C = typename T::Channel;
        using I = ChannelIndex<T>;
        ForEachRow(size.height, [=](int y) IMAGING_ROW {
            const C* p = s.Row<const C>(y);
            C* o = d.Row<C>(y);
            for (int x = 0; x < w; ++x) {
                const int k = 4 * x;
                // The caller restores alpha itself; the source's is the natural value.
                if constexpr (T::kFloat) {
                    const float lum = 0.298f * p[k + I::r] + 0.586f * p[k + I::g] + 0.113f * p[k + I::b];
                    const float l = std::min(lum, 1.0f);
                    o[k + I::r] = tr / 255.0f * l;
                    o[k + I::g] = tg / 255.0f * l;
                    o[k + I::b] = tb / 255.0f * l;
                    o[k + I::a] = p[k + I::a];
                } else {
                    // Whole pixels as words (see LoadWord), so the loop runs on eight pixels at once.
                    const uint32_t word = LoadWord(p + k);
                    const float lum = 0.298f * float(ByteOf(word, I::r)) + 0.586f * float(ByteOf(word, I::g)) +
                                      0.113f * float(ByteOf(word, I::b));
                    const float l = lum / 255.0f;
                    const uint32_t out = (word & (0xFFu << (8 * I::a))) | (uint32_t(int(tr * l)) & 0xFFu) << (8 * I::r) |
                                         (uint32_t(int(tg * l)) & 0xFFu) << (8 * I::g) |
                                         (uint32_t(int(tb * l)) & 0xFFu) << (8 * I::b);
                    std::memcpy(o + k, &out, 4);
                }
            }
        });
        return true;
    });
}

void CRGBToHSV::HSVAFromBGRA(const VideoSampleFloat& p, float hsva[4]) {
    ToHSV(p.b, p.g, p.r, hsva[0], hsva[1], hsva[2]);
    hsva[3] = p.a;
}

void CRGBToHSV::HSVAFromARGB(const VideoSampleSwappedFloat& p, float hsva[4]) {
    ToHSV(p.b, p.g, p.r, hsva[0], hsva[1], hsva[2]);
    hsva[3] = p.a;
}

bool CRGBToHSV::Process(CFrame* src, CFrame* dst) {
    FrameArg s = Describe(src), d = Describe(dst);
    if (!SameColorKind(s, d))
        return false;
    IppiSize size = Overlap({&s, &d});
    if (s.m_pfPixelFormat == kPixelFormatBGRA8 && PixelByPixelSafe(s, d, size))
        return Ok(RGBToHSV_8u_C4R(s.Row<Ipp8u>(0), Step(s), d.Row<Ipp8u>(0), Step(d), size));
    if (s.m_pfPixelFormat == kPixelFormatBGRA8) {
        // The primitive reads byte 0 (blue) as its red, which is the library's exchange; the copy
        // carries alpha.
        return CCopy().Process(src, dst) &&
               Ok(ippiRGBToHSV_8u_AC4R(s.Row<Ipp8u>(0), Step(s), d.Row<Ipp8u>(0), Step(d), size));
    }
    return DispatchPixelFormat(s.m_pfPixelFormat, false, [&](auto tag) {
        using T = typename decltype(tag)::Type;
        using C = typename T::Channel;
        const int w = size.width;
        using I = ChannelIndex<T>;
        ForEachRow(size.height, [=](int y) IMAGING_ROW {
            const C* p = s.Row<const C>(y);
            C* o = d.Row<C>(y);
            for (int x = 0; x < w; ++x) {
                const int k = 4 * x;
                // Alpha is read before anything is written: in place, an ARGB pixel's alpha is where
                // the hue goes.
                const C a = p[k + I::a];
                float h, sat, v;
                if constexpr (T::kFloat) {
                    ToHSV(p[k + I::b], p[k + I::g], p[k + I::r], h, sat, v);
                    o[k] = h;
                    o[k + 1] = sat;
                    o[k + 2] = v;
                } else {
                    ToHSV(p[k + I::b] / 255.0f, p[k + I::g] / 255.0f, p[k + I::r] / 255.0f, h, sat, v);
                    o[k] = uint8_t(int(h * 255.0f));
                    o[k + 1] = uint8_t(int(sat * 255.0f));
                    o[k + 2] = uint8_t(int(v * 255.0f));
                }
                o[k + 3] = a;
            }
        });
        return true;
    });
}

bool CHSVToRGB::Process(CFrame* src, CFrame* dst) {
    FrameArg s = Describe(src), d = Describe(dst);
    if (!SameColorKind(d, s))
        return false;
    IppiSize size = Overlap({&s, &d});
    if (d.m_pfPixelFormat == kPixelFormatBGRA8 && PixelByPixelSafe(s, d, size))
        return Ok(HSVToRGB_8u_C4R(s.Row<Ipp8u>(0), Step(s), d.Row<Ipp8u>(0), Step(d), size));
    if (d.m_pfPixelFormat == kPixelFormatBGRA8)
        return Ok(ippiHSVToRGB_8u_AC4R(s.Row<Ipp8u>(0), Step(s), d.Row<Ipp8u>(0), Step(d), size)) &&
               CCopyPlane().Process(src, dst, 3, 3);
    return DispatchPixelFormat(d.m_pfPixelFormat, false, [&](auto tag) {
        using T = typename decltype(tag)::Type;
        using C = typename T::Channel;
        const int w = size.width;
        using I = ChannelIndex<T>;
        ForEachRow(size.height, [=](int y) IMAGING_ROW {
            const C* p = s.Row<const C>(y);
            C* o = d.Row<C>(y);
            for (int x = 0; x < w; ++x) {
                const int k = 4 * x;
                const C h = p[k], sat = p[k + 1], v = p[k + 2], a = p[k + 3];
                float X, Y, Z;
                if constexpr (T::kFloat) {
                    FromHSV(h * 360.0f, sat, v, X, Y, Z);
                    o[k + I::b] = X;
                    o[k + I::g] = Y;
                    o[k + I::r] = Z;
                } else {
                    FromHSV(h * 360.0f / 255.0f, sat / 255.0f, v / 255.0f, X, Y, Z);
                    o[k + I::b] = uint8_t(int(X * 255.0f));
                    o[k + I::g] = uint8_t(int(Y * 255.0f));
                    o[k + I::r] = uint8_t(int(Z * 255.0f));
                }
                o[k + I::a] = a;
            }
        });
        return true;
    });
}

// ---------------------------------------------------------------------------------------------

namespace {

// The in-place float operations take float BGRA or ARGB frames with pixels, whole.
bool FloatFrame(const FrameArg& f) { return f.m_kind == FrameKind::Color32f && f.m_nWidth > 0 && f.m_nHeight > 0; }
IppiSize Whole(const FrameArg& f) { return IppiSize{f.m_nWidth, f.m_nHeight}; }

}  // namespace

bool CSqrInPlace::Process(CFrame* frame) {
    FrameArg f = Describe(frame);
    return FloatFrame(f) && Ok(ippiSqr_32f_C4IR(f.Row<Ipp32f>(0), Step(f), Whole(f)));
}

bool CSqrtInPlace::Process(CFrame* frame) {
    FrameArg f = Describe(frame);
    return FloatFrame(f) && Ok(ippiSqrt_32f_C4IR(f.Row<Ipp32f>(0), Step(f), Whole(f)));
}

bool CThresholdLTInPlace::Process(CFrame* frame, const float* levels) {
    FrameArg f = Describe(frame);
    return levels && FloatFrame(f) && Ok(ippiThreshold_LTVal_32f_C4IR(f.Row<Ipp32f>(0), Step(f), Whole(f), levels, levels));
}

}  // namespace Processors
