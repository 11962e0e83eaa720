// What the GPU bench program takes: the 1080p test picture, and the console's report with the median
// of every benchmark kept (counters included), then a table of those medians as multiples of
// references of the same run.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "effects/EffectTable.h"
#include "host/VideoHost.h"
#include "tools/RenderSupport.h"

namespace benchreport {

// A 1920 x 1080 picture with edges and gradients everywhere, so no operation takes a shortcut on
// flat areas.
inline const render::Picture& TestPicture() {
    static const render::Picture picture = [] {
        const int width = 1920, height = 1080;
        render::Picture p(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* px = p.At(x, y);
                px[0] = static_cast<uint8_t>(x * 255 / width);
                px[1] = static_cast<uint8_t>(((x / 24 + y / 24) % 2) ? 210 : 50);
                px[2] = static_cast<uint8_t>((x * y / 97) & 0xFF);
                px[3] = 255;
            }
        return p;
    }();
    return picture;
}

// An effect of the table, released at the end of the scope.
struct Effect {
    IVideoEffect* effect = nullptr;
    ~Effect() {
        if (effect)
            effect->Release();
    }
};

// The effect at `index` rendering the test picture on the processor with its defaults.
inline void RenderOnProcessor(benchmark::State& state, unsigned index) {
    Effect e{CreateEffectAt(index)};
    if (!e.effect) {
        state.SkipWithError("no such effect");
        return;
    }
    host::VideoHost videoHost;
    videoHost.LoadDefaults(e.effect);
    const render::Picture& picture = TestPicture();
    render::HostFrame source = render::HostFrame::From(picture, kPixelFormatBGRA8);
    render::HostFrame destination(picture.width, picture.height, kPixelFormatBGRA8);
    RenderInfo info = render::MakeRenderInfo(false, 1);
    for (auto _ : state)
        if (!render::RenderProcessor(e.effect, videoHost, source, destination, info))
            state.SkipWithError("the render failed");
}

struct Median {
    std::string name;
    double seconds = 0;
    std::map<std::string, double> counters;
};

class MedianReporter : public benchmark::ConsoleReporter {
public:
    using Table = std::function<void(const std::vector<Median>&)>;
    // Colours only on a terminal, as the library's own console does.
    explicit MedianReporter(Table table)
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_None), m_table(std::move(table)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                Median m;
                m.name = run.run_name.function_name;
                m.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
                for (const auto& [key, counter] : run.counters)
                    m.counters[key] = counter.value;
                m_medians.push_back(std::move(m));
            }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        m_table(m_medians);
    }

private:
    Table m_table;
    std::vector<Median> m_medians;
};

// The median of `name` in seconds; 0 when it did not run.
inline double MedianOf(const std::vector<Median>& medians, const std::string& name) {
    for (const Median& m : medians)
        if (m.name == name)
            return m.seconds;
    return 0;
}

// A table of every median in milliseconds and as multiples of each reference that ran; `more`
// may add to a row's line.
inline void PrintMultiples(const std::vector<Median>& medians, const char* title,
                           const std::vector<std::string>& references,
                           const std::function<void(const Median&)>& more = nullptr) {
    std::vector<double> times;
    for (const std::string& r : references) {
        times.push_back(MedianOf(medians, r));
        if (times.back() <= 0)
            return;
    }
    std::printf("\n%-36s %12s", title, "ms");
    for (const std::string& r : references)
        std::printf(" %12s", ("x " + r.substr(r.find('/') + 1)).c_str());
    std::printf("\n");
    for (const Median& m : medians) {
        std::printf("%-36s %12.3f", m.name.c_str(), m.seconds * 1e3);
        for (double t : times)
            std::printf(" %12.1f", m.seconds / t);
        if (more)
            more(m);
        std::printf("\n");
    }
}

// Runs every registered benchmark through a reporter printing `table` at the end.
inline int Main(int argc, char** argv, MedianReporter::Table table) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MedianReporter reporter(std::move(table));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchreport
