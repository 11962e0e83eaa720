// The common base of every effect: the two GPU entry points of IVideoGPUEffect, written once.
//
// Both attach the host's GL interfaces to the GPUHelper for the call, copy the context's extension
// record, save the context's blend state, run the effect's own GetGPUCapsGL or RenderGL, and set
// the blend state back. RenderGPU also tells the GPU monitor that a render starts and ends.
#pragma once

#include "core/Interfaces.h"
#include "gpu/GLInterfaces.h"
#include "gpu/GPUHelper.h"

class GPUEffectHelper : public IVideoGPUEffect, public GPUHelper {
public:
    GPUEffectHelper() = default;
    ~GPUEffectHelper() override = default;

    bool GetGPUCaps(IVideoHost* host, IGLContext* context, GPUCaps* caps, unsigned n) override;
    bool RenderGPU(RenderType type, IVideoHost* host, IGLContext* context, TextureParams* source,
                   TextureParams* secondSource, TextureParams* destination, RenderInfo* info) override;

    // What every effect implements; they run between the set-up and the teardown above.
    virtual bool GetGPUCapsGL(IVideoHost* host, GPUCaps* caps, unsigned n) = 0;
    virtual bool RenderGL(IVideoHost* host, TextureParams* source, TextureParams* secondSource,
                          TextureParams* destination, RenderInfo* info) = 0;
};
