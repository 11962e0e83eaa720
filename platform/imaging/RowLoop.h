// The one place where processor-specific code is chosen per call: a row loop compiled once per
// processor level, the level being the one ippStaticInit picked at load.
//
//     imaging::ForEachRow(height, [=](int y) IMAGING_ROW { ...loop over the pixels of row y... });
//
// The body is forced inline into each variant, so its pixel loop is vectorised for that level. For
// that the file must be compiled as this layer's files are (see platform/imaging/CMakeLists.txt and
// core/CMakeLists.txt), and bodies must be written
// for the vectoriser: capture by value, index rows of samples (not pixel structs), selects (?:,
// std::min) rather than branches, no calls that are not inlined (helpers are IMAGING_ROW too), and
// whole-pixel stores (StoreAllBut) where a channel must keep its value.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/imaging/Imaging.h"

#define IMAGING_ROW __attribute__((always_inline))

namespace imaging {
namespace rowloop {

template <class Body>
__attribute__((noinline)) void Generic(int height, Body body) {
    for (int y = 0; y < height; ++y)
        body(y);
}

#if defined(__x86_64__)
template <class Body>
__attribute__((noinline, target("avx2"))) void Avx2(int height, Body body) {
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

// Four 8-bit samples stored as one word, channel Keep holding the value it had: a single store the
// vectoriser takes, where three one-byte stores would defeat it. The value given for Keep is unused.
template <int Keep>
IMAGING_ROW inline void StoreAllBut(uint8_t* pixel, uint8_t v0, uint8_t v1, uint8_t v2, uint8_t v3) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "byte c of the word is channel c");
    uint32_t old;
    std::memcpy(&old, pixel, 4);
    constexpr uint32_t kept = 0xFFu << (8 * Keep);
    const uint32_t word = (uint32_t(v0) | uint32_t(v1) << 8 | uint32_t(v2) << 16 | uint32_t(v3) << 24) & ~kept;
    const uint32_t merged = word | (old & kept);
    std::memcpy(pixel, &merged, 4);
}

// A four-byte pixel read as one word, and channel c of it: reading whole words and taking their
// bytes with shifts keeps every step in 32-bit lanes, where per-byte loads would make the
// vectoriser shuffle samples between lanes.
IMAGING_ROW inline uint32_t LoadWord(const uint8_t* pixel) {
    uint32_t word;
    std::memcpy(&word, pixel, 4);
    return word;
}
IMAGING_ROW inline int ByteOf(uint32_t word, int c) { return static_cast<int>((word >> (8 * c)) & 0xFFu); }

}  // namespace imaging
