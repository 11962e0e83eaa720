/*
 * Sends each file panel or alert to a headless backend or to GTK, and puts the file panels'
 * answers through the same type rules whichever side gave them. The choice is made anew on every
 * call, so a backend installed with UseHeadless takes effect from the next request. The headless
 * backend, also implemented here, records a request first and then takes one queued answer for it,
 * oldest first. An answer that does not suit the request is used up all the same and counts as
 * Cancel.
 */
#include "platform/ui/Panels.h"

#include <atomic>
#include <cstdio>

#include "platform/ui/GtkPanels.h"
#include "platform/ui/Headless.h"

namespace platform::ui {

namespace {

// Not owned. The atomic makes swapping the pointer indivisible but does not keep the backend alive
// while a call uses it.
std::atomic<HeadlessBackend*> s_headless{nullptr};

// Answers when no display can be opened; built on first use, never at load.
HeadlessBackend& Fallback() {
    // Never deleted, so it stays usable even while static objects are being destroyed at exit.
    static HeadlessBackend* fallback = new HeadlessBackend();
    return *fallback;
}

// Null means that GTK should answer. An installed backend is looked for first, so GTK is not even
// initialised while one is in place.
HeadlessBackend* Headless() {
    if (HeadlessBackend* installed = s_headless.load())
        return installed;
    return gtk::Available() ? nullptr : &Fallback();
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Folds ASCII letters only, independent of the locale: 'P' (80) becomes 112, which is 'p'.
        // Other bytes must match exactly, so accented letters in UTF-8 stay case-sensitive.
        if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y))
            return false;
    }
    return true;
}

// The extension of the last path component, without its dot; empty when it has none.
std::string Extension(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    // "a.tar.gz" gives "gz", while ".profile" gives nothing because its only dot comes first.
    // Cutting at the slash keeps a dot in a folder name from counting.
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

}  // namespace

std::string WithRequiredType(const std::string& path, const std::string& type) {
    // With the type "png", "photo.PNG" stays as it is and "photo.jpg" becomes "photo.jpg.png"; an
    // existing extension is not replaced.
    if (type.empty() || EqualIgnoringCase(Extension(path), type))
        return path;
    return path + "." + type;
}

bool HasAllowedType(const std::string& path, const std::vector<std::string>& types) {
    if (types.empty())
        return true;
    std::string extension = Extension(path);
    for (const std::string& type : types) {
        // Without the check for an empty extension, an empty entry in types would let files
        // without an extension through.
        if (!extension.empty() && EqualIgnoringCase(extension, type))
            return true;
    }
    return false;
}

std::optional<std::string> RunSavePanel(const SavePanelOptions& options) {
    std::optional<std::string> path;
    if (HeadlessBackend* headless = Headless())
        path = headless->RunSavePanel(options);
    else
        path = gtk::RunSavePanel(options);
    // An empty path counts as cancelled; otherwise the required type would be appended to nothing,
    // giving a name like ".png".
    if (!path || path->empty())
        return std::nullopt;
    return WithRequiredType(*path, options.requiredFileType);
}

std::vector<std::string> RunOpenPanel(const OpenPanelOptions& options) {
    HeadlessBackend* headless = Headless();
    std::vector<std::string> chosen = headless ? headless->RunOpenPanel(options) : gtk::RunOpenPanel(options);
    std::vector<std::string> paths;
    for (const std::string& path : chosen) {
        if (!path.empty() && HasAllowedType(path, options.allowedFileTypes))
            paths.push_back(path);
    }
    // Cut down after the filter, so the first allowed file wins: from a.txt, b.png and c.png with
    // the type "png", a single selection returns b.png.
    if (!options.allowsMultipleSelection && paths.size() > 1)
        paths.resize(1);
    return paths;
}

AlertResponse RunAlert(const AlertOptions& options) {
    if (HeadlessBackend* headless = Headless())
        return headless->RunAlert(options);
    return gtk::RunAlert(options);
}

AlertResponse RunAlert(const std::string& title, const std::string& message, const std::string& button) {
    AlertOptions options;
    options.title = title;
    options.message = message;
    options.defaultButton = button;
    return RunAlert(options);
}

void UseHeadless(HeadlessBackend* backend) { s_headless.store(backend); }

bool HeadlessActive() { return Headless() != nullptr; }

// Unlike HeadlessActive, this is false while a backend is installed, whether or not a display
// exists.
bool HeadlessFallback() { return !s_headless.load() && !gtk::Available(); }

void HeadlessBackend::ChoosePath(const std::string& path) { m_answers.push_back(Answer{{path}, std::nullopt, false}); }

void HeadlessBackend::ChoosePaths(const std::vector<std::string>& paths) {
    m_answers.push_back(Answer{paths, std::nullopt, false});
}

void HeadlessBackend::Cancel() { m_answers.push_back(Answer{{}, std::nullopt, true}); }

void HeadlessBackend::Press(AlertResponse button) { m_answers.push_back(Answer{{}, button, false}); }

std::optional<HeadlessBackend::Answer> HeadlessBackend::Next(const char* what, const std::string& title) {
    if (m_answers.empty()) {
        // The title appears in quotes, or not at all when it is empty.
        std::fprintf(stderr, "[Vorlaid] No one to answer the %s%s%s%s; answered as Cancel\n", what,
                     title.empty() ? "" : " \"", title.c_str(), title.empty() ? "" : "\"");
        return std::nullopt;
    }
    Answer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

std::optional<std::string> HeadlessBackend::RunSavePanel(const SavePanelOptions& options) {
    m_requests.push_back(Request{Request::Kind::SavePanel, options, {}, {}});
    std::optional<Answer> answer = Next("save panel", options.fileName);
    // An answer queued with Press does not fit here and gives nothing. Of several paths the first
    // is used, still without the required type, which the free RunSavePanel adds.
    if (!answer || answer->cancel || answer->button || answer->paths.empty())
        return std::nullopt;
    return answer->paths.front();
}

std::vector<std::string> HeadlessBackend::RunOpenPanel(const OpenPanelOptions& options) {
    m_requests.push_back(Request{Request::Kind::OpenPanel, {}, options, {}});
    std::optional<Answer> answer = Next("open panel", options.fileName);
    if (!answer || answer->cancel || answer->button)
        return {};
    return answer->paths;
}

AlertResponse HeadlessBackend::RunAlert(const AlertOptions& options) {
    m_requests.push_back(Request{Request::Kind::Alert, {}, {}, options});
    // An alert without a title is identified by its message in the line on standard error.
    std::optional<Answer> answer = Next("alert", options.title.empty() ? options.message : options.title);
    // Answers from ChoosePath, ChoosePaths and Cancel carry no button, so they all end here.
    if (!answer || !answer->button)
        return AlertResponse::Cancel;
    switch (*answer->button) {
    case AlertResponse::Default:
        return AlertResponse::Default;
    case AlertResponse::Alternate:
        // A button with an empty label is not shown and so cannot be pressed. The default button
        // needs no such check, since an alert always has it.
        return options.alternateButton.empty() ? AlertResponse::Cancel : AlertResponse::Alternate;
    case AlertResponse::Other:
        return options.otherButton.empty() ? AlertResponse::Cancel : AlertResponse::Other;
    case AlertResponse::Cancel:
        break;
    }
    return AlertResponse::Cancel;
}

}  // namespace platform::ui
