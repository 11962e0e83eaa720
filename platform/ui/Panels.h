// The system's file panels and alert panels. Each call runs modally and returns the user's answer;
// call them on the thread that runs the user interface.
//
// Who answers: the headless backend when one is installed (UseHeadless, Headless.h); otherwise GTK
// when a display can be opened (GTK is initialised on the first panel, never at load); otherwise an
// unscripted headless backend, which writes one "[Vorlaid] " line to standard error and answers as
// Cancel.
#pragma once

#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace platform::ui {

struct SavePanelOptions {
    // An extension without its dot. A chosen name that does not end in it gets it appended; the
    // panel shows only files of that type. Empty: any name.
    std::string requiredFileType;
    std::string directory;  // the folder the panel starts in; empty: the backend's choice
    std::string fileName;   // the name proposed
};

struct OpenPanelOptions {
    // Extensions without their dots, compared without regard to case; only such files can be
    // chosen. Empty: any file.
    std::vector<std::string> allowedFileTypes;
    std::string directory;  // the folder the panel starts in; empty: the backend's choice
    std::string fileName;   // a file of that folder to select at first; may be empty
    bool allowsMultipleSelection = false;
};

// The chosen path, or nothing when the panel was cancelled.
std::optional<std::string> RunSavePanel(const SavePanelOptions& options);
// The chosen paths; empty when the panel was cancelled.
std::vector<std::string> RunOpenPanel(const OpenPanelOptions& options);

enum class AlertStyle { Warning, Informational, Critical };

// Buttons stand right to left: default, alternate, other. Empty labels are not shown, except that
// an alert always has its default button.
struct AlertOptions {
    std::string title;    // the bold first line; empty: the message alone is shown
    std::string message;  // the text under it
    std::string defaultButton = "OK";
    std::string alternateButton;
    std::string otherButton;
    AlertStyle style = AlertStyle::Warning;
    // The window the alert stays over and is centred on; null: centred on the screen.
    GtkWindow* parent = nullptr;
};

// Cancel: the alert was closed without a button, or nobody could be asked.
enum class AlertResponse { Default, Alternate, Other, Cancel };

AlertResponse RunAlert(const AlertOptions& options);
// An alert with a title, a message and one button.
AlertResponse RunAlert(const std::string& title, const std::string& message, const std::string& button = "OK");

// The rules every backend's answer passes through.
// `path` with `.type` appended unless its name already ends in it (any case).
std::string WithRequiredType(const std::string& path, const std::string& type);
// Whether the name of `path` has one of `types` as its extension (any case); true for no types.
bool HasAllowedType(const std::string& path, const std::vector<std::string>& types);

}  // namespace platform::ui
