/*
 * Turns the compile date into a build number and stores it in the global version record while the
 * library loads, through the constructor of a static object that then records this startup step.
 */
#include "core/Version.h"

#include <cstdlib>
#include <cstring>

#include "core/Startup.h"

namespace {
const char kCopyright[] = "Copyright (c) 2026 Vorlaid. All rights reserved.";
}

VLProductVersion g_VersionInf = {3, 0, 0, kCopyright};

int ParseBuildDate(const char* date) {
    // The highest index read below is 10, so a text needs at least 11 characters.
    if (!date || std::strlen(date) <= 10)
        return 0;
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int month = 0;
    for (int i = 0; i < 12; ++i) {
        if (std::strncmp(date, kMonths[i], 3) == 0) {
            month = i + 1;
            break;
        }
    }
    // Cut after the month and after the day: each number is read from its own field only.
    char day[3] = {date[4], date[5], 0};
    char year[3] = {date[9], date[10], 0};
    // "Mar  7 2026" gives 7 + 300 + 260000 = 260307; strtol skips the blank that pads a one-digit
    // day.
    return static_cast<int>(std::strtol(day, nullptr, 10)) + 100 * month +
           10000 * static_cast<int>(std::strtol(year, nullptr, 10));
}

int g_VLGetCurrentBuildNumber() { return ParseBuildDate(__DATE__); }

namespace {
struct BuildNumberInit {
    BuildNumberInit() {
        g_VersionInf.nBuild = g_VLGetCurrentBuildNumber();
        StartupRecord(StartupStep::BuildNumber);
    }
};
EASEL_STARTUP(EASEL_STARTUP_PRIORITY_BUILD_NUMBER) BuildNumberInit g_buildNumberInit;
}  // namespace
