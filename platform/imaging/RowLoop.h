// The one place where processor-specific code is chosen per call: a row loop compiled once per
// processor level, the level being the one ippStaticInit picked at load.
//
//     imaging::ForEachRow(height, [=](int y) IMAGING_ROW { ...loop over the pixels of row y... });
//
// The body is forced inline into each variant, so its pixel loop is vectorised for that level.
// The build's -O2 vectoriser gives up on loops of unknown length; the variants ask for the full one.
// Write bodies the vectoriser can take: capture by value, read members into locals before the
// pixel loop, no calls that are not inlined, selects (?:, std::min) rather than early exits.
#pragma once

#include "platform/imaging/Imaging.h"

#define IMAGING_ROW __attribute__((always_inline))

#if defined(__OPTIMIZE__) && defined(__GNUC__) && !defined(__clang__)
#define IMAGING_VECTORISE optimize("O3")
#else
#define IMAGING_VECTORISE
#endif

namespace imaging {
namespace rowloop {

template <class Body>
__attribute__((noinline, IMAGING_VECTORISE)) void Generic(int height, Body body) {
    for (int y = 0; y < height; ++y)
        body(y);
}

#if defined(__x86_64__)
template <class Body>
__attribute__((noinline, target("avx2"), IMAGING_VECTORISE)) void Avx2(int height, Body body) {
    for (int y = 0; y < height; ++y)
        body(y);
}
#endif

}  // namespace rowloop

template <class Body>
inline void ForEachRow(int height, Body body) {
#if defined(__x86_64__)
    if (ippGetCpuLevel() == CpuLevel::AVX2)
        return rowloop::Avx2(height, body);
#endif
    rowloop::Generic(height, body);
}

}  // namespace imaging
