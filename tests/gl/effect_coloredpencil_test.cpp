// Colored Pencil on Mesa: the shading program against the processor's shading, the capability
// answer, and what a failed step leaves in the destination.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "EffectGLTest.h"
#include "GLTestSupport.h"
#include "core/Stylix.h"
#include "effects/ColoredPencil.h"
#include "effects/EffectShaderStages.h"
#include "gpu/CommonShaders.h"
#include "gpu/GLShaderProgram.h"

namespace {

using ColoredPencilShading = gltest::GLDrawTest;

// Compares the shading program with CColoredPencil::Shade on the same pixels, then renders the
// whole effect while the host refuses programs that use a chosen stage. The refusal tests check
// the capability answer and that a failed render leaves the destination's bytes as they were. A
// refusal set on the host is lifted again by passing null, which the last test does before it
// checks its results.
TEST_F(ColoredPencilShading, TheProgramFollowsTheProcessorWithinALevel) {
    const int width = 29, height = 17;
    std::vector<unsigned char> pixels = gltest::Pattern(width, height, 4, 7);
    // Flat patches too, where the difference is 0 and the table's first column decides.
    for (int y = 10; y < height; ++y)
        for (int x = 0; x < 12; ++x)
            for (int c = 0; c < 3; ++c)
                pixels[(y * width + x) * 4 + c] = static_cast<unsigned char>(60 + 40 * c);
    for (float shade : {1.0f, 0.3f, 0.454f}) {
        SCOPED_TRACE(shade);
        std::vector<unsigned char> expected = pixels;
        // The frame q lies over expected, so the processor's result lands in that vector. C takes
        // a bordered copy first, which Shade reads while it writes to q.
        CFrame q, C;
        ASSERT_TRUE(q.Init(expected.data(), width, height, width * 4, 4, kPixelFormatBGRA8, false));
        ASSERT_TRUE(Stylix::CFillBorder().Process(q, C, 1, 1, nullptr));
        ASSERT_TRUE(CColoredPencil::Shade(C, q, *CColoredPencil::BuildShadingTable(shade)));

        TextureParams T1 = MakeTexture(kPixelFormatBGRA8, width, height, pixels.data());
        TextureParams T2 = MakeTexture(kPixelFormatBGRA8, width, height);
        GLShaderProgram program(true);
        ASSERT_TRUE(
            helper.CreateShader(EffectShaders::_ssVertexDefault, EffectShaders::_ssColoredPencil_Fragment, program))
            << hostGL->LastProgramLog();
        ASSERT_TRUE(helper.SetRenderTarget(&T2));
        ASSERT_TRUE(helper.BindShader(program));
        // This must be the same strength the processor's table was built from.
        ASSERT_TRUE(program.SetFloat1("fIntensity", shade));
        ASSERT_TRUE(helper.BuildQuad(T1, false, nullptr));
        // T2 is deselected before it is read and freed, so the host does not keep a freed texture
        // as its target.
        helper.SetRenderTarget(nullptr);
        helper.FreeShader(program);
        const std::vector<unsigned char> out = Read(T2);
        hostGL->FreeTexture(&T1, true);
        hostGL->FreeTexture(&T2, true);

        int largest = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            // Alpha must equal the source exactly; the tolerance of one level is for the colours
            // only.
            if (i % 4 == 3) {
                ASSERT_EQ(out[i], pixels[i]) << "alpha of texel " << i / 4;
                continue;
            }
            // The bytes are promoted to int before the subtraction, so 10 - 12 gives -2 and counts
            // as 2.
            largest = std::max(largest, std::abs(out[i] - expected[i]));
        }
        EXPECT_LE(largest, 1);
    }
}

using ColoredPencilGL = gltest::EffectRenderTest<CColoredPencil>;

TEST_F(ColoredPencilGL, CapabilitiesReportTheProgramAndAnswerForEveryOperation) {
    // Refusing the shading program clears the flag but the answer stays true; refusing a stage of
    // another step makes the answer false and leaves the flag at 1.
    ExpectCapabilities({
        {"nothing refused", nullptr, true, 1},
        {"the shading program", EffectShaders::_ssColoredPencil_Fragment.pData, true, 0},
        {"the smoothing", CommonShaders::ssBilateralFast_Horizontal.pData, false, 1},
        {"the colour twist", CommonShaders::ssColorTwist_CTwist.pData, false, 1},
        {"the mix", CommonShaders::ssMix_FMix.pData, false, 1},
        {"the final copy", GPUHelper::_s_czFragmentCopyWithConvert, false, 1},
    });
}

TEST_F(ColoredPencilGL, AFailedStepLeavesTheDestinationAlone) {
    const int width = 21, height = 15;
    const std::vector<unsigned char> pixels = gltest::Pattern(width, height, 4);
    for (const void* refused : {CommonShaders::ssBilateralFast_Vertical.pData,
                                EffectShaders::_ssColoredPencil_Fragment.pData, CommonShaders::ssMix_FMix.pData}) {
        hostGL->RefuseProgramsUsing(refused);
        // Starting from true means the check fails unless the render reports its failure.
        bool ok = true;
        const std::vector<unsigned char> out = RenderGPU(pixels, width, height, false, &ok, 0x5A);
        hostGL->RefuseProgramsUsing(nullptr);
        EXPECT_FALSE(ok);
        // The destination was filled with 0x5A, so a single byte drawn before the failure would
        // show.
        EXPECT_EQ(out, std::vector<unsigned char>(pixels.size(), 0x5A));
    }
}

}  // namespace
