// What the GL tests of an effect share: the effect on a real context with a monitor queue of the
// test's own, one GPU render of a BGRA picture, the processor render of the same picture, the
// capability answer and the sweep of refused render targets.
#pragma once

#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/msg.h>
#include <string>
#include <vector>

#include "GLTestSupport.h"
#include "gpu/GPUMonitor.h"

namespace gltest {

template <class Effect>
class EffectRenderTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        OpenOwnMonitorQueue();
        video.LoadDefaults(&effect);
    }

    // One GPU render of a width x height BGRA picture into a destination filled with `fill`; the
    // destination's texels. The render's answer goes to *answer, or must be true. With `fields`
    // the picture is rendered as a field.
    std::vector<unsigned char> RenderGPU(const std::vector<unsigned char>& pixels, int width, int height,
                                         bool sourceFlipped = false, bool* answer = nullptr, unsigned char fill = 0,
                                         bool fields = false) {
        TextureParams source = MakeTexture(kPixelFormatBGRA8, width, height, pixels.data());
        source.bFlipped = sourceFlipped;
        const std::vector<unsigned char> filled(pixels.size(), fill);
        TextureParams destination = MakeTexture(kPixelFormatBGRA8, width, height, filled.data());
        RenderInfo info{};
        info.nRenderFlags = fields ? kRenderFlagFields : 0;
        info.nFieldMode = fields ? 0 : 3;
        const bool ok = effect.RenderGPU(kRenderTypeDefault, &video, context, &source, nullptr, &destination, &info);
        if (answer)
            *answer = ok;
        else
            EXPECT_TRUE(ok);
        std::vector<unsigned char> out = Read(destination);
        hostGL->FreeTexture(&source, true);
        hostGL->FreeTexture(&destination, true);
        EXPECT_EQ(hostGL->LiveTextures(), 0);
        EXPECT_EQ(hostGL->LivePrograms(), 0);
        return out;
    }
    // The capability answer with the programs of each stage refused in turn (null: none): 1,
    // supported only when nothing is refused, nothing left alive.
    void ExpectSupportedUnlessRefused(const std::vector<const void*>& stages) {
        for (const void* stage : stages) {
            SCOPED_TRACE(stage ? "a stage refused" : "nothing refused");
            hostGL->RefuseProgramsUsing(stage);
            GPUCaps caps{-1, -1, 7};
            EXPECT_TRUE(effect.GetGPUCaps(&video, context, &caps, 0));
            EXPECT_EQ(caps.nReserved, 0);
            EXPECT_EQ(caps.bSupported, stage ? 0 : 1);
            EXPECT_EQ(caps.bForceCPU, 0);
            EXPECT_EQ(hostGL->LivePrograms(), 0);
        }
        hostGL->RefuseProgramsUsing(nullptr);
    }

    void ExpectCapabilities(const std::vector<CapabilityCase>& cases) { GLTest::ExpectCapabilities(effect, cases); }

    // The render of `pixels` with each of its render-target selections refused in turn: false and
    // the destination untouched every time; at least `targetsAtLeast` selections. Nothing refused,
    // the picture is the first render's again.
    void ExpectEveryRefusedTargetFails(const std::vector<unsigned char>& pixels, int width, int height,
                                       int targetsAtLeast) {
        bool ok = false;
        const int before = hostGL->RenderTargetRequests();
        const std::vector<unsigned char> reference = RenderGPU(pixels, width, height, false, &ok);
        ASSERT_TRUE(ok);
        const int selections = hostGL->RenderTargetRequests() - before;
        EXPECT_GE(selections, targetsAtLeast);
        for (int k = 1; k <= selections; ++k) {
            SCOPED_TRACE(::testing::Message() << "target " << k << " refused");
            hostGL->FailRenderTarget(k);
            const std::vector<unsigned char> out = RenderGPU(pixels, width, height, false, &ok, 0x5A);
            EXPECT_FALSE(ok);
            for (unsigned char b : out)
                ASSERT_EQ(b, 0x5A);
        }
        hostGL->FailRenderTarget(0);
        EXPECT_EQ(RenderGPU(pixels, width, height), reference);
    }

    // The processor render of the same picture.
    std::vector<unsigned char> RenderCPU(std::vector<unsigned char> pixels, int width, int height) {
        std::vector<unsigned char> out(pixels.size());
        FrameParams s{pixels.data(), width, height, width * 4, 4, 0, 0, kPixelFormatBGRA8, false};
        FrameParams d{out.data(), width, height, width * 4, 4, 0, 0, kPixelFormatBGRA8, false};
        EXPECT_TRUE(effect.Render(&video, &s, nullptr, &d, nullptr));
        return out;
    }

    Effect effect;
};

}  // namespace gltest
