#include "core/Startup.h"

#include <atomic>

namespace {
// Constant-initialised, so it is usable before any dynamic initialiser has run.
constinit StartupStep g_steps[16] = {};
constinit std::atomic<int> g_count{0};
}  // namespace

void StartupRecord(StartupStep step) {
    int i = g_count.fetch_add(1);
    if (i < 16)
        g_steps[i] = step;
}

int StartupStepsRun(StartupStep* out, int max) {
    int n = g_count.load();
    if (n > 16)
        n = 16;
    for (int i = 0; i < n && i < max; ++i)
        out[i] = g_steps[i];
    return n;
}
