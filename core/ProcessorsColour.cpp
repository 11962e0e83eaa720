// Tinted monochrome, the library's HSV form, and the in-place float operations.
#include <algorithm>
#include <cstdint>

#include "core/Processors.h"
#include "platform/imaging/RowLoop.h"

namespace Processors {

using namespace imaging;

namespace {

bool Ok(IppStatus status) { return status == ippStsNoErr; }
int Step(const FrameArg& f) { return static_cast<int>(f.m_nStep); }

bool SameColorKind(const FrameArg& a, const FrameArg& b) { return a.IsColor() && a.m_kind == b.m_kind; }

// Hue, saturation and value of (X, Y, Z), each 0..1, hue as a fraction of a turn. The library's
// form puts blue in X and red in Z; ties go to X, then Y.
IMAGING_ROW inline void ToHSV(float X, float Y, float Z, float& H, float& S, float& V) {
    V = std::max(X, std::max(Y, Z));
    const float m = std::min(X, std::min(Y, Z));
    if (V > 0.0f && V > m) {
        const float d = V - m;
        S = d / V;
        const float x = (V - X) / d, y = (V - Y) / d, z = (V - Z) / d;
        float hue = X == V ? 60.0f * (z - y) : Y == V ? 60.0f * (2.0f + x - z) : 60.0f * (4.0f + y - x);
        if (hue < 0.0f)
            hue += 360.0f;
        H = hue / 360.0f;
    } else {
        H = 0.0f;
        S = 0.0f;
    }
}

//    t:  -1 ... 0 ... 1 ... 2 ... 3 ... 4 ... 5      (hue / 60, folded so 300..360 is -1..0)
//  max:  X . . . . . X | Y . . . . . Y | Z . . . . Z
IMAGING_ROW inline void FromHSV(float degrees, float S, float V, float& X, float& Y, float& Z) {
    if (!(S > 0.0f)) {
        X = Y = Z = V;
        return;
    }
    float t = degrees;
    if (t >= 300.0f)
        t -= 360.0f;
    t /= 60.0f;
    const float m = (1.0f - S) * V, d = V - m;
    if (t >= -1.0f && t <= 1.0f) {
        X = V;
        if (t < 0.0f) {
            Y = m;
            Z = m - t * d;
        } else {
            Y = m + t * d;
            Z = m;
        }
    } else if (t > 1.0f && t <= 3.0f) {
        const float u = (t - 2.0f) * d;
        Y = V;
        X = u < 0.0f ? m - u : m;
        Z = u < 0.0f ? m : m + u;
    } else if (t > 3.0f && t < 5.0f) {
        const float u = (t - 4.0f) * d;
        Z = V;
        X = u < 0.0f ? m : m + u;
        Y = u < 0.0f ? m - u : m;
    } else {
        X = Y = Z = 0.0f;  // out of range, or not a number
    }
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
        ForEachRow(size.height, [=](int y) IMAGING_ROW {
            const T* p = s.Row<const T>(y);
            T* o = d.Row<T>(y);
            for (int x = 0; x < w; ++x) {
                const T q = p[x];
                const float lum = 0.298f * q.r + 0.586f * q.g + 0.113f * q.b;
                T r;
                if constexpr (T::kFloat) {
                    const float l = std::min(lum, 1.0f);
                    r.r = tr / 255.0f * l;
                    r.g = tg / 255.0f * l;
                    r.b = tb / 255.0f * l;
                } else {
                    const float l = lum / 255.0f;
                    r.r = uint8_t(int(tr * l));
                    r.g = uint8_t(int(tg * l));
                    r.b = uint8_t(int(tb * l));
                }
                r.a = q.a;  // the caller restores alpha itself; the source's is the natural value
                o[x] = r;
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
        ForEachRow(size.height, [=](int y) IMAGING_ROW {
            const T* p = s.Row<const T>(y);
            C* o = d.Row<C>(y);
            for (int x = 0; x < w; ++x) {
                const T q = p[x];
                float h, sat, v;
                if constexpr (T::kFloat) {
                    ToHSV(q.b, q.g, q.r, h, sat, v);
                    o[4 * x] = h;
                    o[4 * x + 1] = sat;
                    o[4 * x + 2] = v;
                } else {
                    ToHSV(q.b / 255.0f, q.g / 255.0f, q.r / 255.0f, h, sat, v);
                    o[4 * x] = uint8_t(int(h * 255.0f));
                    o[4 * x + 1] = uint8_t(int(sat * 255.0f));
                    o[4 * x + 2] = uint8_t(int(v * 255.0f));
                }
                o[4 * x + 3] = q.a;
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
    if (d.m_pfPixelFormat == kPixelFormatBGRA8)
        return Ok(ippiHSVToRGB_8u_AC4R(s.Row<Ipp8u>(0), Step(s), d.Row<Ipp8u>(0), Step(d), size)) &&
               CCopyPlane().Process(src, dst, 3, 3);
    return DispatchPixelFormat(d.m_pfPixelFormat, false, [&](auto tag) {
        using T = typename decltype(tag)::Type;
        using C = typename T::Channel;
        const int w = size.width;
        ForEachRow(size.height, [=](int y) IMAGING_ROW {
            const C* p = s.Row<const C>(y);
            T* o = d.Row<T>(y);
            for (int x = 0; x < w; ++x) {
                const C h = p[4 * x], sat = p[4 * x + 1], v = p[4 * x + 2], a = p[4 * x + 3];
                float X, Y, Z;
                T r;
                if constexpr (T::kFloat) {
                    FromHSV(h * 360.0f, sat, v, X, Y, Z);
                    r.b = X;
                    r.g = Y;
                    r.r = Z;
                } else {
                    FromHSV(h * 360.0f / 255.0f, sat / 255.0f, v / 255.0f, X, Y, Z);
                    r.b = uint8_t(int(X * 255.0f));
                    r.g = uint8_t(int(Y * 255.0f));
                    r.r = uint8_t(int(Z * 255.0f));
                }
                r.a = a;
                o[x] = r;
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
