// What the benchmark programs share: frames made once per format and slot, and a console report
// that keeps the median of every benchmark run with repetitions.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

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
