// The GPU crash-report check: reports left by the GPU monitor in the user's preferences folder
// offer to switch the reported product to processor rendering.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/plist/PropertyList.h"
#include "platform/ui/Headless.h"
#include "platform/ui/Panels.h"
#include "platform/ui/Window.h"
#include "services/ProductServices.h"

namespace {

constexpr const char* kReportPrefix = "com.vorlaid.common.monitoring.reports.";
constexpr size_t kMaxReportBytes = 64u << 10;

struct Report {
    std::string domain;
    std::string productName;
    std::string effectName;
};

std::string RemoveAll(std::string text, const std::string& what) {
    for (size_t at; (at = text.find(what)) != std::string::npos;)
        text.erase(at, what.size());
    return text;
}

// The keys of one report, read from the file opened once and checked: a regular file of ours, of
// a report's size, reached without following a link and without waiting on a FIFO.
bool ReadReport(int folder, const char* name, platform::plist::Dictionary* keys) {
    struct stat st;
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    std::string data;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              static_cast<unsigned long long>(st.st_size) <= kMaxReportBytes;
    char chunk[4096];
    for (ssize_t n; ok && (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
        if (n < 0 || data.size() + static_cast<size_t>(n) > kMaxReportBytes)
            ok = false;
        else
            data.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!ok)
        return false;
    auto parsed = platform::plist::Dictionary::Parse(data.data(), data.size());
    if (!parsed)
        return false;
    *keys = std::move(*parsed);
    return true;
}

// The unshown reports of the user's preferences folder, in name order. Only names that are already
// in normal form qualify: their domain then names exactly this file again when "Shown" is written.
std::vector<Report> UnshownReports() {
    std::vector<Report> reports;
    const std::string path = platform::folders::PreferencesFolder(platform::folders::Domain::User);
    if (path.empty())
        return reports;
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return reports;
    std::vector<std::string> names;
    if (DIR* dir = ::fdopendir(::dup(folder))) {
        while (dirent* entry = ::readdir(dir))
            if (std::strncmp(entry->d_name, kReportPrefix, std::strlen(kReportPrefix)) == 0)
                names.push_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string domain = RemoveAll(RemoveAll(name, "com.vorlaid."), ".plist");
        char normalized[260] = {0};
        if (!CProductServices::Normalize(normalized, sizeof normalized, domain.c_str()) ||
            "com.vorlaid." + std::string(normalized) + ".plist" != name)
            continue;
        platform::plist::Dictionary keys;
        std::string shown;
        if (!ReadReport(folder, name.c_str(), &keys) || !keys.GetString("Shown", &shown) ||
            strcasecmp(shown.c_str(), "false") != 0)
            continue;
        Report report{domain, {}, {}};
        keys.GetString("ProductName", &report.productName);
        keys.GetString("EffectName", &report.effectName);
        reports.push_back(std::move(report));
    }
    ::close(folder);
    return reports;
}

}  // namespace

void CProductServices::ShowMonitoringReports() {
    for (const Report& report : UnshownReports()) {
        // With nobody to ask, the report waits for a run that has someone.
        if (platform::ui::HeadlessFallback())
            return;
        SetRegistryKey(report.domain.c_str(), "Shown", "true");
        platform::ui::AlertOptions alert;
        alert.title = "Warning";
        alert.message = platform::ui::ValidUTF8(
            report.effectName + " detected a crash occurred in the GPU the last time it was run." +
            " Please verify that your video drivers are up to date. Choose Okay to run in software or Cancel to "
            "continue with the GPU.");
        alert.defaultButton = "Okay";
        alert.alternateButton = "Cancel";
        alert.style = platform::ui::AlertStyle::Critical;
        if (platform::ui::RunAlert(alert) != platform::ui::AlertResponse::Default)
            continue;
        std::string product;
        for (char c : report.productName)
            if (c != ' ')
                product += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        SetRegistryKey((product + "formac3.0").c_str(), "Forced CPU", "yes");
        UpdateGPUFlags();
    }
}

void CProductServices::CheckMonitoringReports() {
    static std::atomic<bool> checked{false};
    if (checked.exchange(true))
        return;
    // The alerts belong to the thread that runs the user interface; a host thread is not held.
    if (platform::ui::OnUIThread())
        ShowMonitoringReports();
    else
        platform::ui::PostToUIThread([this] { ShowMonitoringReports(); });
}
