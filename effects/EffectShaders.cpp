#include "core/Startup.h"
#include "effects/EffectShaderStages.h"

namespace {

// The effects' shader-stage records are filled here at load, before the services object exists.
struct EffectShaderRecordsInit {
    EffectShaderRecordsInit() {
        FillEffectShaderRecords();
        StartupRecord(StartupStep::EffectShaderRecords);
    }
};
EASEL_STARTUP(EASEL_STARTUP_PRIORITY_EFFECT_SHADERS) EffectShaderRecordsInit g_effectShaderRecordsInit;

}  // namespace
