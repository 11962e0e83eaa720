// What the dialog tests share: a services object whose resource bundle is the built bundle (or one a
// test makes), preferences under a fresh folder root, and a recording xdg-open first on PATH.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/bundle/Bundle.h"
#include "platform/ui/Headless.h"
#include "platform/ui/Window.h"
#include "services/InfoDialog.h"
#include "services/ProductServices.h"
#include "unit/FolderRootFixture.h"

namespace dialogtest {

inline const char* const kTitle = "Vorlaid Easel Works for Mac 3.0";

// The services object with the resource bundle a test chooses.
class TestServices : public CProductServices {
public:
    CFBundleRef bundle = nullptr;
    CFBundleRef GetResourceBundle() override { return bundle; }
};

// Children of this process that have not been reaped yet (running or zombie).
inline int ChildrenLeft() {
    int count = 0;
    DIR* proc = opendir("/proc");
    if (!proc)
        return 0;
    const std::string self = std::to_string(getpid());
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state, parent;
        rest >> state >> parent;
        count += parent == self;
    }
    closedir(proc);
    return count;
}

// Waits (up to ten seconds) until every child has ended and been reaped.
inline bool AllChildrenReaped() {
    for (int i = 0; i < 1000; ++i) {
        if (ChildrenLeft() == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class DialogFixture : public FolderRootFixture {
protected:
    void SetUp() override {
        FolderRootFixture::SetUp();
        m_bundle = platform::BundleCreate(EASEL_TEST_BUNDLE);
        ASSERT_NE(m_bundle, nullptr);
        m_services.bundle = m_bundle;
        m_services.SetProductInfo(kTitle, &m_version);
        // The recording xdg-open: one line per argument into a file, exit status 3 for "fail" pages.
        m_bin = m_root + "/bin";
        std::filesystem::create_directories(m_bin);
        m_record = m_root + "/opened.txt";
        std::ofstream(m_bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" << m_record
                                           << "\"\ncase \"$1\" in *fail*) exit 3;; esac\nexit 0\n";
        std::filesystem::permissions(m_bin + "/xdg-open", std::filesystem::perms::owner_all);
        const char* path = getenv("PATH");
        m_path = path ? path : "";
        setenv("PATH", (m_bin + ":" + m_path).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", m_path.c_str(), 1);
        platform::BundleRelease(m_bundle);
        FolderRootFixture::TearDown();
    }

    // Sets the caller option mask to exactly `mask`.
    void SetCallerOptions(unsigned mask) {
        m_services.SetInfoDialogOptions(~0u, true);
        m_services.SetInfoDialogOptions(mask, false);
    }
    VLInfoWindowControllerV3* Info() {
        CWindowController* holder = m_services.GetWindowController();
        return holder ? dynamic_cast<VLInfoWindowControllerV3*>(holder->Controller()) : nullptr;
    }
    // What the recording xdg-open was given since the last call, once every child is reaped.
    std::string Opened() {
        EXPECT_TRUE(AllChildrenReaped()) << "every xdg-open is reaped";
        std::ifstream in(m_record);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove(m_record);
        return all;
    }

    VLProductVersion m_version = {3, 0, 117, "Copyright (c) 2026 Vorlaid"};
    TestServices m_services;
    CFBundleRef m_bundle = nullptr;
    std::string m_bin, m_record, m_path;
};

// The same with the headless window and panels, answered by `m_panels`.
class HeadlessDialogFixture : public DialogFixture {
protected:
    void SetUp() override {
        platform::ui::UseHeadless(&m_panels);
        DialogFixture::SetUp();
    }
    void TearDown() override {
        DialogFixture::TearDown();
        platform::ui::UseHeadless(nullptr);
    }
    platform::ui::HeadlessWindow* InfoWindow() {
        VLInfoWindowControllerV3* info = Info();
        return info ? dynamic_cast<platform::ui::HeadlessWindow*>(info->GetWindow()) : nullptr;
    }

    platform::ui::HeadlessBackend m_panels;
};

}  // namespace dialogtest
