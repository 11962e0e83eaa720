// Every effect the library has, rendering one 1920 x 1080 8-bit BGRA frame at a time on the
// processor and on the GPU (uploading the source and reading the result back, as a host does),
// after a copy of such a frame (memcpy and Processors::CCopy) measured in the same run. Read the
// median row of each; the table at the end gives every median as a multiple of the two copies.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Frame.h"
#include "core/Processors.h"
#include "bench/BenchSupport.h"
#include "effects/EffectTable.h"
#include "tools/RenderSupport.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// A picture with edges and gradients everywhere, so no effect takes a shortcut on flat areas.
const render::Picture& Frame() {
    static const render::Picture picture = [] {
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
    }();
    return picture;
}

struct Effect {
    IVideoEffect* effect = nullptr;
    ~Effect() {
        if (effect)
            effect->Release();
    }
};

void RenderOnProcessor(benchmark::State& state, unsigned index) {
    Effect e{CreateEffectAt(index)};
    host::VideoHost videoHost;
    videoHost.LoadDefaults(e.effect);
    render::HostFrame source = render::HostFrame::From(Frame(), kPixelFormatBGRA8);
    render::HostFrame destination(kWidth, kHeight, kPixelFormatBGRA8);
    RenderInfo info = render::MakeRenderInfo(false, 1);
    for (auto _ : state)
        if (!render::RenderProcessor(e.effect, videoHost, source, destination, info))
            state.SkipWithError("the render failed");
}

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

// The console's report, then every median against the two copies'.
class RatioReporter : public bench::MedianReporter {
public:
    void Finalize() override {
        MedianReporter::Finalize();
        double memcpyTime = 0, copyTime = 0;
        for (const auto& [name, seconds] : m_medians) {
            if (name == kMemcpy)
                memcpyTime = seconds;
            if (name == kCCopy)
                copyTime = seconds;
        }
        if (memcpyTime <= 0 || copyTime <= 0)
            return;
        std::printf("\n%-36s %12s %12s %12s\n", "median of 1080p BGRA", "ms", "x memcpy", "x CCopy");
        for (const auto& [name, seconds] : m_medians)
            std::printf("%-36s %12.3f %12.1f %12.1f\n", name.c_str(), seconds * 1e3, seconds / memcpyTime,
                        seconds / copyTime);
    }

};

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

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
