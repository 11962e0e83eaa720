// Mural on Mesa: the capability answer over the five operations, and a render whose colour twist
// cannot be built leaving the destination as it was.
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/msg.h>
#include <vector>

#include "GLTestSupport.h"
#include "effects/Mural.h"
#include "gpu/CommonShaders.h"
#include "gpu/GPUMonitor.h"

namespace {

class MuralGL : public gltest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        std::string reason;
        // The queue is made only where the helper reports private queues. IPC_CREAT opens a queue
        // that already exists, so repeating this for each test is harmless.
        if (gltest::PrivateQueues(&reason))
            ::msgget(GPUMonitoring::kGPUMonitorQueueKey, IPC_CREAT | 0600);
        video.LoadDefaults(&effect);
    }
    CSmoother effect;
};

TEST_F(MuralGL, CapabilitiesAnswerForEveryOperation) {
    struct Case {
        const char* what;
        const void* refused;
        bool answer;
    } cases[] = {
        {"nothing refused", nullptr, true},
        {"the colour twist", CommonShaders::ssColorTwist_CTwist.pData, false},
        {"the smoothing", CommonShaders::ssBilateralFast_Horizontal.pData, false},
        {"the combination", CommonShaders::ssCombine_FCombine.pData, false},
        {"the mix", CommonShaders::ssMix_FMix.pData, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hostGL->RefuseProgramsUsing(c.refused);
        // The flag starts at -1, so the 1 expected below must have been written by the call, even
        // in the cases that answer false.
        GPUCaps caps{-1, -1, 7};
        EXPECT_EQ(effect.GetGPUCaps(&video, context, &caps, 0), c.answer);
        EXPECT_EQ(caps.bSupported, 1);
        // Programs built to find the answer must be released again, also when one of them was
        // refused partway.
        EXPECT_EQ(hostGL->LivePrograms(), 0);
    }
    hostGL->RefuseProgramsUsing(nullptr);
}

TEST_F(MuralGL, ARefusedColourTwistLeavesTheDestination) {
    const int width = 16, height = 12;
    // The marker differs from the source's 0x80, so a plain copy of the source into the
    // destination would be noticed as well as a partial render.
    std::vector<unsigned char> pixels(width * height * 4, 0x80), marker(pixels.size(), 0x5A);
    TextureParams source = MakeTexture(kPixelFormatBGRA8, width, height, pixels.data());
    TextureParams destination = MakeTexture(kPixelFormatBGRA8, width, height, marker.data());
    hostGL->RefuseProgramsUsing(CommonShaders::ssColorTwist_CTwist.pData);
    RenderInfo info{};
    info.nFieldMode = 3;
    EXPECT_FALSE(effect.RenderGPU(kRenderTypeDefault, &video, context, &source, nullptr, &destination, &info));
    // The refusal stays in force on the host until it is cleared, so it is lifted as soon as the
    // render returns.
    hostGL->RefuseProgramsUsing(nullptr);
    EXPECT_EQ(Read(destination), marker);
    hostGL->FreeTexture(&source, true);
    hostGL->FreeTexture(&destination, true);
    // Counted only after the test has freed its own two textures, so anything left over belongs to
    // the failed render.
    EXPECT_EQ(hostGL->LiveTextures(), 0);
    EXPECT_EQ(hostGL->LivePrograms(), 0);
}

}  // namespace
