// Weighted sums, blends, inversion and alpha.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/Processors.h"
#include "platform/imaging/RowLoop.h"
#include "platform/imaging/internal.h"

namespace Processors {

using namespace imaging;

namespace {

// Anything but ippStsNoErr counts as failure, including the positive codes the primitives use for
// warnings.
bool Ok(IppStatus status) { return status == ippStsNoErr; }
// Loses nothing: Describe fills m_nStep from an int, and it is ptrdiff_t so that row offsets are
// computed wide.
int Step(const FrameArg& f) { return static_cast<int>(f.m_nStep); }
int Channels(FrameKind kind) { return kind == FrameKind::Color8 || kind == FrameKind::Color32f ? 4 : 1; }
bool IsFloat(FrameKind kind) { return kind == FrameKind::Color32f || kind == FrameKind::Gray32f; }

// Every frame valid and of the first one's kind.
bool SameKind(std::initializer_list<const FrameArg*> frames) {
    // The list must not be empty, as its first entry is read unchecked. Kinds are compared, not
    // formats, so BGRA8 and ARGB8 frames pass together and the caller then goes by the first
    // frame's channel order.
    const FrameArg* first = *frames.begin();
    return first->IsValid() && std::all_of(frames.begin(), frames.end(), [&](const FrameArg* f) { return f->m_kind == first->m_kind; });
}

// 0..1, NaN as 0.
float Unit(float v) { return std::max(0.0f, std::min(v, 1.0f)); }

// out = fn(a, b) sample by sample, every channel of the overlap.
template <class T, class Fn>
void ForEachSample(const FrameArg& out, const FrameArg& a, const FrameArg& b, IppiSize size, Fn fn) {
    // Counts samples, not pixels, so in colour frames fn also runs on alpha. The callers have
    // passed SameKind, which is why out's channel count holds for a and b too.
    const int n = size.width * Channels(out.m_kind);
    ForEachRow(size.height, [=](int y) IMAGING_ROW {
        T* o = out.Row<T>(y);
        const T* pa = a.Row<const T>(y);
        const T* pb = b.Row<const T>(y);
        for (int i = 0; i < n; ++i)
            o[i] = fn(pa[i], pb[i]);
    });
}

// Two pictures of `height` rows of `rowBytes` share no byte.
bool Disjoint(const Ipp8u* a, int aStep, const Ipp8u* b, int bStep, int height, int rowBytes) {
    // The height must be at least 1. A negative step puts the last row lowest, hence the min and
    // max; rowBytes then extends the higher row to its end. Interleaved pictures count as
    // overlapping even if no byte is shared.
    auto range = [&](const Ipp8u* p, int step) {
        const uintptr_t first = reinterpret_cast<uintptr_t>(p), last = first + uintptr_t(ptrdiff_t(step) * (height - 1));
        return std::pair{std::min(first, last), std::max(first, last) + uintptr_t(rowBytes)};
    };
    const auto [a0, a1] = range(a, aStep);
    const auto [b0, b1] = range(b, bStep);
    return a1 <= b0 || b1 <= a0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool CAdd::Process(CFrame* first, CFrame* second, int a, int b) {
    FrameArg f = Describe(first), s = Describe(second);
    if (!SameKind({&f, &s}))
        return false;
    // Clamping comes before the overloads run, because they narrow the weights to Ipp8u or
    // multiply them in 16 bits: an unclamped 256 would become 0 as a byte.
    a = std::clamp(a, 0, 255);
    b = std::clamp(b, 0, 255);
    IppiSize size = Overlap({&f, &s});
    const int channels = Channels(f.m_kind);
    if (IsFloat(f.m_kind))
        return Process(f.Row<Ipp32f>(0), Step(f), s.Row<Ipp32f>(0), Step(s), size, channels, a, b);
    return Process(f.Row<Ipp8u>(0), Step(f), s.Row<Ipp8u>(0), Step(s), size, channels, a, b);
}

// Chooses between a single combined pass and the primitives. The sum ends up in second, and first
// is left scaled unless the 128/128 average is taken.
bool CAdd::Process(Ipp8u* first, int firstStep, Ipp8u* second, int secondStep, IppiSize size, int channels, int a, int b) {
    const int n = size.width * channels;
    // The combined pass writes both pictures as it goes, so it needs them disjoint; with overlap,
    // a scaled sample could be read again as input. Shared buffers, empty sizes and short steps go
    // on to the primitives, which work in separate full passes and report their own status.
    if (!(channels == 4 && a == 128 && b == 128) && first && second && size.width > 0 && size.height > 0 &&
        std::abs(firstStep) >= n && std::abs(secondStep) >= n && Disjoint(first, firstStep, second, secondStep, size.height, n)) {
        // Both scalings and the sum in one pass, each sample as the three primitives leave it.
        const uint16_t ha = uint16_t(a), hb = uint16_t(b);
        ForEachRow(size.height, [=](int y) IMAGING_ROW {
            Ipp8u* p = first + ptrdiff_t(firstStep) * y;
            Ipp8u* q = second + ptrdiff_t(secondStep) * y;
            for (int i = 0; i < n; ++i) {
                // Weights and samples are at most 255, so a product is at most 65025 and fits 16
                // bits.
                const uint16_t x = detail::Div255Round(uint16_t(p[i] * ha)), z = detail::Div255Round(uint16_t(q[i] * hb));
                p[i] = Ipp8u(x);
                // Two scaled samples can reach 510, so the sum is formed in 16 bits and capped:
                // 200 + 100 is stored as 255.
                q[i] = Ipp8u(std::min(uint16_t(x + z), uint16_t(255)));
            }
        });
        return true;
    }
    if (channels == 4) {
        // Weights of 128 are taken as exact halves: the scale factor 1 divides the sum by 2, so
        // 200 and 100 give 150 and first stays unchanged.
        if (a == 128 && b == 128)
            return Ok(ippiAdd_8u_C4IRSfs(first, firstStep, second, secondStep, size, 1));
        const Ipp8u va[4] = {Ipp8u(a), Ipp8u(a), Ipp8u(a), Ipp8u(a)}, vb[4] = {Ipp8u(b), Ipp8u(b), Ipp8u(b), Ipp8u(b)};
        // The order matters: both pictures must be scaled before the sum. The && stops at the
        // first failure, so a false result can leave first, or both, already scaled.
        return Ok(ippiMulCScale_8u_C4IR(va, first, firstStep, size)) && Ok(ippiMulCScale_8u_C4IR(vb, second, secondStep, size)) &&
               Ok(ippiAdd_8u_C4IRSfs(first, firstStep, second, secondStep, size, 0));
    }
    // One-channel pictures have no shortcut for 128/128; they are weighted by 128/255 and first is
    // scaled.
    return Ok(ippiMulCScale_8u_C1IR(Ipp8u(a), first, firstStep, size)) && Ok(ippiMulCScale_8u_C1IR(Ipp8u(b), second, secondStep, size)) &&
           Ok(ippiAdd_8u_C1IRSfs(first, firstStep, second, secondStep, size, 0));
}

// Same plan as the byte overload but without a cap, so sums above 1 are kept in second.
bool CAdd::Process(Ipp32f* first, int firstStep, Ipp32f* second, int secondStep, IppiSize size, int channels, int a, int b) {
    const Ipp32f fa = a / 255.0f, fb = b / 255.0f;
    if (channels == 4) {
        // Adding first and halving afterwards touches only second. The factor is 0.5, not 128/255,
        // which would be about 0.502.
        if (a == 128 && b == 128) {
            static const Ipp32f fScaleFactor[4] = {0.5f, 0.5f, 0.5f, 0.5f};
            return Ok(ippiAdd_32f_C4IR(first, firstStep, second, secondStep, size)) &&
                   Ok(ippiMulC_32f_C4IR(fScaleFactor, second, secondStep, size));
        }
        const Ipp32f va[4] = {fa, fa, fa, fa}, vb[4] = {fb, fb, fb, fb};
        return Ok(ippiMulC_32f_C4IR(va, first, firstStep, size)) && Ok(ippiMulC_32f_C4IR(vb, second, secondStep, size)) &&
               Ok(ippiAdd_32f_C4IR(first, firstStep, second, secondStep, size));
    }
    return Ok(ippiMulC_32f_C1IR(fa, first, firstStep, size)) && Ok(ippiMulC_32f_C1IR(fb, second, secondStep, size)) &&
           Ok(ippiAdd_32f_C1IR(first, firstStep, second, secondStep, size));
}

// Both weights are limited to 0..1 by Unit before use, so a negative or NaN weight drops its
// picture from the sum.
bool CMix::Process(CFrame* first, CFrame* second, CFrame* out, float a, float b) {
    FrameArg f = Describe(first), s = Describe(second), o = Describe(out);
    if (!SameKind({&f, &s, &o}))
        return false;
    IppiSize size = Overlap({&f, &s, &o});
    if (IsFloat(f.m_kind)) {
        const float wa = Unit(a), wb = Unit(b);
        // With weights that add up to at most 1, samples within 0..1 cannot sum past 1, so the cap
        // is left out. Samples above 1 are therefore not capped on that path.
        if (wa + wb > 1.0f)
            ForEachSample<float>(o, f, s, size, [=](float x, float y) IMAGING_ROW { return std::min(wa * x + wb * y, 1.0f); });
        else
            ForEachSample<float>(o, f, s, size, [=](float x, float y) IMAGING_ROW { return wa * x + wb * y; });
        return true;
    }
    // Weights become integers 0..255, rounded to nearest. 0.5 gives 128, so an even mix has a
    // total of 256 and takes the saturating branch below.
    const unsigned wa = static_cast<unsigned>(Unit(a) * 255.0f + 0.5f), wb = static_cast<unsigned>(Unit(b) * 255.0f + 0.5f);
    // Each product fits 16 bits, so the vectoriser works on sixteen samples at a time. A sum that
    // can pass 255 * 255 is saturated there first: its quotient is clamped to 255 either way.
    const uint16_t ha = uint16_t(wa), hb = uint16_t(wb);
    // Up to a total of 255 the sum is at most 255 * 255 = 65025 and fits 16 bits; from 256 on it
    // can pass that.
    if (wa + wb >= 256) {
        ForEachSample<uint8_t>(o, f, s, size, [=](uint8_t x, uint8_t y) IMAGING_ROW {
            const uint16_t p = uint16_t(x * ha), q = uint16_t(y * hb);
            // A 16-bit sum that wrapped is smaller than either term. Weights 200 and 200 on
            // samples of 255 give p = q = 51000; the sum 102000 wraps to 36464, below p, so it
            // becomes 65535, then 65025, and the result is 255.
            const uint16_t wrapped = uint16_t(p + q), saturated = wrapped < p ? uint16_t(65535) : wrapped;  // stays in 16-bit lanes
            const uint16_t sum = std::min(saturated, uint16_t(255 * 255));
            return static_cast<uint8_t>(sum / uint16_t(255));
        });
    } else {
        ForEachSample<uint8_t>(o, f, s, size, [=](uint8_t x, uint8_t y) IMAGING_ROW {
            // Truncates. Weights 0.6 and 0.4 become 153 and 102, so samples 100 and 50 give (15300
            // + 5100) / 255 = 80.
            return static_cast<uint8_t>(uint16_t(x * ha + y * hb) / uint16_t(255));
        });
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

namespace {

// base * 256 / (255 - blend), truncated. Only quotients below 256 survive the clamp, and there a
// float quotient of these integers is never off by enough to cross an integer: the truncation is
// exact, and it vectorises where an integer division cannot.
IMAGING_ROW inline uint8_t Dodge(uint8_t base, uint8_t blend) {
    // The stand-by divisor 1 only avoids a division by zero; the final selection returns 255 for
    // blend 255, even over base 0. Base 100 with blend 128 gives 25600 / 127 = 201, and blend 0
    // leaves the base as it was.
    const int divisor = blend == 255 ? 1 : 255 - blend;
    const int q = static_cast<int>(float(base * 256) / float(divisor));  // at most 65280
    return static_cast<uint8_t>(blend == 255 ? 255 : std::min(q, 255));
}
// The same in a 32-bit lane, for samples taken from whole words.
IMAGING_ROW inline int Dodge32(int base, int blend) {
    // Must stay in step with the byte Dodge above: gray frames use that one, 8-bit colour frames
    // this one.
    const int divisor = blend == 255 ? 1 : 255 - blend;
    const int q = static_cast<int>(float(base * 256) / float(divisor));
    return blend == 255 ? 255 : std::min(q, 255);
}
IMAGING_ROW inline float Dodge(float base, float blend) {
    return blend == 1.0f ? 1.0f : std::min(base / (1.0f - blend), 1.0f);
}

// T fixes the sample type and channel positions for all three pictures. The byte and float paths
// both leave out's alpha alone, the first by merging it back, the second by not writing it.
template <class T>
void DodgePixels(const FrameArg& base, const FrameArg& blend, const FrameArg& out, IppiSize size, bool mono) {
    using C = typename T::Channel;
    using I = ChannelIndex<T>;
    const int w = size.width;
    // mono as a type, so each variant's loop carries no test.
    auto row = [=](int y, auto spreadRed) IMAGING_ROW {
        constexpr bool spread = decltype(spreadRed)::value;
        const C* p = base.Row<const C>(y);
        const C* q = blend.Row<const C>(y);
        C* o = out.Row<C>(y);
        for (int x = 0; x < w; ++x) {
            const int k = 4 * x;
            if constexpr (T::kFloat) {
                // The three results are worked out before the first write, so a pixel of out that
                // is also the base or blend pixel is not read half changed.
                const C r = Dodge(p[k + I::r], q[k + I::r]);
                const C g = Dodge(p[k + I::g], q[k + I::g]), b = Dodge(p[k + I::b], q[k + I::b]);
                o[k + I::r] = r;
                o[k + I::g] = spread ? r : g;
                o[k + I::b] = spread ? r : b;
            } else {
                // Whole pixels as words (see LoadWord); the alpha byte keeps its value.
                const uint32_t pw = LoadWord(p + k), qw = LoadWord(q + k);
                auto dodge = [=](int c) IMAGING_ROW { return uint32_t(Dodge32(ByteOf(pw, c), ByteOf(qw, c))); };
                const uint32_t r = dodge(I::r), g = spread ? r : dodge(I::g), b = spread ? r : dodge(I::b);
                // Masks out's word down to its alpha byte, then puts the new colours in the other
                // three. With alpha in byte 3 the mask is 0xFF000000. A word store covers four
                // bytes, so without the merge alpha would be lost.
                const uint32_t out = (LoadWord(o + k) & (0xFFu << (8 * I::a))) | r << (8 * I::r) | g << (8 * I::g) | b << (8 * I::b);
                std::memcpy(o + k, &out, 4);
            }
        }
    };
    if (mono)
        ForEachRow(size.height, [=](int y) IMAGING_ROW { row(y, std::true_type{}); });
    else
        ForEachRow(size.height, [=](int y) IMAGING_ROW { row(y, std::false_type{}); });
}

}  // namespace

bool CDodgeBlend::Process(CFrame* base, CFrame* blend, CFrame* out, bool mono) {
    FrameArg p = Describe(base), q = Describe(blend), o = Describe(out);
    if (!SameKind({&p, &q, &o}))
        return false;
    IppiSize size = Overlap({&p, &q, &o});
    // Handled before the dispatch because a depth-1 frame is Gray8 whatever its format says, so
    // the format cannot choose its path. mono has no effect here: there is one channel to compute.
    if (p.m_kind == FrameKind::Gray8) {
        ForEachSample<uint8_t>(o, p, q, size, [](uint8_t x, uint8_t y) IMAGING_ROW { return Dodge(x, y); });
        return true;
    }
    return DispatchPixelFormat(p.m_pfPixelFormat, false, [&](auto tag) {
        DodgePixels<typename decltype(tag)::Type>(p, q, o, size, mono);
        return true;
    });
}

// The source is passed twice to fit the two-input helper, and the second sample is ignored. Alpha
// is inverted along with the colours; CInvertChannel is the way to invert a single channel.
bool CInvert::Process(CFrame* src, CFrame* dst) {
    FrameArg s = Describe(src), d = Describe(dst);
    if (!SameKind({&s, &d}))
        return false;
    IppiSize size = Overlap({&s, &d});
    if (IsFloat(s.m_kind))
        ForEachSample<float>(d, s, s, size, [](float x, float) IMAGING_ROW { return 1.0f - x; });
    else
        ForEachSample<uint8_t>(d, s, s, size, [](uint8_t x, uint8_t) IMAGING_ROW { return uint8_t(255 - x); });
    return true;
}

namespace {

// Sample `first` and every `stride`-th after it in each row of count pixels.
template <class T, class Fn>
void ForEachStrided(const FrameArg& f, int first, int stride, Fn fn) {
    // Covers the frame's own width and height, with no overlap to compute since only one picture
    // is involved.
    const int n = f.m_nWidth;
    ForEachRow(f.m_nHeight, [=](int y) IMAGING_ROW {
        T* p = f.Row<T>(y) + first;
        for (int x = 0; x < n; ++x)
            p[x * stride] = fn(p[x * stride]);
    });
}

}  // namespace

bool CInvertChannel::Process(CFrame* frame, int channel) {
    FrameArg f = Describe(frame);
    // For one-channel frames the channel argument is neither checked nor used. For colour frames
    // it is a position in memory, so 0 is alpha in ARGB but blue in BGRA.
    const bool one = f.m_kind == FrameKind::Gray8 || f.m_kind == FrameKind::Gray32f;
    if (!f.IsValid() || (!one && (channel < 0 || channel > 3)))
        return false;
    // One channel of m_nWidth pixels per row: a view's pitch also spans its parent's other pixels.
    const int first = one ? 0 : channel, stride = one ? 1 : 4;
    if (IsFloat(f.m_kind))
        ForEachStrided<float>(f, first, stride, [](float x) IMAGING_ROW { return 1.0f - x; });
    else
        ForEachStrided<uint8_t>(f, first, stride, [](uint8_t x) IMAGING_ROW { return uint8_t(255 - x); });
    return true;
}

// ---------------------------------------------------------------------------------------------

namespace {

// x / 255 truncated, exact for every x below 2^16, as one multiply and shift in a 32-bit lane.
IMAGING_ROW inline uint32_t Div255(uint32_t x) { return (x * 32897u) >> 23; }

// Hand-written composition for ARGB bytes and both float orders; BGRA bytes go to the primitive.
// Premultiplied is a template argument: the vectoriser cannot select on a loop-invariant bool.
template <class T, bool Premultiplied>
void BlendPixels(const FrameArg& over, const FrameArg& under, const FrameArg& out, IppiSize size) {
    using C = typename T::Channel;
    constexpr int A = ChannelIndex<T>::a;
    const int w = size.width;
    ForEachRow(size.height, [=](int y) IMAGING_ROW {
        const C* s = over.Row<const C>(y);
        const C* u = under.Row<const C>(y);
        C* o = out.Row<C>(y);
        for (int x = 0; x < w; ++x) {
            const int k = 4 * x;
            if constexpr (T::kFloat) {
                // Alpha and both factors are taken before the channel loop. When out is the under
                // picture, ARGB overwrites alpha first, and reading it again for the colours would
                // use the new value. Without Premultiplied the colours are not divided by the
                // resulting alpha, so they come out already weighted by it.
                const float a = s[k + A], keep = 1.0f - a, c = keep * u[k + A];
                for (int ch = 0; ch < 4; ++ch)
                    o[k + ch] = Premultiplied ? keep * u[k + ch] + s[k + ch] : ch == A ? c + a : a * s[k + ch] + c * u[k + ch];
            } else {
                // Every product and sum here stays within 255 * 255 (d <= 255 - a). Whole pixels
                // as words keep each step in a 32-bit lane (see LoadWord).
                const uint32_t ps = LoadWord(s + k), pu = LoadWord(u + k);
                // Straight case traced: over has alpha 128 and colour 200, under has alpha 255 and
                // colour 100. keep is 127, d is 127, the new alpha is 127 + 128 = 255 and the
                // colour is (128 * 200 + 127 * 100) / 255 = 150.
                const uint32_t a = uint32_t(ByteOf(ps, A)), keep = 255 - a;
                const uint32_t d = Div255(uint32_t(ByteOf(pu, A)) * keep);
                uint32_t word = 0;
                for (int ch = 0; ch < 4; ++ch) {
                    const uint32_t sp = uint32_t(ByteOf(ps, ch)), up = uint32_t(ByteOf(pu, ch));
                    uint32_t v;
                    // Alpha follows the same formula as the colours here. The cap catches colours
                    // larger than their alpha, whose sum could pass 255 and spill into the next
                    // byte of the word.
                    if constexpr (Premultiplied)
                        v = std::min(Div255(up * keep) + sp, 255u);
                    else
                        v = ch == A ? d + a : Div255(a * sp + d * up);
                    word |= v << (8 * ch);
                }
                std::memcpy(o + k, &word, 4);
            }
        }
    });
}

}  // namespace

bool CAlphaBlend::Process(CFrame* over, CFrame* under, CFrame* out, bool premultiplied) {
    // Checked here because the frames are dereferenced on the next lines, before Describe could
    // turn a null into an invalid argument.
    if (!over || !under || !out)
        return false;
    const FrameParams o = over->GetFrameParams(), u = under->GetFrameParams();
    FrameParams d = out->GetFrameParams();
    return Process(&o, &u, &d, premultiplied);
}

bool CAlphaBlend::Process(const FrameParams* over, const FrameParams* under, FrameParams* out, bool premultiplied) {
    FrameArg s = Describe(over), u = Describe(under), d = Describe(out);
    // One-channel frames are refused as they hold no alpha to composite with.
    if (!SameKind({&s, &u, &d}) || !s.IsColor())
        return false;
    IppiSize size = Overlap({&s, &u, &d});
    if (s.m_pfPixelFormat == kPixelFormatBGRA8)
        return Ok(ippiAlphaComp_8u_AC4R(s.Row<Ipp8u>(0), Step(s), u.Row<Ipp8u>(0), Step(u), d.Row<Ipp8u>(0), Step(d), size,
                                        premultiplied ? ippAlphaOverPremul : ippAlphaOver));
    return DispatchPixelFormat(s.m_pfPixelFormat, false, [&](auto tag) {
        using T = typename decltype(tag)::Type;
        // Turns the run-time flag into the template argument, so the choice is made once per call
        // instead of once per pixel.
        if (premultiplied)
            BlendPixels<T, true>(s, u, d, size);
        else
            BlendPixels<T, false>(s, u, d, size);
        return true;
    });
}

// Straight to premultiplied, refusing one-channel frames. Running it twice on the same picture
// multiplies the colours by alpha twice.
bool CAlphaPremul::Process(CFrame& src, CFrame& dst) {
    FrameArg s = Describe(&src), d = Describe(&dst);
    if (!SameKind({&s, &d}) || !s.IsColor())
        return false;
    IppiSize size = Overlap({&s, &d});
    // The AC4 form of the primitive leaves the destination's alpha as it is, matching the two
    // paths below.
    if (s.m_pfPixelFormat == kPixelFormatBGRA8)
        return Ok(ippiAlphaPremul_8u_AC4R(s.Row<Ipp8u>(0), Step(s), d.Row<Ipp8u>(0), Step(d), size));
    return DispatchPixelFormat(s.m_pfPixelFormat, false, [&](auto tag) {
        using T = typename decltype(tag)::Type;
        using C = typename T::Channel;
        using I = ChannelIndex<T>;
        const int w = size.width;
        ForEachRow(size.height, [=](int y) IMAGING_ROW {
            const C* p = s.Row<const C>(y);
            C* o = d.Row<C>(y);
            for (int x = 0; x < w; ++x) {
                const int k = 4 * x;
                if constexpr (T::kFloat) {
                    // Alpha is missing from this list, so in place it keeps its value while the
                    // three colours are multiplied by it.
                    for (int ch : {I::b, I::g, I::r})
                        o[k + ch] = p[k + ch] * p[k + I::a];
                } else {
                    // The source pixel is read whole before the store, so src and dst may be the
                    // same picture.
                    const uint32_t word = LoadWord(p + k), a = uint32_t(ByteOf(word, I::a));
                    constexpr uint32_t kept = 0xFFu << (8 * I::a);
                    uint32_t out = LoadWord(o + k) & kept;
                    // The alpha position adds 0 and so keeps the byte already taken from dst.
                    // Colour 200 with alpha 128 gives 25600 / 255 = 100, truncated; alpha 255
                    // leaves a colour unchanged and alpha 0 clears it.
                    for (int ch = 0; ch < 4; ++ch)
                        out |= (ch == I::a ? 0u : Div255(uint32_t(ByteOf(word, ch)) * a)) << (8 * ch);
                    std::memcpy(o + k, &out, 4);
                }
            }
        });
        return true;
    });
}

}  // namespace Processors
