// Included first by a file of pixel loops outside this layer, to compile it as the layer's own files
// are compiled (see CMakeLists.txt here): -O3, so the vectoriser takes loops of any length, and no
// floating-point traps, so float selects stay branch-free. Results do not change: there is no
// reassociation and no contraction. Without optimisation (debug builds) it does nothing.
#pragma once

#if defined(__OPTIMIZE__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3", "no-trapping-math")
#endif
