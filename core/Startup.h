// What runs when the bundle is loaded, in a fixed order across translation units.
//
// Each step is one file-scope object whose initialisation priority comes from this table, so the
// loader runs them in this order whatever order the objects are linked in. Nothing here blocks,
// opens a window or starts a thread.
#pragma once

enum class StartupStep : int {
    BuildNumber = 1,          // g_VersionInf.nBuild
    ImagingInit = 2,          // Processors::COptimize: the image layer picks its processor variant
    EffectShaderRecords = 3,  // the effects' shader-stage records
    ProductServices = 4,      // g_pProductServices
    CommonShaderRecords = 5,  // the shared shader-stage records
};

#define EASEL_STARTUP_PRIORITY_BUILD_NUMBER 1101
#define EASEL_STARTUP_PRIORITY_IMAGING 1102
#define EASEL_STARTUP_PRIORITY_EFFECT_SHADERS 1103
#define EASEL_STARTUP_PRIORITY_SERVICES 1104
#define EASEL_STARTUP_PRIORITY_COMMON_SHADERS 1105
#define EASEL_STARTUP(priority) __attribute__((init_priority(priority)))

// Each step notes itself when it runs; tests read the order back.
void StartupRecord(StartupStep step);
int StartupStepsRun(StartupStep* out, int max);
