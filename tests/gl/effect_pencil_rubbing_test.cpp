// Pencil Rubbing on Mesa: the capability answer, the relief of each angle against the processor's
// (the kernel's orientation), a flipped source, and what a refused render target leaves behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "EffectGLTest.h"
#include "effects/PencilRubbing.h"
#include "gpu/CommonShaders.h"

namespace {

using PencilRubbingGL = gltest::EffectRenderTest<CPencilRubbing>;

// Grey steps across (vertical edges) or down (horizontal edges), with texture inside each step.
std::vector<unsigned char> Steps(int width, int height, bool vertical) {
    std::vector<unsigned char> p(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                p[(y * width + x) * 4 + c] = c == 3 ? 255 : (((vertical ? x : y) / 5) % 2 ? 100 : 30);
    return p;
}

// Over the colours inside the outer ring: the processor's ring copies the ring inside it, the GPU
// filters it over replicated edge texels.
int LargestDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int width, int height) {
    int worst = 0;
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 1; x + 1 < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t i = (static_cast<size_t>(y) * width + x) * 4 + c;
                worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
            }
    return worst;
}

TEST_F(PencilRubbingGL, CapabilitiesNeedEveryOperationOfTheChain) {
    using namespace CommonShaders;
    ExpectSupportedUnlessRefused({nullptr, ssCopy_FCopy.pData, ssFilter3x3_Filter.pData, ssClamp_FClamp.pData,
                                  ssColorTwist_CTwist.pData, ssMix_FMix.pData});
}

TEST_F(PencilRubbingGL, EveryAngleGivesTheProcessorsRelief) {
    // A kernel handed over transposed would turn the other way: at 0.125 the GPU would answer the
    // horizontal edges where the processor answers the vertical ones.
    for (float angle : {0.0f, 0.0625f, 0.125f, 0.3f, 0.375f, 0.5f, 0.69f}) {
        video.SetFloat(4, angle);
        for (bool vertical : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "angle " << angle << (vertical ? ", vertical" : ", horizontal"));
            const std::vector<unsigned char> steps = Steps(24, 20, vertical);
            EXPECT_LE(LargestDifference(RenderGPU(steps, 24, 20), RenderCPU(steps, 24, 20), 24, 20), 1);
        }
    }
}

TEST_F(PencilRubbingGL, AFlippedSourceGetsTheReliefOfThePictureItHolds) {
    // A flipped source holds its picture bottom row first; the destination shows it upright, with
    // the relief the processor gives that picture. Unmirrored, the kernel would meet the rows in
    // the other order and turn the relief over.
    video.SetFloat(4, 0.0625f);  // a kernel that is not its own mirror image
    const int width = 20, height = 16;
    std::vector<unsigned char> pixels = gltest::Pattern(width, height, 4, 5);
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
    std::vector<unsigned char> picture(pixels.size());
    const size_t row = width * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(&picture[y * row], &pixels[(height - 1 - y) * row], row);
    EXPECT_LE(LargestDifference(RenderGPU(pixels, width, height, true), RenderCPU(picture, width, height), width, height), 1);
}

TEST_F(PencilRubbingGL, ARefusedTargetFailsTheRenderAndLeavesTheDestinationAlone) {
    // The copy, the filter, the clamp, the colour matrix, the alpha and the final copy.
    ExpectEveryRefusedTargetFails(Steps(12, 8, true), 12, 8, 6);
}

}  // namespace
