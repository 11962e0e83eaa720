// Water Color's and Colored Pencil's steps at 1920 x 1080 8-bit BGRA, one thread, each as its
// render runs it at the defaults, read against the frame copies of the same run. The whole renders
// are in bench_effects.
#include "BenchSupport.h"
#include "core/Stylix.h"
#include "effects/ColoredPencil.h"
#include "effects/WaterColor.h"

namespace {

using bench::kHeight;
using bench::kWidth;

// The sample picture and a second frame to write.
struct Frames {
    render::HostFrame source = render::HostFrame::From(bench::Frame(), kPixelFormatBGRA8);
    render::HostFrame destination{kWidth, kHeight, kPixelFormatBGRA8};
    CFrame A, B;
    Frames() {
        A.Init(&source.Params());
        B.Init(&destination.Params());
    }
};

template <class Step>
void Run(benchmark::State& state, Step step) {
    Frames f;
    for (auto _ : state)
        if (!step(f))
            state.SkipWithError("the step failed");
}

const float kShade = 0.3f + 0.7f * (1 - 0.22f);  // Fill at its default

const bool g_registered = [] {
    bench::RegisterFrameCopies();
    bench::Measured(benchmark::RegisterBenchmark("Colored Pencil/table", [](benchmark::State& state) {
        Run(state, [](Frames&) { return CColoredPencil::BuildShadingTable(kShade) != nullptr; });
    }));
    // The bordered copy and the shading.
    bench::Measured(benchmark::RegisterBenchmark("Colored Pencil/shading", [](benchmark::State& state) {
        const auto table = CColoredPencil::BuildShadingTable(kShade);
        Run(state, [&](Frames& f) {
            CFrame C;
            return Stylix::CFillBorder().Process(f.A, C, 1, 1, nullptr) && CColoredPencil::Shade(C, f.B, *table);
        });
    }));
    bench::Measured(benchmark::RegisterBenchmark("Colored Pencil/smoothing", [](benchmark::State& state) {
        Run(state, [](Frames& f) {
            return Processors::CSmooth().Process(&f.A, &f.B, nullptr, nullptr, 1.0f, CColoredPencil::SmoothingRange(0.85f),
                                                 0.25f, 0.0f, false, nullptr, nullptr);
        });
    }));
    // One of the two median passes, the sharpen and the mix.
    bench::Measured(benchmark::RegisterBenchmark("Water Color/median pass", [](benchmark::State& state) {
        const CWaterColor::MedianWindow w = CWaterColor::Window(kHeight, 0, 6);
        Run(state, [&](Frames& f) { return Stylix::CMedian().Process(f.A, f.B, w.nRadiusX, w.nRadiusY); });
    }));
    bench::Measured(benchmark::RegisterBenchmark("Water Color/sharpen", [](benchmark::State& state) {
        Run(state, [](Frames& f) { return Stylix::CSharpen().Process(f.A, f.B); });
    }));
    bench::Measured(benchmark::RegisterBenchmark("Water Color/mix", [](benchmark::State& state) {
        Run(state, [](Frames& f) { return CWaterColor::Blend(f.A, f.B, 0.885f); });
    }));
    return true;
}();

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv); }
