// Every effect the library has, rendering one 1920 x 1080 8-bit BGRA frame at a time on the
// processor and on the GPU (uploading the source and reading the result back, as a host does),
// after a copy of such a frame (memcpy and Processors::CCopy) measured in the same run. Read the
// median row of each; the table at the end gives every median as a multiple of the two copies.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "core/Frame.h"
#include "core/Processors.h"
#include "effects/EffectTable.h"
#include "tools/RenderSupport.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

const render::Picture& Frame() { return benchreport::TestPicture(); }

using benchreport::Effect;
using benchreport::RenderOnProcessor;

void RenderOnGPU(benchmark::State& state, unsigned index) {
    Effect e{CreateEffectAt(index)};
    host::VideoHost videoHost;
    videoHost.LoadDefaults(e.effect);
    render::GPURenderer gpu;
    std::string error;
    if (!gpu.Init(videoHost, &error) || !gpu.Supported(e.effect, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    render::HostFrame source = render::HostFrame::From(Frame(), kPixelFormatBGRA8);
    render::HostFrame destination(kWidth, kHeight, kPixelFormatBGRA8);
    RenderInfo info = render::MakeRenderInfo(false, 1);
    for (auto _ : state)
        if (!gpu.Render(e.effect, source, destination, info))
            state.SkipWithError("the render failed");
}

void CopyFrame(benchmark::State& state, bool withCCopy) {
    render::HostFrame source = render::HostFrame::From(Frame(), kPixelFormatBGRA8);
    render::HostFrame destination(kWidth, kHeight, kPixelFormatBGRA8);
    CFrame from, to;
    from.Init(&source.Params());
    to.Init(&destination.Params());
    for (auto _ : state) {
        if (withCCopy) {
            if (!Processors::CCopy().Process(&from, &to))
                state.SkipWithError("the copy failed");
        } else {
            std::memcpy(destination.Bytes().data(), source.Bytes().data(), source.Bytes().size());
        }
        benchmark::DoNotOptimize(destination.Bytes().data());
        benchmark::ClobberMemory();
    }
}

constexpr const char* kMemcpy = "FrameCopy/memcpy";
constexpr const char* kCCopy = "FrameCopy/CCopy";

// Registered before main runs, while the process has one thread: the GPU renders send their monitor
// messages to a queue of the process's own instead of waiting for a monitor.
const bool g_registered = [] {
    render::UsePrivateMonitorQueue();
    for (bool withCCopy : {false, true})
        benchmark::RegisterBenchmark(withCCopy ? kCCopy : kMemcpy, CopyFrame, withCCopy)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(0.5)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    for (unsigned i = 0; i < kEffectCount; ++i) {
        Effect e{CreateEffectAt(i)};
        if (!e.effect)
            continue;
        const std::string name = e.effect->GetName();
        for (bool gpu : {false, true})
            benchmark::RegisterBenchmark((name + (gpu ? "/gpu" : "/processor")).c_str(),
                                         gpu ? RenderOnGPU : RenderOnProcessor, i)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(0.5)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
    }
    return true;
}();

}  // namespace

// The console's report, then every median against the two copies'.
int main(int argc, char** argv) {
    return benchreport::Main(argc, argv, [](const std::vector<benchreport::Median>& medians) {
        benchreport::PrintMultiples(medians, "median of 1080p BGRA", {kMemcpy, kCCopy});
    });
}
