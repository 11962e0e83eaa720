#include "gpu/CommonShaders.h"

#include "core/Startup.h"

namespace {

// The shared shader-stage records are filled here at load, last of the start-up steps.
struct CommonShaderRecordsInit {
    CommonShaderRecordsInit() {
        FillCommonShaderRecords();
        StartupRecord(StartupStep::CommonShaderRecords);
    }
};
EASEL_STARTUP(EASEL_STARTUP_PRIORITY_COMMON_SHADERS) CommonShaderRecordsInit g_commonShaderRecordsInit;

}  // namespace
