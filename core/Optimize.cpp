#include "core/Startup.h"
#include "platform/imaging/Imaging.h"

namespace Processors {

// Constructed once at load: the image layer chooses its processor-specific code here.
class COptimize {
public:
    COptimize() {
        imaging::ippStaticInit();
        StartupRecord(StartupStep::ImagingInit);
    }
};

namespace {
EASEL_STARTUP(EASEL_STARTUP_PRIORITY_IMAGING) COptimize g_optimize;
}

}  // namespace Processors
