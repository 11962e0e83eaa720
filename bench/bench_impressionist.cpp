// Impressionist at 1920 x 1080 8-bit BGRA: the whole render at its defaults and at every preset,
// its stroke step alone, and the frame copy every figure is read against.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Processors.h"
#include "effects/Impressionist.h"
#include "tools/RenderSupport.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// Edges and gradients everywhere, as bench_effects renders.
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

void FrameCopy(benchmark::State& state) {
    render::HostFrame source = render::HostFrame::From(Frame(), kPixelFormatBGRA8);
    render::HostFrame destination(kWidth, kHeight, kPixelFormatBGRA8);
    CFrame s, d;
    s.Init(&source.Params());
    d.Init(&destination.Params());
    for (auto _ : state)
        Processors::CCopy().Process(&s, &d);
}

// preset < 0: the defaults.
void WholeRender(benchmark::State& state, int preset) {
    CImpressionist* effect = new CImpressionist;
    host::VideoHost videoHost;
    videoHost.LoadDefaults(effect);
    if (preset >= 0)
        videoHost.LoadPreset(effect, static_cast<unsigned>(preset));
    render::HostFrame source = render::HostFrame::From(Frame(), kPixelFormatBGRA8);
    render::HostFrame destination(kWidth, kHeight, kPixelFormatBGRA8);
    RenderInfo info = render::MakeRenderInfo(false, 1);
    for (auto _ : state)
        if (!render::RenderProcessor(effect, videoHost, source, destination, info))
            state.SkipWithError("the render failed");
    effect->Release();
}

// The strokes alone: drawing them from the generator and painting them over a copy.
void Strokes(benchmark::State& state, int preset) {
    CImpressionist* effect = new CImpressionist;
    host::VideoHost videoHost;
    videoHost.LoadDefaults(effect);
    if (preset >= 0)
        videoHost.LoadPreset(effect, static_cast<unsigned>(preset));
    render::HostFrame source = render::HostFrame::From(Frame(), kPixelFormatBGRA8);
    render::HostFrame destination(kWidth, kHeight, kPixelFormatBGRA8);
    CFrame s, d;
    s.Init(&source.Params());
    d.Init(&destination.Params());
    const CImpressionist::Settings settings = CImpressionist::ReadSettings(&videoHost);
    const CImpressionist::Derived derived = CImpressionist::Derive(settings, kWidth, kHeight, 1.0f);
    std::vector<CImpressionist::Stroke> strokes;
    for (auto _ : state) {
        strokes.clear();
        CImpressionist::ForEachStroke(settings, derived, nullptr, kWidth, kHeight,
                                      [&](const CImpressionist::Stroke& k) { strokes.push_back(k); });
        Processors::CCopy().Process(&s, &d);
        CImpressionist::PaintStrokes(s, d, strokes, 1.0f);
    }
    effect->Release();
}

const bool g_registered = [] {
    const auto configure = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3)->Repetitions(3)->ReportAggregatesOnly(true);
    };
    configure(benchmark::RegisterBenchmark("FrameCopy/BGRA8", FrameCopy));
    configure(benchmark::RegisterBenchmark("Impressionist/Defaults", WholeRender, -1));
    configure(benchmark::RegisterBenchmark("Impressionist/Defaults/Strokes", Strokes, -1));
    for (int p = 0; p < 13; ++p) {
        const std::string name = CImpressionist::_s_szPresetNames[p];
        configure(benchmark::RegisterBenchmark(("Impressionist/" + name).c_str(), WholeRender, p));
        configure(benchmark::RegisterBenchmark(("Impressionist/" + name + "/Strokes").c_str(), Strokes, p));
    }
    return true;
}();

}  // namespace
