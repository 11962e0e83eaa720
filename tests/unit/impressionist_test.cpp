// Impressionist on the processor: the derived values, the stroke walk's exact pixels, stroke
// colours against a plain painter, seeding, the pixel aspects a host may hand over, and the
// records the GPU receives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "core/ColorTwist.h"
#include "core/PixelTypes.h"
#include "core/Processors.h"
#include "core/Stylix.h"
#include "effects/Impressionist.h"
#include "host/VideoHost.h"

namespace {

using Stroke = CImpressionist::Stroke;

// The settings go the way a render's do: the host takes the effect's defaults and ReadSettings
// reads them back. Tests that change a field therefore start from what a user gets on first
// applying the effect.
CImpressionist::Settings DefaultSettings() {
    CImpressionist effect;
    host::VideoHost videoHost;
    videoHost.LoadDefaults(&effect);
    return CImpressionist::ReadSettings(&videoHost);
}

// The pixels a stroke covers, as (x, y) pairs.
std::set<std::pair<int, int>> PixelsOf(const Stroke& k, float aspect) {
    std::vector<CImpressionist::Span> spans;
    const bool down = CImpressionist::Walk(k, aspect, spans);
    std::set<std::pair<int, int>> pixels;
    for (const CImpressionist::Span& p : spans)
        for (int i = p.first; i < p.first + p.count; ++i)
            pixels.insert(down ? std::make_pair(p.line, i) : std::make_pair(i, p.line));
    return pixels;
}

// Both ends are included, so Rect(1, 5, 0, 0) is five pixels. An end below its start gives an
// empty set.
std::set<std::pair<int, int>> Rect(int x0, int x1, int y0, int y1) {
    std::set<std::pair<int, int>> pixels;
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
            pixels.insert({x, y});
    return pixels;
}

// The stroke count is a tenth of the area: 1920 x 1080 / 10 = 207360. The smoothing radius is cut
// to a whole number: 1080 x 1.25 / 240 = 5.625 gives 5.
TEST(ImpressionistDerived, DefaultsAt1080p) {
    const CImpressionist::Derived d = CImpressionist::Derive(DefaultSettings(), 1920, 1080, 1.0f);
    EXPECT_EQ(d.nLength, 27);
    EXPECT_EQ(d.nWidth, 24);
    EXPECT_EQ(d.nStrokes, 207360);
    EXPECT_FLOAT_EQ(d.fHue, 0.5105f);
    EXPECT_FLOAT_EQ(d.fSmooth, 0.25f);
    // This is compared exactly, so the expression must keep its precisions: the subtraction is in
    // float, the product in double, and the result is rounded to float once.
    EXPECT_EQ(d.fAngle, static_cast<float>((1 - 0.155f) * 6.2831853));
    int rx = 0, ry = 0;
    CImpressionist::SmoothingRadii(d.fSmooth, 1080, 1.0f, rx, ry);
    EXPECT_EQ(rx, 5);
    EXPECT_EQ(ry, 5);
}

TEST(ImpressionistDerived, TheStrokeCountOfAHugeFrameDoesNotWrap) {
    // 70000 x 70000 pixels pass 2^32; an int product would wrap to a small or negative count.
    const CImpressionist::Derived d = CImpressionist::Derive(DefaultSettings(), 70000, 70000, 1.0f);
    // A tenth of 4.9e9 is expected. A product wrapped at 2^32 would leave 605032704, and so about
    // 60.5 million strokes, far outside the tolerance.
    EXPECT_NEAR(static_cast<double>(d.nStrokes), 4.9e8, 1e3);
}

TEST(ImpressionistStrokes, FieldsKeepEveryStrokeAtLeastTwoPixelsWide) {
    CImpressionist::Settings s = DefaultSettings();
    s.fBrushStroke = 1;  // the thinnest brush: w = 0
    for (float aspect : {1.0f, 2.0f}) {
        SCOPED_TRACE(aspect);
        const CImpressionist::Derived d = CImpressionist::Derive(s, 64, 48, aspect);
        // Derive leaves the width at 0. The lower limit is applied to each stroke inside
        // ForEachStroke, which is why the check below reads k.fWidth and not d.nWidth.
        EXPECT_EQ(d.nWidth, 0);
        CImpressionist::ForEachStroke(s, d, nullptr, 64, 48, [&](const Stroke& k) {
            // An ASSERT in here leaves only the lambda, so later strokes are still visited after a
            // failure.
            ASSERT_GE(k.fWidth, aspect);
            const std::set<std::pair<int, int>> pixels = PixelsOf(k, aspect);
            // A stroke whose two ends fall on the same pixel covers nothing and has no span to
            // measure.
            if (pixels.empty())
                return;
            // Every column (or row) of the walk holds ceil(a) pixels.
            ASSERT_EQ(pixels.size() % static_cast<size_t>(std::ceil(aspect)), 0u);
        });
    }
}

// The expected sets are worked out by hand, since the painting tests get their pixels from Walk
// itself and could not notice a wrong walk. In the upward case the rows are 2, 1, 0; less half a
// width they are 1.5, 0.5, -0.5, which truncate to 1, 0, 0, so row 0 is hit twice.
TEST(ImpressionistWalk, ExactPixelSets) {
    // A stroke is written as x0, y0, x1, y1, width. Where the row is a fraction, it is truncated
    // before half the width comes off: in the half-row case column 1 is at row 0.5, taken as 0,
    // and the span starts at 0 - 1 = -1. Subtracting first would start it at 0.
    struct Case {
        const char* what;
        Stroke stroke;
        float aspect;
        std::set<std::pair<int, int>> pixels;
    } cases[] = {
        {"the start column is not part of it", {0, 0, 5, 0, 1}, 1, Rect(1, 5, 0, 0)},
        {"either end may come first", {5, 0, 0, 0, 1}, 1, Rect(1, 5, 0, 0)},
        {"a point has no pixels", {3, 3, 3, 3, 4}, 1, {}},
        // A span starts at trunc(centre - width / 2): column trunc(3 - 0.5) = 2.
        {"xs = xe with rows apart is vertical", {3, 0, 3, 2, 1}, 1, Rect(2, 2, 1, 2)},
        // trunc(0 - 1.5) is -1: the span starts at row -1, not -2 as floor would give.
        {"a span from -1.5 starts at -1", {0, 0, 2, 0, 3}, 1, Rect(1, 2, -1, 1)},
        // Rows 1, 2, 3 on the line; spans one wide start half a row up, truncated.
        {"a diagonal", {0, 0, 3, 3, 1}, 1, {{1, 0}, {2, 1}, {3, 2}}},
        {"upward", {0, 3, 3, 0, 1}, 1, {{1, 1}, {2, 0}, {3, 0}}},
        // a = 2: dya = 4 and the row moves half a row a step: 0.5, 1, 1.5, 2, truncated 0, 1, 1, 2.
        {"a = 2 steps half a row", {0, 0, 4, 2, 2}, 2,
         {{1, -1}, {1, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {4, 1}, {4, 2}}},
        // a = 2: dya = 8 against dx = 2 over 4 rows: the walk ends in column 1, not x1 = 2.
        {"a = 2 vertical far end", {0, 0, 2, 4, 2}, 2,
         {{-1, 1}, {0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {0, 4}, {1, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PixelsOf(c.stroke, c.aspect), c.pixels);
    }
}

// ---------------------------------------------------------------------------------------------
// Painting against a plain painter: every stroke in draw order, its colour the mean of the source
// under it, written over everything before it.

template <class T>
void PlainPaint(const CFrame& S, CFrame& D, const std::vector<Stroke>& strokes, float aspect) {
    using Sum = typename T::Sum;
    using Channel = typename T::Channel;
    // The list order is the paint order. Where strokes overlap the last one stays, so sorting or
    // splitting the list would change the picture.
    for (const Stroke& k : strokes) {
        std::vector<std::pair<int, int>> inside;
        // Clipping comes before the mean, so pixels beyond the edge count neither in the sum nor
        // in the divisor. A stroke half outside takes the mean of its visible half.
        for (const auto& [x, y] : PixelsOf(k, aspect))
            if (x >= 0 && x < S.m_nWidth && y >= 0 && y < S.m_nHeight)
                inside.push_back({x, y});
        if (inside.empty())
            continue;
        // For the float formats the sum is a double. A few hundred floats of this size add up in
        // it without rounding, so the order in which pixels are visited cannot change the mean,
        // and the results can be compared exactly.
        Sum b = 0, g = 0, r = 0;
        for (const auto& [x, y] : inside) {
            // The colour is read from S, never from D. With one buffer for both, a stroke would
            // pick up the paint of those before it.
            const T& px = reinterpret_cast<const T*>(S.Row(y))[x];
            b += px.b;
            g += px.g;
            r += px.r;
        }
        // With the count in the sum's type, 8-bit channels divide as integers and truncate, while
        // float channels divide in double.
        const Sum n = static_cast<Sum>(inside.size());
        for (const auto& [x, y] : inside) {
            T& px = reinterpret_cast<T*>(D.Row(y))[x];
            px.b = static_cast<Channel>(b / n);
            px.g = static_cast<Channel>(g / n);
            px.r = static_cast<Channel>(r / n);
        }
    }
}

// One random source and two destinations, for the painter under test (mine, D) and the plain one
// (plain, P). The frames point into the vectors, so these must not be resized, and a copy of the
// struct would still point at the first one's pixels.
template <class T>
struct Pictures {
    Pictures(int width, int height, unsigned seed) : w(width), h(height), src(width * height), mine(width * height) {
        CRandom random(seed);
        for (T& px : src) {
            if constexpr (T::kFloat) {
                // The divisors give fractions that binary floats cannot hold exactly, and they
                // differ by channel. Values reach 999 / 983, just above 1, so a clamp to 1 in the
                // painter would show up as a difference.
                px.b = static_cast<float>(random.Next() % 1000) / 997.0f;
                px.g = static_cast<float>(random.Next() % 1000) / 991.0f;
                px.r = static_cast<float>(random.Next() % 1000) / 983.0f;
                px.a = 1;
            } else {
                px.b = static_cast<uint8_t>(random.Next());
                px.g = static_cast<uint8_t>(random.Next());
                px.r = static_cast<uint8_t>(random.Next());
                px.a = 255;
            }
        }
        // Both destinations start as the source, so pixels that no stroke reaches agree as well.
        plain = src;
        mine = src;
        const int bytes = width * static_cast<int>(sizeof(T));
        S.Init(reinterpret_cast<unsigned char*>(src.data()), width, height, bytes, sizeof(T), T::kFormat, false);
        D.Init(reinterpret_cast<unsigned char*>(mine.data()), width, height, bytes, sizeof(T), T::kFormat, false);
        P.Init(reinterpret_cast<unsigned char*>(plain.data()), width, height, bytes, sizeof(T), T::kFormat, false);
    }
    int w, h;
    std::vector<T> src, mine, plain;
    CFrame S, D, P;
};

// Both painters get the same list of strokes, so only clipping, means and overwriting are compared
// here. Alpha is not compared.
template <class T>
void ExpectPaintsAsThePlainPainter(float aspect, bool randomSize) {
    Pictures<T> p(37, 23, 5);
    CImpressionist::Settings s = DefaultSettings();
    s.bRandomSize = randomSize;
    // Strokes long and wide for so small a picture, so they overlap, cross the edges and leave
    // earlier ones partly visible.
    CImpressionist::Derived d = CImpressionist::Derive(s, p.w, p.h, aspect);
    // These are set after Derive, which would otherwise compute them from the picture's size. The
    // angle and the stroke count stay as derived.
    d.nLength = 12;
    d.nWidth = 5;
    std::vector<Stroke> strokes;
    CImpressionist::ForEachStroke(s, d, nullptr, p.w, p.h, [&](const Stroke& k) { strokes.push_back(k); });
    // With few strokes the comparison could pass while hardly anything was painted. At the default
    // settings and aspect 1 the count is a tenth of the area, about 85 here.
    ASSERT_GT(strokes.size(), 50u);
    PlainPaint<T>(p.S, p.P, strokes, aspect);
    ASSERT_TRUE(CImpressionist::PaintStrokes(p.S, p.D, strokes, aspect));
    for (size_t i = 0; i < p.mine.size(); ++i) {
        ASSERT_EQ(p.mine[i].b, p.plain[i].b) << "pixel " << i;
        ASSERT_EQ(p.mine[i].g, p.plain[i].g) << "pixel " << i;
        ASSERT_EQ(p.mine[i].r, p.plain[i].r) << "pixel " << i;
    }
}

TEST(ImpressionistPaint, EveryFormatPaintsAsThePlainPainter) {
    // An aspect of 2 makes the walk step by halves, and 0.5 covers values below 1. The swapped
    // formats would show a painter that takes the channels in a fixed order.
    for (float aspect : {1.0f, 2.0f, 0.5f}) {
        for (bool randomSize : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "aspect " << aspect << ", random size " << randomSize);
            ExpectPaintsAsThePlainPainter<VideoSample>(aspect, randomSize);
            ExpectPaintsAsThePlainPainter<VideoSampleSwapped>(aspect, randomSize);
            ExpectPaintsAsThePlainPainter<VideoSampleFloat>(aspect, randomSize);
            ExpectPaintsAsThePlainPainter<VideoSampleSwappedFloat>(aspect, randomSize);
        }
    }
}

TEST(ImpressionistPaint, ColoursTruncateComeFromTheSourceAndLaterStrokesWin) {
    // Row 0 of a 6 x 2 picture: blue 10, 11, 11, 200, 200, 200.
    std::vector<VideoSample> src(12, VideoSample{0, 0, 0, 255});
    const uint8_t blue[6] = {10, 11, 11, 200, 200, 200};
    for (int x = 0; x < 6; ++x)
        src[x].b = blue[x];
    std::vector<VideoSample> dst = src;
    CFrame S, D;
    S.Init(reinterpret_cast<unsigned char*>(src.data()), 6, 2, 24, 4, kPixelFormatBGRA8, false);
    D.Init(reinterpret_cast<unsigned char*>(dst.data()), 6, 2, 24, 4, kPixelFormatBGRA8, false);
    // First columns 1-5 (mean of 11, 11, 200, 200, 200 = 124.4), then columns 1-2 over it (mean 11,
    // read from the source, not from the first stroke's paint).
    const std::vector<Stroke> strokes = {{0, 0, 5, 0, 1}, {0, 0, 2, 0, 1}};
    ASSERT_TRUE(CImpressionist::PaintStrokes(S, D, strokes, 1.0f));
    // Column 0 keeps its 10 because a walk leaves out its start column. Columns 1 and 2 become 124
    // and then 11 again; a second stroke that read the destination would leave them at 124.
    const int expected[6] = {10, 11, 11, 124, 124, 124};
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(dst[x].b, expected[x]) << "column " << x;
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(dst[6 + x].b, 0) << "row 1 is not part of either stroke";

    // The float mean is taken in double and stored as a float.
    std::vector<VideoSampleFloat> fsrc(6, VideoSampleFloat{0, 0, 0, 1});
    fsrc[1].b = 0.1f;
    fsrc[2].b = 0.2f;
    fsrc[3].b = 0.4f;
    std::vector<VideoSampleFloat> fdst = fsrc;
    CFrame FS, FD;
    FS.Init(reinterpret_cast<unsigned char*>(fsrc.data()), 6, 1, 96, 16, kPixelFormatBGRA32F, false);
    FD.Init(reinterpret_cast<unsigned char*>(fdst.data()), 6, 1, 96, 16, kPixelFormatBGRA32F, false);
    ASSERT_TRUE(CImpressionist::PaintStrokes(FS, FD, {{0, 0, 3, 0, 1}}, 1.0f));
    // Each float is widened before the addition and the division happens once at the end. Adding
    // in float first could round to a neighbouring value and fail the exact comparison.
    const double mean = (static_cast<double>(0.1f) + static_cast<double>(0.2f) + static_cast<double>(0.4f)) / 3;
    EXPECT_EQ(fdst[1].b, static_cast<float>(mean));
    EXPECT_EQ(fdst[3].b, static_cast<float>(mean));
}

TEST(ImpressionistPaint, StrokesWhollyOutsideThePictureAreSkipped) {
    // Brush Size 0 makes every stroke a point without pixels; strokes beyond the edges have none
    // inside. Neither may divide by a count of zero.
    Pictures<VideoSample> p(9, 7, 3);
    // The second stroke lies above and left of the picture, where coordinates are negative. The
    // third starts past the right edge of the 9 columns but on a valid row, so the column test
    // alone has to reject it.
    const std::vector<Stroke> strokes = {{4, 4, 4, 4, 0.0f}, {-20, -20, -10, -20, 3}, {20, 3, 30, 3, 3}};
    ASSERT_TRUE(CImpressionist::PaintStrokes(p.S, p.D, strokes, 1.0f));
    // Four bytes a pixel are compared, so this covers alpha too.
    EXPECT_EQ(std::memcmp(p.mine.data(), p.src.data(), p.src.size() * 4), 0);
}

// ---------------------------------------------------------------------------------------------
// Whole renders

struct HostPicture {
    // There are 16 bytes a pixel whatever the format, enough for four floats. An 8-bit picture
    // fills only the first quarter and the rest stays zero, so whole buffers can still be
    // compared.
    HostPicture(int width, int height, PixelFormat format, unsigned seed) : bytes(width * height * 16) {
        const int depth = PixelFormatDepth(format);
        CRandom random(seed);
        for (int i = 0; i < width * height * 4; ++i) {
            const uint8_t v = static_cast<uint8_t>(random.Next() >> 7);
            if (depth == 4)
                bytes[i] = v;
            else
                reinterpret_cast<float*>(bytes.data())[i] = v / 255.0f;
        }
        params = {bytes.data(), width, height, width * depth, depth, 0, 0, format, false};
    }
    // params points into bytes. Moving a HostPicture keeps that pointer valid, because a moved
    // vector hands over its storage, but a copy would still refer to the original's pixels.
    std::vector<unsigned char> bytes;
    FrameParams params;
};

bool RenderOnce(CImpressionist& effect, host::VideoHost& videoHost, HostPicture& source, HostPicture& destination,
                RenderInfo* info) {
    return effect.Render(&videoHost, &source.params, nullptr, &destination.params, info);
}

TEST(ImpressionistRender, BrushSizeZeroIsTheSourceAfterMedianTwistAndMix) {
    for (PixelFormat format : {kPixelFormatBGRA8, kPixelFormatARGB8, kPixelFormatBGRA32F, kPixelFormatARGB32F}) {
        SCOPED_TRACE(format);
        CImpressionist effect;
        host::VideoHost videoHost;
        videoHost.LoadDefaults(&effect);
        // At Brush Size 0 every stroke is a point and paints nothing, which leaves just the steps
        // around the strokes to be compared.
        videoHost.SetFloat(4, 0);
        // The three pictures have different seeds, so a destination byte that the render fails to
        // write differs from the expected one.
        HostPicture source(40, 30, format, 11), destination(40, 30, format, 12), expected(40, 30, format, 13);
        ASSERT_TRUE(RenderOnce(effect, videoHost, source, destination, nullptr));

        // The same chain by hand: median 1 x 1 radii at 30 rows (trunc(30 x 1.25 / 240) is 0,
        // held to 1), twist and mix, alpha from the source.
        const CImpressionist::Settings s = CImpressionist::ReadSettings(&videoHost);
        const CImpressionist::Derived d = CImpressionist::Derive(s, 40, 30, 1.0f);
        CFrame S, E, T;
        MemoryAllocator allocator(nullptr);
        ASSERT_TRUE(S.Init(&source.params) && E.Init(&expected.params));
        ASSERT_TRUE(Processors::CCopy().Process(&S, &E));
        // The median works on 8-bit samples. Float pictures go through a BGRA8 frame and back, and
        // the precision lost on the way is part of the expected result.
        if (PixelFormatDepth(format) == 4) {
            ASSERT_TRUE(Stylix::CMedian().Process(E, 1, 1));
        } else {
            ASSERT_TRUE(T.Init(40, 30, 4, &allocator, kPixelFormatBGRA8, false));
            ASSERT_TRUE(Processors::CColorSpaceConverter().Process(&E, &T) && Stylix::CMedian().Process(T, 1, 1) &&
                        Processors::CColorSpaceConverter().Process(&T, &E));
        }
        // The twist works in place. Its hue is the derived value, while the other three amounts
        // come straight from the settings.
        ASSERT_TRUE(
            Processors::CColorTwist().Process(&E, &E, s.fContrast, s.fBrightness, s.fColor, d.fHue, allocator));
        ASSERT_TRUE(Processors::CMix().Process(&S, &E, &E, 1 - s.fBlend, s.fBlend));
        // Alpha is copied last because the steps before it may have changed it. Its plane number
        // depends on the channel order of the format.
        const int alpha = Processors::AlphaChannel(format);
        ASSERT_TRUE(Processors::CCopyPlane().Process(&S, &E, alpha, alpha));
        EXPECT_EQ(destination.bytes, expected.bytes);
    }
}

TEST(ImpressionistRender, LockVariationsFixesTheStrokesAndOffFollowsTheFrameSeed) {
    const CImpressionist::Settings locked = DefaultSettings();
    CImpressionist::Settings free = locked;
    free.bLockVariations = false;
    RenderInfo seven{}, eight{};
    seven.nFieldMode = eight.nFieldMode = 3;
    seven.nFrameSeed = 7;
    eight.nFrameSeed = 8;
    // Strokes become plain integer lists so that gtest can compare and print them. The width loses
    // its fraction in this.
    const auto strokes = [](const CImpressionist::Settings& s, const RenderInfo* info) {
        const CImpressionist::Derived d = CImpressionist::Derive(s, 50, 40, 1.0f);
        std::vector<std::vector<int>> all;
        CImpressionist::ForEachStroke(s, d, info, 50, 40, [&](const Stroke& k) {
            all.push_back({k.x0, k.y0, k.x1, k.y1, static_cast<int>(k.fWidth)});
        });
        return all;
    };
    EXPECT_EQ(strokes(locked, &seven), strokes(locked, &eight));
    EXPECT_EQ(strokes(locked, &seven), strokes(locked, nullptr));
    EXPECT_NE(strokes(free, &seven), strokes(free, &eight));
    // The same seed twice must give the same strokes, which would fail if the generator carried
    // its state from one call to the next.
    EXPECT_EQ(strokes(free, &seven), strokes(free, &seven));
    // Without a record the seed is 0, which the generator reads as 1.
    RenderInfo one{};
    one.nFrameSeed = 1;
    EXPECT_EQ(strokes(free, nullptr), strokes(free, &one));
    EXPECT_EQ(CImpressionist::Seed(locked, &seven), 10000u);
}

// One effect object and one host serve both threads. The pictures differ in content and frame
// seed, so working data shared between two renders would show up as changed bytes.
TEST(ImpressionistRender, TwoThreadsAtOnceGiveTheOneThreadPictures) {
    CImpressionist effect;
    host::VideoHost videoHost;
    videoHost.LoadDefaults(&effect);
    videoHost.SetCheck(10, false);
    RenderInfo infos[2] = {};
    infos[0].nFieldMode = infos[1].nFieldMode = 3;
    infos[0].nFrameSeed = 3;
    infos[1].nFrameSeed = 4;
    std::vector<HostPicture> sources, alone, together;
    for (int i = 0; i < 2; ++i) {
        sources.emplace_back(64, 48, kPixelFormatBGRA8, 20 + i);
        alone.emplace_back(64, 48, kPixelFormatBGRA8, 0);
        together.emplace_back(64, 48, kPixelFormatBGRA8, 0);
    }
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(RenderOnce(effect, videoHost, sources[i], alone[i], &infos[i]));
    // A clash depends on timing and may not show in a single run, so the pair is rendered several
    // times against the same single-thread results.
    for (int round = 0; round < 5; ++round) {
        bool ok[2] = {false, false};
        // The thread only stores its result, in an element of its own, and the checks run on the
        // main thread after the join. Reading ok[1] or the picture before the join would be a
        // race.
        std::thread other([&] { ok[1] = RenderOnce(effect, videoHost, sources[1], together[1], &infos[1]); });
        ok[0] = RenderOnce(effect, videoHost, sources[0], together[0], &infos[0]);
        other.join();
        ASSERT_TRUE(ok[0] && ok[1]);
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(together[i].bytes, alone[i].bytes) << "picture " << i << ", round " << round;
    }
}

TEST(ImpressionistRender, AnyPixelAspectGivesABoundedRender) {
    // Zero and negative values are no usable step, NaN fails every ordered comparison and so can
    // slip past a simple range test, and 1e300 does not fit a float, where 1e-300 becomes 0. The
    // value 2 is an ordinary one for contrast.
    const double aspects[] = {0, -1, std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300,
                              std::numeric_limits<double>::infinity(), 1e-300, 2};
    for (double aspect : aspects) {
        SCOPED_TRACE(aspect);
        CImpressionist effect;
        host::VideoHost videoHost;
        videoHost.LoadDefaults(&effect);
        videoHost.SetFloat(4, 1);  // the longest strokes
        videoHost.SetCheck(8, true);
        RenderInfo info{};
        info.nRenderFlags = kRenderFlagPixelAspect;
        info.dPixelAspect = aspect;
        info.nFieldMode = 0;  // fields double it again
        HostPicture source(33, 21, kPixelFormatBGRA8, 2), destination(33, 21, kPixelFormatBGRA8, 3);
        // Only the return is checked: the render has to finish and succeed. What it paints for
        // such an aspect is left open.
        EXPECT_TRUE(RenderOnce(effect, videoHost, source, destination, &info));
    }
}

TEST(ImpressionistRender, RefusedFormatsWriteNothing) {
    CImpressionist effect;
    host::VideoHost videoHost;
    videoHost.LoadDefaults(&effect);
    HostPicture source(8, 8, kPixelFormatBGRA8, 1), destination(8, 8, kPixelFormatBGRA8, 2);
    // Only the format changes. Depth and row bytes still describe a 4-byte picture, so the refusal
    // has to come from the format itself.
    source.params.pfPixelFormat = destination.params.pfPixelFormat = kPixelFormatGray8;
    const std::vector<unsigned char> before = destination.bytes;
    EXPECT_FALSE(RenderOnce(effect, videoHost, source, destination, nullptr));
    EXPECT_EQ(destination.bytes, before);
}

// The stored words are not plain 0 or 1, so passing them through a bool would lose their upper
// bytes.
TEST(ImpressionistTables, CheckBoxSlotsKeepTheirStoredWords) {
    CImpressionist effect;
    struct Case {
        unsigned preset, param;
        uint32_t word;
    } cases[] = {{0, 9, 0x3F800001}, {1, 8, 0x3F28F500}, {2, 10, 0x3F0B8500}, {10, 10, 0x3F4CCC01}, {11, 9, 0x3F800000}};
    for (const Case& c : cases) {
        EffectParam out{};
        ASSERT_TRUE(effect.EnumPresetData(c.preset, c.param, &out));
        uint64_t slot = 0;
        // All eight bytes of the value are compared with a 32-bit word, so the upper half of the
        // slot must be zero.
        std::memcpy(&slot, &out.Value, 8);
        EXPECT_EQ(slot, c.word) << "preset " << c.preset << ", parameter " << c.param;
    }
    EXPECT_STREQ(effect.EnumPreset(12), "Water Color");
    // The valid presets are 0 to 12, and the first index past them gives null.
    EXPECT_EQ(effect.EnumPreset(13), nullptr);
    EXPECT_STREQ(effect.EnumToolTip(2), "Sets over all light level of the picture");
}

// ---------------------------------------------------------------------------------------------
// The GPU's records

TEST(ImpressionistRecords, GiveBackTheProcessorsStrokesExactly) {
    // The sizes of one pixel matter most: size - 1 is then 0, and dividing by it would put an
    // infinity or NaN in the record.
    struct Size {
        int w, h;
    } sizes[] = {{1920, 1080}, {1, 7}, {9, 1}, {1, 1}, {641, 3}};
    for (const Size& z : sizes) {
        SCOPED_TRACE(::testing::Message() << z.w << " x " << z.h);
        CImpressionist::Settings s = DefaultSettings();
        s.fBrushSize = 1;
        s.bRandomSize = true;
        const CImpressionist::Derived d = CImpressionist::Derive(s, z.w, z.h, 1.0f);
        int64_t n = 0;
        CImpressionist::ForEachStroke(s, d, nullptr, z.w, z.h, [&](const Stroke& k) {
            // A 1080p frame has about 200000 strokes. This return skips only the checks for the
            // current stroke; the walk itself still runs to its end.
            if (++n > 20000)
                return;
            float r[5];
            CImpressionist::MakeRecord(k, z.w, z.h, r);
            for (float v : r)
                ASSERT_TRUE(std::isfinite(v));
            // As the programs take them back: rounded after multiplying by max(size - 1, 1).
            const float sx = static_cast<float>(std::max(z.w - 1, 1)), sy = static_cast<float>(std::max(z.h - 1, 1));
            // Floor after adding a half also holds left of the picture: -3 gives floor(-2.5) = -3,
            // where a plain cast would give -2. It also absorbs the rounding of the division,
            // which may bring 100 back as 99.99999.
            ASSERT_EQ(static_cast<int>(std::floor(r[0] * sx + 0.5f)), k.x0);
            ASSERT_EQ(static_cast<int>(std::floor(r[1] * sy + 0.5f)), k.y0);
            ASSERT_EQ(static_cast<int>(std::floor(r[2] * sx + 0.5f)), k.x1);
            ASSERT_EQ(static_cast<int>(std::floor(r[3] * sy + 0.5f)), k.y1);
            // The record holds half the width. Halving and doubling a float are exact, so no
            // tolerance is needed.
            ASSERT_EQ(2 * r[4], k.fWidth);
        });
    }
}

}  // namespace
