// Oil on Mesa: the capability answer, the GPU against the processor, the failures of its read-backs
// and the flip of the final copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "GLTestSupport.h"
#include "effects/EffectShaderStages.h"
#include "effects/Oil.h"
#include "gpu/CommonShaders.h"

namespace {

class OilGL : public gltest::EffectGLTest {
protected:
    void SetUp() override {
        EffectGLTest::SetUp();
        video.LoadDefaults(&effect);
    }
    std::vector<unsigned char> Render(const std::vector<unsigned char>& pixels, int width, int height,
                                      PixelFormat format = kPixelFormatBGRA8, bool sourceFlipped = false,
                                      bool expected = true) {
        return RenderEffect(effect, pixels.data(), width, height, format, sourceFlipped, expected);
    }
    std::vector<unsigned char> RenderProcessor(const std::vector<unsigned char>& pixels, int width, int height) {
        return RenderEffectProcessor(effect, pixels, width, height);
    }

    COilPaint effect;
};

// Soft blobs of colour: regions the mode filter keeps whole, and edges between them.
std::vector<unsigned char> Blobs(int width, int height) {
    std::vector<unsigned char> p(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* px = &p[(y * width + x) * 4];
            px[0] = static_cast<unsigned char>(((x / 9) * 53 + (y / 7) * 31) % 256);
            px[1] = static_cast<unsigned char>(x * 255 / width);
            px[2] = static_cast<unsigned char>((y / 5) % 2 ? 220 : 40);
            px[3] = static_cast<unsigned char>(100 + x % 100);
        }
    return p;
}

TEST_F(OilGL, CapabilitiesReportTheFivePairsButAnswerForTheOperations) {
    // The stage whose programs the host refuses, the answer, the supported flag.
    ExpectCapabilities(effect, {
        {"nothing refused", nullptr, true, 1},
        {"the colour tune", EffectShaders::_ssOil_ColorTune.pData, true, 0},
        {"the diagonal start", EffectShaders::_ssOil_InitDiagonal.pData, true, 0},
        {"the diagonal remap", EffectShaders::_ssOil_Remap.pData, true, 0},
        {"the mix", CommonShaders::ssMix_FMix.pData, false, 1},
        {"the copy", CommonShaders::ssCopy_FCopy.pData, false, 1},
    });
}

TEST_F(OilGL, FollowsTheProcessor) {
    // The GPU scales hue, saturation and value by the exact factors, the processor by multiples
    // of 1/128, and the mixes round differently: a level or two apart (measured over the colour
    // samples: mean 0.65 and 0.45, largest 2).
    struct Case {
        const char* preset;
        int index;
        double mean;
        int largest;
    } cases[] = {{"defaults", -1, 0.8, 3}, {"Dark", 2, 0.6, 3}};
    const int w = 48, h = 40;
    const std::vector<unsigned char> picture = Blobs(w, h);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        video.LoadDefaults(&effect);
        if (c.index >= 0) {
            ASSERT_TRUE(video.LoadPreset(&effect, c.index));
        }
        const Difference d = Compare(RenderProcessor(picture, w, h), Render(picture, w, h));
        EXPECT_TRUE(d.alphaEqual);
        EXPECT_LE(d.mean, c.mean) << "largest " << d.largest;
        EXPECT_LE(d.largest, c.largest) << "mean " << d.mean;
    }
}

TEST_F(OilGL, AFloatSourceIsConvertedBeforeItIsReadBack) {
    const int w = 20, h = 16;
    const std::vector<unsigned char> bytes = Blobs(w, h);
    std::vector<float> floats(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        floats[i] = bytes[i] / 255.0f;
    std::vector<unsigned char> raw(floats.size() * 4);
    std::memcpy(raw.data(), floats.data(), raw.size());
    const std::vector<unsigned char> eight = Render(bytes, w, h);
    const std::vector<float> fromFloat = gltest::ToFloats(Render(raw, w, h, kPixelFormatBGRA32F), kPixelFormatBGRA32F);
    ASSERT_EQ(fromFloat.size(), eight.size());
    for (size_t i = 0; i < eight.size(); ++i)
        ASSERT_NEAR(fromFloat[i] * 255, eight[i], 1.01) << "sample " << i;
}

TEST_F(OilGL, ARefusedReadBackFailsAndLeavesTheDestination) {
    const int w = 16, h = 180;  // tall enough for a median at Smoothing 1
    video.SetFloat(4, 1);
    const std::vector<unsigned char> picture = Blobs(w, h);
    for (int k : {1, 2}) {  // the source, then the tuned picture before the median
        SCOPED_TRACE(k);
        hostGL->FailReadBack(k);
        const std::vector<unsigned char> out = Render(picture, w, h, kPixelFormatBGRA8, false, false);
        hostGL->FailReadBack(0);
        EXPECT_EQ(out, std::vector<unsigned char>(out.size(), 0x5A));
    }
}

TEST_F(OilGL, ASourceFlippedAgainstTheDestinationComesOutUpsideDown) {
    const int w = 20, h = 14;
    const std::vector<unsigned char> picture = Blobs(w, h);
    const std::vector<unsigned char> upright = Render(picture, w, h);
    const std::vector<unsigned char> flipped = Render(picture, w, h, kPixelFormatBGRA8, true);
    const size_t row = w * 4;
    for (int y = 0; y < h; ++y)
        ASSERT_EQ(0, std::memcmp(&flipped[y * row], &upright[(h - 1 - y) * row], row)) << "row " << y;
}

}  // namespace
