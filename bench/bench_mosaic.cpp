// Mosaic on the processor, one 1920 x 1080 8-bit BGRA frame at a time, at its defaults and at its
// smallest tiles, beside the frame copy its times are read against.
#include <benchmark/benchmark.h>

#include "bench/BenchFrames.h"
#include "effects/Mosaic.h"

namespace {

using bench::Frame;
using bench::kHeight;
using bench::kWidth;

// Size from the argument (per cent), Borders from the second.
void Mosaic(benchmark::State& state) {
    CStainedGlass effect;
    host::VideoHost video;
    video.LoadDefaults(&effect);
    video.SetFloat(0, static_cast<float>(state.range(0)) / 100);
    video.SetCheck(2, state.range(1) != 0);
    render::HostFrame source = render::HostFrame::From(Frame(), kPixelFormatBGRA8);
    render::HostFrame destination(kWidth, kHeight, kPixelFormatBGRA8);
    RenderInfo info = render::MakeRenderInfo(false, 1);
    for (auto _ : state)
        if (!render::RenderProcessor(&effect, video, source, destination, info))
            state.SkipWithError("the render failed");
}

void FrameCopy(benchmark::State& state) { bench::CopyFrame(state, state.range(0) != 0); }

// 0: memcpy, 1: Processors::CCopy.
BENCHMARK(FrameCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(Mosaic)
    ->ArgsProduct({{50, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
