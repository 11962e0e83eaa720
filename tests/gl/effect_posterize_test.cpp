// Posterize on Mesa: the capability answer, the levels and the HSV form of the GPU passes against
// the processor's, the Bayer cells, and what a refused render target leaves behind.
#include <gtest/gtest.h>

#include <vector>

#include "EffectGLTest.h"
#include "effects/EffectShaderStages.h"
#include "effects/Posterize.h"

namespace {

using PosterizeGL = gltest::EffectRenderTest<CPosterize>;

std::vector<unsigned char> Flat(int width, int height, unsigned char b, unsigned char g, unsigned char r) {
    std::vector<unsigned char> p(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < p.size(); i += 4) {
        p[i] = b;
        p[i + 1] = g;
        p[i + 2] = r;
        p[i + 3] = 180;
    }
    return p;
}

TEST_F(PosterizeGL, CapabilitiesNeedTheThreePrograms) {
    using namespace EffectShaders;
    ExpectSupportedUnlessRefused(
        {nullptr, _ssPosterize_Colors.pData, _ssPosterize_PosterizeCommon.pData, _ssPosterize_PosterizeBayer.pData});
}

TEST_F(PosterizeGL, AGreyRampStepsExactlyAsOnTheProcessor) {
    std::vector<unsigned char> ramp(256 * 2 * 4);
    for (int i = 0; i < 512; ++i)
        for (int c = 0; c < 4; ++c)
            ramp[i * 4 + c] = c == 3 ? 200 : static_cast<unsigned char>(i % 256);
    for (int c = 0; c < 3; ++c)
        video.SetFloat(c, 0.5f);
    for (int item : {0, 1, 5, 7}) {
        SCOPED_TRACE(item + 2);
        video.SetInt(3, item);
        const std::vector<unsigned char> cpu = RenderCPU(ramp, 256, 2);
        const std::vector<unsigned char> gpu = RenderGPU(ramp, 256, 2);
        for (size_t i = 0; i < gpu.size(); ++i)
            ASSERT_EQ(gpu[i], cpu[i]) << "byte " << i;
    }
}

TEST_F(PosterizeGL, TheHueOfTheLibrarysFormIsScaledAndHeldAtTheTopAsOnTheProcessor) {
    struct Case {
        const char* what;
        unsigned char b, g, r;
        float colorShift;
        int levelsItem;
        unsigned char expected[3];  // B, G, R
    } cases[] = {
        // Red is the library's blue: hue 240 degrees scaled by 119/128, green rises to 64.
        {"pure red, nine levels", 0, 0, 255, 0.43f, 7, {0, 64, 255}},
        // Magenta's hue of 300 degrees times 1.5 stays at 360, the library's red, which is blue.
        {"magenta, hue doubled", 255, 0, 255, 1.0f, 0, {255, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        video.SetFloat(0, c.colorShift);
        video.SetInt(3, c.levelsItem);
        const std::vector<unsigned char> flat = Flat(6, 4, c.b, c.g, c.r);
        const std::vector<unsigned char> cpu = RenderCPU(flat, 6, 4);
        const std::vector<unsigned char> gpu = RenderGPU(flat, 6, 4);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(cpu[k], c.expected[k]) << "processor, channel " << k;
            EXPECT_EQ(gpu[k], c.expected[k]) << "GPU, channel " << k;
        }
        EXPECT_EQ(gpu[3], 180);
    }
}

TEST_F(PosterizeGL, BayerCellsMatchTheProcessorsOrderedDither) {
    // Six rows, so a picture drawn upside down would put other rows of the matrix in place.
    video.SetFloat(0, 0.5f);
    video.SetFloat(1, 0.5f);
    video.SetFloat(2, 0.5f);
    video.SetInt(4, 4);
    const std::vector<unsigned char> flat = Flat(10, 6, 128, 128, 128);
    const std::vector<unsigned char> cpu = RenderCPU(flat, 10, 6);
    const std::vector<unsigned char> gpu = RenderGPU(flat, 10, 6);
    EXPECT_EQ(gpu, cpu);
    int white = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            white += gpu[(y * 10 + x) * 4] == 255;
    EXPECT_EQ(white, 8);
    EXPECT_EQ(gpu[0], 255);               // cell 0 of the matrix, at the top-left
    EXPECT_EQ(gpu[(1 * 10 + 0) * 4], 0);  // cell 12 below it
}

TEST_F(PosterizeGL, ARefusedTargetFailsTheRenderAndLeavesTheDestinationAlone) {
    std::vector<unsigned char> pixels(12 * 8 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 7);
    // The colour pass, the level pass and the final copy.
    ExpectEveryRefusedTargetFails(pixels, 12, 8, 3);
}

}  // namespace
