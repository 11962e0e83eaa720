/*
 * Probes the processor once and keeps the result in an atomic; ippGetCpuLevel reports Generic
 * until then, and on targets other than x86-64.
 */
#include "platform/imaging/Imaging.h"

#include <atomic>

namespace imaging {

namespace {
std::atomic<CpuLevel> g_level{CpuLevel::Generic};
std::atomic<bool> g_initialised{false};
}  // namespace

IppStatus ippStaticInit() {
    if (g_initialised.exchange(true))
        return ippStsNoErr;
    CpuLevel level = CpuLevel::Generic;
#if defined(__x86_64__)
    __builtin_cpu_init();
    // Best level first: processors with AVX2 also report SSE4.2.
    if (__builtin_cpu_supports("avx2"))
        level = CpuLevel::AVX2;
    else if (__builtin_cpu_supports("sse4.2"))
        level = CpuLevel::SSE42;
#endif
    g_level.store(level);
    return ippStsNoErr;
}

CpuLevel ippGetCpuLevel() { return g_level.load(); }

}  // namespace imaging
