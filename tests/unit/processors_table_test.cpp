// One table of operation x format x depth. Frames of different sizes with padded pitches: an
// accepted case writes the documented value into exactly the channels it names, inside the overlap,
// and nothing else; a rejected case reports false and leaves the destination's sentinel intact.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "core/Processors.h"
#include "processors_fixture.h"

using namespace Processors;
using easeltest::Pixel;
using easeltest::PlacesOf;
using easeltest::TestFrame;

namespace {

// Short names that keep the accept and reject lists in Cases readable. F0 and F1 are the
// four-channel byte formats, F3 and F4 their float counterparts, F6 and F7 the one-channel byte
// and float formats.
constexpr PixelFormat F0 = kPixelFormatBGRA8, F1 = kPixelFormatARGB8, F3 = kPixelFormatBGRA32F,
                      F4 = kPixelFormatARGB32F, F6 = kPixelFormatGray8, F7 = kPixelFormatGray32F;

// An expected output pixel; channels left out of `written` must keep the sentinel.
struct Expected {
    // Samples are in memory order, not by channel name. Bit c of the mask stands for sample c, so
    // the default 0xF means all four; for one-channel outputs the test looks at bit 0 only.
    Pixel value{};
    unsigned written = 0xF;
};

// Two inputs (the second is empty for two-frame operations) and the formats of the frames.
using Reference = std::function<Expected(const Pixel& a, const Pixel& b, PixelFormat fa, PixelFormat fd)>;
using Run = std::function<bool(CFrame* a, CFrame* b, CFrame* out)>;

// One row of the table. An empty reference marks a combination the operation must refuse. A
// tolerance of 0 asks for exact equality, and since byte results are whole numbers, the small
// tolerances used below are still exact for them.
struct Case {
    std::string name;
    PixelFormat a, b, out;  // b == out for two-frame operations (b unused)
    bool twoFrames;
    Run run;
    Reference reference;  // null: rejected
    double tolerance = 0;
};

// Out-of-range input saturates; the rest is rounded half up. 0.25 gives 63.75 + 0.5 = 64.25, so
// 64. The sum is narrowed to float before the floor, which can decide values lying right at a
// step.
double ToByte(double v) { return v > 1 ? 255 : v < 0 ? 0 : std::floor(float(v * 255.0f + 0.5f)); }
// Multiplies by a rounded 1/255 instead of dividing, so the last bits can differ from v / 255. 51
// becomes about 0.2.
double ToFloat(double v) { return float(v * 0.003921569f); }
// Rounds to nearest: 150 * 100 / 255 is 58.82 and gives 59, where a plain floor would give 58.
// Some formats below use one and some the other.
double Div255Round(double x) { return std::floor(x / 255 + 0.5); }

Expected Copy(const Pixel& a, const Pixel&, PixelFormat, PixelFormat) { return {a}; }
// Mirrors the samples by position and ignores the formats, so F0 to F0 flips the pixel as well.
Expected Reverse(const Pixel& a, const Pixel&, PixelFormat, PixelFormat) { return {{a[3], a[2], a[1], a[0]}}; }
Expected Convert(const Pixel& a, const Pixel&, PixelFormat fa, PixelFormat fd) {
    // Channels are matched by name, so order and depth can change together. From F0 to F4, blue
    // moves from index 0 to index 3 and is scaled to 0..1.
    auto s = PlacesOf(fa), d = PlacesOf(fd);
    const bool fromFloat = fa == F3 || fa == F4, toFloat = fd == F3 || fd == F4;
    // Values pass through unchanged when both sides have the same depth.
    auto conv = [&](double v) { return fromFloat == toFloat ? v : toFloat ? ToFloat(v) : ToByte(v); };
    Expected e;
    e.value[d.b] = conv(a[s.b]);
    e.value[d.g] = conv(a[s.g]);
    e.value[d.r] = conv(a[s.r]);
    e.value[d.a] = conv(a[s.a]);
    return e;
}
Expected Invert(const Pixel& a, const Pixel&, PixelFormat fa, PixelFormat) {
    // Alpha is inverted along with the colours. For one-channel frames the three unused samples
    // also get a value here, but the test never compares them.
    const double top = fa == F3 || fa == F4 || fa == F7 ? 1 : 255;
    return {{top - a[0], top - a[1], top - a[2], top - a[3]}};
}
Expected Premul(const Pixel& a, const Pixel&, PixelFormat fa, PixelFormat) {
    auto p = PlacesOf(fa);
    Expected e;
    // Alpha is left out of the mask: the operation must not write it, so the output keeps its
    // sentinel there.
    e.written = 0xF & ~(1u << p.a);
    // The rounding depends on the format: F0 rounds to nearest, F1 rounds down, floats keep the
    // product. With colour 150 and alpha 100 that is 59 for F0 and 58 for F1.
    for (int c : {p.b, p.g, p.r})
        e.value[c] = fa == F0 ? Div255Round(a[c] * a[p.a]) : fa == F1 ? std::floor(a[c] * a[p.a] / 255) : a[c] * a[p.a];
    return e;
}
Expected Mono(const Pixel& a, const Pixel&, PixelFormat fa, PixelFormat) {
    // Must stay equal to the tint passed to CMonoChrome in Cases.
    const unsigned tint = 0x00336699;  // red 0x99, green 0x66, blue 0x33
    auto p = PlacesOf(fa);
    // The weights add up to 0.997, so white comes out slightly darker than the tint. For a byte
    // pixel of all 255 the factor is 0.997, and red becomes 153 * 0.997 = 152.5, floored to 152.
    const double lum = 0.298 * a[p.r] + 0.586 * a[p.g] + 0.113 * a[p.b];
    const bool f = fa == F3 || fa == F4;
    const double l = f ? std::min(lum, 1.0) : lum / 255;
    auto tinted = [&](unsigned component) { return f ? component / 255.0 * l : std::floor(component * l); };
    Expected e;
    e.value[p.r] = tinted(tint & 0xFF);
    e.value[p.g] = tinted((tint >> 8) & 0xFF);
    e.value[p.b] = tinted((tint >> 16) & 0xFF);
    e.value[p.a] = a[p.a];
    return e;
}
Expected Plane42(const Pixel& a, const Pixel&, PixelFormat fa, PixelFormat fd) {
    // A one-channel frame has no plane to choose, so on that side the requested index has no
    // effect: its only sample is read or written.
    const bool fromOne = fa == F6 || fa == F7, toOne = fd == F6 || fd == F7;
    Expected e;
    if (toOne) {
        // Plane 2 of the source lands in sample 0 although plane 1 was asked for, because the
        // output has only that one.
        e.value[0] = a[2];
        e.written = 1;
    } else {
        e.value[1] = fromOne ? a[0] : a[2];
        // Only bit 1 is set, so the other three samples must keep the sentinel.
        e.written = 2;
    }
    return e;
}
Expected Mix(const Pixel& a, const Pixel& b, PixelFormat fa, PixelFormat) {
    const bool f = fa == F3 || fa == F4 || fa == F7;
    Expected e;
    // Byte weights are the float ones times 255, rounded: 76.5 becomes 77. They add up to 230, so
    // the result cannot pass 230. With a = 100 and b = 200 it is 38300 / 255 = 150.2, floored to
    // 150. Changing the weights in Cases means changing them here.
    for (int c = 0; c < 4; ++c)  // weights 0.3 and 0.6: wa 77, wb 153, no clamping
        e.value[c] = f ? 0.3 * a[c] + 0.6 * b[c] : std::floor((a[c] * 77 + b[c] * 153) / 255);
    return e;
}
Expected Dodge(const Pixel& a, const Pixel& b, PixelFormat fa, PixelFormat) {
    auto p = PlacesOf(fa);
    const bool f = fa == F3 || fa == F4;
    Expected e;
    // The blend leaves alpha unwritten; a one-channel frame has only its single sample to write.
    e.written = fa == F6 ? 1 : 0xF & ~(1u << p.a);
    // A full b is handled first because it would divide by zero; it gives the maximum even when a
    // is 0. Bytes scale by 256, not 255: a = 100 and b = 55 give 25600 / 200 = 128. Larger
    // quotients are capped.
    for (int c : fa == F6 ? std::vector<int>{0} : std::vector<int>{p.b, p.g, p.r})
        e.value[c] = f ? (b[c] == 1 ? 1 : std::min(a[c] / (1 - b[c]), 1.0))
                       : (b[c] == 255 ? 255 : std::min(std::floor(a[c] * 256 / (255 - b[c])), 255.0));
    return e;
}
Expected Over(const Pixel& o, const Pixel& u, PixelFormat fa, PixelFormat, bool premul) {
    auto p = PlacesOf(fa);
    const double a = o[p.a], b = u[p.a];
    Expected e;
    if (fa == F3 || fa == F4) {
        // The share of the lower picture that shows through, with o on top. With both alphas at
        // 0.5 it is 0.25, and the resulting alpha is 0.75. The straight colours are a weighted sum
        // and are not divided by that alpha.
        const double c = (1 - a) * b;
        for (int ch = 0; ch < 4; ++ch)
            e.value[ch] = premul ? (1 - a) * u[ch] + o[ch] : ch == p.a ? c + a : a * o[ch] + c * u[ch];
    } else if (fa == F0) {
        // F0 rounds each product to nearest. Alphas 100 over 200 give 155 * 200 / 255 = 121.6, so
        // 122, and a result of 222. The sum cannot exceed 255, so alpha needs no cap.
        const double d = Div255Round((255 - a) * b);
        for (int ch = 0; ch < 3; ++ch)
            e.value[ch] = premul ? std::min(255.0, o[ch] + Div255Round(u[ch] * (255 - a))) : Div255Round(a * o[ch] + d * u[ch]);
        e.value[3] = a + d;
    } else {
        // F1 rounds down where F0 rounds to nearest, so the same alphas 100 over 200 give 121 and
        // a result of 221. Alpha is sample 0 here, which is why the loop covers all four and tests
        // for it by place.
        const double d = std::min(255.0, std::floor(b * (255 - a) / 255));
        for (int ch = 0; ch < 4; ++ch)
            e.value[ch] = premul ? std::min(255.0, std::floor(u[ch] * (255 - a) / 255) + o[ch])
                                 : ch == p.a ? std::min(255.0, d + a) : std::min(255.0, std::floor((a * o[ch] + d * u[ch]) / 255));
    }
    return e;
}
Expected OverStraight(const Pixel& o, const Pixel& u, PixelFormat fa, PixelFormat fd) { return Over(o, u, fa, fd, false); }
Expected OverPremul(const Pixel& o, const Pixel& u, PixelFormat fa, PixelFormat fd) { return Over(o, u, fa, fd, true); }

// Adapts a two-frame operation to the three-frame signature by dropping b, so the test can call
// every case in the same way. The lambda holds its own copy of op, because it outlives this call.
Run Two(std::function<bool(CFrame*, CFrame*)> op) {
    return [op](CFrame* a, CFrame*, CFrame* out) { return op(a, out); };
}

std::vector<Case> Cases() {
    std::vector<Case> t;
    // Expands one operation into one case for each format pair. The output format is stored for b
    // as well, since b still has to be built. Rejected pairs get a null reference.
    auto two = [&](std::string name, std::function<bool(CFrame*, CFrame*)> op, Reference ref,
                   std::vector<std::pair<PixelFormat, PixelFormat>> accepted,
                   std::vector<std::pair<PixelFormat, PixelFormat>> rejected, double tol = 0) {
        for (auto [a, d] : accepted)
            t.push_back({name, a, d, d, true, Two(op), ref, tol});
        for (auto [a, d] : rejected)
            t.push_back({name, a, d, d, true, Two(op), nullptr});
    };
    // Accepted cases use the same format for all three frames; rejected ones name each frame's
    // format, so a mismatch can be placed on either input or on the output.
    auto three = [&](std::string name, Run op, Reference ref, std::vector<PixelFormat> accepted,
                     std::vector<std::array<PixelFormat, 3>> rejected, double tol = 0) {
        for (PixelFormat f : accepted)
            t.push_back({name, f, f, f, false, op, ref, tol});
        for (auto [a, b, d] : rejected)
            t.push_back({name, a, b, d, false, op, nullptr});
    };

    two("CCopy", [](CFrame* s, CFrame* d) { return CCopy().Process(s, d); }, Copy,
        {{F0, F0}, {F1, F1}, {F3, F3}, {F4, F4}, {F7, F7}, {F6, F6}}, {{F3, F0}, {F0, F3}, {F6, F0}, {F7, F3}});
    two("CChannelReverse", [](CFrame* s, CFrame* d) { return CChannelReverse().Process(s, d); }, Reverse,
        {{F0, F1}, {F1, F0}, {F0, F0}, {F3, F4}, {F4, F3}}, {{F0, F3}, {F3, F0}, {F6, F6}, {F7, F7}});
    two("CColorSpaceConverter", [](CFrame* s, CFrame* d) { return CColorSpaceConverter().Process(s, d); }, Convert,
        {{F0, F3}, {F1, F4}, {F0, F4}, {F3, F0}, {F4, F1}, {F4, F0}, {F1, F0}, {F0, F1}, {F3, F4}, {F4, F3}},
        {{F3, F3}, {F0, F0}, {F1, F3}, {F3, F1}, {F6, F7}}, 1e-7);
    two("CCopyPlane(2,1)", [](CFrame* s, CFrame* d) { return CCopyPlane().Process(s, d, 2, 1); }, Plane42,
        {{F0, F6}, {F6, F0}, {F0, F1}, {F3, F7}, {F7, F3}, {F3, F4}}, {{F3, F6}, {F0, F7}, {F3, F0}, {F7, F0}, {F6, F7}});
    two("CInvert", [](CFrame* s, CFrame* d) { return CInvert().Process(s, d); }, Invert,
        {{F0, F0}, {F1, F1}, {F6, F6}, {F3, F3}, {F4, F4}, {F7, F7}}, {{F3, F0}, {F0, F6}, {F7, F6}}, 1e-7);
    two("CMonoChrome", [](CFrame* s, CFrame* d) { return CMonoChrome().Process(s, d, 0x00336699); }, Mono,
        {{F0, F0}, {F1, F1}, {F3, F3}, {F4, F4}}, {{F6, F6}, {F7, F7}, {F3, F0}}, 1e-6);
    two("CAlphaPremul", [](CFrame* s, CFrame* d) { return CAlphaPremul().Process(*s, *d); }, Premul,
        {{F0, F0}, {F1, F1}, {F3, F3}, {F4, F4}}, {{F6, F6}, {F3, F0}}, 1e-7);

    // 0.3 and 0.6 are also written into Mix, as floats and as byte weights.
    three("CMix", [](CFrame* a, CFrame* b, CFrame* o) { return CMix().Process(a, b, o, 0.3f, 0.6f); }, Mix,
          {F0, F1, F6, F3, F4, F7}, {{F3, F3, F0}, {F0, F3, F0}, {F7, F6, F7}}, 1e-6);
    three("CDodgeBlend", [](CFrame* a, CFrame* b, CFrame* o) { return CDodgeBlend().Process(a, b, o, false); }, Dodge,
          {F0, F1, F6, F3, F4}, {{F7, F7, F7}, {F3, F3, F0}, {F0, F6, F0}}, 1e-5);
    three("CAlphaBlend", [](CFrame* a, CFrame* b, CFrame* o) { return CAlphaBlend().Process(a, b, o, false); }, OverStraight,
          {F0, F1, F3, F4}, {{F6, F6, F6}, {F7, F7, F7}, {F3, F3, F0}, {F0, F3, F0}}, 1e-6);
    three("CAlphaBlend premultiplied", [](CFrame* a, CFrame* b, CFrame* o) { return CAlphaBlend().Process(a, b, o, true); },
          OverPremul, {F0, F1, F3, F4}, {{F1, F1, F4}}, 1e-6);
    return t;
}

std::string Describe(const Case& c) {
    return c.name + " " + std::to_string(c.a) + (c.twoFrames ? "" : "," + std::to_string(c.b)) + "->" + std::to_string(c.out);
}

}  // namespace

TEST(ProcessorsTable, EveryOperationFormatAndDepth) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(Describe(c));
        // Sizes differ per frame; only the 4 x 3 overlap is worked on.
        TestFrame a(5, 4, c.a), b(6, 3, c.b), out(4, 5, c.out);
        // Different seeds keep the inputs distinct, so an operation that mixed up a and b would
        // not match the reference.
        a.FillPattern(1);
        b.FillPattern(2);
        if (!c.reference) {
            EXPECT_FALSE(c.run(&a.frame, &b.frame, &out.frame));
            // The output was never filled, so any byte written before the refusal shows up,
            // padding and guard bytes included.
            EXPECT_TRUE(out.Intact());
            continue;
        }
        ASSERT_TRUE(c.run(&a.frame, &b.frame, &out.frame));
        // Two-frame operations overlap in 4 by 4, from 5 by 4 and 4 by 5. The 6 by 3 second input
        // cuts this to 4 by 3, so it must limit the height as well.
        const int w = 4, h = c.twoFrames ? 4 : 3;
        EXPECT_TRUE(out.IntactOutside(w, h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Expected e = c.reference(a.Get(x, y), c.twoFrames ? Pixel{} : b.Get(x, y), c.a, c.out);
                for (int ch = 0; ch < out.Channels(); ++ch) {
                    SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(ch));
                    // A sample outside the mask must hold the untouched sentinel, not merely some
                    // plausible value.
                    if (e.written & (1u << ch))
                        EXPECT_NEAR(out.Get(x, y, ch), e.value[ch], c.tolerance);
                    else
                        EXPECT_TRUE(out.IsSentinel(x, y, ch));
                }
            }
    }
}

// The one-frame and in-place members against the frames they refuse: false, nothing written.
TEST(ProcessorsTable, RejectedFramesAreLeftAlone) {
    // The depth is given separately from the format, so the two can be made to disagree, as in the
    // first two cases.
    const struct {
        const char* name;
        PixelFormat format;
        int depth;
        std::function<bool(CFrame*)> run;
    } cases[] = {
        {"CSetColor depth 16 as 8-bit", F0, 16, [](CFrame* f) { return CSetColor().Process(f, 0xFF112233); }},
        {"CSetColor format 6 of depth 4", F6, 4, [](CFrame* f) { return CSetColor().Process(f, 0xFF112233); }},
        {"CSetChannelColor channel 4", F0, 4, [](CFrame* f) { return CSetChannelColor().Process(f, 4, 9); }},
        {"CSetChannelColor one channel", F6, 1, [](CFrame* f) { return CSetChannelColor().Process(f, 0, 9); }},
        {"CChannelReverse order entry 4", F0, 4,
         [](CFrame* f) { const unsigned o[4] = {3, 2, 1, 4}; return CChannelReverse().Process(f, o); }},
        {"CChannelReverse float order entry 4", F3, 16,
         [](CFrame* f) { const unsigned o[4] = {4, 2, 1, 0}; return CChannelReverse().Process(f, o); }},
        {"CChannelReverse null order", F3, 16, [](CFrame* f) { return CChannelReverse().Process(f, static_cast<const unsigned*>(nullptr)); }},
        {"CInvertChannel channel 4", F0, 4, [](CFrame* f) { return CInvertChannel().Process(f, 4); }},
        {"CInvertChannel channel -1", F3, 16, [](CFrame* f) { return CInvertChannel().Process(f, -1); }},
        {"CSqrInPlace 8-bit", F0, 4, [](CFrame* f) { return CSqrInPlace().Process(f); }},
        {"CSqrtInPlace one channel", F7, 4, [](CFrame* f) { return CSqrtInPlace().Process(f); }},
        {"CThresholdLTInPlace null levels", F3, 16, [](CFrame* f) { return CThresholdLTInPlace().Process(f, nullptr); }},
        {"CColorTwist::ClampValues ARGB", F4, 16, [](CFrame* f) { return CColorTwist::ClampValues(f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestFrame f(3, 2, c.format, c.depth);
        EXPECT_FALSE(c.run(&f.frame));
        EXPECT_TRUE(f.Intact());
    }
}

TEST(ProcessorsTable, NullFramesAndBuffersAreFalse) {
    TestFrame f(3, 2, F0);
    // It is used in turn as source, second input and destination, so each position is checked for
    // a missing buffer.
    CFrame empty;  // no buffer
    EXPECT_FALSE(CCopy().Process(&f.frame, nullptr));
    EXPECT_FALSE(CCopy().Process(&empty, &f.frame));
    EXPECT_FALSE(CCopyPlane().Process(&f.frame, &empty, 3, 3));
    EXPECT_FALSE(CChannelReverse().Process(&empty, &f.frame));
    EXPECT_FALSE(CMix().Process(&f.frame, &empty, &f.frame, 0.5f, 0.5f));
    EXPECT_FALSE(CAdd().Process(nullptr, &f.frame, 1, 1));
    EXPECT_FALSE(CAlphaBlend().Process(&f.frame, &f.frame, &empty, false));
    // The cast picks the overload taking FrameParams, since a bare null pointer does not say which
    // one is meant.
    EXPECT_FALSE(CAlphaBlend().Process(static_cast<const FrameParams*>(nullptr), nullptr, nullptr, false));
    EXPECT_FALSE(CDodgeBlend().Process(&f.frame, &empty, &f.frame, false));
    EXPECT_FALSE(CRGBToHSV().Process(&empty, &f.frame));
    EXPECT_FALSE(CSetColor().Process(&empty, 0));
    EXPECT_FALSE(CInvertChannel().Process(nullptr, 0));
    // f is the destination in several of the calls above, and it was never filled, so this one
    // check covers them all.
    EXPECT_TRUE(f.Intact());
}
