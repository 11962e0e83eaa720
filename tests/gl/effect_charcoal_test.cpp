// Charcoal on Mesa: the effects' stages build, the capability answer, the colours the drawing
// program is handed, and the flip the final copy makes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GLTestSupport.h"
#include "effects/Charcoal.h"
#include "effects/EffectShaderStages.h"
#include "gpu/CommonShaders.h"

namespace {

#define EASEL_EFFECT_ROW(name, kind, vertex, fragment) {#name, &EffectShaders::_ss##name, #kind, #vertex, #fragment},
#define EASEL_COMMON_ROW(name, kind, vertex, fragment) {#name, &CommonShaders::ss##name, #kind, #vertex, #fragment},

using EffectStages = gltest::GLDrawTest;

TEST_F(EffectStages, EveryStageBuildsOnMesa) {
    const std::vector<gltest::StageRow> rows = {EASEL_EFFECT_SHADER_STAGES(EASEL_EFFECT_ROW)};
    const std::vector<gltest::StageRow> shared = {EASEL_COMMON_SHADER_STAGES(EASEL_COMMON_ROW)};
    gltest::ExpectEveryStageBuilds(helper, *hostGL, rows, shared, EffectShaders::_ssVertexDefault);
    EXPECT_EQ(hostGL->LivePrograms(), 0);
}

class CharcoalGL : public gltest::EffectGLTest {
protected:
    void SetUp() override {
        EffectGLTest::SetUp();
        video.LoadDefaults(&effect);
    }

    // One render of a width x height BGRA picture; the destination's texels, rows top first.
    std::vector<unsigned char> Render(const std::vector<unsigned char>& pixels, int width, int height,
                                      bool sourceFlipped = false) {
        return RenderEffect(effect, pixels.data(), width, height, kPixelFormatBGRA8, sourceFlipped);
    }

    CCharcoal effect;
};

TEST_F(CharcoalGL, CapabilitiesReportTheProgramsButAnswerForTheSmoothing) {
    // The stage whose programs the host refuses, the answer, the supported flag.
    ExpectCapabilities(effect, {
        {"nothing refused", nullptr, true, 1},
        {"the drawing program", EffectShaders::_ssCharcoal_Fragment.pData, true, 0},
        {"the 3 x 3 filter", CommonShaders::ssFilter3x3_Filter.pData, true, 1},
        {"the general filter", CommonShaders::ssFilter_FShader.pData, true, 1},
        {"the smoothing", CommonShaders::ssBilateralFast_Horizontal.pData, false, 1},
    });
}

TEST_F(CharcoalGL, AFrameWithoutEdgesTakesTheSurfaceColourAsOnTheProcessor) {
    // Contrast 0 and Color 0: every pixel is (pen x 3 + surface x 252) >> 8 through the ramp. Were
    // the colours not crossed into the program's uniforms, the pen would fill the frame.
    video.SetFloat(2, 0);
    video.SetFloat(5, 0);
    video.SetColor(3, 0x1E140A);  // pen: red 10, green 20, blue 30
    video.SetColor(4, 0x6496C8);  // surface: red 200, green 150, blue 100
    unsigned char ramp[256];
    CCharcoal::CreateGammaTable(0, ramp);
    const int expected[4] = {ramp[(30 * 3 + 100 * 252) >> 8], ramp[(20 * 3 + 150 * 252) >> 8],
                             ramp[(10 * 3 + 200 * 252) >> 8], 99};
    std::vector<unsigned char> flat(16 * 12 * 4);
    for (size_t i = 0; i < flat.size(); ++i)
        flat[i] = i % 4 == 3 ? 99 : 140;
    const std::vector<unsigned char> out = Render(flat, 16, 12);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], expected[i % 4]) << "byte " << i;
}

TEST_F(CharcoalGL, ASourceFlippedAgainstTheDestinationComesOutUpsideDown) {
    const int width = 24, height = 18;
    std::vector<unsigned char> pixels(width * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                pixels[(y * width + x) * 4 + c] = c == 3 ? 255 : (y < height / 3 || x < width / 4 ? 20 : 230);
    const std::vector<unsigned char> upright = Render(pixels, width, height);
    const std::vector<unsigned char> flipped = Render(pixels, width, height, true);
    const size_t row = width * 4;
    for (int y = 0; y < height; ++y)
        ASSERT_EQ(0, std::memcmp(&flipped[y * row], &upright[(height - 1 - y) * row], row)) << "row " << y;
    EXPECT_NE(upright, flipped);
}

}  // namespace
