// Inktoon Plus on Mesa: the capability answer, the GPU paint against the processor's, the turn of
// the hue, a refused program leaving the destination as it was, and the flip of the final copy.
// (Every stage of the effect builds in EffectStages.EveryStageBuildsOnMesa.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "GLTestSupport.h"
#include "effects/EffectShaderStages.h"
#include "effects/InktoonPro.h"
#include "gpu/CommonShaders.h"

namespace {

class InktoonGL : public gltest::EffectGLTest {
protected:
    void SetUp() override {
        EffectGLTest::SetUp();
        video.LoadDefaults(&effect);
    }

    // Into a destination filled with 0x5A, so what a failed render leaves shows.
    std::vector<unsigned char> RenderGPU(const std::vector<unsigned char>& pixels, int width, int height,
                                         bool expected = true, bool sourceFlipped = false) {
        return RenderEffect(effect, pixels.data(), width, height, kPixelFormatBGRA8, sourceFlipped, expected);
    }
    std::vector<unsigned char> RenderProcessor(const std::vector<unsigned char>& pixels, int width, int height) {
        return RenderEffectProcessor(effect, pixels, width, height);
    }

    CCartoonPro effect;
};

// Soft colour gradients without edges: the line image stays white, so the paint is compared alone.
std::vector<unsigned char> Gradients(int width, int height) {
    std::vector<unsigned char> p(width * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* px = &p[(y * width + x) * 4];
            px[0] = static_cast<unsigned char>(40 + 3 * x);
            px[1] = static_cast<unsigned char>(200 - 2 * y);
            px[2] = static_cast<unsigned char>(90 + x + y);
            px[3] = static_cast<unsigned char>(255 - x);
        }
    return p;
}

TEST_F(InktoonGL, CapabilitiesReportTheProgramsAndAnswerForTheOperations) {
    // The stage whose programs the host refuses, the answer, the supported flag.
    ExpectCapabilities(effect, {
        {"nothing refused", nullptr, true, 1},
        {"stage 1", EffectShaders::_ssInktoonPro_ClasterizeStage1.pData, true, 0},
        {"the final blend", EffectShaders::_ssInktoonPro_Final.pData, true, 0},
        {"the histogram", CommonShaders::ssHistogram_V1_Frag.pData, false, 1},
        {"the dodge", CommonShaders::ssBlend_Dodge.pData, false, 1},
    });
}

TEST_F(InktoonGL, ThePaintFollowsTheProcessor) {
    // Blend 1 and no shading leave the paint as it comes; each case takes one path of it. The GPU
    // stages follow the processor's 8-bit steps, halves rounding to even as there (measured: every
    // sample within 1 level in each case; a stage rounding halves up strays by 3 to 15).
    struct Case {
        const char* what;
        float layers, sharpen, colorShift, color;
    } cases[] = {
        {"unbanded", 1.0f, 0, 0.49f, 0.545f},
        {"banded", 0.3f, 0, 0.49f, 0.545f},
        {"sharpened", 1.0f, 0.4f, 0.49f, 0.545f},
        {"hue and saturation", 1.0f, 0, 0.9f, 0.8f},
    };
    const int width = 40, height = 30;
    const std::vector<unsigned char> picture = Gradients(width, height);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        video.LoadDefaults(&effect);
        video.SetFloat(7, c.layers);
        video.SetFloat(9, c.sharpen);
        video.SetFloat(10, 0);
        video.SetFloat(11, c.colorShift);
        video.SetFloat(12, c.color);
        video.SetFloat(15, 1);
        const std::vector<unsigned char> gpu = RenderGPU(picture, width, height);
        const std::vector<unsigned char> cpu = RenderProcessor(picture, width, height);
        int largest = 0;
        for (size_t i = 0; i < gpu.size(); ++i)
            largest = std::max(largest, std::abs(gpu[i] - cpu[i]));
        EXPECT_LE(largest, 1);
        for (size_t i = 3; i < gpu.size(); i += 4)
            ASSERT_EQ(gpu[i], picture[i]) << "alpha of pixel " << i / 4;
    }
}

TEST_F(InktoonGL, ColorShiftTurnsRedTowardsBlueOnBothPaths) {
    video.SetFloat(11, 1);
    video.SetFloat(12, 0.5f);
    video.SetFloat(14, 0);
    video.SetFloat(13, 0.5f);
    video.SetFloat(10, 0);
    video.SetFloat(15, 1);
    std::vector<unsigned char> red(16 * 12 * 4);
    for (size_t i = 0; i < red.size(); i += 4) {
        red[i + 2] = 255;
        red[i + 3] = 255;
    }
    for (const std::vector<unsigned char>& out : {RenderGPU(red, 16, 12), RenderProcessor(red, 16, 12)}) {
        const unsigned char* px = &out[(6 * 16 + 8) * 4];
        EXPECT_GT(px[0], 100) << "blue";
        EXPECT_EQ(px[1], 0) << "green";
        EXPECT_EQ(px[2], 255) << "red";
    }
}

TEST_F(InktoonGL, ARefusedProgramLeavesTheDestinationAsItWas) {
    // The lines' invert program comes after the paint is drawn.
    hostGL->RefuseProgramsUsing(EffectShaders::_ssInktoonPro_Invert.pData);
    const std::vector<unsigned char> out = RenderGPU(Gradients(20, 16), 20, 16, false);
    hostGL->RefuseProgramsUsing(nullptr);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](unsigned char b) { return b == 0x5A; }));
}

TEST_F(InktoonGL, ASourceFlippedAgainstTheDestinationComesOutUpsideDown) {
    const int width = 24, height = 18;
    const std::vector<unsigned char> pixels = Gradients(width, height);
    const std::vector<unsigned char> upright = RenderGPU(pixels, width, height);
    const std::vector<unsigned char> flipped = RenderGPU(pixels, width, height, true, true);
    const size_t row = width * 4;
    for (int y = 0; y < height; ++y)
        ASSERT_EQ(0, std::memcmp(&flipped[y * row], &upright[(height - 1 - y) * row], row)) << "row " << y;
    EXPECT_NE(upright, flipped);
}

}  // namespace
