// Mosaic on the processor, one 1920 x 1080 8-bit BGRA frame at a time, at its defaults and at its
// smallest tiles, beside the frame copy its times are read against.
#include <benchmark/benchmark.h>

#include <cstring>

#include "effects/Mosaic.h"
#include "tools/RenderSupport.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

render::Picture Frame() {
    render::Picture p(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* px = p.At(x, y);
            px[0] = static_cast<uint8_t>(x * 255 / kWidth);
            px[1] = static_cast<uint8_t>(((x / 24 + y / 24) % 2) ? 210 : 50);
            px[2] = static_cast<uint8_t>((x * y / 97) & 0xFF);
            px[3] = 255;
        }
    return p;
}

void FrameCopy(benchmark::State& state) {
    const render::Picture picture = Frame();
    render::HostFrame source = render::HostFrame::From(picture, kPixelFormatBGRA8);
    render::HostFrame destination(kWidth, kHeight, kPixelFormatBGRA8);
    for (auto _ : state) {
        std::memcpy(destination.Row(0), source.Row(0), static_cast<size_t>(source.Pitch()) * kHeight);
        benchmark::ClobberMemory();
    }
}

// Size from the argument (per cent), Borders from the second.
void Mosaic(benchmark::State& state) {
    CStainedGlass effect;
    host::VideoHost video;
    video.LoadDefaults(&effect);
    video.SetFloat(0, static_cast<float>(state.range(0)) / 100);
    video.SetCheck(2, state.range(1) != 0);
    const render::Picture picture = Frame();
    render::HostFrame source = render::HostFrame::From(picture, kPixelFormatBGRA8);
    render::HostFrame destination(kWidth, kHeight, kPixelFormatBGRA8);
    RenderInfo info = render::MakeRenderInfo(false, 1);
    for (auto _ : state)
        if (!render::RenderProcessor(&effect, video, source, destination, info))
            state.SkipWithError("the render failed");
}

BENCHMARK(FrameCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(Mosaic)
    ->ArgsProduct({{50, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
