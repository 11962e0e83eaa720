// What the benchmark programs share: frames made once per format and slot, the time of a 1080p
// BGRA8 frame copy in the running program, and a console report that keeps the median of every
// benchmark run with repetitions.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Frame.h"
#include "core/Processors.h"

namespace bench {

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

}  // namespace bench
