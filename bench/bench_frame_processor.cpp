// The frame processor's scaling, 4:2:2 conversions and flips on 1920 x 1080 pictures, one thread.
// Each run also reports its time as a multiple of a memcpy of the larger picture (x_memcpy).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "core/FrameProcessor.h"
#include "core/PixelTypes.h"

namespace {

// A host picture of our own, filled with samples spread over the range.
struct Picture {
    // Depth is in bytes a pixel and the rows are tight: 1920 x 1080 at 4 bytes takes 8,294,400
    // bytes. Widening the first factor makes the whole product size_t.
    Picture(int width, int height, int depth, PixelFormat format)
        : bytes(static_cast<size_t>(width) * depth * height) {
        uint32_t s = 977u * static_cast<uint32_t>(width + depth);
        // The depth alone decides how the samples are written; the format is only passed on in
        // params.
        const bool isFloat = depth == 16;
        for (size_t i = 0; i < bytes.size() / (isFloat ? 4 : 1); ++i) {
            s = s * 1664525u + 1013904223u;
            if (isFloat)
                reinterpret_cast<float*>(bytes.data())[i] = (s >> 8) / 16777216.0f;
            else
                bytes[i] = static_cast<unsigned char>(s >> 24);
        }
        // params points into this object's own bytes, so a copied Picture would still describe the
        // first one's memory. The benchmarks therefore build theirs in place and pass pointers to
        // params while the Picture lives.
        params = FrameParams{bytes.data(), width, height, width * depth, depth, 0, 0, format, false};
    }
    std::vector<unsigned char> bytes;
    FrameParams params;
};

double Seconds(const std::function<void()>& fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Times the operation by hand and relates its mean to a memcpy of the given number of bytes,
// measured afresh here before the loop starts.
void Measure(benchmark::State& state, size_t bytes, const std::function<bool()>& op) {
    // Writing values into both buffers touches their pages, so the copies below don't pay for
    // first use.
    std::vector<unsigned char> a(bytes, 1), b(bytes, 2);
    // The fastest of 20 copies counts, which keeps interruptions out of the reference; the
    // starting value is larger than a copy can take.
    double copy = 1e9;
    for (int i = 0; i < 20; ++i)
        copy = std::min(copy, Seconds([&] { std::memcpy(b.data(), a.data(), bytes); benchmark::ClobberMemory(); }));
    double total = 0;
    bool ok = true;
    for (auto _ : state) {
        // The call comes before ok in the expression, so a failure is remembered without cutting
        // later iterations short. It is reported after the loop.
        const double t = Seconds([&] { ok = op() && ok; });
        state.SetIterationTime(t);
        total += t;
    }
    state.counters["x_memcpy"] = total / static_cast<double>(state.iterations()) / copy;
    if (!ok)
        state.SkipWithError("the operation reported false");
}

// One processor serves every benchmark here, so whatever it keeps between calls carries over.
FrameProcessor g_processor;

void Resize(benchmark::State& state, int depth, PixelFormat format, int w, int h, int mode) {
    Picture src(1920, 1080, depth, format), dst(w, h, depth, format);
    // The reference is the larger side: going down to 1280 x 720 in BGRA8 it is the source's
    // 8,294,400 bytes, going up to 3840 x 2160 the destination's 33,177,600.
    Measure(state, std::max(src.bytes.size(), dst.bytes.size()),
            [&] { return g_processor.Resize(&src.params, &dst.params, mode); });
}

void BM_Resize_BGRA8_Down_Linear(benchmark::State& s) { Resize(s, 4, kPixelFormatBGRA8, 1280, 720, 1); }
void BM_Resize_BGRA8_Down_Cubic(benchmark::State& s) { Resize(s, 4, kPixelFormatBGRA8, 1280, 720, 2); }
void BM_Resize_BGRA8_Up_Nearest(benchmark::State& s) { Resize(s, 4, kPixelFormatBGRA8, 3840, 2160, 0); }
void BM_Resize_BGRA8_Up_Cubic(benchmark::State& s) { Resize(s, 4, kPixelFormatBGRA8, 3840, 2160, 2); }
void BM_Resize_BGRA32F_Down_Linear(benchmark::State& s) { Resize(s, 16, kPixelFormatBGRA32F, 1280, 720, 1); }
void BM_Resize_BGRA32F_Down_Cubic(benchmark::State& s) { Resize(s, 16, kPixelFormatBGRA32F, 1280, 720, 2); }

void BM_RGBAToYUY2(benchmark::State& state) {
    // The 4:2:2 picture is told by its depth of 2 bytes a pixel, 3840 bytes a row; its format
    // field stays BGRA8.
    Picture src(1920, 1080, 4, kPixelFormatBGRA8), dst(1920, 1080, 2, kPixelFormatBGRA8);
    Measure(state, src.bytes.size(), [&] { return g_processor.RGBAToYUY2(&src.params, &dst.params, nullptr); });
}

void BM_YUY2ToRGBA(benchmark::State& state) {
    // The source is the generator's bytes read as 4:2:2, not a converted picture. The reference is
    // the destination, twice its size.
    Picture src(1920, 1080, 2, kPixelFormatBGRA8), dst(1920, 1080, 4, kPixelFormatBGRA8);
    Measure(state, dst.bytes.size(), [&] { return g_processor.YUY2ToRGBA(&src.params, &dst.params, 255, nullptr); });
}

void BM_FlipFrame_InPlace(benchmark::State& state) {
    Picture frame(1920, 1080, 4, kPixelFormatBGRA8);
    // The frame is flipped in place, so each iteration takes up the result of the last.
    Measure(state, frame.bytes.size(), [&] { return g_processor.FlipFrame(&frame.params); });
}

}  // namespace

// Manual time is needed on each registration here: Measure reports only the operation's own
// seconds, through SetIterationTime.
BENCHMARK(BM_Resize_BGRA8_Down_Linear)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resize_BGRA8_Down_Cubic)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resize_BGRA8_Up_Nearest)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resize_BGRA8_Up_Cubic)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resize_BGRA32F_Down_Linear)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resize_BGRA32F_Down_Cubic)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RGBAToYUY2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YUY2ToRGBA)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipFrame_InPlace)->UseManualTime()->Unit(benchmark::kMillisecond);
