// The GTK backend on a real display (xvfb-run under CTest): the test plays the user, acting on the
// panel's widgets from the panel's own main loop.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Panels.h"

namespace fs = std::filesystem;
using namespace platform::ui;

namespace {

// One thing the user does once a window of `type` is showing; an action returning false is tried
// again on the next tick (the panel may still be loading its folder).
struct Step {
    GType type;
    std::function<bool(GtkWidget*)> action;
};

class User {
public:
    explicit User(std::vector<Step> steps) : m_steps(std::move(steps)) {
        m_source = g_timeout_add(20, &User::Tick, this);
    }
    ~User() {
        if (m_source)
            g_source_remove(m_source);
    }
    bool Finished() const { return !m_gaveUp && m_next == m_steps.size(); }

private:
    static gboolean Tick(gpointer data) {
        User* self = static_cast<User*>(data);
        if (self->Finished()) {
            self->m_source = 0;
            return G_SOURCE_REMOVE;
        }
        if (++self->m_ticks > 1500) {  // thirty seconds: give up, and from now on close whatever opens
            if (!self->m_gaveUp)
                ADD_FAILURE() << "step " << self->m_next << " never happened";
            self->m_gaveUp = true;
            GList* windows = gtk_window_list_toplevels();
            for (GList* w = windows; w; w = w->next) {
                if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
                    gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
            }
            g_list_free(windows);
            return G_SOURCE_CONTINUE;  // a panel that opens again after this is closed too
        }
        const Step& step = self->m_steps[self->m_next];
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w; w = w->next) {
            GtkWidget* window = GTK_WIDGET(w->data);
            if (G_TYPE_CHECK_INSTANCE_TYPE(window, step.type) && gtk_widget_get_visible(window)) {
                if (step.action(window))
                    ++self->m_next;
                break;
            }
        }
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
    }

    std::vector<Step> m_steps;
    size_t m_next = 0;
    int m_ticks = 0;
    bool m_gaveUp = false;
    guint m_source = 0;
};

std::string Take(gchar* text) {
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

bool FilterTakes(GtkFileFilter* filter, const char* name) {
    GtkFileFilterInfo info = {};
    info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME);
    info.filename = name;
    info.display_name = name;
    return gtk_file_filter_filter(filter, &info);
}

Step Respond(GType type, int response) {
    return {type, [response](GtkWidget* w) {
                gtk_dialog_response(GTK_DIALOG(w), response);
                return true;
            }};
}

// The panel takes its folder a moment after it shows; a user acts once it has.
bool FolderShown(GtkWidget* w) {
    gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(w));
    g_free(folder);
    return folder != nullptr;
}

// GTK completes a name typed into the save panel with a file of the folder it begins, inline and
// as soon as the folder is listed; a test that types a prefix of an existing name turns that off, so
// the panel's answer does not depend on when the listing arrives.
void NoInlineCompletion(GtkWidget* w) {
    if (GTK_IS_ENTRY(w)) {
        if (GtkEntryCompletion* completion = gtk_entry_get_completion(GTK_ENTRY(w))) {
            gtk_entry_completion_set_inline_completion(completion, FALSE);
            gtk_entry_completion_set_popup_completion(completion, FALSE);
        }
    }
    if (GTK_IS_CONTAINER(w))
        gtk_container_forall(GTK_CONTAINER(w), [](GtkWidget* child, gpointer) { NoInlineCompletion(child); }, nullptr);
}

// Types a name into the save panel and presses Save.
Step SaveAs(const std::string& name) {
    return {GTK_TYPE_FILE_CHOOSER_DIALOG, [name](GtkWidget* w) {
                if (!FolderShown(w))
                    return false;
                NoInlineCompletion(w);
                gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(w), name.c_str());
                // Should the chooser still have completed the name, it is typed again next tick.
                gchar* shown = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(w));
                const bool asTyped = shown && name == shown;
                g_free(shown);
                if (!asTyped)
                    return false;
                gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_ACCEPT);
                return true;
            }};
}

class GtkPanelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr))
            GTEST_SKIP() << "no display";
        g_object_set(gtk_settings_get_default(), "gtk-recent-files-enabled", FALSE, nullptr);
        char pattern[] = "/tmp/easel-panels-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        // Whatever a test waits on, it fails after a bound instead of hanging: every window still
        // open then is answered with Cancel, again and again.
        m_watchdog = g_timeout_add_seconds(45, &GtkPanelsTest::GiveUp, nullptr);
    }
    void TearDown() override {
        if (m_watchdog)
            g_source_remove(m_watchdog);
        if (!m_folder.empty())
            fs::remove_all(m_folder);
    }
    static gboolean GiveUp(gpointer) {
        ADD_FAILURE() << "a window was still waiting after 45 seconds";
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w; w = w->next)
            if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
                gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
    }
    guint m_watchdog = 0;
    void Touch(const std::string& name, const std::string& text = "x") { std::ofstream(m_folder + "/" + name) << text; }

    std::string m_folder;
};

}  // namespace

TEST_F(GtkPanelsTest, TheSavePanelStartsWhereAskedAndAppendsTheRequiredType) {
    std::string shownFolder, shownName;
    bool filterRight = false;
    User user({{GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget* w) {
                    if (!FolderShown(w))
                        return false;
                    GtkFileChooser* chooser = GTK_FILE_CHOOSER(w);
                    shownFolder = Take(gtk_file_chooser_get_current_folder(chooser));
                    shownName = Take(gtk_file_chooser_get_current_name(chooser));
                    GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
                    filterRight = filter && FilterTakes(filter, "a.fxpewkb") && FilterTakes(filter, "A.FXPEWKB") &&
                                  !FilterTakes(filter, "a.txt");
                    return true;
                }},
               SaveAs("Chosen")});
    std::optional<std::string> path = RunSavePanel({"fxpewkb", m_folder, "MyPreset.fxpewkb"});
    EXPECT_TRUE(user.Finished());
    EXPECT_EQ(shownFolder, m_folder);
    EXPECT_EQ(shownName, "MyPreset.fxpewkb");
    EXPECT_TRUE(filterRight);
    EXPECT_EQ(path, m_folder + "/Chosen.fxpewkb");
}

TEST_F(GtkPanelsTest, CancellingTheSavePanelGivesNothing) {
    User user({Respond(GTK_TYPE_FILE_CHOOSER_DIALOG, GTK_RESPONSE_CANCEL)});
    EXPECT_EQ(RunSavePanel({"fxpewkb", m_folder, "MyPreset.fxpewkb"}), std::nullopt);
    EXPECT_TRUE(user.Finished());
}

// The name typed was "Existing", but the file replaced would be "Existing.fxpewkb": the panel asks
// about that one.
TEST_F(GtkPanelsTest, ReplacingTheFileWithTheAppendedTypeIsConfirmed) {
    Touch("Existing.fxpewkb", "keep me");
    std::string question;
    User declined({SaveAs("Existing"),
                   {GTK_TYPE_MESSAGE_DIALOG,
                    [&](GtkWidget* w) {
                        gchar* text = nullptr;
                        g_object_get(w, "text", &text, nullptr);
                        question = Take(text);
                        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
                        return true;
                    }},
                   Respond(GTK_TYPE_FILE_CHOOSER_DIALOG, GTK_RESPONSE_CANCEL)});
    EXPECT_EQ(RunSavePanel({"fxpewkb", m_folder, "MyPreset.fxpewkb"}), std::nullopt);
    EXPECT_TRUE(declined.Finished());
    EXPECT_NE(question.find("Existing.fxpewkb"), std::string::npos) << question;

    User accepted({SaveAs("Existing"), Respond(GTK_TYPE_MESSAGE_DIALOG, GTK_RESPONSE_ACCEPT)});
    EXPECT_EQ(RunSavePanel({"fxpewkb", m_folder, "MyPreset.fxpewkb"}), m_folder + "/Existing.fxpewkb");
    EXPECT_TRUE(accepted.Finished());
}

// The user closes the panel while its question is still open: the panel's answer comes in while
// only the question is being waited for, and must still end the panel.
TEST_F(GtkPanelsTest, AnAnswerToThePanelWhileItsQuestionIsOpenIsNotLost) {
    Touch("Existing.fxpewkb", "keep me");
    User user({SaveAs("Existing"), {GTK_TYPE_MESSAGE_DIALOG, [](GtkWidget* question) {
                                        GList* windows = gtk_window_list_toplevels();
                                        for (GList* w = windows; w; w = w->next)
                                            if (GTK_IS_FILE_CHOOSER_DIALOG(w->data))
                                                gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
                                        g_list_free(windows);
                                        gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
                                        return true;
                                    }}});
    EXPECT_EQ(RunSavePanel({"fxpewkb", m_folder, "MyPreset.fxpewkb"}), std::nullopt);
    EXPECT_TRUE(user.Finished());
}

// A user who gets round the filter (here by picking another one) cannot choose a file of another
// type: the panel stays until an allowed file is chosen.
TEST_F(GtkPanelsTest, TheOpenPanelTakesOnlyAllowedTypes) {
    Touch("a.fxpewkb");
    Touch("b.txt");
    auto choose = [this](const char* name, bool widenFilter) {
        std::string path = m_folder + "/" + name;
        return Step{GTK_TYPE_FILE_CHOOSER_DIALOG, [path, widenFilter](GtkWidget* w) {
                        GtkFileChooser* chooser = GTK_FILE_CHOOSER(w);
                        if (widenFilter && !g_object_get_data(G_OBJECT(w), "widened")) {
                            GtkFileFilter* all = gtk_file_filter_new();
                            gtk_file_filter_add_pattern(all, "*");
                            gtk_file_chooser_add_filter(chooser, all);
                            gtk_file_chooser_set_filter(chooser, all);
                            g_object_set_data(G_OBJECT(w), "widened", GINT_TO_POINTER(1));
                        }
                        gtk_file_chooser_select_filename(chooser, path.c_str());
                        if (Take(gtk_file_chooser_get_filename(chooser)) != path)
                            return false;  // not loaded yet
                        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_ACCEPT);
                        return true;
                    }};
    };
    std::string shownFolder;
    User user({{GTK_TYPE_FILE_CHOOSER_DIALOG,
                [&](GtkWidget* w) {
                    if (!FolderShown(w))
                        return false;
                    shownFolder = Take(gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(w)));
                    return !gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(w));
                }},
               choose("b.txt", true), choose("a.fxpewkb", false)});
    OpenPanelOptions options;
    options.allowedFileTypes = {"fxpewkb"};
    options.directory = m_folder;
    EXPECT_EQ(RunOpenPanel(options), std::vector<std::string>{m_folder + "/a.fxpewkb"});
    EXPECT_TRUE(user.Finished());
    EXPECT_EQ(shownFolder, m_folder);
}

TEST_F(GtkPanelsTest, AlertsShowTheirTextsAndAnswerTheButtonPressed) {
    AlertOptions options;
    options.title = "Warning";
    options.message = "Effect detected a crash occurred in the GPU the last time it was run.";
    options.defaultButton = "Okay";
    options.alternateButton = "Cancel";
    options.otherButton = "Don't_Ask";
    const struct {
        const char* press;  // a button label, or null to close the window
        AlertResponse expected;
    } cases[] = {{"Okay", AlertResponse::Default},
                 {"Cancel", AlertResponse::Alternate},
                 {"Don't_Ask", AlertResponse::Other},
                 {nullptr, AlertResponse::Cancel}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press ? c.press : "(closed)");
        std::string text, secondary;
        std::vector<std::string> labels;
        User user({{GTK_TYPE_MESSAGE_DIALOG, [&](GtkWidget* w) {
                        gchar *t = nullptr, *s = nullptr;
                        g_object_get(w, "text", &t, "secondary-text", &s, nullptr);
                        text = Take(t);
                        secondary = Take(s);
                        int pressed = GTK_RESPONSE_DELETE_EVENT;
                        for (int response = 1; response <= 3; ++response) {
                            GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(w), response);
                            labels.push_back(b ? gtk_button_get_label(GTK_BUTTON(b)) : "");
                            if (c.press && labels.back() == c.press)
                                pressed = response;
                        }
                        gtk_dialog_response(GTK_DIALOG(w), pressed);
                        return true;
                    }}});
        EXPECT_EQ(RunAlert(options), c.expected);
        EXPECT_TRUE(user.Finished());
        EXPECT_EQ(text, "Warning");
        EXPECT_EQ(secondary, options.message);
        EXPECT_EQ(labels, (std::vector<std::string>{"Okay", "Cancel", "Don't_Ask"}));
    }
}

TEST_F(GtkPanelsTest, AnAlertWithoutTitleShowsItsMessageAloneWithOneButton) {
    std::string text, secondary;
    bool onlyDefault = false;
    User user({{GTK_TYPE_MESSAGE_DIALOG, [&](GtkWidget* w) {
                    gchar *t = nullptr, *s = nullptr;
                    g_object_get(w, "text", &t, "secondary-text", &s, nullptr);
                    text = Take(t);
                    secondary = Take(s);
                    onlyDefault = gtk_dialog_get_widget_for_response(GTK_DIALOG(w), 1) &&
                                  !gtk_dialog_get_widget_for_response(GTK_DIALOG(w), 2) &&
                                  !gtk_dialog_get_widget_for_response(GTK_DIALOG(w), 3);
                    gtk_dialog_response(GTK_DIALOG(w), 1);
                    return true;
                }}});
    EXPECT_EQ(RunAlert("", "GPU changes will not take effect until you restart.", "OK"), AlertResponse::Default);
    EXPECT_EQ(text, "GPU changes will not take effect until you restart.");
    EXPECT_EQ(secondary, "");
    EXPECT_TRUE(onlyDefault);
}
