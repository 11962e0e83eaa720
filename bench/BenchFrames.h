// What the effect benchmarks share: the 1080p picture they render and the frame copy their times
// are read against.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>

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

// One 1080p 8-bit BGRA frame copied, by memcpy or by Processors::CCopy.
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

}  // namespace bench
