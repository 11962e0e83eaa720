#include "core/Random.h"

void CRandom::Seed(unsigned seed) {
    if (seed == 0)
        seed = 1;
    int32_t r[34];
    r[0] = static_cast<int32_t>(seed);
    for (int i = 1; i < 31; ++i) {
        // 16807 x r mod (2^31 - 1) without overflow (Schrage's method), as the C library does it.
        const int32_t hi = r[i - 1] / 127773;
        const int32_t lo = r[i - 1] % 127773;
        int32_t word = 16807 * lo - 2836 * hi;
        if (word < 0)
            word += 2147483647;
        r[i] = word;
    }
    for (int i = 31; i < 34; ++i)
        r[i] = r[i - 31];
    for (int i = 0; i < 34; ++i)
        m_r[i] = r[i];
    m_i = 0;
    // The first 310 outputs are thrown away.
    for (int i = 0; i < 310; ++i)
        Next();
}

int CRandom::Next() {
    // m_r is a ring of the last 34 values; the newest is r[i-3] + r[i-31] (wrapping in 32 bits).
    const int newest = (m_i + 34 - 3) % 34;
    const int older = (m_i + 34 - 31) % 34;
    const uint32_t value = static_cast<uint32_t>(m_r[newest]) + static_cast<uint32_t>(m_r[older]);
    m_r[m_i] = static_cast<int32_t>(value);
    m_i = (m_i + 1) % 34;
    return static_cast<int>(value >> 1);
}
