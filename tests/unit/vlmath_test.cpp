/*
 * Checks sine and cosine read from tables, and a square root found in a fixed number of steps. The
 * tables are compared with the standard library first, since the later angle cases take their
 * expected values from them. The square root cases pin down its inexact results too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/VLMath.h"

TEST(VLMath, TablesHold629StepsOfTheCircle) {
    // Entry i stands for the angle 2 pi x i / 628, so a quarter turn is entry 157. Both ends of
    // the circle are stored, hence 629 entries.
    for (int i = 0; i <= 628; ++i) {
        ASSERT_NEAR(VLMath::afSin[i], std::sin(2 * M_PI * i / 628), 1e-7) << i;
        ASSERT_NEAR(VLMath::afCos[i], std::cos(2 * M_PI * i / 628), 1e-7) << i;
    }
    EXPECT_EQ(VLMath::afSin[157], 1.0f);
    EXPECT_EQ(VLMath::afSin[471], -1.0f);
    EXPECT_EQ(VLMath::afSin[628], 0.0f);
    EXPECT_EQ(VLMath::afCos[314], -1.0f);
}

TEST(VLMath, AnglesReadTheEntryOfTheirHundredthOfARadian) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // There are about 99.95 entries to a radian: 7 less a full turn is 0.7168, which gives 71.6
    // and rounds to entry 72.
    const struct {
        float x;
        float sin, cos;
    } cases[] = {
        {0, VLMath::afSin[0], VLMath::afCos[0]},
        {-1.5707964f, -1, VLMath::afCos[471]},                // reduced to 3 pi / 2
        {7, VLMath::afSin[72], VLMath::afCos[72]},            // reduced to 0.7168
        {6.2831855f, 0, 1},                                   // 2 pi: the last entry
        {0.004f, VLMath::afSin[0], VLMath::afCos[0]},         // rounds down
        {0.006f, VLMath::afSin[1], VLMath::afCos[1]},         // rounds up
        {nan, VLMath::afSin[0], VLMath::afCos[0]},            // no index: entry 0
        {inf, VLMath::afSin[0], VLMath::afCos[0]},
        {-inf, VLMath::afSin[0], VLMath::afCos[0]},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VLMath::FastSin(c.x), c.sin) << c.x;
        EXPECT_EQ(VLMath::FastCos(c.x), c.cos) << c.x;
    }
    // Everywhere else within the table's resolution of the true values, the index inside the table.
    for (float x = -300; x < 300; x += 0.0137f) {
        ASSERT_NEAR(VLMath::FastSin(x), std::sin(x), 0.02) << x;
        ASSERT_NEAR(VLMath::FastCos(x), std::cos(x), 0.02) << x;
    }
    // Neighbouring floats of this size lie further apart than a full turn, so just the range of
    // the result is checked.
    for (float x : {1e20f, -1e20f, 3.4e38f, -3.4e38f}) {
        const float s = VLMath::FastSin(x);
        EXPECT_TRUE(s >= -1 && s <= 1) << x;
    }
}

TEST(VLMath, FastSqrtTakesFiveSteps) {
    // The roots fit averaging r with x / r five times from (x + 1) / 2. For 100 that runs 50.5,
    // 26.24, 15.03, 10.84, 10.03, 10.00005; for 10000 it is still far from 100.
    const struct {
        float x, root, tolerance;
    } cases[] = {{1, 1, 0}, {0, 1.0f / 64, 0}, {100, 10.00005f, 1e-5f}, {400, 20.066f, 1e-3f}, {10000, 177.02f, 1e-2f}, {2, 1.4142135f, 1e-6f}};
    for (const auto& c : cases)
        EXPECT_NEAR(VLMath::FastSqrt(c.x), c.root, c.tolerance) << c.x;
}
