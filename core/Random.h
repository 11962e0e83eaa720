// A random generator of one render.
//
// Renders on several threads at once must not disturb each other's strokes and tiles, so each render
// draws from its own generator instead of the C library's process-wide one. The sequence is the
// one the C library's rand() gives after srand(seed) (the additive feedback generator
// r[i] = r[i-3] + r[i-31], seeded by a Lehmer sequence and run 310 steps ahead), so pictures stay
// what they were when the effects drew from rand().
#pragma once

#include <cstdint>

class CRandom {
public:
    static constexpr int kMax = 2147483647;  // RAND_MAX of the sequence

    explicit CRandom(unsigned seed = 1) { Seed(seed); }
    // As srand(seed): 0 acts as 1.
    void Seed(unsigned seed);
    // The next value, 0 .. kMax, as rand() would answer.
    int Next();

private:
    int32_t m_r[34];
    int m_i = 0;
};
