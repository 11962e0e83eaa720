// The neighbourhood operations on one 1920 x 1080 BGRA frame, one thread, each mean time also as a
// multiple of a 1080p BGRA8 frame copy measured in the same run (x_copy).
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

#include "bench/BenchSupport.h"
#include "core/Processors.h"

using namespace Processors;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// Fills the frame from a generator started at the seed, so a given format and seed give the same
// samples in each run of the program.
std::unique_ptr<CFrame> MakeFrame(PixelFormat format, uint32_t seed) {
    auto f = std::make_unique<CFrame>();
    f->Init(kWidth, kHeight, PixelFormatDepth(format), nullptr, format, false);
    const bool isFloat = format == kPixelFormatBGRA32F || format == kPixelFormatARGB32F || format == kPixelFormatGray32F;
    uint32_t s = seed;
    for (int y = 0; y < kHeight; ++y) {
        unsigned char* row = f->Row(y);
        // A row is counted in samples, not pixels: m_nDepth is bytes a pixel, and a float sample
        // takes four of them.
        const int samples = kWidth * f->m_nDepth / (isFloat ? 4 : 1);
        for (int i = 0; i < samples; ++i) {
            // The unsigned product wraps at 32 bits, which the generator relies on. The samples
            // come from the high bits, as the low ones repeat soonest: the top 24 over 2^24 give a
            // float from 0 up to but not including 1, the top 8 a byte.
            s = s * 1664525u + 1013904223u;
            if (isFloat)
                reinterpret_cast<float*>(row)[i] = (s >> 8) / 16777216.0f;
            else
                row[i] = static_cast<unsigned char>(s >> 24);
        }
    }
    return f;
}

CFrame* Source(PixelFormat format) {
    static std::unique_ptr<CFrame> frames[8];
    // The format's value is the index, so only formats numbered 0 to 7 may be asked for.
    auto& f = frames[format];
    if (!f)
        f = MakeFrame(format, 17u + format);
    return f.get();
}

// Kept apart from Source by its own array and seed. What an operation writes stays here for the
// next benchmark of the same format.
CFrame* Target(PixelFormat format) {
    static std::unique_ptr<CFrame> frames[8];
    auto& f = frames[format];
    if (!f)
        f = MakeFrame(format, 99u + format);
    return f.get();
}

void Measure(benchmark::State& state, const std::function<bool()>& op) {
    double total = 0;
    bool ok = true;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        // The operation stands before ok, so it still runs and is timed after an earlier failure.
        ok = op() && ok;
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(t);
        total += t;
    }
    // Mean seconds an iteration over the seconds of one frame copy: 0.5 s over 100 iterations is 5
    // ms, which against a 1 ms copy reads 5.
    state.counters["x_copy"] = total / static_cast<double>(state.iterations()) / bench::FrameCopySeconds();
    if (!ok)
        state.SkipWithError("the operation reported false");
}

constexpr PixelFormat F0 = kPixelFormatBGRA8, F3 = kPixelFormatBGRA32F, F6 = kPixelFormatGray8;

// The body becomes a lambda evaluated once an iteration. UseManualTime belongs with Measure, which
// hands the library its own times through SetIterationTime.
#define EASEL_BENCH(name, body)                                                                   \
    void BM_##name(benchmark::State& state) { Measure(state, [&]() -> bool { return body; }); } \
    BENCHMARK(BM_##name)->UseManualTime()->Unit(benchmark::kMillisecond)

EASEL_BENCH(Blur_BGRA8_1000, CBlur().Process(Source(F0), Target(F0), 1000, 1000, nullptr, false));
EASEL_BENCH(Blur_BGRA8_15, CBlur().Process(Source(F0), Target(F0), 15, 15, nullptr, false));
// Source and target are one frame, so each iteration blurs the result of the one before.
EASEL_BENCH(Blur_BGRA8_InPlace_1000, CBlur().Process(Target(F0), Target(F0), 1000, 1000, nullptr, true));
EASEL_BENCH(Blur_BGRA32F_1000, CBlur().Process(Source(F3), Target(F3), 1000, 1000, nullptr, false));
EASEL_BENCH(DilateEllipse_BGRA8_217x108, CDilateEllipse().Process(Source(F0), Target(F0), 217, 108, nullptr));
EASEL_BENCH(DilateEllipse_BGRA8_31x31, CDilateEllipse().Process(Source(F0), Target(F0), 31, 31, nullptr));
EASEL_BENCH(DilateEllipse_BGRA32F_217x108, CDilateEllipse().Process(Source(F3), Target(F3), 217, 108, nullptr));

// Eight weights of -0.125 and a centre of 2 add up to 1, so a flat area keeps its value.
const float kSharpen[9] = {-0.125f, -0.125f, -0.125f, -0.125f, 2.0f, -0.125f, -0.125f, -0.125f, -0.125f};
EASEL_BENCH(Filter_BGRA8_3x3, CFilter().Process(Source(F0), Target(F0), kSharpen, 3, false));
EASEL_BENCH(FillBorder_BGRA8_InPlace, CFillBorder().Process(Target(F0), Target(F0), 40, 40));

// The smoothing at the sizes its callers reach on this frame: c = 0.11 (15 taps), 0.25 (33), 1 (135).
bool Smooth(PixelFormat format, float c) {
    CSmooth smooth{};
    smooth.Process(Source(format), Target(format), nullptr, nullptr, 1.0f, 0.3f, c, 0.0f, false, nullptr, nullptr);
    return true;
}
EASEL_BENCH(Smooth_BGRA8_15taps, Smooth(F0, 0.11f));
EASEL_BENCH(Smooth_BGRA8_33taps, Smooth(F0, 0.25f));
EASEL_BENCH(Smooth_BGRA8_135taps, Smooth(F0, 1.0f));
EASEL_BENCH(Smooth_Gray8_33taps, Smooth(F6, 0.25f));

}  // namespace
