// Services whose full behaviour arrives with their own subsystems: help, the GPU crash-report
// check, the information dialog and the update name. Each does nothing visible and never blocks.
#include <atomic>

#include "services/ProductServices.h"

void CProductServices::OpenHelp(OpaqueWindowPtr*, unsigned, bool) {}

void CProductServices::CheckMonitoringReports() {
    static std::atomic<bool> checked{false};
    if (checked.exchange(true))
        return;
}

void CProductServices::ShowInfoDialog(const char*, OpaqueWindowPtr*, bool) {}

const char* CProductServices::GetProductUrlName() { return GetProductName(); }
