// The headless backend as tests use it: scripted answers, the record of what was shown, and the
// rules every backend's answer passes through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Headless.h"
#include "platform/ui/Panels.h"

using namespace platform::ui;
using Kind = HeadlessBackend::Request::Kind;

namespace {

// Tests here queue answers on a HeadlessBackend with calls such as ChoosePath, Press and Cancel,
// then run real panels and alerts that take those answers in the order queued, one per call. The
// fixture installs its backend before each test and takes it out again before the member is
// destroyed, so the pointer handed to UseHeadless does not outlive it. After the calls, Requests()
// tells which options each panel or alert was given. The last test needs no backend: it checks the
// file type rules directly.
class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override { UseHeadless(&m_backend); }
    void TearDown() override { UseHeadless(nullptr); }
    HeadlessBackend m_backend;
};

}  // namespace

TEST_F(HeadlessTest, ASavePanelRecordsItsOptionsAndAnswersTheScriptedPath) {
    // One answer for each of the three RunSavePanel calls below, so the order matters: a full
    // name, a name without a type, and a cancel that comes back as nullopt.
    m_backend.ChoosePath("/home/u/Mine.fxpewkb");
    m_backend.ChoosePath("/home/u/Typed");
    m_backend.Cancel();
    const SavePanelOptions options{"fxpewkb", "/home/u", "MyPreset.fxpewkb"};

    EXPECT_EQ(RunSavePanel(options), "/home/u/Mine.fxpewkb");
    EXPECT_EQ(RunSavePanel(options), "/home/u/Typed.fxpewkb") << "the required type is appended";
    EXPECT_EQ(RunSavePanel(options), std::nullopt);

    // The cancelled call is recorded too, hence three. The assertion is fatal because the next
    // line indexes the list.
    ASSERT_EQ(m_backend.Requests().size(), 3u);
    const HeadlessBackend::Request& shown = m_backend.Requests()[0];
    EXPECT_EQ(shown.kind, Kind::SavePanel);
    EXPECT_EQ(shown.save.requiredFileType, "fxpewkb");
    EXPECT_EQ(shown.save.directory, "/home/u");
    EXPECT_EQ(shown.save.fileName, "MyPreset.fxpewkb");
}

TEST_F(HeadlessTest, AnOpenPanelGivesOnlyFilesOfItsAllowedTypes) {
    OpenPanelOptions options;
    options.allowedFileTypes = {"fxpewkb"};
    options.directory = "/home/u";

    m_backend.ChoosePath("/p/a.FXPEWKB");
    m_backend.ChoosePath("/p/a.txt");
    m_backend.ChoosePaths({"/p/a.fxpewkb", "/p/b.fxpewkb"});
    m_backend.Cancel();
    // The type matches whatever its case, and the path comes back spelled as it was chosen.
    EXPECT_EQ(RunOpenPanel(options), std::vector<std::string>{"/p/a.FXPEWKB"});
    // A file of the wrong type gives the same empty result as a cancelled panel, so a caller can't
    // tell the two apart.
    EXPECT_EQ(RunOpenPanel(options), std::vector<std::string>{});
    EXPECT_EQ(RunOpenPanel(options), std::vector<std::string>{"/p/a.fxpewkb"}) << "one file unless multiple allowed";
    EXPECT_EQ(RunOpenPanel(options), std::vector<std::string>{});

    ASSERT_EQ(m_backend.Requests().size(), 4u);
    EXPECT_EQ(m_backend.Requests()[0].kind, Kind::OpenPanel);
    EXPECT_EQ(m_backend.Requests()[0].open.allowedFileTypes, std::vector<std::string>{"fxpewkb"});
    EXPECT_EQ(m_backend.Requests()[0].open.directory, "/home/u");
    // The test never sets this field, so it is false by default; that is why only a.fxpewkb came
    // back from the two chosen paths.
    EXPECT_FALSE(m_backend.Requests()[0].open.allowsMultipleSelection);
}

TEST_F(HeadlessTest, AnAlertAnswersTheButtonPressedWhenItHasIt) {
    AlertOptions twoButtons;
    twoButtons.title = "Warning";
    twoButtons.message = "Choose Okay to run in software";
    twoButtons.defaultButton = "Okay";
    twoButtons.alternateButton = "Cancel";
    twoButtons.style = AlertStyle::Critical;

    // Each row queues exactly one answer and the one alert run in the loop uses it up, so no row
    // affects the next. An answer that fits none of the alert's buttons becomes Cancel: Other is
    // pressed here, but only a default and an alternate button are named.
    const struct {
        void (*script)(HeadlessBackend&);
        AlertResponse expected;
    } cases[] = {
        {[](HeadlessBackend& b) { b.Press(AlertResponse::Default); }, AlertResponse::Default},
        {[](HeadlessBackend& b) { b.Press(AlertResponse::Alternate); }, AlertResponse::Alternate},
        {[](HeadlessBackend& b) { b.Press(AlertResponse::Other); }, AlertResponse::Cancel},  // no such button
        {[](HeadlessBackend& b) { b.Cancel(); }, AlertResponse::Cancel},
        {[](HeadlessBackend& b) { b.ChoosePath("/x"); }, AlertResponse::Cancel},  // not an alert's answer
    };
    for (const auto& c : cases) {
        c.script(m_backend);
        EXPECT_EQ(RunAlert(twoButtons), c.expected);
    }
    const AlertOptions& shown = m_backend.Requests().back().alert;
    EXPECT_EQ(shown.title, "Warning");
    EXPECT_EQ(shown.message, "Choose Okay to run in software");
    EXPECT_EQ(shown.defaultButton, "Okay");
    EXPECT_EQ(shown.alternateButton, "Cancel");
    EXPECT_EQ(shown.style, AlertStyle::Critical);
}

TEST_F(HeadlessTest, PanelAnswersDoNotFitAnAlertAndTheReverse) {
    m_backend.Press(AlertResponse::Default);
    EXPECT_EQ(RunSavePanel({"prs", "/h", "MyPreset.prs"}), std::nullopt);
    m_backend.Press(AlertResponse::Default);
    EXPECT_TRUE(RunOpenPanel({}).empty());
    // An answer of the wrong kind is still consumed. If it stayed queued, it would be given to a
    // later panel or alert and shift every answer after it.
    EXPECT_EQ(m_backend.PendingAnswers(), 0u);
}

TEST_F(HeadlessTest, WithNoAnswerLeftItSaysSoAndAnswersCancel) {
    // Capturing has to begin before the first unanswered call, as each one writes its line while
    // it runs.
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunAlert("Couldn't save preset", "An unexpected error occured. Your preset was unable to be saved.", "OK"),
              AlertResponse::Cancel);
    EXPECT_EQ(RunSavePanel({"fxpewkb", "/h", "MyPreset.fxpewkb"}), std::nullopt);
    std::string err = testing::internal::GetCapturedStderr();
    // The alert is identified by its title and the save panel by its suggested file name.
    EXPECT_EQ(err,
              "[Vorlaid] No one to answer the alert \"Couldn't save preset\"; answered as Cancel\n"
              "[Vorlaid] No one to answer the save panel \"MyPreset.fxpewkb\"; answered as Cancel\n");
    // Requests without an answer are recorded like the others, and the short form of RunAlert
    // fills the same options: its third argument becomes the default button and the alternate one
    // stays empty.
    ASSERT_EQ(m_backend.Requests().size(), 2u);
    EXPECT_EQ(m_backend.Requests()[0].alert.defaultButton, "OK");
    EXPECT_EQ(m_backend.Requests()[0].alert.alternateButton, "");
}

TEST(PanelRules, RequiredAndAllowedTypes) {
    // Only the last extension of the file name counts, compared without case, and a wrong one is
    // kept with the required type added after it: MyPreset.txt becomes MyPreset.txt.fxpewkb. An
    // empty type leaves the path alone.
    const struct {
        const char* path;
        const char* type;
        const char* expected;
    } required[] = {
        {"/h/MyPreset.fxpewkb", "fxpewkb", "/h/MyPreset.fxpewkb"},
        {"/h/MyPreset.FXPewkb", "fxpewkb", "/h/MyPreset.FXPewkb"},
        {"/h/MyPreset", "fxpewkb", "/h/MyPreset.fxpewkb"},
        {"/h/MyPreset.txt", "fxpewkb", "/h/MyPreset.txt.fxpewkb"},
        {"/h/x.fxpewkb.bak", "fxpewkb", "/h/x.fxpewkb.bak.fxpewkb"},
        {"/h.fxpewkb/name", "fxpewkb", "/h.fxpewkb/name.fxpewkb"},  // the folder's dot is not the name's
        {"/h/.fxpewkb", "fxpewkb", "/h/.fxpewkb.fxpewkb"},          // a hidden name has no extension
        {"/h/any", "", "/h/any"},
    };
    for (const auto& c : required)
        EXPECT_EQ(WithRequiredType(c.path, c.type), c.expected) << c.path;

    const std::vector<std::string> types = {"fxpewka", "prs"};
    EXPECT_TRUE(HasAllowedType("/p/x.PRS", types));
    EXPECT_TRUE(HasAllowedType("/p/x.fxpewka", types));
    EXPECT_FALSE(HasAllowedType("/p/x.fxpewkb", types));
    // A name that merely equals a type has no extension, and a dot in a folder name doesn't count
    // either. An empty list, as in the last check, allows every file.
    EXPECT_FALSE(HasAllowedType("/p/prs", types));
    EXPECT_FALSE(HasAllowedType("/p.prs/x", types));
    EXPECT_TRUE(HasAllowedType("/p/anything", {}));
}
