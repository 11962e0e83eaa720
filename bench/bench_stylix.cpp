// The drawing and painting operations on one 1920 x 1080 frame, one thread, each mean time also as
// a multiple of a 1080p BGRA8 frame copy measured in the same run (x_copy; the goals are in
// bench_peers). The picture is smooth shapes with
// grain, so a median's histogram moves as it does on real footage.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

#include "bench/BenchSupport.h"
#include "core/Stylix.h"

using namespace Stylix;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

CFrame* FrameOf(PixelFormat format, int depth, int slot = 0) {
    static std::map<std::tuple<int, int, int>, std::unique_ptr<CFrame>> frames;
    auto& f = frames[{format, depth, slot}];
    if (!f) {
        f = std::make_unique<CFrame>();
        f->Init(kWidth, kHeight, depth, nullptr, format, false);
        uint32_t s = 2654435761u * (slot + 1);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < depth; ++c) {
                    s = s * 1664525u + 1013904223u;
                    const double shape = 127.5 + 100 * std::sin(x * (0.004 + 0.002 * c)) * std::cos(y * 0.006 + c);
                    f->Row(y)[x * depth + c] = static_cast<unsigned char>(shape + static_cast<int>(s >> 27) - 16);
                }
    }
    return f.get();
}

void Measure(benchmark::State& state, const std::function<bool()>& op) {
    bool ok = op();  // makes the frames and pages them in, untimed
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ok = op() && ok;
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(t);
        total += t;
    }
    state.counters["x_copy"] = total / static_cast<double>(state.iterations()) / bench::FrameCopySeconds();
    if (!ok)
        state.SkipWithError("the operation reported false");
}

constexpr PixelFormat F0 = kPixelFormatBGRA8, F1 = kPixelFormatARGB8, F6 = kPixelFormatGray8;

#define EASEL_BENCH(name, body)                                                                    \
    void BM_##name(benchmark::State& state) { Measure(state, [&]() -> bool { return body; }); } \
    BENCHMARK(BM_##name)->UseManualTime()->Unit(benchmark::kMillisecond)

// The operations of the goals.
EASEL_BENCH(Median_45x45_BGRA8, CMedian().Process(*FrameOf(F0, 4), *FrameOf(F0, 4, 1), 22, 22));
EASEL_BENCH(Guassian_Sigma8_5_BGRA8, CGuassian().Process(*FrameOf(F0, 4), *FrameOf(F0, 4, 1), 8.5f, false, nullptr));

// For scale: the effects' other uses.
EASEL_BENCH(Median_45x45_ARGB8, CMedian().Process(*FrameOf(F1, 4), *FrameOf(F1, 4, 1), 22, 22));
EASEL_BENCH(Median_11x11_BGRA8_InPlace, CMedian().Process(*FrameOf(F0, 4, 2), 5, 5));
EASEL_BENCH(Median_111x55_BGRA8, CMedian().Process(*FrameOf(F0, 4), *FrameOf(F0, 4, 1), 55, 27));
EASEL_BENCH(Guassian_Sigma8_5_Gray8, CGuassian().Process(*FrameOf(F6, 1), *FrameOf(F6, 1, 1), 8.5f, false, nullptr));
EASEL_BENCH(Guassian_Sigma8_5_Gray8_Fields, CGuassian().Process(*FrameOf(F6, 1), *FrameOf(F6, 1, 1), 8.5f, true, nullptr));
EASEL_BENCH(Edge_3_Gray8, CEdge().Process(*FrameOf(F6, 1), *FrameOf(F6, 1, 1), 3));
EASEL_BENCH(Sharpen_BGRA8_InPlace, CSharpen().Process(*FrameOf(F0, 4, 2)));
EASEL_BENCH(HSV_BGRA8, CHSV().Process(*FrameOf(F0, 4), *FrameOf(F0, 4, 1), 1.1f, 0.9f, 1.2f));

}  // namespace
