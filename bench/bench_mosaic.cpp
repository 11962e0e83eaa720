// Mosaic at 1920 x 1080 8-bit BGRA on the processor, at its defaults and at its smallest tiles,
// each without and with borders, read against the frame copies of the same run.
#include <string>

#include "BenchSupport.h"
#include "effects/Mosaic.h"

namespace {

using bench::Frame;
using bench::kHeight;
using bench::kWidth;

void Render(benchmark::State& state, float size, bool borders) {
    CStainedGlass* effect = new CStainedGlass;
    host::VideoHost video;
    video.LoadDefaults(effect);
    video.SetFloat(0, size);
    video.SetCheck(2, borders);
    render::HostFrame source = render::HostFrame::From(Frame(), kPixelFormatBGRA8);
    render::HostFrame destination(kWidth, kHeight, kPixelFormatBGRA8);
    RenderInfo info = render::MakeRenderInfo(false, 1);
    for (auto _ : state)
        if (!render::RenderProcessor(effect, video, source, destination, info))
            state.SkipWithError("the render failed");
    effect->Release();
}

const bool g_registered = [] {
    bench::RegisterFrameCopies();
    for (float size : {0.5f, 0.0f})
        for (bool borders : {false, true}) {
            const std::string name = std::string("Mosaic/") + (size > 0 ? "defaults" : "size 0") + (borders ? "/borders" : "");
            bench::Measured(benchmark::RegisterBenchmark(name.c_str(), Render, size, borders));
        }
    return true;
}();

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv); }
