// What the 1080p benchmarks share: the picture they render, the frame copies every figure is read
// against, and a console report that ends with every median as a multiple of the copies.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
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

// The console's report, then every median against the two copies'.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, as the library's own console does.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_medians.emplace_back(run.run_name.function_name,
                                       run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit));
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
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

private:
    std::vector<std::pair<std::string, double>> m_medians;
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
