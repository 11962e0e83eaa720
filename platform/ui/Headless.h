// The headless backend of the panels: answers from a script instead of a person, and records what
// it was asked to show. Tests install one with UseHeadless; without a display the library falls
// back to an unscripted one.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Panels.h"

namespace platform::ui {

class HeadlessBackend {
public:
    // What one panel or alert was asked to show.
    struct Request {
        enum class Kind { SavePanel, OpenPanel, Alert } kind;
        SavePanelOptions save;  // for a save panel
        OpenPanelOptions open;  // for an open panel
        AlertOptions alert;     // for an alert
    };

    // Answers for the panels and alerts to come, taken in order, one each.
    void ChoosePath(const std::string& path);                 // a panel: OK with this file
    void ChoosePaths(const std::vector<std::string>& paths);  // an open panel: OK with these files
    void Cancel();                                            // a panel or an alert: Cancel
    void Press(AlertResponse button);                         // an alert: this button

    const std::vector<Request>& Requests() const { return m_requests; }
    size_t PendingAnswers() const { return m_answers.size(); }

    // The backend's side. With no answer left, or one that does not fit the request (a path for an
    // alert, a button the alert lacks), the answer is Cancel; with none left, a "[Vorlaid] " line
    // says so on standard error.
    std::optional<std::string> RunSavePanel(const SavePanelOptions& options);
    std::vector<std::string> RunOpenPanel(const OpenPanelOptions& options);
    AlertResponse RunAlert(const AlertOptions& options);

private:
    struct Answer {
        std::vector<std::string> paths;
        std::optional<AlertResponse> button;  // nothing: a panel answer
        bool cancel = false;
    };
    std::optional<Answer> Next(const char* what, const std::string& title);

    std::deque<Answer> m_answers;
    std::vector<Request> m_requests;
};

// Whether the headless side answers panels and builds windows: a backend is installed, or no
// display can be opened.
bool HeadlessActive();
// Whether it answers only because no display can be opened.
bool HeadlessFallback();

// Makes `backend` answer every panel and alert until UseHeadless(nullptr). The backend must outlive
// its use.
void UseHeadless(HeadlessBackend* backend);

}  // namespace platform::ui
