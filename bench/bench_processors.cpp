// Processor operations on one 1920 x 1080 frame, one thread. Each benchmark also times a memcpy of
// the largest frame the operation touches, in the same run, and reports the ratio as x_memcpy next
// to its budget: copies, reversals and format conversions 2, mixes, blends and colour twists 4,
// HSV conversions 8. within = 1 when the ratio meets the budget.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "bench/BenchSupport.h"
#include "core/Processors.h"

using namespace Processors;

namespace {

// BytesOf() and the frames share these, so the memcpy baseline has the size of the pixels an
// operation works on.
constexpr int kWidth = 1920, kHeight = 1080;

// Frames made once per (format, slot), filled with samples spread over the range.
CFrame* FrameOf(PixelFormat format, int slot = 0) {
    // Slot 0 is mostly the source, while slots 1 and 2 serve as destinations or further inputs.
    // The frames are shared by the benchmarks, so what one of them writes is what the next finds
    // there.
    return bench::CachedFrame(format, slot, kWidth, kHeight, [&](CFrame& frame) {
        CFrame* f = &frame;
        // The seed depends on format and slot, so frames of one format differ from each other yet
        // are the same in each run. For a format of value 0, slots 0, 1 and 2 start from 977, 1108
        // and 1239.
        uint32_t s = 977u * (format + 1) + 131u * slot;
        const bool isFloat = format == kPixelFormatBGRA32F || format == kPixelFormatARGB32F || format == kPixelFormatGray32F;
        for (int y = 0; y < kHeight; ++y) {
            unsigned char* row = f->Row(y);
            // Counts samples, not pixels: 1920 x 4 = 7680 bytes for a BGRA8 row, and 1920 x 16 / 4
            // = 7680 floats for a BGRA32F row.
            const int samples = kWidth * f->m_nDepth / (isFloat ? 4 : 1);
            for (int i = 0; i < samples; ++i) {
                // A linear congruential step that relies on unsigned wrap-around at 2^32. The
                // state carries over from row to row, so rows do not repeat.
                s = s * 1664525u + 1013904223u;
                // Both branches use the high bits, as the low bits of such a generator repeat
                // after short periods. The float takes 24 bits divided by 2^24, which a float
                // holds exactly and which stays below 1.0. Alpha is filled like the other
                // channels.
                if (isFloat)
                    reinterpret_cast<float*>(row)[i] = (s >> 8) / 16777216.0f;
                else
                    row[i] = static_cast<unsigned char>(s >> 24);
            }
        }
    });
}

// Pixels only, without row padding: 8,294,400 bytes for BGRA8 and 33,177,600 for BGRA32F.
size_t BytesOf(PixelFormat format) { return static_cast<size_t>(kWidth) * kHeight * PixelFormatDepth(format); }

// steady_clock never runs backwards, so the difference cannot be negative when the system time is
// set.
double Seconds(const std::function<void()>& fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The best of several copies of `bytes` between two buffers already paged in.
double MemcpySeconds(size_t bytes) {
    static std::map<size_t, double> measured;
    static std::vector<unsigned char> a, b;
    // The buffers only grow; a smaller size uses their front part. Assigning writes each byte,
    // which pages the memory in before the first timed copy.
    if (a.size() < bytes) {
        a.assign(bytes, 1);
        b.assign(bytes, 2);
    }
    // The shortest of 20 copies is the one least disturbed by other work on the machine. The
    // starting value is far above what a copy can take.
    double best = 1e9;
    for (int i = 0; i < 20; ++i)
        best = std::min(best, Seconds([&] { std::memcpy(b.data(), a.data(), bytes); benchmark::ClobberMemory(); }));
    return measured[bytes] = best;
}

// `bytes` must be the size of the largest frame that `op` touches, since it sets the baseline. The
// copy is timed before the loop and so adds nothing to the operation's own time.
void Measure(benchmark::State& state, size_t bytes, double budget, const std::function<bool()>& op) {
    const double copy = MemcpySeconds(bytes);
    double total = 0;
    bool ok = true;
    for (auto _ : state) {
        // op() stands before `&& ok` so that it still runs after an earlier failure; the other way
        // round, later iterations would time nothing.
        const double t = Seconds([&] { ok = op() && ok; });
        // Hands the library the time taken here, which the benchmarks ask for with
        // UseManualTime().
        state.SetIterationTime(t);
        total += t;
    }
    // The mean time of an iteration over the best copy. For example, 0.030 s over 10 iterations
    // with a copy of 0.0015 s gives a ratio of 2, which just meets a budget of 2.
    const double ratio = total / static_cast<double>(state.iterations()) / copy;
    state.counters["x_memcpy"] = ratio;
    state.counters["budget"] = budget;
    state.counters["within"] = ratio <= budget ? 1 : 0;
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    if (!ok)
        state.SkipWithError("the operation reported false");
}

// Short names to keep the lines below readable. Gray32F has none and is written out where it is
// used.
constexpr PixelFormat F0 = kPixelFormatBGRA8, F1 = kPixelFormatARGB8, F3 = kPixelFormatBGRA32F, F4 = kPixelFormatARGB32F,
                      F6 = kPixelFormatGray8;

// Defines BM_<name> and registers it during static initialisation. `body` is wrapped in a lambda
// and evaluated anew in each iteration, FrameOf() calls included. It must yield a bool, and commas
// in it must stand inside parentheses or the preprocessor splits it.
#define EASEL_BENCH(name, budget, bytes, body)                                                                    \
    void BM_##name(benchmark::State& state) { Measure(state, bytes, budget, [&]() -> bool { return body; }); } \
    BENCHMARK(BM_##name)->UseManualTime()->Unit(benchmark::kMillisecond)

// Copies, reversals, conversions.
EASEL_BENCH(Copy_BGRA8, 2, BytesOf(F0), CCopy().Process(FrameOf(F0), FrameOf(F0, 1)));
EASEL_BENCH(Copy_BGRA32F, 2, BytesOf(F3), CCopy().Process(FrameOf(F3), FrameOf(F3, 1)));
// Plane 3 is alpha in BGRA order. One channel in four is written, yet the baseline is still a copy
// of the whole frame.
EASEL_BENCH(CopyPlane_BGRA8_Alpha, 2, BytesOf(F0), CCopyPlane().Process(FrameOf(F0), FrameOf(F0, 1), 3, 3));
// Moves plane 2, red in BGRA order, to the single plane of a grey frame. The source is the larger
// frame and sets the baseline.
EASEL_BENCH(CopyPlane_BGRA32F_ToGray, 2, BytesOf(F3),
            CCopyPlane().Process(FrameOf(F3), FrameOf(kPixelFormatGray32F), 2, 0));
EASEL_BENCH(SetColor_BGRA8, 2, BytesOf(F0), CSetColor().Process(FrameOf(F0, 1), 0x80402010));
// BGRA read backwards is ARGB, so reversing the channels is also the conversion between the two
// formats.
EASEL_BENCH(ChannelReverse_8u, 2, BytesOf(F0), CChannelReverse().Process(FrameOf(F0), FrameOf(F1, 1)));
// Source and destination are the same frame, so each iteration undoes the reversal of the one
// before.
EASEL_BENCH(ChannelReverse_8u_InPlace, 2, BytesOf(F0), CChannelReverse().Process(FrameOf(F0, 1), FrameOf(F0, 1)));
EASEL_BENCH(ChannelReverse_32f, 2, BytesOf(F3), CChannelReverse().Process(FrameOf(F3), FrameOf(F4, 1)));
// In the conversions the float side is the larger, 16 bytes a pixel against 4, so it sets the
// baseline in both directions.
EASEL_BENCH(Convert_BGRA8_To_BGRA32F, 2, BytesOf(F3), CColorSpaceConverter().Process(FrameOf(F0), FrameOf(F3, 1)));
EASEL_BENCH(Convert_BGRA8_To_ARGB32F, 2, BytesOf(F4), CColorSpaceConverter().Process(FrameOf(F0), FrameOf(F4, 1)));
EASEL_BENCH(Convert_BGRA32F_To_BGRA8, 2, BytesOf(F3), CColorSpaceConverter().Process(FrameOf(F3), FrameOf(F0, 1)));
EASEL_BENCH(Convert_ARGB32F_To_BGRA8, 2, BytesOf(F4), CColorSpaceConverter().Process(FrameOf(F4), FrameOf(F0, 1)));

// Sums, mixes, blends.
EASEL_BENCH(Add_BGRA8, 4, BytesOf(F0), CAdd().Process(FrameOf(F0, 2), FrameOf(F0, 1), 100, 120));
EASEL_BENCH(Add_BGRA8_Half, 4, BytesOf(F0), CAdd().Process(FrameOf(F0), FrameOf(F0, 1), 128, 128));
EASEL_BENCH(Add_BGRA32F, 4, BytesOf(F3), CAdd().Process(FrameOf(F3, 2), FrameOf(F3, 1), 100, 120));
EASEL_BENCH(Mix_BGRA8, 4, BytesOf(F0), CMix().Process(FrameOf(F0), FrameOf(F0, 1), FrameOf(F0, 2), 0.3f, 0.6f));
EASEL_BENCH(Mix_BGRA8_Clamped, 4, BytesOf(F0), CMix().Process(FrameOf(F0), FrameOf(F0, 1), FrameOf(F0, 2), 0.5f, 0.5f));
EASEL_BENCH(Mix_BGRA32F, 4, BytesOf(F3), CMix().Process(FrameOf(F3), FrameOf(F3, 1), FrameOf(F3, 2), 0.3f, 0.6f));
// One byte a pixel makes the baseline 2,073,600 bytes, a quarter of the BGRA8 one.
EASEL_BENCH(Mix_Gray8, 4, BytesOf(F6), CMix().Process(FrameOf(F6), FrameOf(F6, 1), FrameOf(F6, 2), 0.3f, 0.6f));
EASEL_BENCH(DodgeBlend_BGRA8, 4, BytesOf(F0), CDodgeBlend().Process(FrameOf(F0), FrameOf(F0, 1), FrameOf(F0, 2), false));
EASEL_BENCH(DodgeBlend_BGRA32F, 4, BytesOf(F3), CDodgeBlend().Process(FrameOf(F3), FrameOf(F3, 1), FrameOf(F3, 2), false));
EASEL_BENCH(Invert_BGRA8, 4, BytesOf(F0), CInvert().Process(FrameOf(F0), FrameOf(F0, 2)));
// The alpha samples are spread over the whole range, so few pixels are fully opaque or fully
// transparent.
EASEL_BENCH(AlphaBlend_BGRA8, 4, BytesOf(F0), CAlphaBlend().Process(FrameOf(F0), FrameOf(F0, 1), FrameOf(F0, 2), false));
EASEL_BENCH(AlphaBlend_ARGB8, 4, BytesOf(F1), CAlphaBlend().Process(FrameOf(F1), FrameOf(F1, 1), FrameOf(F1, 2), false));
EASEL_BENCH(AlphaBlend_BGRA32F, 4, BytesOf(F3), CAlphaBlend().Process(FrameOf(F3), FrameOf(F3, 1), FrameOf(F3, 2), false));
EASEL_BENCH(AlphaPremul_BGRA8, 4, BytesOf(F0), CAlphaPremul().Process(*FrameOf(F0), *FrameOf(F0, 2)));
EASEL_BENCH(AlphaPremul_ARGB8, 4, BytesOf(F1), CAlphaPremul().Process(*FrameOf(F1), *FrameOf(F1, 2)));
EASEL_BENCH(MonoChrome_BGRA8, 4, BytesOf(F0), CMonoChrome().Process(FrameOf(F0), FrameOf(F0, 2), 0x00336699));

// Colour twists.
bool Twist(PixelFormat format) {
    // Built in each call and therefore part of the measured time.
    MemoryAllocator allocator(nullptr);
    return CColorTwist().Process(FrameOf(format), FrameOf(format, 1), 0.6f, 0.55f, 0.7f, 0.4f, allocator);
}
EASEL_BENCH(ColorTwist_BGRA8, 4, BytesOf(F0), Twist(F0));
EASEL_BENCH(ColorTwist_ARGB8, 4, BytesOf(F1), Twist(F1));
EASEL_BENCH(ColorTwist_BGRA32F, 4, BytesOf(F3), Twist(F3));
EASEL_BENCH(ColorTwist_ARGB32F, 4, BytesOf(F4), Twist(F4));
EASEL_BENCH(ARGB32ToAppleR4FL, 4, BytesOf(F4), CColorSpaceConverter().ARGB32ToAppleR4FL(*FrameOf(F4), *FrameOf(F4, 1)));
// Reads the generated samples of slot 0, not what the benchmark above leaves in slot 1, so neither
// needs the other to have run.
EASEL_BENCH(AppleR4FLToARGB32, 4, BytesOf(F4), CColorSpaceConverter().AppleR4FLToARGB32(*FrameOf(F4), *FrameOf(F4, 1)));

// HSV.
EASEL_BENCH(RGBToHSV_BGRA8, 8, BytesOf(F0), CRGBToHSV().Process(FrameOf(F0), FrameOf(F0, 1)));
EASEL_BENCH(RGBToHSV_ARGB8, 8, BytesOf(F1), CRGBToHSV().Process(FrameOf(F1), FrameOf(F1, 1)));
EASEL_BENCH(RGBToHSV_BGRA32F, 8, BytesOf(F3), CRGBToHSV().Process(FrameOf(F3), FrameOf(F3, 1)));
// The generated samples are taken as HSV directly rather than from an earlier RGBToHSV, so hue,
// saturation and value vary independently across the frame.
EASEL_BENCH(HSVToRGB_BGRA8, 8, BytesOf(F0), CHSVToRGB().Process(FrameOf(F0), FrameOf(F0, 1)));
EASEL_BENCH(HSVToRGB_ARGB8, 8, BytesOf(F1), CHSVToRGB().Process(FrameOf(F1), FrameOf(F1, 1)));
EASEL_BENCH(HSVToRGB_BGRA32F, 8, BytesOf(F3), CHSVToRGB().Process(FrameOf(F3), FrameOf(F3, 1)));

}  // namespace
