// What the benchmarks share: the 1080p picture the effects render, frames made once per format and
// slot, the frame copies every figure is read against, and console reports that keep every median
// (and end, for the effects, with every median as a multiple of the copies).
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Frame.h"
#include "core/Processors.h"
#include "tools/RenderSupport.h"

namespace bench {

constexpr int kWidth = 1920, kHeight = 1080;

// A picture with edges and gradients everywhere, so no effect takes a shortcut on flat areas.
inline const render::Picture& Frame() {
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

inline void CopyFrame(benchmark::State& state, bool withCCopy) {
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

// The width x height frame of `format` for `slot`, made and filled by `fill` on first use.
inline CFrame* CachedFrame(PixelFormat format, int slot, int width, int height, const std::function<void(CFrame&)>& fill) {
    static std::map<std::pair<int, int>, std::unique_ptr<CFrame>> frames;
    auto& f = frames[{format, slot}];
    if (!f) {
        f = std::make_unique<CFrame>();
        f->Init(width, height, PixelFormatDepth(format), nullptr, format, false);
        fill(*f);
    }
    return f.get();
}

// The best of several memcpy calls of a 1920 x 1080 BGRA8 frame between buffers already paged in,
// measured once per program: the unit the benchmarks report their times in (x_copy).
inline double FrameCopySeconds() {
    static const double seconds = [] {
        std::vector<unsigned char> a(size_t(1920) * 1080 * 4, 1), b(a.size(), 2);
        double best = 1e9;
        for (int i = 0; i < 30; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            std::memcpy(b.data(), a.data(), a.size());
            benchmark::ClobberMemory();
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        return best;
    }();
    return seconds;
}

// The console's report, keeping each median (in seconds) by the benchmark's name, in run order.
// Colours only on a terminal, as the library's own console does.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_medians.emplace_back(run.run_name.function_name,
                                       run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit));
    }

protected:
    std::vector<std::pair<std::string, double>> m_medians;
};

// The console's report, then every median against the two copies'.
class RatioReporter : public MedianReporter {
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

// How every benchmark here is measured: milliseconds of wall time, five runs of half a second at
// least, their aggregates reported.
inline benchmark::internal::Benchmark* Measured(benchmark::internal::Benchmark* b) {
    return b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
}

// The two copies.
inline void RegisterFrameCopies() {
    for (bool withCCopy : {false, true})
        Measured(benchmark::RegisterBenchmark(withCCopy ? kCCopy : kMemcpy, CopyFrame, withCCopy));
}

// main() of a benchmark program that reports through RatioReporter.
inline int RunWithRatios(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
