#include "platform/ui/GtkPanels.h"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <atomic>
#include <deque>
#include <functional>
#include <string>

namespace platform::ui::gtk {

namespace {

// Response numbers of the alert buttons (GTK keeps the negative ones for itself).
enum { kDefaultResponse = 1, kAlternateResponse = 2, kOtherResponse = 3 };

std::atomic<bool> s_ready{false};

// A dialog shown modally with every answer it gives kept in order. gtk_dialog_run drops an answer
// given while no run is waiting (between two runs of a panel that asks a question over itself, say),
// and the panel then waits for ever; here nothing given is lost.
class ModalRun {
public:
    // `chosen`, when given, tells what the dialog holds at the moment of each answer (the name in a
    // save panel, which the chooser's completion may change a moment later); Next hands it over.
    explicit ModalRun(GtkWidget* dialog, std::function<std::string()> chosen = {})
        : m_dialog(dialog), m_loop(g_main_loop_new(nullptr, FALSE)), m_chosen(std::move(chosen)) {
        g_object_ref(m_dialog);
        m_response = g_signal_connect(m_dialog, "response", G_CALLBACK(OnResponse), this);
        m_delete = g_signal_connect(m_dialog, "delete-event", G_CALLBACK(OnDelete), this);
        gtk_window_set_modal(GTK_WINDOW(m_dialog), TRUE);
        gtk_widget_show(m_dialog);
    }
    ~ModalRun() {
        g_signal_handler_disconnect(m_dialog, m_response);
        g_signal_handler_disconnect(m_dialog, m_delete);
        g_object_unref(m_dialog);
        g_main_loop_unref(m_loop);
    }
    ModalRun(const ModalRun&) = delete;
    ModalRun& operator=(const ModalRun&) = delete;

    // The next answer, waiting for one when none is kept, and what the dialog held then.
    int Next(std::string* chosen = nullptr) {
        if (m_answers.empty())
            g_main_loop_run(m_loop);
        if (m_answers.empty())
            return GTK_RESPONSE_NONE;
        const Answer answer = m_answers.front();
        m_answers.pop_front();
        if (chosen)
            *chosen = answer.chosen;
        return answer.response;
    }

private:
    static void OnResponse(GtkDialog*, gint response, gpointer data) {
        ModalRun* self = static_cast<ModalRun*>(data);
        self->m_answers.push_back({response, self->m_chosen ? self->m_chosen() : std::string()});
        if (g_main_loop_is_running(self->m_loop))
            g_main_loop_quit(self->m_loop);
    }
    // Closing the window answers as Cancel would; the window stays until the caller is done with it.
    static gboolean OnDelete(GtkWidget* dialog, GdkEvent*, gpointer) {
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
        return TRUE;
    }

    struct Answer {
        int response;
        std::string chosen;
    };
    GtkWidget* m_dialog;
    GMainLoop* m_loop;
    std::function<std::string()> m_chosen;
    std::deque<Answer> m_answers;
    gulong m_response = 0, m_delete = 0;
};

// Lets the window disappear before the caller goes on: what it left to draw is handled, within a
// bound, as a chooser may keep its folder's loading going.
void Close(GtkWidget* dialog) {
    gtk_widget_destroy(dialog);
    for (int i = 0; i < 1000 && gtk_events_pending(); ++i)
        gtk_main_iteration_do(FALSE);
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string TakeString(gchar* text) {
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// The save panel's folder and the name in its entry. The chooser's own answer (its file name) may
// already have been resolved against the folder's listing, to a file the user did not type.
std::string ChosenPath(GtkFileChooser* chooser) {
    const std::string folder = TakeString(gtk_file_chooser_get_current_folder(chooser));
    const std::string name = TakeString(gtk_file_chooser_get_current_name(chooser));
    if (name.empty())
        return std::string();
    if (name[0] == '/' || folder.empty())
        return name[0] == '/' ? name : std::string();
    return folder == "/" ? "/" + name : folder + "/" + name;
}

struct FilterTypes {
    std::vector<std::string> types;
};

gboolean MatchesTypes(const GtkFileFilterInfo* info, gpointer data) {
    const char* name = info->display_name ? info->display_name : info->filename;
    return name && HasAllowedType(name, static_cast<FilterTypes*>(data)->types);
}

// Shows only files of `types`, in any case of their extension.
void AddFilter(GtkFileChooser* chooser, const std::vector<std::string>& types) {
    if (types.empty())
        return;
    GtkFileFilter* filter = gtk_file_filter_new();
    std::string label;
    for (const std::string& type : types)
        label += (label.empty() ? "*." : ", *.") + type;
    gtk_file_filter_set_name(filter, label.c_str());
    gtk_file_filter_add_custom(
        filter, static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME), MatchesTypes,
        new FilterTypes{types}, [](gpointer data) { delete static_cast<FilterTypes*>(data); });
    gtk_file_chooser_add_filter(chooser, filter);
    gtk_file_chooser_set_filter(chooser, filter);
}

// The panel confirms replacing the name the user typed; when the required type was appended to it,
// the file that would be replaced is another one, so ask about that one.
bool ConfirmReplace(GtkWidget* parent, const std::string& path) {
    gchar* name = g_filename_display_basename(path.c_str());
    GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(parent), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_NONE, "A file named \xe2\x80\x9c%s\xe2\x80\x9d already exists. "
                                               "Do you want to replace it?", name);
    g_free(name);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Replace", GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    bool replace;
    {
        ModalRun run(dialog);
        replace = run.Next() == GTK_RESPONSE_ACCEPT;
    }
    Close(dialog);
    return replace;
}

}  // namespace

bool Available() {
    if (s_ready.load())
        return true;
    if (!gtk_init_check(nullptr, nullptr))
        return false;
    s_ready.store(true);
    return true;
}

std::optional<std::string> RunSavePanel(const SavePanelOptions& options) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new("Save", nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!options.directory.empty())
        gtk_file_chooser_set_current_folder(chooser, options.directory.c_str());
    if (!options.fileName.empty())
        gtk_file_chooser_set_current_name(chooser, options.fileName.c_str());
    if (!options.requiredFileType.empty())
        AddFilter(chooser, {options.requiredFileType});
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);

    std::optional<std::string> result;
    {
        // The name as it stands in the entry, in the folder shown: what the user typed or picked.
        ModalRun run(dialog, [chooser] { return ChosenPath(chooser); });
        std::string chosen;
        while (run.Next(&chosen) == GTK_RESPONSE_ACCEPT) {
            if (chosen.empty())
                continue;
            std::string path = WithRequiredType(chosen, options.requiredFileType);
            if (path != chosen && Exists(path) && !ConfirmReplace(dialog, path))
                continue;
            result = path;
            break;
        }
    }
    Close(dialog);
    return result;
}

std::vector<std::string> RunOpenPanel(const OpenPanelOptions& options) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new("Open", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, options.allowsMultipleSelection);
    if (!options.directory.empty())
        gtk_file_chooser_set_current_folder(chooser, options.directory.c_str());
    if (!options.fileName.empty()) {
        std::string path = options.directory.empty() ? options.fileName : options.directory + "/" + options.fileName;
        gtk_file_chooser_select_filename(chooser, path.c_str());
    }
    AddFilter(chooser, options.allowedFileTypes);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);

    // A name typed by hand can bypass the filter: such a choice is not taken and the panel stays.
    std::vector<std::string> paths;
    {
        ModalRun run(dialog);
        while (paths.empty() && run.Next() == GTK_RESPONSE_ACCEPT) {
            GSList* files = gtk_file_chooser_get_filenames(chooser);
            bool allAllowed = files != nullptr;
            for (GSList* item = files; item; item = item->next) {
                std::string path = static_cast<const char*>(item->data);
                allAllowed = allAllowed && HasAllowedType(path, options.allowedFileTypes);
                paths.push_back(path);
            }
            g_slist_free_full(files, g_free);
            if (!allAllowed)
                paths.clear();
        }
    }
    Close(dialog);
    return paths;
}

AlertResponse RunAlert(const AlertOptions& options) {
    GtkMessageType type = options.style == AlertStyle::Critical        ? GTK_MESSAGE_ERROR
                          : options.style == AlertStyle::Informational ? GTK_MESSAGE_INFO
                                                                       : GTK_MESSAGE_WARNING;
    const bool titled = !options.title.empty();
    GtkWidget* dialog = gtk_message_dialog_new(options.parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                               titled ? options.title.c_str() : options.message.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), options.parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    if (titled && !options.message.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", options.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "");

    // Labels are shown as given: no mnemonics, so an underscore stays an underscore.
    auto add = [dialog](const std::string& label, int response) {
        GtkWidget* button = gtk_button_new_with_label(label.c_str());
        gtk_widget_set_can_default(button, TRUE);
        gtk_widget_show(button);
        gtk_dialog_add_action_widget(GTK_DIALOG(dialog), button, response);
    };
    if (!options.otherButton.empty())
        add(options.otherButton, kOtherResponse);
    if (!options.alternateButton.empty())
        add(options.alternateButton, kAlternateResponse);
    add(options.defaultButton.empty() ? "OK" : options.defaultButton, kDefaultResponse);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), kDefaultResponse);

    int response;
    {
        ModalRun run(dialog);
        response = run.Next();
    }
    Close(dialog);
    switch (response) {
    case kDefaultResponse:
        return AlertResponse::Default;
    case kAlternateResponse:
        return AlertResponse::Alternate;
    case kOtherResponse:
        return AlertResponse::Other;
    default:
        return AlertResponse::Cancel;
    }
}

}  // namespace platform::ui::gtk
