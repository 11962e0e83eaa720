// The dialog fixture with a local HTTPS server as the maker's site: the services object's resource
// bundle is a copy of the built one whose Info.plist names the server and its certificate.
#pragma once

#include <glib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "DialogFixture.h"
#include "net/HttpsServer.h"
#include "platform/plist/PropertyList.h"
#include "services/UpdateDialog.h"

namespace dialogtest {

// Serves an update description from a local server and gives the services object a bundle that
// points there. SetUp starts from the base fixture, publishes the description, then swaps in the
// copied bundle; TearDown undoes the swap before the base cleans up. A test opens the dialog and
// calls Checked, which runs the main loop until the dialog reports its result or time runs out.
inline constexpr const char* kUpdatePath = "downloads/Mac/easelworks.xml";

// A description with one fix for every host, newer than the fixture's build.
inline std::string NewerFix(const std::string& path = "https://example.invalid/EaselWorks.dmg") {
    // The path goes into an XML attribute as it stands, so a caller must pass characters such as &
    // already escaped.
    return "<Version><Download Path=\"" + path +
           "\"/><Build Version=\"3.1\"><Fix Date=\"270101\" NLE=\"All\" String=\"Brushes no longer smear\"/>"
           "<Feature Date=\"270102\" NLE=\"All\" String=\"A finer charcoal\"/></Build></Version>";
}

// Copies the built bundle's Info.plist (with `site` and `caFile` set) and resources into `folder`.
inline CFBundleRef CopyBundle(const std::string& folder, const std::string& site, const std::string& caFile) {
    namespace fs = std::filesystem;
    // The recursive copy below creates only the last folder of its target, so Contents must exist
    // first.
    fs::create_directories(folder + "/Contents");
    fs::copy(std::string(EASEL_TEST_BUNDLE) + "/Contents/Resources", folder + "/Contents/Resources",
             fs::copy_options::recursive);
    std::ifstream in(std::string(EASEL_TEST_BUNDLE) + "/Contents/Info.plist", std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto info = platform::plist::Dictionary::Parse(data.data(), data.size());
    if (!info)
        return nullptr;
    info->SetString("VLMakerSite", site.c_str());
    info->SetString("VLCAFile", caFile.c_str());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // BundleCreate reads it.
    std::ofstream(folder + "/Contents/Info.plist") << info->ToXML();
    return platform::BundleCreate(folder.c_str());
}

// The condition is tested before the clock, so one that already holds succeeds whatever the limit.
inline bool PumpMainUntil(const std::function<bool()>& done, int milliseconds = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // FALSE keeps the iteration from blocking; otherwise an idle loop would never get back to
        // the time limit.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

template <class Base>
class UpdateFixture : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        // A skip in the base returns only from the base's SetUp, so it has to be asked for here.
        if (this->IsSkipped())
            return;
        ASSERT_TRUE(m_server.Started());
        m_server.Put(kUpdatePath, NewerFix());
        m_copy = CopyBundle(this->m_root + "/EaselWorks.bundle", m_server.Url(), m_server.CertFile());
        ASSERT_NE(m_copy, nullptr);
        this->m_services.bundle = m_copy;
    }
    void TearDown() override {
        if (!this->IsSkipped()) {
            // The services object must let go of the copy before it is released.
            this->m_services.bundle = this->m_bundle;
            platform::BundleRelease(m_copy);
        }
        Base::TearDown();
    }
    VLUpdateWindowControllerV1* Update() {
        VLInfoWindowControllerV3* info = this->Info();
        return info ? dynamic_cast<VLUpdateWindowControllerV1*>(info->UpdateDialog()) : nullptr;
    }
    bool Checked() {
        // The dialog is looked up anew each round, since it may not exist yet when waiting starts.
        return PumpMainUntil([&] { return Update() && Update()->CheckUpdate(); });
    }

    nettest::HttpsServer m_server;
    CFBundleRef m_copy = nullptr;
};

}  // namespace dialogtest
