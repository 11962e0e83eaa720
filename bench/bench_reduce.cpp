// Bit reduction of one 1920 x 1080 BGRA frame, one thread, beside a copy of that frame
// (Processors::CCopy) in the same run: read x_copy, each median as a multiple of the copy's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "core/Processors.h"
#include "platform/imaging/Imaging.h"

using namespace imaging;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// Each buffer holds 1920 * 1080 * 4 = 8,294,400 bytes. source must stay declared ahead of
// destination, since members are initialised in declaration order and destination takes its size
// from source.
struct Frames {
    std::vector<Ipp8u> source, destination;
    Frames() : source(size_t(kWidth) * kHeight * 4), destination(source.size()) {
        // The fixed seed fills the source with the same noise in each run, so timings compare on
        // equal data.
        uint32_t s = 12345;
        for (Ipp8u& b : source) {
            s = s * 1664525u + 1013904223u;
            // The top byte is kept because the low bits of a generator modulo 2^32 repeat after
            // short cycles; the lowest one merely alternates.
            b = static_cast<Ipp8u>(s >> 24);
        }
    }
};
Frames& Shared() {
    static Frames frames;
    return frames;
}

double Seconds(const std::function<void()>& fn) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The median of 21 frame copies, measured once per run.
double CopySeconds() {
    // The static initialiser runs on the first call only, so the reductions of a run are divided
    // by one and the same figure.
    static const double best = [] {
        Frames& f = Shared();
        CFrame s, d;
        s.Init(f.source.data(), kWidth, kHeight, kWidth * 4, 4, kPixelFormatBGRA8, false);
        d.Init(f.destination.data(), kWidth, kHeight, kWidth * 4, 4, kPixelFormatBGRA8, false);
        std::vector<double> times;
        for (int i = 0; i < 21; ++i)
            times.push_back(Seconds([&] { Processors::CCopy().Process(&s, &d); }));
        // Index 10 of 21 has ten values on either side, so only that element needs its sorted
        // place.
        std::nth_element(times.begin(), times.begin() + 10, times.end());
        return times[10];
    }();
    return best;
}

void Reduce(benchmark::State& state, IppiDitherType type, int levels) {
    Frames& f = Shared();
    const double copy = CopySeconds();
    double total = 0;
    for (auto _ : state) {
        const double t = Seconds([&] {
            if (ippiReduceBits_8u_AC4R(f.source.data(), kWidth * 4, f.destination.data(), kWidth * 4, {kWidth, kHeight},
                                       0, type, levels) != ippStsNoErr)
                state.SkipWithError("the reduction failed");
        });
        // UseManualTime makes the library report this figure in place of its own clock.
        state.SetIterationTime(t);
        total += t;
    }
    // Mean seconds per iteration over the copy's seconds: 0.5 s in 100 iterations beside a 0.001 s
    // copy gives 5.
    state.counters["x_copy"] = total / static_cast<double>(state.iterations()) / copy;
    state.counters["copy_ms"] = copy * 1000;
}

#define EASEL_REDUCE(name, type, levels)                                          \
    void BM_##name(benchmark::State& state) { Reduce(state, type, levels); }     \
    BENCHMARK(BM_##name)->UseManualTime()->Unit(benchmark::kMillisecond)

EASEL_REDUCE(ReduceBits_None_2, ippDitherNone, 2);
EASEL_REDUCE(ReduceBits_None_9, ippDitherNone, 9);
EASEL_REDUCE(ReduceBits_FloydSteinberg_2, ippDitherFS, 2);
EASEL_REDUCE(ReduceBits_JarvisJudiceNinke_2, ippDitherJJN, 2);
EASEL_REDUCE(ReduceBits_Stucki_2, ippDitherStucki, 2);
EASEL_REDUCE(ReduceBits_Bayer_2, ippDitherBayer, 2);

}  // namespace
