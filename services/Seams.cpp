// Services whose full behaviour arrives with their own subsystems: the GPU crash-report check, the
// update window and the update name. Each does nothing visible and never blocks.
#include <atomic>

#include "services/InfoDialog.h"
#include "services/ProductServices.h"

void CProductServices::CheckMonitoringReports() {
    static std::atomic<bool> checked{false};
    if (checked.exchange(true))
        return;
}

std::unique_ptr<VLBaseWindowControllerV1> NewUpdateWindowController(CProductServices*) { return nullptr; }

const char* CProductServices::GetProductUrlName() { return GetProductName(); }
