// Allocation of work frames, as every processor render does twice for swapped and float sources.
#include <benchmark/benchmark.h>

#include "core/Frame.h"

static void BM_AllocateWorkFrame(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    const int width = height * 16 / 9;
    MemoryAllocator allocator(nullptr);
    for (auto _ : state) {
        CFrame frame;
        bool ok = frame.Init(width, height, 4, &allocator, kPixelFormatBGRA8, false);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(frame.m_pBuffer);
    }
}
BENCHMARK(BM_AllocateWorkFrame)->Arg(480)->Arg(1080)->Arg(2160);
