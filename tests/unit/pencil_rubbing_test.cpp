// Pencil Rubbing on the processor: its tables, the kernel's turns, the edges each angle answers,
// flat areas doubled, the clamp of float frames, and a destination larger than the source.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "effects/PencilRubbing.h"
#include "effect_frames.h"

using easeltest::RenderFrames;
using easeltest::TestFrame;

namespace {

// Both channel orders, in bytes and in floats, so a test that loops over these covers rounded and
// unrounded results alike.
const PixelFormat kFormats[] = {kPixelFormatBGRA8, kPixelFormatARGB8, kPixelFormatBGRA32F, kPixelFormatARGB32F};

// Every colour sample of the picture at one 8-bit value, alpha 255.
void Fill(TestFrame& frame, const std::function<int(int x, int y)>& value) {
    for (int y = 0; y < frame.m_height; ++y)
        for (int x = 0; x < frame.m_width; ++x) {
            const int v = value(x, y);
            // One value in all three colours keeps the source grey, which lets the tests judge a
            // result by its green channel alone.
            easeltest::SetColour(frame, x, y, v, v, v, 255);
        }
}
// The value is on the 8-bit scale for float frames too: full intensity reads as 255 here, not as
// 1.
double Green(const TestFrame& frame, int x, int y) { return easeltest::Colour(frame, x, y, easeltest::kGreen); }

using PencilRubbingRender = easeltest::EffectRenderTest<CPencilRubbing>;

}  // namespace

TEST(PencilRubbingTables, ParametersPresetsAndTheHueValue) {
    CPencilRubbing effect;
    EXPECT_STREQ(effect.GetName(), "Pencil Rubbing");
    EffectParamSetup angle{};
    ASSERT_TRUE(effect.EnumParam(4, &angle));
    EXPECT_STREQ(angle.szParamName, "Angle");
    EXPECT_EQ(angle.u.slider.nSliderFlag, 0);
    EXPECT_EQ(angle.u.slider.fMax, 360);
    EXPECT_EQ(angle.nCtrlX, 66);
    EXPECT_EQ(angle.nCtrlY, 90);
    // There are five parameters and seven presets; the first index past either end gives false or
    // nullptr, here and in the checks below.
    EXPECT_FALSE(effect.EnumParam(5, &angle));
    EXPECT_STREQ(effect.EnumPreset(6), "High Contrast");
    EXPECT_EQ(effect.EnumPreset(7), nullptr);
    EffectParam value{};
    ASSERT_TRUE(effect.EnumPresetData(3, 4, &value));  // "Changed Colors": Angle
    // The 64-bit field carries the bits of a 32-bit float with zeros above them, so the comparison
    // is of bit patterns, not of a converted number.
    EXPECT_EQ(value.Value.llValue, uint64_t(std::bit_cast<uint32_t>(0.68343335f)));
    EXPECT_FALSE(effect.EnumPresetData(7, 0, &value));
    EXPECT_FALSE(effect.EnumPresetData(0, 5, &value));
    EXPECT_STREQ(effect.EnumToolTip(4), "Sets the contrast between dark and light elements");
    EXPECT_EQ(effect.EnumToolTip(5), nullptr);

    host::VideoHost videoHost;
    for (float shift : {0.0f, 1.0f}) {
        videoHost.SetFloat(0, shift);
        // The two ends of the slider give hues 0.35 and 0.65, not 0 and 1.
        EXPECT_NEAR(CPencilRubbing::ReadSettings(&videoHost).fHue, shift ? 0.65f : 0.35f, 1e-6f);
    }
}

TEST(PencilRubbingKernel, TurnsTheRingByTheAngle) {
    // Row by row, with the centre at index 4. The ring of eight sums to -8 and the centre is 10,
    // so the whole sums to 2 and a flat area doubles.
    const std::vector<float> K = {-4, -2, 4, -2, 10, -2, 4, -2, -4};
    const struct {
        float angle;
        std::vector<float> expected;
    } cases[] = {
        {0.0f, K},
        {0.5f, K},  // a half turn leaves this kernel as it is
        {1.0f, K},
        {0.125f, {-2, 4, -2, -4, 10, -4, -2, 4, -2}},  // every ring entry one place on
        {0.0625f, {-3, 1, 1, -3, 10, -3, 1, 1, -3}},   // the means of neighbouring entries
        {0.25f, {4, -2, -4, -2, 10, -2, -4, -2, 4}},   // a quarter turn mirrors it
    };
    // A full turn is eight ring places. Clockwise from the top left the ring reads -4, -2, 4, -2
    // twice over; at 0.125 each place takes the next one's value, so the top left becomes -2. At
    // 0.0625 it takes half of each: (-4 - 2) / 2 = -3. Four places, a half turn, bring the pattern
    // back to itself.
    for (const auto& c : cases) {
        // MatrixRotate works in place, so each case starts from a fresh copy.
        std::vector<float> kernel = K;
        EXPECT_EQ(CPencilRubbing::MatrixRotate(kernel.data(), c.angle), 1);
        // Exact equality is fair here because every angle in the table is a binary fraction and
        // the means come out whole.
        EXPECT_EQ(kernel, c.expected) << "angle " << c.angle;
    }
    // At every angle the kernel sums to 2 and is symmetric under a half turn, so the GPU's
    // correlation and the processor's convolution agree.
    for (float angle : {0.03f, 0.2f, 0.375f, 0.48f, 0.69f, 0.99f, 7.3f, -0.2f, std::numeric_limits<float>::quiet_NaN()}) {
        float kernel[9];
        // The angles include one past several turns, a negative one and NaN; each must still give
        // a usable kernel.
        CPencilRubbing::BuildKernel(angle, kernel);
        float sum = 0;
        for (int i = 0; i < 9; ++i) {
            sum += kernel[i];
            ASSERT_FLOAT_EQ(kernel[i], kernel[8 - i]) << "angle " << angle << ", entry " << i;
        }
        EXPECT_NEAR(sum, 2.0f, 1e-5f) << "angle " << angle;
    }
}

// An edge shows only through the kernel's sums along it. At 0.125 the columns sum to -8, 18, -8
// and the rows to 0, 2, 0: a vertical edge is answered, while a horizontal one merely doubles. At
// 0.375 rows and columns change places.
TEST_F(PencilRubbingRender, EachAngleAnswersTheEdgesAcrossItsTurn) {
    // Relief of a flat area is twice its value times the colour matrix's neutral gain: 40 -> 80,
    // 90 -> 179. An edge the kernel does not answer leaves every pixel at that.
    const struct {
        float angle;
        bool vertical, horizontal;
    } cases[] = {{0.125f, true, false}, {0.375f, false, true}};
    for (const auto& c : cases)
        for (bool verticalEdge : {true, false})
            for (PixelFormat format : kFormats) {
                SCOPED_TRACE(::testing::Message() << "angle " << c.angle << (verticalEdge ? ", vertical" : ", horizontal")
                                                  << " edge, format " << format);
                videoHost.SetFloat(4, c.angle);
                TestFrame source(12, 10, format), destination(12, 10, format);
                // Both values stay below 255 when doubled; brighter ones would saturate on both
                // sides and hide the edge.
                Fill(source, [&](int x, int y) { return (verticalEdge ? x < 6 : y < 5) ? 40 : 90; });
                ASSERT_TRUE(RenderFrames(effect, videoHost, source, destination));
                bool answered = false;
                for (int y = 0; y < 10; ++y)
                    for (int x = 0; x < 12; ++x) {
                        const double flat = (verticalEdge ? x < 6 : y < 5) ? 80 : 179;
                        // The margin of 1 absorbs the rounding: 40 gives 79.6 in a float frame and
                        // 80 in bytes. One pixel beyond it is enough to count as an answer.
                        answered |= std::abs(Green(destination, x, y) - flat) > 1;
                    }
                EXPECT_EQ(answered, verticalEdge ? c.vertical : c.horizontal);
            }
}

TEST_F(PencilRubbingRender, AFlatAreaDoublesAndSaturatesOnEveryFrameSize) {
    const struct {
        int value;
        // The clamp comes before the gain: 153 doubles to 306, is held at 255 and ends at 253.8,
        // stored as 254. Without that order a byte would show 255.
        double expected8, expectedFloat;  // 0.9954 x min(2 v, 1) on the 8-bit scale
    } cases[] = {{100, 199, 0.9954 * 200}, {200, 254, 0.9954 * 255}, {153, 254, 0.9954 * 255}};
    const struct {
        // In the two smaller sizes every pixel lies on the border, so neighbours outside the
        // picture must not darken or brighten a flat area.
        int width, height;
    } sizes[] = {{7, 5}, {2, 6}, {1, 1}};
    for (const auto& c : cases)
        for (const auto& size : sizes)
            for (PixelFormat format : kFormats) {
                SCOPED_TRACE(::testing::Message() << c.value << ", " << size.width << " x " << size.height << ", format "
                                                  << format);
                TestFrame source(size.width, size.height, format), destination(size.width, size.height, format);
                Fill(source, [&](int, int) { return c.value; });
                ASSERT_TRUE(RenderFrames(effect, videoHost, source, destination));
                for (int y = 0; y < size.height; ++y)
                    for (int x = 0; x < size.width; ++x) {
                        if (destination.IsFloat())
                            ASSERT_NEAR(Green(destination, x, y), c.expectedFloat, 0.02) << x << "," << y;
                        else
                            ASSERT_EQ(Green(destination, x, y), c.expected8) << x << "," << y;
                    }
            }
}

TEST_F(PencilRubbingRender, ALargerDestinationGetsTheSameEdgesAsOneOfTheSourcesSize) {
    videoHost.SetFloat(4, 0.3f);
    for (PixelFormat format : kFormats) {
        SCOPED_TRACE(format);
        TestFrame source(9, 7, format), same(9, 7, format), larger(11, 9, format);
        // Uneven steps of 37 across and 91 down, wrapped into 20 to 219, put differences between
        // neighbours in both directions, so a misread border pixel is likely to show.
        Fill(source, [](int x, int y) { return (x * 37 + y * 91) % 200 + 20; });
        ASSERT_TRUE(RenderFrames(effect, videoHost, source, same));
        ASSERT_TRUE(RenderFrames(effect, videoHost, source, larger));
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(larger.Get(x, y, c), same.Get(x, y, c)) << x << "," << y << " channel " << c;
        // The two extra columns and rows must keep what they held before the render.
        EXPECT_TRUE(larger.IntactOutside(9, 7));
    }
}

TEST(PencilRubbingClamp, HoldsFloatSamplesOfTheRegionToZeroAndOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (PixelFormat format : {kPixelFormatBGRA32F, kPixelFormatARGB32F}) {
        TestFrame frame(3, 2, format);
        // One sample per channel: below the range, inside it, above it, and NaN.
        const float samples[4] = {-1.0f, 0.5f, 2.0f, nan};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int c = 0; c < 4; ++c)
                    frame.Set(x, y, c, samples[c]);
        // The region is two pixels of the first row, smaller than the frame, so the loop below can
        // also see that nothing outside it changes.
        ASSERT_TRUE(CPencilRubbing::ClampImage(&frame.frame, 2, 1));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const bool inside = x < 2 && y < 1;
                EXPECT_EQ(frame.Get(x, y, 0), inside ? 0.0 : -1.0);
                EXPECT_EQ(frame.Get(x, y, 1), 0.5);
                EXPECT_EQ(frame.Get(x, y, 2), inside ? 1.0 : 2.0);
                // NaN passes through the clamp, inside the region as well as outside.
                EXPECT_TRUE(std::isnan(frame.Get(x, y, 3)));
            }
        // A region wider than the frame, 4 against 3, is refused.
        EXPECT_FALSE(CPencilRubbing::ClampImage(&frame.frame, 4, 1));
    }
    TestFrame bytes(3, 2, kPixelFormatBGRA8);
    // The region fits this frame; it is the 8-bit format that is refused.
    EXPECT_FALSE(CPencilRubbing::ClampImage(&bytes.frame, 3, 2));
}
