// Effects rendered over test frames of any host format, their colours set and read by name in
// 8-bit units whatever the format stores.
#pragma once

#include <gtest/gtest.h>

#include "host/VideoHost.h"
#include "processors_fixture.h"

namespace easeltest {

enum Named { kBlue = 0, kGreen = 1, kRed = 2, kAlpha = 3 };

inline int PlaceOf(PixelFormat format, int named) {
    const Places at = PlacesOf(format);
    const int places[4] = {at.b, at.g, at.r, at.a};
    return places[named];
}
inline void SetColour(TestFrame& frame, int x, int y, int b, int g, int r, int a) {
    const double scale = frame.IsFloat() ? 1 / 255.0 : 1;
    const int values[4] = {b, g, r, a};
    for (int named = 0; named < 4; ++named)
        frame.Set(x, y, PlaceOf(frame.m_format, named), values[named] * scale);
}
inline double Colour(const TestFrame& frame, int x, int y, int named) {
    return frame.Get(x, y, PlaceOf(frame.m_format, named)) * (frame.IsFloat() ? 255.0 : 1.0);
}

template <class Effect>
bool RenderFrames(Effect& effect, host::VideoHost& host, TestFrame& source, TestFrame& destination) {
    FrameParams s = source.frame.GetFrameParams(), d = destination.frame.GetFrameParams();
    return effect.Render(&host, &s, nullptr, &d, nullptr);
}

// An effect and a host holding its defaults.
template <class Effect>
class EffectRenderTest : public ::testing::Test {
protected:
    void SetUp() override { videoHost.LoadDefaults(&effect); }
    Effect effect;
    host::VideoHost videoHost;
};

}  // namespace easeltest
