// Paper Collage on Mesa: the capability answer, the GPU against the processor at two presets, the
// mean of a large float picture, the shadow's direction in both row orders, and a refused read-back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "GLTestSupport.h"
#include "effects/EffectShaderStages.h"
#include "effects/EmbossedPaper.h"

namespace {

// Several sliders at once: {index, value} pairs.
void SetFloats(host::VideoHost& video, std::initializer_list<std::pair<unsigned, float>> values) {
    for (const auto& [index, value] : values)
        video.SetFloat(index, value);
}

class PaperCollageGL : public gltest::EffectGLTest {
protected:
    void SetUp() override {
        EffectGLTest::SetUp();
        video.LoadDefaults(&effect);
    }
    std::vector<unsigned char> Render(const std::vector<unsigned char>& pixels, int width, int height,
                                      bool sourceFlipped = false, bool expected = true) {
        return RenderEffect(effect, pixels.data(), width, height, kPixelFormatBGRA8, sourceFlipped, expected);
    }
    std::vector<unsigned char> RenderProcessor(const std::vector<unsigned char>& pixels, int width, int height) {
        return RenderEffectProcessor(effect, pixels, width, height);
    }

    CEmbossedPaper effect;
};

// Smooth gradients with a bright disc: every level gets pixels and edges of every direction.
std::vector<unsigned char> Scene(int width, int height) {
    std::vector<unsigned char> p(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* px = &p[(y * width + x) * 4];
            const int dx = x - width / 2, dy = y - height / 2;
            const bool disc = dx * dx + dy * dy < height * height / 9;
            px[0] = static_cast<unsigned char>(disc ? 240 : x * 255 / width);
            px[1] = static_cast<unsigned char>(disc ? 230 : y * 255 / height);
            px[2] = static_cast<unsigned char>(disc ? 220 : (x + y) * 127 / (width + height));
            px[3] = static_cast<unsigned char>(90 + x % 120);
        }
    return p;
}

TEST_F(PaperCollageGL, CapabilitiesAskOnlyTheLayerMaskPair) {
    struct Case {
        const char* what;
        const void* refused;
        int supported;
    } cases[] = {
        {"nothing refused", nullptr, 1},
        {"the layer mask", EffectShaders::_ssEmbossedPaper_FirstPass.pData, 0},
        {"the sheet", EffectShaders::_ssEmbossedPaper_SecondPass.pData, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hostGL->RefuseProgramsUsing(c.refused);
        GPUCaps caps{-1, -1, 7};
        EXPECT_TRUE(effect.GetGPUCaps(&video, context, &caps, 0));
        EXPECT_EQ(caps.bSupported, c.supported);
        EXPECT_EQ(hostGL->LivePrograms(), 0);
    }
    hostGL->RefuseProgramsUsing(nullptr);
}

TEST_F(PaperCollageGL, FollowsTheProcessorAtThePresets) {
    // The GPU shadow offsets are truncated where the processor's round with a bias, and the GPU
    // blur rounds on its own: a few sheet and shadow edges move by a pixel (measured: mean 0.62
    // and 0.58, the largest differences 38 and 51 on such edges).
    struct Case {
        const char* preset;
        int index;
        double mean;
    } cases[] = {{"Blue", 2, 0.8}, {"Heat", 7, 0.8}};
    const int w = 64, h = 48;
    const std::vector<unsigned char> picture = Scene(w, h);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        video.LoadDefaults(&effect);
        ASSERT_TRUE(video.LoadPreset(&effect, c.index));
        const Difference d = Compare(RenderProcessor(picture, w, h), Render(picture, w, h));
        EXPECT_TRUE(d.alphaEqual);
        EXPECT_LE(d.mean, c.mean) << "largest " << d.largest;
    }
}

TEST_F(PaperCollageGL, AMillionFloatSamplesStillAverageToTheirValue) {
    // Blend Colors 1 gives the mean colour itself: 200 x 255 >> 8 = 199. Sums in single precision
    // drift to 197 over a frame this large.
    SetFloats(video, {{0, 0}, {1, 0}, {5, 1}, {6, 0}, {7, 0}});
    const int w = 1920, h = 1080;
    std::vector<float> pixels(static_cast<size_t>(w) * h * 4, 200 / 255.0f);
    const std::vector<float> out = gltest::ToFloats(
        RenderEffect(effect, pixels.data(), w, h, kPixelFormatBGRA32F), kPixelFormatBGRA32F);
    for (size_t i = 0; i < out.size(); i += 4 * 4099)
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(out[i + c] * 255, 199, 0.01) << "texel " << i / 4 << ", channel " << c;
}

// A bright square on a dark ground, cast with Angle 0.25 (toward the picture's top).
struct Square {
    static constexpr int kWidth = 40, kHeight = 240;
    std::vector<unsigned char> pixels = std::vector<unsigned char>(kWidth * kHeight * 4);
    Square() {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool inside = y >= 100 && y < 140 && x >= 12 && x < 28;
                unsigned char* p = &pixels[(y * kWidth + x) * 4];
                p[0] = p[1] = p[2] = inside ? 250 : 40;
                p[3] = 255;
            }
    }
    // Row y of the picture as the texture stores it.
    static int Row(int y, bool bottomUp) { return bottomUp ? kHeight - 1 - y : y; }
};

TEST_F(PaperCollageGL, ABrightSquaresShadowFallsAboveItInEitherRowOrder) {
    SetFloats(video, {{0, 0}, {1, 0}, {5, 0}, {6, 0}, {7, 1}, {8, 0.25f}, {10, 1}});
    video.SetColor(3, 0xFFFFFF);
    video.SetColor(4, 0xFFFFFF);
    for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        Square square;
        std::vector<unsigned char> stored(square.pixels.size());
        const size_t row = Square::kWidth * 4;
        for (int y = 0; y < Square::kHeight; ++y)
            std::memcpy(&stored[Square::Row(y, bottomUp) * row], &square.pixels[y * row], row);
        // The destination is top-down: the final copy turns a bottom-up picture round into it.
        const std::vector<unsigned char> out = Render(stored, Square::kWidth, Square::kHeight, bottomUp);
        auto green = [&](int x, int y) { return int(out[y * row + x * 4 + 1]); };
        EXPECT_LT(green(20, 97), green(20, 143) - 100) << "no shadow above the square";
        EXPECT_EQ(green(20, 143), green(3, 97)) << "a shadow below the square";
    }
}

TEST_F(PaperCollageGL, ARefusedReadBackFailsAndLeavesTheDestination) {
    const int w = 24, h = 16;
    const std::vector<unsigned char> picture = Scene(w, h);
    for (int k : {1, 2}) {  // the source, then the blurred grey picture
        SCOPED_TRACE(k);
        hostGL->FailReadBack(k);
        const std::vector<unsigned char> out = Render(picture, w, h, false, false);
        hostGL->FailReadBack(0);
        EXPECT_EQ(out, std::vector<unsigned char>(out.size(), 0x5A));
    }
}

}  // namespace
