// Run with no display to open: the panels fall back to the headless backend, which says so and
// answers as Cancel instead of blocking.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/Panels.h"
#include "platform/ui/Window.h"

using namespace platform::ui;

// No headless backend is installed here, so the calls themselves must fall back. Cancel looks
// different for each: nullopt from the save panel, an empty list from the open panel, and the
// Cancel response from the alert. The messages are compared as one text, so the calls must keep
// this order.
TEST(NoDisplay, PanelsAndAlertsSaySoAndAnswerCancel) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunSavePanel({"fxpewkb", "/tmp", "MyPreset.fxpewkb"}), std::nullopt);
    EXPECT_TRUE(RunOpenPanel({{"fxpewkb"}, "/tmp", "", false}).empty());
    AlertOptions crash;
    crash.title = "Warning";
    crash.defaultButton = "Okay";
    crash.alternateButton = "Cancel";
    EXPECT_EQ(RunAlert(crash), AlertResponse::Cancel);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "[Vorlaid] No one to answer the save panel \"MyPreset.fxpewkb\"; answered as Cancel\n"
              "[Vorlaid] No one to answer the open panel; answered as Cancel\n"
              "[Vorlaid] No one to answer the alert \"Warning\"; answered as Cancel\n");
}

// Load must still return a usable window when there is no display, not null. The cast tells which
// kind it is, as the pointer is to the base type.
TEST(NoDisplay, AWindowSaysSoAndStaysHeadless) {
    const std::string path = std::string(EASEL_TEST_BUNDLE) + "/Contents/Resources/Info.ui";
    testing::internal::CaptureStderr();
    Window::LoadResult result;
    std::unique_ptr<Window> window = Window::Load(path, "infoWindow", {}, &result);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Vorlaid] No display to show " + path + " on\n");
    ASSERT_NE(window, nullptr);
    EXPECT_NE(dynamic_cast<HeadlessWindow*>(window.get()), nullptr);
}
