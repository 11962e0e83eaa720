// A GL test of one effect: the reference host with the effect's defaults, its monitor messages in
// a queue of the test's own, and one GPU render of a BGRA picture at a time.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <vector>

#include "GLTestSupport.h"
#include "gpu/GPUMonitor.h"

namespace gltest {

template <class Effect>
class EffectGLTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        // A monitor queue of this test's own spares each render the wait for a monitor.
        std::string reason;
        if (PrivateQueues(&reason))
            ::msgget(GPUMonitoring::kGPUMonitorQueueKey, IPC_CREAT | 0600);
        video.LoadDefaults(&effect);
    }

    struct Rendered {
        bool ok;
        std::vector<unsigned char> texels;  // the destination's, rows top first
    };
    // One render of a width x height BGRA picture into a destination that holds 0x5A throughout;
    // checks that the render left no texture or program alive.
    Rendered RenderGPU(const std::vector<unsigned char>& pixels, int width, int height, bool fields = false) {
        TextureParams source = MakeTexture(kPixelFormatBGRA8, width, height, pixels.data());
        const std::vector<unsigned char> marker(pixels.size(), kMarker);
        TextureParams destination = MakeTexture(kPixelFormatBGRA8, width, height, marker.data());
        RenderInfo info{};
        info.nRenderFlags = fields ? kRenderFlagFields : 0;
        info.nFieldMode = fields ? 0 : 3;
        Rendered out;
        out.ok = effect.RenderGPU(kRenderTypeDefault, &video, context, &source, nullptr, &destination, &info);
        out.texels = Read(destination);
        hostGL->FreeTexture(&source, true);
        hostGL->FreeTexture(&destination, true);
        EXPECT_EQ(hostGL->LiveTextures(), 0);
        EXPECT_EQ(hostGL->LivePrograms(), 0);
        return out;
    }
    // The capability answer with every program built from the stage `refused` refused (null: none);
    // caps as the effect filled it. Checks that the test builds left no program alive.
    bool CapabilitiesRefusing(const void* refused, GPUCaps& caps) {
        hostGL->RefuseProgramsUsing(refused);
        caps = GPUCaps{-1, -1, 7};
        const bool answer = effect.GetGPUCaps(&video, context, &caps, 0);
        hostGL->RefuseProgramsUsing(nullptr);
        EXPECT_EQ(hostGL->LivePrograms(), 0);
        return answer;
    }
    static bool Untouched(const std::vector<unsigned char>& texels) {
        for (unsigned char b : texels)
            if (b != kMarker)
                return false;
        return true;
    }

    static constexpr unsigned char kMarker = 0x5A;
    Effect effect;
};

}  // namespace gltest
