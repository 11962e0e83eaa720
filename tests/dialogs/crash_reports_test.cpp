// The GPU crash-report check, answered by the headless alerts, over a redirected preferences folder.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/plist/PropertyList.h"
#include "platform/ui/Headless.h"
#include "services/ProductServices.h"
#include "unit/FolderRootFixture.h"

namespace {

using platform::ui::AlertResponse;
// Writes report files into a preferences folder, runs the check and compares the recorded alerts
// and the reports' Shown values afterwards. Button presses are queued before the check runs,
// because the headless backend answers without a user. ShowMonitoringReports does the scan on each
// call, while CheckMonitoringReports does it once per process, and tests choose between them
// accordingly.
constexpr const char* kReport = "com.vorlaid.common.monitoring.reports.";
// Begins with a space because the effect's name comes before it; a report with an empty name gives
// a message that starts with that space.
constexpr const char* kTail = " detected a crash occurred in the GPU the last time it was run. Please verify that "
                              "your video drivers are up to date. Choose Okay to run in software or Cancel to "
                              "continue with the GPU.";

class CrashReports : public FolderRootFixture {
protected:
    void SetUp() override {
        FolderRootFixture::SetUp();
        platform::ui::UseHeadless(&m_panels);
        m_prefs = platform::folders::PreferencesFolder(platform::folders::Domain::User, true);
        ASSERT_FALSE(m_prefs.empty());
        m_services.SetProductInfo("Vorlaid Easel Works for Mac 3.0", nullptr);
        // Makes the test thread the owner of the default main context, so work queued there by
        // another thread waits until this thread iterates it. The release in TearDown must come
        // from the same thread.
        g_main_context_acquire(nullptr);
    }
    void TearDown() override {
        g_main_context_release(nullptr);
        // The backend is a member of the fixture, so it is unhooked before it is destroyed.
        platform::ui::UseHeadless(nullptr);
        FolderRootFixture::TearDown();
    }
    // A report file named `name` (after the prefix); a null `shown` leaves the key out.
    std::string Write(const std::string& name, const char* shown, const std::string& effect = "Charcoal",
                      const std::string& folder = "") {
        platform::plist::Dictionary report;
        report.SetString("HostName", "Cutter");
        report.SetString("ProductName", "Vorlaid Easel Works");
        report.SetString("EffectName", effect.c_str());
        report.SetString("OccurredTime", "2026-12-18 10:00");
        if (shown)
            report.SetString("Shown", shown);
        const std::string path = (folder.empty() ? m_prefs : folder) + "/" + kReport + name + ".plist";
        std::ofstream(path) << report.ToXML();
        return path;
    }
    std::string Shown(const std::string& name) {
        char buffer[64] = {0};
        return m_services.GetRegistryKey((std::string("common.monitoring.reports.") + name).c_str(), "Shown", buffer,
                                         sizeof buffer)
                   ? buffer
                   : "<none>";
    }
    std::vector<std::string> Alerts() const {
        std::vector<std::string> messages;
        for (const auto& request : m_panels.Requests())
            if (request.kind == platform::ui::HeadlessBackend::Request::Kind::Alert)
                messages.push_back(request.alert.title + "|" + request.alert.message);
        return messages;
    }

    platform::ui::HeadlessBackend m_panels;
    CProductServices m_services;
    std::string m_prefs;
};

// Only a value of false, in any case, asks for an alert: "true", "no" and a missing key do not.
// Report b is written before a, yet a must come first. The name "%s%n<b>" has to appear unchanged,
// neither used as a format nor read as markup.
TEST_F(CrashReports, OnlyReportsNotYetShownAlertInNameOrder) {
    Write("b", "FALSE", "%s%n<b>");
    Write("a", "false", "");
    Write("c", "true");
    Write("d", "no");
    Write("e", nullptr);
    m_panels.Press(AlertResponse::Alternate);
    m_panels.Press(AlertResponse::Alternate);
    m_services.ShowMonitoringReports();
    EXPECT_EQ(Alerts(), (std::vector<std::string>{std::string("Warning|") + kTail,
                                                  std::string("Warning|%s%n<b>") + kTail}));
    EXPECT_EQ(m_panels.Requests()[0].alert.defaultButton, "Okay");
    EXPECT_EQ(m_panels.Requests()[0].alert.alternateButton, "Cancel");
    EXPECT_EQ(Shown("a"), "true");
    EXPECT_EQ(Shown("b"), "true");
    EXPECT_EQ(Shown("c"), "true");
    // Reports that raised no alert keep their value, and e does not gain the key.
    EXPECT_EQ(Shown("d"), "no");
    EXPECT_EQ(Shown("e"), "<none>");
    // Cancel writes nothing more.
    char buffer[16] = {0};
    // This key is the product title in lower case with its spaces removed.
    EXPECT_FALSE(m_services.GetRegistryKey("vorlaideaselworksformac3.0", "Forced CPU", buffer, sizeof buffer));
    EXPECT_FALSE(m_services.ForceUseCPU());
    m_services.ShowMonitoringReports();
    EXPECT_EQ(Alerts().size(), 2u) << "a report is shown once";
}

// Okay both stores the choice under the product's key and takes effect at once in the same
// services object.
TEST_F(CrashReports, OkaySwitchesTheProductToTheProcessor) {
    Write("a", "False");
    m_panels.Press(AlertResponse::Default);
    m_services.ShowMonitoringReports();
    ASSERT_EQ(Alerts().size(), 1u);
    char buffer[16] = {0};
    ASSERT_TRUE(m_services.GetRegistryKey("Vorlaid Easel Works for Mac 3.0", "Forced CPU", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "yes");
    EXPECT_TRUE(m_services.ForceUseCPU());
    EXPECT_TRUE(m_services.GetForcedCPUForCurrent());
}

TEST_F(CrashReports, LinksFifosFoldersAndNamesOutOfNormalFormAreSkipped) {
    const std::string elsewhere = m_root + "/elsewhere";
    std::filesystem::create_directories(elsewhere);
    // The target is a well-formed report that has not been shown, so being a link is the only
    // reason to skip it.
    std::filesystem::create_symlink(Write("target", "false", "Linked", elsewhere), m_prefs + "/" + kReport + "link.plist");
    // Opening a FIFO for reading blocks until someone writes, so a scan that opened this one would
    // hang the test.
    ASSERT_EQ(mkfifo((m_prefs + "/" + kReport + "fifo.plist").c_str(), 0600), 0);
    const std::string sub = m_prefs + "/" + kReport + "sub";
    std::filesystem::create_directories(sub);
    // A valid report one level down: the scan must not descend into folders.
    Write("inner", "false", "Inner", sub);
    Write("Upper", "false", "Upper");
    m_services.ShowMonitoringReports();
    EXPECT_TRUE(Alerts().empty());
}

// The first call finds nothing but still uses up the one check. Neither a second call nor another
// services object gets a new one, so the next test needs a process in which this one has not run.
TEST_F(CrashReports, TheCheckRunsOncePerProcess) {
    m_services.CheckMonitoringReports();
    Write("a", "false");
    m_services.CheckMonitoringReports();
    CProductServices second;
    second.CheckMonitoringReports();
    EXPECT_TRUE(Alerts().empty());
    // Still false, so the report was left untouched and not merely shown without an alert.
    EXPECT_EQ(Shown("a"), "false");
}

TEST_F(CrashReports, AHostThreadHandsTheAlertsToTheUserInterfaceThread) {
    Write("a", "false");
    m_panels.Press(AlertResponse::Alternate);
    std::thread host([this] { m_services.CheckMonitoringReports(); });
    // The join returns before any alert has run, which shows that the check does not wait for the
    // answer. The alert appears only once the loop below runs the queued work.
    host.join();
    EXPECT_TRUE(Alerts().empty()) << "the host thread is not held by the alert";
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(Alerts().size(), 1u);
}

}  // namespace
