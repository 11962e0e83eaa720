// The plain-text report of the GPU information window: which of a library's effects the host says
// can render on its GPU, then the host's own description of its OpenGL.
#pragma once

#include "core/Interfaces.h"

struct GPUReportHelper {
    // Built for VLString (the one instantiation).
    template <class String>
    static String GetReport(IEffectLibrary* library, IVideoHost* host);
};
