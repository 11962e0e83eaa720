// The effects' own steps on one 1920 x 1080 8-bit BGRA frame, one thread, beside a frame copy of
// the same run (copies = the step's time in frame copies). The whole renders are in bench_effects.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "core/Stylix.h"
#include "core/Processors.h"
#include "effects/ColoredPencil.h"
#include "effects/WaterColor.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// Two frames of a picture with texture everywhere, made once.
struct Frames {
    std::vector<unsigned char> a, b;
    CFrame A, B;
    Frames() : a(static_cast<size_t>(kWidth) * kHeight * 4), b(a.size()) {
        uint32_t s = 2654435761u;
        for (size_t i = 0; i < a.size(); ++i) {
            s = s * 1664525u + 1013904223u;
            a[i] = static_cast<unsigned char>((i / 4 % kWidth) / 8 + (s >> 28));
        }
        A.Init(a.data(), kWidth, kHeight, kWidth * 4, 4, kPixelFormatBGRA8, false);
        B.Init(b.data(), kWidth, kHeight, kWidth * 4, 4, kPixelFormatBGRA8, false);
    }
};
Frames& Shared() {
    static Frames frames;
    return frames;
}

double g_copyMs = 0;

// Google Benchmark times the loop; the mean is kept here too, so each step can be set against the
// copy measured before it.
void Measure(benchmark::State& state, const std::function<bool()>& op, bool isCopy = false) {
    bool ok = op();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        ok = op() && ok;
    const double meanMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                          static_cast<double>(state.iterations());
    if (isCopy)
        g_copyMs = meanMs;
    else if (g_copyMs > 0)
        state.counters["copies"] = meanMs / g_copyMs;
    if (!ok)
        state.SkipWithError("the step reported false");
}

void BM_FrameCopy(benchmark::State& state) {
    Frames& f = Shared();
    Measure(state, [&] { std::memcpy(f.b.data(), f.a.data(), f.a.size()); return true; }, true);
}
BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMillisecond);

void BM_ColoredPencil_Table(benchmark::State& state) {
    Measure(state, [] { return CColoredPencil::BuildShadingTable(0.846f) != nullptr; });
}
BENCHMARK(BM_ColoredPencil_Table)->Unit(benchmark::kMillisecond);

// The bordered copy and the shading, as the render runs them.
void BM_ColoredPencil_Shade(benchmark::State& state) {
    Frames& f = Shared();
    const auto table = CColoredPencil::BuildShadingTable(0.846f);
    Measure(state, [&] {
        CFrame C;
        return Stylix::CFillBorder().Process(f.A, C, 1, 1, nullptr) && CColoredPencil::Shade(C, f.B, *table);
    });
}
BENCHMARK(BM_ColoredPencil_Shade)->Unit(benchmark::kMillisecond);

// Water Color's chain at the defaults, step by step: the median (one of its two passes) and the
// sharpen in place, the mix of the source with the painted picture.
void BM_WaterColor_MedianPass(benchmark::State& state) {
    Frames& f = Shared();
    const CWaterColor::MedianWindow w = CWaterColor::Window(kHeight, 0, 6);
    Measure(state, [&] { return Stylix::CMedian().Process(f.A, f.B, w.nRadiusX, w.nRadiusY); });
}
BENCHMARK(BM_WaterColor_MedianPass)->Unit(benchmark::kMillisecond);

void BM_WaterColor_Sharpen(benchmark::State& state) {
    Frames& f = Shared();
    Measure(state, [&] { return Stylix::CSharpen().Process(f.A, f.B); });
}
BENCHMARK(BM_WaterColor_Sharpen)->Unit(benchmark::kMillisecond);

void BM_WaterColor_Mix(benchmark::State& state) {
    Frames& f = Shared();
    Measure(state, [&] { return CWaterColor::Blend(f.A, f.B, 0.885f); });
}
BENCHMARK(BM_WaterColor_Mix)->Unit(benchmark::kMillisecond);

// Colored Pencil's smoothing at 1080 lines (33 taps), as the render runs it.
void BM_ColoredPencil_Smoothing(benchmark::State& state) {
    Frames& f = Shared();
    CFrame work;
    work.Init(kWidth, kHeight, 4, nullptr, kPixelFormatBGRA8, false);
    Measure(state, [&] {
        return Processors::CSmooth().Process(&f.A, &f.B, &work, nullptr, 1.0f, CColoredPencil::SmoothingRange(0.85f),
                                             0.25f, 0.0f, false, nullptr, nullptr);
    });
}
BENCHMARK(BM_ColoredPencil_Smoothing)->Unit(benchmark::kMillisecond);

}  // namespace
