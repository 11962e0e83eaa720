// Impressionist at 1920 x 1080 8-bit BGRA on the processor: the whole render at its defaults and at
// every preset, and its stroke step alone (drawing the strokes and painting them over a copy), read
// against the frame copies of the same run.
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "effects/Impressionist.h"

namespace {

using bench::Frame;
using bench::kHeight;
using bench::kWidth;

// One effect with its parameters at the defaults (preset < 0) or at a preset, and a source and
// destination picture.
struct Setup {
    explicit Setup(int preset)
        : effect(new CImpressionist), source(render::HostFrame::From(Frame(), kPixelFormatBGRA8)),
          destination(kWidth, kHeight, kPixelFormatBGRA8) {
        videoHost.LoadDefaults(effect);
        if (preset >= 0)
            videoHost.LoadPreset(effect, static_cast<unsigned>(preset));
    }
    ~Setup() { effect->Release(); }

    CImpressionist* effect;
    host::VideoHost videoHost;
    render::HostFrame source;
    render::HostFrame destination;
};

void WholeRender(benchmark::State& state, int preset) {
    Setup setup(preset);
    RenderInfo info = render::MakeRenderInfo(false, 1);
    for (auto _ : state)
        if (!render::RenderProcessor(setup.effect, setup.videoHost, setup.source, setup.destination, info))
            state.SkipWithError("the render failed");
}

void Strokes(benchmark::State& state, int preset) {
    Setup setup(preset);
    CFrame s, d;
    s.Init(&setup.source.Params());
    d.Init(&setup.destination.Params());
    const CImpressionist::Settings settings = CImpressionist::ReadSettings(&setup.videoHost);
    const CImpressionist::Derived derived = CImpressionist::Derive(settings, kWidth, kHeight, 1.0f);
    std::vector<CImpressionist::Stroke> strokes;
    for (auto _ : state) {
        strokes.clear();
        CImpressionist::ForEachStroke(settings, derived, nullptr, kWidth, kHeight,
                                      [&](const CImpressionist::Stroke& k) { strokes.push_back(k); });
        if (!Processors::CCopy().Process(&s, &d) || !CImpressionist::PaintStrokes(s, d, strokes, 1.0f))
            state.SkipWithError("the strokes failed");
    }
}

const bool g_registered = [] {
    bench::RegisterFrameCopies();
    for (int p = -1; p < 13; ++p) {
        const std::string name = "Impressionist/" + std::string(p < 0 ? "defaults" : CImpressionist::_s_szPresetNames[p]);
        for (bool strokesOnly : {false, true})
            bench::Measured(benchmark::RegisterBenchmark((name + (strokesOnly ? "/strokes" : "")).c_str(),
                                                         strokesOnly ? Strokes : WholeRender, p));
    }
    return true;
}();

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv); }
