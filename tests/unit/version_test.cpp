/*
 * Checks the build number made from a compile date, the version record filled at load, and the
 * startup steps. The last two tests call no setup of their own: they read global state that must
 * already be in place when a test body runs.
 */
#include <gtest/gtest.h>

#include "core/Startup.h"
#include "core/Version.h"
#include "platform/imaging/Imaging.h"
#include "services/ProductServices.h"

namespace {

TEST(BuildNumber, ParsesCompileDates) {
    // The number is the two-digit year, month and day: Oct 29 2014 gives 14 x 10000 + 10 x 100 +
    // 29 = 141029.
    struct Case {
        const char* date;
        int expected;
    } cases[] = {
        {"Oct 29 2014", 141029}, {"Jan  1 2020", 200101}, {"Dec 31 1999", 991231},
        {"Xyz 15 2021", 210015},  // an unknown month counts as 0
        {"Oct 29 201", 0},        // ten characters or fewer
        {"", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseBuildDate(c.date), c.expected) << (c.date ? c.date : "(null)");
}

TEST(BuildNumber, VersionRecordIsFilledAtLoad) {
    EXPECT_EQ(g_VersionInf.nVersion, 3);
    EXPECT_EQ(g_VersionInf.nRevision, 0);
    EXPECT_EQ(g_VersionInf.nBuild, g_VLGetCurrentBuildNumber());
    EXPECT_GT(g_VersionInf.nBuild, 260000);
    const char* copyright = g_VersionInf.pCopyRight;  // packed record
    ASSERT_NE(copyright, nullptr);
}

TEST(Startup, StepsRunOnceInTheirOrder) {
    StartupStep steps[16];
    // There is room for 16 steps, so a sixth would show in the count.
    int n = StartupStepsRun(steps, 16);
    ASSERT_EQ(n, 5);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(static_cast<int>(steps[i]), i + 1);
    EXPECT_NE(g_pProductServices, nullptr);
    EXPECT_NE(imaging::ippGetCpuLevel(), static_cast<imaging::CpuLevel>(-1));
}

}  // namespace
