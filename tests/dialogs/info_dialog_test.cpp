// The information dialog on the headless window: which rows show and how the window shrinks, what
// OK and Cancel store, the alerts, and the holder's life cycle.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DialogFixture.h"
#include "host/VideoHost.h"
#include "platform/folders/Folders.h"
#include "platform/plist/PropertyList.h"

namespace fs = std::filesystem;
using namespace dialogtest;
using platform::ui::Frame;
using platform::ui::HeadlessBackend;
using platform::ui::HeadlessWindow;
using Info = VLInfoWindowControllerV3;

namespace {

using InfoDialogHeadless = HeadlessDialogFixture;

// Rows that come and go with the option mask. The layout test compares each one with a case's
// shown set, while the controls in kAlways must stay visible whatever the mask, so a new optional
// row belongs here and in the cases that show it.
const std::vector<std::string> kRows = {Info::optionsLabel,     Info::knobsButton,     Info::cropButton,
                                        Info::gpuForThisButton, Info::gpuForAllButton, Info::gpuDetailsButton,
                                        Info::updateLabel,      Info::updateButton};
const std::vector<std::string> kAlways = {Info::productLabel, Info::versionLabel, Info::copyrightLabel,
                                          Info::logoButton,   Info::okButton,     Info::cancelButton,
                                          Info::helpButton};

// The comparisons are strict, so frames that merely touch do not overlap: one from 16 to 40 and
// another starting at 40 give 40 < 40, which is false.
bool Overlap(const Frame& a, const Frame& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Reads the file from disk instead of asking the services, so a test sees what OK really wrote and
// not just the values held in memory. A file that cannot be opened gives nullopt, which callers
// must check before they use the dictionary.
std::optional<platform::plist::Dictionary> ReadPreferences(const std::string& fileName) {
    std::ifstream in(platform::folders::PreferencesFolder(platform::folders::Domain::User) + "/" + fileName);
    if (!in)
        return std::nullopt;
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return platform::plist::Dictionary::Parse(data.data(), data.size());
}

// Flattens the recorded alerts to strings that can be compared in one go, in the order they were
// raised. A title with a message becomes "title|message", a title alone stays bare, and requests
// of other kinds are skipped.
std::vector<std::string> Alerts(const HeadlessBackend& panels) {
    std::vector<std::string> texts;
    for (const auto& request : panels.Requests()) {
        if (request.kind == HeadlessBackend::Request::Kind::Alert)
            texts.push_back(request.alert.title + (request.alert.message.empty() ? "" : "|" + request.alert.message));
    }
    return texts;
}

}  // namespace

// The layout is 438 high; the rows sit 28 apart, the update rows take 36 and 38 and the options
// label 34 above the header, as the spacing between the controls left visible measures them.
TEST_F(InfoDialogHeadless, RowsShownAndWindowHeightFollowTheOptionMask) {
    // Each height is the full 438 less the space of the hidden rows. For 0x02 the two update rows
    // give up 36 and 38, and the knobs and two GPU check rows 28 each, leaving 280; mask 0 also
    // loses the crop row and the label and ends at 218. The hidden details button takes nothing
    // off, as 0x10 shows: three rows of 28 go for crop and the two GPU checks, leaving 354.
    const struct {
        unsigned mask;
        bool hideKnobs;
        std::set<std::string> shown;
        double height;
    } cases[] = {
        {0x30, false,
         {Info::optionsLabel, Info::knobsButton, Info::gpuForThisButton, Info::gpuForAllButton, Info::gpuDetailsButton,
          Info::updateLabel, Info::updateButton},
         438 - 28},
        {0, true, {}, 438 - 36 - 38 - 28 - 28 - 28 - 28 - 34},
        {0x02, true, {Info::optionsLabel, Info::cropButton}, 438 - 36 - 38 - 28 - 28 - 28},
        {0x10, false, {Info::optionsLabel, Info::knobsButton, Info::updateLabel, Info::updateButton}, 438 - 28 - 28 - 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mask " + std::to_string(c.mask) + (c.hideKnobs ? ", knobs hidden" : ""));
        SetCallerOptions(c.mask);
        m_services.ShowInfoDialog(nullptr, nullptr, c.hideKnobs);
        // Fetched anew in every turn because ShowInfoDialog replaces the dialog, and the window of
        // the turn before goes with it.
        HeadlessWindow* window = InfoWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->Visible());
        EXPECT_EQ(window->ShownOverHost(), nullptr);
        // Compares in both directions: a row that shows without being listed fails just like a
        // listed row that is missing.
        for (const std::string& id : kRows)
            EXPECT_EQ(!window->Hidden(id), c.shown.count(id) == 1) << id;
        for (const std::string& id : kAlways)
            EXPECT_FALSE(window->Hidden(id)) << id;
        EXPECT_EQ(window->ContentHeight(), c.height);

        // What is left stays inside the window's margins, apart, the buttons 16 above its bottom edge.
        std::vector<std::string> visible;
        // Hidden controls are left out of the geometry checks, since one may keep its old place
        // and lie across a row that moved.
        for (const std::string& id : window->Subviews()) {
            if (!window->Hidden(id))
                visible.push_back(id);
        }
        // Starting j at i + 1 checks each pair once and never a control against itself. The margin
        // of 12 is measured at the top and bottom edges only, not at the sides.
        for (size_t i = 0; i < visible.size(); ++i) {
            const Frame f = window->FrameOf(visible[i]);
            EXPECT_GE(f.y, 12) << visible[i];
            EXPECT_LE(f.y + f.height, window->ContentHeight() - 12) << visible[i];
            for (size_t j = i + 1; j < visible.size(); ++j)
                EXPECT_FALSE(Overlap(f, window->FrameOf(visible[j]))) << visible[i] << " and " << visible[j];
        }
        EXPECT_EQ(window->FrameOf(Info::okButton).y, 16);
        if (c.mask == 0x10) {  // hidden without moving: where the layout put it
            EXPECT_EQ(window->FrameOf(Info::gpuDetailsButton).y, 438 - 264 - 34);
        }
    }
}

TEST_F(InfoDialogHeadless, FillsTheTextsAndTheStoredFlags) {
    // The flags are set before the dialog is shown, so its boxes must start from them: crop and
    // GPU for all products come up checked, the two flags not set here come up clear. Mask 0x33 is
    // used so that the crop and GPU rows are both there.
    m_services.SetCropOverscan(true);
    m_services.SetForcedCPUForAll(true);
    SetCallerOptions(0x33);
    m_services.ShowInfoDialog("Charcoal", nullptr, false);
    HeadlessWindow* window = InfoWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Title(), kTitle);
    EXPECT_EQ(window->Text(Info::productLabel), kTitle);
    EXPECT_EQ(window->Text(Info::versionLabel), "Version 3.0 Build 117");
    EXPECT_EQ(window->Text(Info::copyrightLabel), "Copyright (c) 2026 Vorlaid");
    EXPECT_EQ(window->Text(Info::knobsButton), "Up / Down mouse control of circular knobs");
    EXPECT_EQ(window->Text(Info::gpuDetailsButton), "GPU Details...");
    EXPECT_EQ(window->Text(Info::okButton), "OK");
    EXPECT_FALSE(window->Checked(Info::knobsButton));
    EXPECT_TRUE(window->Checked(Info::cropButton));
    EXPECT_FALSE(window->Checked(Info::gpuForThisButton));
    EXPECT_TRUE(window->Checked(Info::gpuForAllButton));
    EXPECT_EQ(window->ImageOf(Info::logoButton), m_bundle->ResourcePath("logo", "png"));
    EXPECT_STREQ(Info()->EffectName(), "Charcoal");

    // The logo lights up under the pointer.
    EXPECT_DOUBLE_EQ(window->Opacity(Info::logoButton), 0.7);
    EXPECT_TRUE(window->Hover(Info::logoButton, true));
    EXPECT_DOUBLE_EQ(window->Opacity(Info::logoButton), 1.0);
    EXPECT_TRUE(window->Hover(Info::logoButton, false));
    EXPECT_DOUBLE_EQ(window->Opacity(Info::logoButton), 0.7);
}

TEST_F(InfoDialogHeadless, ANullCopyrightShowsTheKeyAndAnOverlongEffectNameIsCut) {
    m_version.pCopyRight = nullptr;
    m_services.SetProductInfo(kTitle, &m_version);
    // Of the 300 characters passed in, exactly the first 255 must come back. EffectName() returns
    // a C string, so it is wrapped in std::string to compare the text and not the pointers.
    const std::string longName(300, 'e');
    m_services.ShowInfoDialog(longName.c_str(), nullptr, false);
    ASSERT_NE(InfoWindow(), nullptr);
    EXPECT_EQ(InfoWindow()->Text(Info::copyrightLabel), "Copyright");
    EXPECT_EQ(std::string(Info()->EffectName()), longName.substr(0, 255));
}

// Two dialogs in a row on the same services. The first changes the crop box and is cancelled, the
// second changes two other boxes and is confirmed, so the final state also shows whether anything
// leaked from the cancelled one.
TEST_F(InfoDialogHeadless, OkStoresExactlyTheFourFlagsAndCancelNothing) {
    SetCallerOptions(0x33);
    m_services.ShowInfoDialog(nullptr, nullptr, false);
    EXPECT_TRUE(InfoWindow()->Toggle(Info::cropButton));
    EXPECT_TRUE(InfoWindow()->Press(Info::cancelButton));
    EXPECT_FALSE(InfoWindow()->Visible());
    // This has to come before the second dialog, whose OK creates the folder. It is stronger than
    // looking for a changed value: not even an empty folder may be left behind.
    EXPECT_FALSE(fs::exists(platform::folders::PreferencesFolder(platform::folders::Domain::User)))
        << "Cancel writes nothing";
    EXPECT_FALSE(m_services.CropOverscan());

    m_services.ShowInfoDialog(nullptr, nullptr, false);
    HeadlessWindow* window = InfoWindow();
    // Only knobs and "this product" are toggled. The crop box is left alone on purpose: it must
    // have started clear again after the cancelled toggle, and so is stored as "no" below.
    EXPECT_TRUE(window->Toggle(Info::knobsButton));
    EXPECT_TRUE(window->Toggle(Info::gpuForThisButton));
    EXPECT_TRUE(window->Press(Info::okButton));
    EXPECT_FALSE(window->Visible());
    EXPECT_TRUE(Alerts(m_panels).empty()) << "\"this product\" alone needs no restart";

    auto common = ReadPreferences("com.vorlaid.common.plist");
    auto product = ReadPreferences("com.vorlaid.vorlaideaselworksformac3.0.plist");
    ASSERT_TRUE(common && product);
    // The counts catch extra keys that the lookups below would not notice: three flags shared by
    // the products in the common file, and one in the product's own.
    EXPECT_EQ(common->Count(), 3u);
    EXPECT_EQ(product->Count(), 1u);
    std::string knobs, crop, all, current;
    EXPECT_TRUE(common->GetString("Knobs Drag Vertical", &knobs));
    EXPECT_TRUE(common->GetString("Crop Overscan", &crop));
    EXPECT_TRUE(common->GetString("Forced CPU", &all));
    EXPECT_TRUE(product->GetString("Forced CPU", &current));
    // Joined in the order knobs, crop, all, current: "yes" + "no" + "no" + "yes". Flags that are
    // off are written as "no", not left out.
    EXPECT_EQ(knobs + crop + all + current, "yesnonoyes");
    EXPECT_TRUE(m_services.KnobsDragVertical());
    // True although the flag for all products is off: the flag for this product is enough on its
    // own.
    EXPECT_TRUE(m_services.ForceUseCPU());
}

TEST_F(InfoDialogHeadless, ChangingGpuForAllProductsAsksForARestartNamingTheHost) {
    const struct {
        const char* hostName;
        std::string expected;
    } cases[] = {
        {nullptr, "the application"},
        {"Cutter Pro", "Cutter Pro"},
        {"%s%n<b>x</b>", "%s%n<b>x</b>"},
        {"Bad\xff", "Bad\xef\xbf\xbd"},
    };
    SetCallerOptions(0x30);
    const std::string start = "GPU changes will not take effect for other VorlaidFX collections until you close and restart ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        m_services.SetHostInfo(HostInfo{c.hostName, "", 0, 0});
        // The second turn opens with the box checked by the first and clears it, which must raise
        // the alert as well. Two toggles also put the flag back, so the next host name starts from
        // the same state.
        for (int turn = 0; turn < 2; ++turn) {  // on, then off again
            // A backend of its own for each turn keeps the alerts of earlier turns out of the
            // comparison below.
            HeadlessBackend panels;
            platform::ui::UseHeadless(&panels);
            // The answer is queued before the dialog opens because the alert comes up while the
            // press on OK is still being handled.
            panels.Press(platform::ui::AlertResponse::Default);
            m_services.ShowInfoDialog(nullptr, nullptr, false);
            EXPECT_TRUE(InfoWindow()->Toggle(Info::gpuForAllButton));
            EXPECT_TRUE(InfoWindow()->Press(Info::okButton));
            EXPECT_EQ(Alerts(panels), std::vector<std::string>{start + c.expected + "."});
            // The fixture's backend must be back in place before this turn's local one is
            // destroyed at the closing brace; otherwise the panels would go on using a dead
            // object.
            platform::ui::UseHeadless(&m_panels);
        }
    }
}

// A plain file where the preferences folder belongs cannot be replaced, not even by root.
TEST_F(InfoDialogHeadless, OkSaysWhatCouldNotBeSaved) {
    const std::string folder = platform::folders::PreferencesFolder(platform::folders::Domain::User);
    fs::create_directories(fs::path(folder).parent_path());
    // The unnamed stream closes at the end of the statement, so the file is complete on disk
    // before the dialog tries to save.
    std::ofstream(folder) << "not a folder";
    m_panels.Press(platform::ui::AlertResponse::Default);
    SetCallerOptions(0x30);  // the crop row hidden: not named, though it fails too
    m_services.ShowInfoDialog(nullptr, nullptr, false);
    EXPECT_TRUE(InfoWindow()->Toggle(Info::knobsButton));
    EXPECT_TRUE(InfoWindow()->Press(Info::okButton));
    // The text before the bar is the alert's title. Only the knobs box was toggled, yet all three
    // visible options are named, because OK writes every flag and not just the changed ones. The
    // exact match also rules out a restart alert, as GPU for all products did not change.
    EXPECT_EQ(Alerts(m_panels), std::vector<std::string>{
                                    "These options could not be saved:|Up / Down mouse control of circular knobs\n"
                                    "Disable GPU for this product\nDisable GPU for all products\n\n"
                                    "They apply until the application quits."});
    EXPECT_TRUE(m_services.KnobsDragVertical()) << "the choice holds for the session";
    EXPECT_FALSE(InfoWindow()->Visible());
}

TEST_F(InfoDialogHeadless, GpuDetailsNeedAHostAndTheirWindowIsMadeOnce) {
    SetCallerOptions(0x30);
    // With no host set, the button is disabled, the press is refused and no details dialog comes
    // into being.
    m_services.ShowInfoDialog(nullptr, nullptr, false);
    EXPECT_FALSE(InfoWindow()->Enabled(Info::gpuDetailsButton));
    EXPECT_FALSE(InfoWindow()->Press(Info::gpuDetailsButton));
    EXPECT_EQ(Info()->GpuDetailsDialog(), nullptr);

    // A local object that the services only point to, so it has to be taken out of them again
    // before the test ends.
    host::VideoHost host;
    m_services.SetHost(&host, nullptr);
    // The dialog is shown again after the host is set, and the button of this new window accepts
    // the press.
    m_services.ShowInfoDialog(nullptr, nullptr, false);
    HeadlessWindow* window = InfoWindow();
    EXPECT_TRUE(window->Press(Info::gpuDetailsButton));
    VLGPUInfoWindowControllerV1* gpu = Info()->GpuDetailsDialog();
    ASSERT_NE(gpu, nullptr);
    auto* gpuWindow = dynamic_cast<HeadlessWindow*>(gpu->GetWindow());
    ASSERT_NE(gpuWindow, nullptr);
    EXPECT_TRUE(gpuWindow->Visible());
    EXPECT_EQ(gpuWindow->ShownOverWindow(), window);
    EXPECT_EQ(gpuWindow->Title(), "GPU Information");
    EXPECT_EQ(gpuWindow->Text(VLGPUInfoWindowControllerV1::messageBox), "Effect library is empty.\n");
    // Closing must only hide the window: gpuWindow is used again below, which works because the
    // second press brings back the same controller and its window.
    EXPECT_TRUE(gpuWindow->CloseBox());
    EXPECT_TRUE(window->Press(Info::gpuDetailsButton));
    EXPECT_EQ(Info()->GpuDetailsDialog(), gpu) << "made once per dialog";
    EXPECT_TRUE(gpuWindow->Visible());

    // The update row's window belongs to the update check; until it exists the button does nothing.
    EXPECT_TRUE(window->Press(Info::updateButton));
    EXPECT_EQ(Info()->UpdateDialog(), nullptr);
    m_services.SetHost(nullptr, nullptr);
}

TEST_F(InfoDialogHeadless, HelpAndTheLogoOpenTheirPages) {
    m_services.SetHostInfo(HostInfo{"Host", "https://help.example.com/redirect.php", 0, 0});
    m_services.SetWebHelpName("EaselWorks");
    m_services.ShowInfoDialog(nullptr, nullptr, false);
    EXPECT_TRUE(InfoWindow()->Press(Info::helpButton));
    EXPECT_EQ(Opened(), "https://help.example.com/redirect.php?dummy=0&collection=EaselWorks&platform=Mac"
                        "&nle=FinalCut&language=En&id=300\n");
    EXPECT_TRUE(InfoWindow()->Press(Info::logoButton));
    // Only the logo's page is expected here, so this reading of Opened() must not contain the help
    // page read above.
    EXPECT_EQ(Opened(), std::string(EASEL_MAKER_SITE) + "\n") << "the site written into the bundle's Info.plist";
}

TEST_F(InfoDialogHeadless, AMissingOrBrokenLayoutIsReportedAndNothingShows) {
    const std::string bundle = m_root + "/Broken.bundle";
    fs::create_directories(bundle + "/Contents/Resources");
    CFBundleRef broken = platform::BundleCreate(bundle.c_str());
    m_services.bundle = broken;
    // The order matters: the first case needs the folder without Info.ui, and the file written by
    // the second stays until the third overwrites it. The second text is cut off in mid-element,
    // the third is well formed but has no object called infoWindow.
    const struct {
        const char* content;  // null: no Info.ui at all
        const char* message;
    } cases[] = {
        {nullptr, "[Vorlaid] Couldn't find Info.ui\n"},
        {"<interface><object class=\"GtkWindow\" id=\"infoWindow\">", "[Vorlaid] Couldn't instantiate Info.ui\n"},
        {"<interface><object class=\"GtkWindow\" id=\"other\"/></interface>", "[Vorlaid] Couldn't instantiate Info.ui\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        if (c.content)
            std::ofstream(bundle + "/Contents/Resources/Info.ui") << c.content;
        testing::internal::CaptureStderr();
        m_services.ShowInfoDialog(nullptr, nullptr, false);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        // The controller exists even when its window could not be loaded, so callers can still
        // reach it. Showing it must then be harmless, and DoModal must return false at once
        // instead of waiting for an answer nobody can give.
        ASSERT_NE(Info(), nullptr);
        EXPECT_EQ(Info()->GetWindow(), nullptr);
        m_services.GetWindowController()->ShowWindow(static_cast<OpaqueWindowPtr*>(nullptr));  // does nothing
        EXPECT_FALSE(m_services.GetWindowController()->DoModal(nullptr));
    }
    // The services get the fixture's bundle back before the broken one is released, so they never
    // point at a released bundle.
    m_services.bundle = m_bundle;
    platform::BundleRelease(broken);
}

TEST_F(InfoDialogHeadless, WithoutAResourceBundleNothingHappens) {
    m_services.bundle = nullptr;
    // No controller is made, and although this call asks for the knobs to be hidden, the option
    // mask must not change either.
    m_services.ShowInfoDialog(nullptr, nullptr, true);
    EXPECT_EQ(m_services.GetWindowController(), nullptr);
    EXPECT_EQ(m_services.GetInfoDialogOptions(), 0x10u) << "the options in effect are left alone";
}

TEST_F(InfoDialogHeadless, TheHolderShowsAgainOverItsHostAndRunsModally) {
    m_services.ShowInfoDialog(nullptr, nullptr, false);
    CWindowController* holder = m_services.GetWindowController();
    HeadlessWindow* window = InfoWindow();
    // There is no real window behind this address. The test only compares it, so nothing on the
    // headless path may dereference it.
    auto* host = reinterpret_cast<OpaqueWindowPtr*>(0x1234);
    holder->ShowWindow(host);
    EXPECT_TRUE(window->Visible());
    EXPECT_EQ(window->ShownOverHost(), reinterpret_cast<GtkWindow*>(host));
    holder->ShowWindow(static_cast<OpaqueWindowPtr*>(nullptr));
    EXPECT_EQ(window->ShownOverHost(), nullptr) << "shown again at its own level";

    // The user answers from inside the nested loop.
    for (const char* button : {Info::okButton, Info::cancelButton}) {
        SCOPED_TRACE(button);
        struct Press {
            HeadlessWindow* window;
            const char* button;
        } press{window, button};
        // Queued before DoModal because that call does not return until a button is pressed; the
        // idle callback runs inside its loop. The local press outlives the callback since DoModal
        // ends first, and G_SOURCE_REMOVE makes it run only once.
        g_idle_add(
            [](gpointer data) -> gboolean {
                auto* p = static_cast<Press*>(data);
                p->window->Press(p->button);
                return G_SOURCE_REMOVE;
            },
            &press);
        // Compares pointers, not text, which works because button was copied from the same
        // constants. DoModal is to return true for OK and false for Cancel.
        EXPECT_EQ(holder->DoModal(nullptr), button == Info::okButton);
        EXPECT_FALSE(window->Visible());
    }
}

// A host thread that calls while the user-interface thread runs its loop only hands the call over.
TEST_F(InfoDialogHeadless, ACallFromAnotherThreadRunsOnTheLoopsThread) {
    // Owning the default main context makes this thread the one that runs the loop, so the other
    // thread cannot run the call itself and has to queue it.
    ASSERT_TRUE(g_main_context_acquire(nullptr));
    std::thread host([this] { m_services.InfoDialog("Oil", nullptr, false); });
    // Joined before the loop is pumped: if InfoDialog waited for the dialog to appear, this would
    // hang. The null controller on the next line shows that nothing has run yet.
    host.join();
    EXPECT_EQ(m_services.GetWindowController(), nullptr);
    // Iterates without blocking until nothing is left to dispatch, which runs the queued call on
    // this thread.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_main_context_release(nullptr);
    ASSERT_NE(InfoWindow(), nullptr);
    EXPECT_TRUE(InfoWindow()->Visible());
    EXPECT_STREQ(Info()->EffectName(), "Oil");
}

TEST(WindowLayer, FlippingYIsItsOwnInverse) {
    // A 24-high control 30 from the top of a 438-high view is 384 from its bottom.
    EXPECT_EQ(platform::ui::FlipY(30, 24, 438), 384);
    // The result is the view's height less position and height: 438 - 384 - 24 = 30, the starting
    // value again. A control as high as the view stays at 0.
    EXPECT_EQ(platform::ui::FlipY(384, 24, 438), 30);
    EXPECT_EQ(platform::ui::FlipY(0, 438, 438), 0);
}
