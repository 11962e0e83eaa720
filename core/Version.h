#pragma once

#include "core/Interfaces.h"

// The library's version: 3.0, the build number filled in at load.
extern VLProductVersion g_VersionInf;

// The build number of this build, from its compile date.
int g_VLGetCurrentBuildNumber();

// The build number for a compile date text "Mmm dd yyyy": day + 100 x month + 10000 x (year % 100).
// A text of 10 characters or fewer gives 0; an unknown month counts as 0.
int ParseBuildDate(const char* date);
