// Every effect the library has, rendering one 1920 x 1080 8-bit BGRA frame at a time on the
// processor and on the GPU (uploading the source and reading the result back, as a host does),
// after a copy of such a frame (memcpy and Processors::CCopy) measured in the same run. Read the
// median row of each; the table at the end gives every median as a multiple of the two copies.
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "effects/EffectTable.h"

namespace {

using bench::Frame;
using bench::kHeight;
using bench::kWidth;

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

// Registered before main runs, while the process has one thread: the GPU renders send their monitor
// messages to a queue of the process's own instead of waiting for a monitor.
const bool g_registered = [] {
    render::UsePrivateMonitorQueue();
    bench::RegisterFrameCopies();
    for (unsigned i = 0; i < kEffectCount; ++i) {
        Effect e{CreateEffectAt(i)};
        if (!e.effect)
            continue;
        const std::string name = e.effect->GetName();
        for (bool gpu : {false, true})
            bench::Measured(benchmark::RegisterBenchmark((name + (gpu ? "/gpu" : "/processor")).c_str(),
                                                         gpu ? RenderOnGPU : RenderOnProcessor, i));
    }
    return true;
}();

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv); }
