// The update window, headless, against a local HTTPS server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "UpdateFixture.h"

using namespace dialogtest;
using platform::ui::HeadlessWindow;
using Update = VLUpdateWindowControllerV1;

namespace {

// Adds the update fixture's server and bundle copy to the headless dialog fixture.
class UpdateDialogHeadless : public UpdateFixture<HeadlessDialogFixture> {
protected:
    // Opens the information dialog and presses its Update button: the update window.
    HeadlessWindow* PressUpdate() {
        // Reuses a dialog that is already open, so a test that wants a fresh check has to call
        // ShowInfoDialog itself first. Any step that fails gives null, which the tests assert on.
        if (!Info())
            m_services.ShowInfoDialog(nullptr, nullptr, false);
        HeadlessWindow* info = InfoWindow();
        if (!info || !info->Press(VLInfoWindowControllerV3::updateButton) || !Update())
            return nullptr;
        return dynamic_cast<HeadlessWindow*>(Update()->GetWindow());
    }
};

TEST_F(UpdateDialogHeadless, ShowsAtOnceThenOffersTheDownload) {
    // The held-back answer leaves time to look at the window while the check is still running;
    // without it the first text could already be replaced.
    m_server.SetDelay(kUpdatePath, 0.3);
    HeadlessWindow* window = PressUpdate();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Visible());
    EXPECT_EQ(window->ShownOverWindow(), InfoWindow());
    EXPECT_EQ(window->Title(), std::string("Update ") + kTitle);
    EXPECT_EQ(window->Text(Update::messageBox), "Checking for updates\u2026");
    EXPECT_TRUE(window->Hidden(Update::downloadButton));
    EXPECT_FALSE(window->ImageOf(Update::logoButton).empty());

    ASSERT_TRUE(Checked());
    EXPECT_FALSE(window->Hidden(Update::downloadButton));
    const std::string text = window->Text(Update::messageBox);
    // Only the first line is compared, as the list of changes follows it in the same text.
    EXPECT_EQ(text.substr(0, text.find('\n')), "Latest available version 3.1 Build 270102.");
    EXPECT_NE(text.find("\n \u2022 Brushes no longer smear"), std::string::npos) << text;
    // The window shows a bullet where the message still has the byte EF. The literal is split
    // before "Brushes" because a hex escape takes in every hex digit that follows, and B is one.
    EXPECT_NE(Update()->CheckUpdate()->Message().find("\x0A\x20\xEF\x20" "Brushes"), std::string::npos)
        << "the message keeps its bytes";
    EXPECT_TRUE(window->Press(Update::downloadButton));
    EXPECT_EQ(Opened(), "https://example.invalid/EaselWorks.dmg\n");
    EXPECT_FALSE(window->Visible());
}

TEST_F(UpdateDialogHeadless, WithoutAnUpdateOrASafeAddressThereIsNoDownload) {
    const struct {
        std::string description, message;
    } cases[] = {
        {"<Version><Download Path=\"https://example.invalid/x\"/><Build Version=\"3.0\"/></Version>",
         "You have the most current version."},
        {NewerFix("file:///etc/passwd"), "Latest available version 3.1 Build 270102."},
    };
    for (const auto& c : cases) {
        m_server.Put(kUpdatePath, c.description);
        m_services.ShowInfoDialog(nullptr, nullptr, false);  // a new information dialog, a new check
        HeadlessWindow* window = PressUpdate();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(Checked());
        EXPECT_EQ(window->Text(Update::messageBox).substr(0, c.message.size()), c.message);
        EXPECT_TRUE(window->Hidden(Update::downloadButton));
        EXPECT_FALSE(window->Press(Update::downloadButton));
    }
    EXPECT_EQ(Opened(), "");
}

TEST_F(UpdateDialogHeadless, CancelDropsTheRequestAndASecondPressAsksNoMore) {
    m_server.SetDelay(kUpdatePath, 30);
    HeadlessWindow* window = PressUpdate();
    ASSERT_NE(window, nullptr);
    // Waits until the server has the request, so that Cancel meets one in progress and not one
    // still to be sent.
    ASSERT_TRUE(PumpMainUntil([&] { return m_server.Requests().size() == 1; }));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(window->Press(Update::cancelButton));
    EXPECT_FALSE(window->Visible());
    ASSERT_TRUE(Checked()) << "the worker ends without waiting for the server";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(InfoWindow()->Press(VLInfoWindowControllerV3::updateButton));
    EXPECT_TRUE(window->Visible());
    // The condition is never true, so this pumps until its limit runs out and gives a second
    // request the chance to arrive before the count is checked.
    PumpMainUntil([] { return false; }, 200);
    EXPECT_EQ(m_server.Requests().size(), 1u);
}

TEST_F(UpdateDialogHeadless, AResultForAWindowAlreadyGoneIsDropped) {
    m_server.SetDelay(kUpdatePath, 30);
    ASSERT_NE(PressUpdate(), nullptr);
    ASSERT_TRUE(PumpMainUntil([&] { return m_server.Requests().size() == 1; }));
    const auto start = std::chrono::steady_clock::now();
    m_services.ShowInfoDialog(nullptr, nullptr, false);  // the old dialog and its update window go
    // The server is still holding its answer back, so a quick return shows that tearing down the
    // old dialog does not wait for it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(Update(), nullptr);
    // Nothing is asserted afterwards: a late result reaching the destroyed window would have to
    // show up while this pumps.
    PumpMainUntil([] { return false; }, 100);
}

TEST_F(UpdateDialogHeadless, AnUnreachableSiteCannotConnect) {
    // The fixture's copy is released before the member is overwritten, or its reference would be
    // lost. The services must have the new bundle before PressUpdate opens the dialog.
    platform::BundleRelease(m_copy);
    m_copy = CopyBundle(m_root + "/Unreachable.bundle", "https://127.0.0.1:1", m_server.CertFile());
    m_services.bundle = m_copy;
    HeadlessWindow* window = PressUpdate();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Checked());
    EXPECT_EQ(window->Text(Update::messageBox), "Can't connect to the server. Please check your internet connection.");
}

}  // namespace
