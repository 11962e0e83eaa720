// Table sine and cosine and a fixed-step square root for the per-pixel and per-stroke loops.
#pragma once

class VLMath {
public:
    // The entry for the angle rounded to a step of 0.01 radians, after reducing it into 0..2 pi.
    // The entries are 2 pi / 628 apart, so the answer is that of index * 2 pi / 628, a little off
    // the argument; 2 pi reads the last entry. An angle that reduces to no index (NaN, infinities)
    // reads entry 0.
    static float FastSin(float x);
    static float FastCos(float x);
    // Five Newton steps from (x + 1) / 2: exact enough for the lengths of brush strokes, well short
    // of the root for large arguments (about 177.02 for 10000). Callers rely on these values.
    static float FastSqrt(float x);

    // sin and cos of 2 pi i / 628, i = 0 .. 628.
    static const float afSin[629];
    static const float afCos[629];
};
