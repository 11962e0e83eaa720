// Lumivane Plus on Mesa: the capability answer, the GPU against the processor where the halo does
// not go through the fast dilation, and a destination larger than the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "GLTestSupport.h"
#include "effects/EffectShaderStages.h"
#include "effects/Lumivane.h"

namespace {

class LumivaneGL : public gltest::EffectGLTest {
protected:
    void SetUp() override {
        EffectGLTest::SetUp();
        video.LoadDefaults(&effect);
    }

    std::vector<unsigned char> RenderGPU(const std::vector<unsigned char>& pixels, int width, int height) {
        return RenderEffect(effect, pixels.data(), width, height);
    }
    std::vector<unsigned char> RenderProcessor(const std::vector<unsigned char>& pixels, int width, int height) {
        return RenderEffectProcessor(effect, pixels, width, height);
    }

    CLumivane effect;
};

// A smooth picture with a few bright spots: what a halo is made of.
std::vector<unsigned char> Scene(int width, int height) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            const bool spot = (x % 17 == 5 && y % 13 == 4);
            p[0] = spot ? 250 : static_cast<unsigned char>(40 + x * 2);
            p[1] = spot ? 250 : static_cast<unsigned char>(60 + y * 3);
            p[2] = spot ? 250 : static_cast<unsigned char>(90 + (x + y));
            p[3] = static_cast<unsigned char>(200 + x % 50);
        }
    return pixels;
}

TEST_F(LumivaneGL, CapabilitiesAnswerForTheDiscProgram) {
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "disc program refused" : "nothing refused");
        const void* stage = EffectShaders::_ssLumivane_DilateCircle.pData;
        hostGL->RefuseProgramsUsing(refused ? stage : nullptr);
        GPUCaps caps{-1, -1, 7};
        EXPECT_TRUE(effect.GetGPUCaps(&video, context, &caps, 0));
        EXPECT_EQ(caps.bSupported, refused ? 0 : 1);
        EXPECT_EQ(hostGL->LivePrograms(), 0);
    }
    hostGL->RefuseProgramsUsing(nullptr);
}

// Without a halo to spread (the processor's mask holds no cell) both paths run the same kernels.
TEST_F(LumivaneGL, FollowsTheProcessorWhereNoDilationRuns) {
    const int width = 64, height = 48;
    const std::vector<unsigned char> scene = Scene(width, height);
    for (unsigned preset : {4u /* Glowing Edges */, 9u /* Vibrant Texture */, 7u /* Reset to None */}) {
        SCOPED_TRACE(CLumivane::_s_szPresetNames[preset]);
        ASSERT_TRUE(video.LoadPreset(&effect, preset));
        const std::vector<unsigned char> gpu = RenderGPU(scene, width, height);
        const std::vector<unsigned char> cpu = RenderProcessor(scene, width, height);
        // The processor's halo leaves out the picture's outer two pixels (the border fill repeats
        // the third inward), so the comparison keeps three pixels off the edges.
        double sum = 0;
        int worst = 0, count = 0;
        for (int y = 3; y < height - 3; ++y)
            for (int x = 3; x < width - 3; ++x)
                for (int c = 0; c < 4; ++c) {
                    const size_t i = (static_cast<size_t>(y) * width + x) * 4 + c;
                    const int d = std::abs(gpu[i] - cpu[i]);
                    sum += d;
                    ++count;
                    worst = std::max(worst, d);
                }
        for (size_t i = 3; i < gpu.size(); i += 4)
            ASSERT_EQ(gpu[i], scene[i]) << "alpha of texel " << i / 4;
        // The GPU twists, filters and mixes in floats where the processor rounds to bytes between
        // steps; the edge kernel multiplies a level's difference by up to 15.
        EXPECT_LE(sum / count, 0.6);
        EXPECT_LE(worst, 8);
    }
}

// "Noir Abstract" spreads its halo through the fast dilation, which samples the ellipse sparsely
// and takes the maximum with a blurred copy: the picture follows the processor's in the large, not
// texel by texel.
TEST_F(LumivaneGL, NoirAbstractFollowsTheProcessorInTheLarge) {
    // 140 lines give a 7 x 7 mask, whose radius the fast dilation takes as it is.
    const int width = 160, height = 140;
    const std::vector<unsigned char> scene = Scene(width, height);
    ASSERT_TRUE(video.LoadPreset(&effect, 6));
    const std::vector<unsigned char> gpu = RenderGPU(scene, width, height);
    const std::vector<unsigned char> cpu = RenderProcessor(scene, width, height);
    double sum = 0;
    for (size_t i = 0; i < gpu.size(); ++i)
        sum += std::abs(gpu[i] - cpu[i]);
    // Measured: a mean of 15.9 levels; the halo's edge kernel at full strength makes every
    // difference of the spread picture count.
    EXPECT_LE(sum / gpu.size(), 18.0);
}

TEST_F(LumivaneGL, ALargerDestinationRendersAndItsRecordStaysTheHosts) {
    const int width = 20, height = 14;
    const std::vector<unsigned char> scene = Scene(width, height);
    for (PixelFormat format : {kPixelFormatBGRA8, kPixelFormatARGB8}) {
        SCOPED_TRACE(format);
        TextureParams source = MakeTexture(kPixelFormatBGRA8, width, height, scene.data());
        TextureParams destination = MakeTexture(format, width + 9, height + 5);
        const TextureParams before = destination;
        RenderInfo info{};
        info.nFieldMode = 3;
        EXPECT_TRUE(effect.RenderGPU(kRenderTypeDefault, &video, context, &source, nullptr, &destination, &info));
        EXPECT_EQ(std::memcmp(&before, &destination, sizeof before), 0) << "the destination's record was written";
        hostGL->FreeTexture(&source, true);
        hostGL->FreeTexture(&destination, true);
        EXPECT_EQ(hostGL->LiveTextures(), 0);
        EXPECT_EQ(hostGL->LivePrograms(), 0);
    }
}

}  // namespace
