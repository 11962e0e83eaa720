/*
 * Reads a GtkBuilder file into a plain description and builds a window from it, either with GTK
 * widgets or purely in memory. Window::Load drives this: ReadUiFile fills a UiFile, a
 * WindowFactory method creates the window, and TakeLayout hands it the handlers and the frames.
 * Frames are kept with y measured upwards from the bottom edge and are flipped to top-down
 * coordinates whenever a control is placed. In both kinds of window, user actions end in
 * CallHandler, which looks the handler up by name. Helpers for running calls on the UI thread and
 * for nested main loops are here as well.
 */
#include "platform/ui/Window.h"

#include <glib.h>
#include <sys/stat.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/Headless.h"
#include "platform/ui/WindowFile.h"

namespace platform::ui {

namespace {

// stat follows symbolic links, so a link to a regular file passes while a folder does not.
bool IsFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Gives 0 both for a missing key and for text that does not start with a number.
double Number(const std::map<std::string, std::string>& values, const char* key) {
    auto it = values.find(key);
    return it == values.end() ? 0 : std::atof(it->second.c_str());
}

// GtkBuilder's booleans: "True", "yes", "1" and so on.
bool Boolean(const std::map<std::string, std::string>& values, const char* key, bool otherwise) {
    auto it = values.find(key);
    if (it == values.end() || it->second.empty())
        return otherwise;
    // The first character alone decides, so "False", "no" and "0" all come out false. A missing or
    // empty value has already returned the default.
    char c = it->second[0];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y' || c == '1';
}

std::string Value(const std::map<std::string, std::string>& values, const char* key) {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

void ReadProperties(const TiXmlElement* parent, const char* tag, std::map<std::string, std::string>* into) {
    for (const TiXmlElement* p = parent->FirstChildElement(tag); p; p = p->NextSiblingElement(tag)) {
        const char* name = p->Attribute("name");
        if (!name)
            continue;
        std::string key(name);
        // GtkBuilder accepts both "width-request" and "width_request"; storing underscores lets
        // the lookups use one spelling. If a property occurs twice, the later one wins.
        for (char& c : key)
            c = c == '-' ? '_' : c;
        (*into)[key] = p->GetText() ? p->GetText() : "";
    }
}

// Reads `element` and its descendants depth first; the children of `content` become subviews.
void ReadObject(const TiXmlElement* element, const std::map<std::string, std::string>& packing, UiFile* file,
                bool isContent) {
    UiObject object;
    object.className = element->Attribute("class") ? element->Attribute("class") : "";
    object.id = element->Attribute("id") ? element->Attribute("id") : "";
    object.packing = packing;
    ReadProperties(element, "property", &object.properties);
    for (const TiXmlElement* s = element->FirstChildElement("signal"); s; s = s->NextSiblingElement("signal")) {
        if (s->Attribute("name") && s->Attribute("handler"))
            object.signals.emplace(s->Attribute("name"), s->Attribute("handler"));
    }
    // Added before its children are read, so the window itself is objects[0], which the headless
    // factory relies on. It also means that the count is 1 only while the window's first child is
    // being examined, so no later child can be taken for the content.
    file->objects.push_back(object);
    if (isContent) {
        file->width = Number(object.properties, "width_request");
        file->height = Number(object.properties, "height_request");
    }
    for (const TiXmlElement* c = element->FirstChildElement("child"); c; c = c->NextSiblingElement("child")) {
        const TiXmlElement* child = c->FirstChildElement("object");
        if (!child)
            continue;
        std::map<std::string, std::string> childPacking;
        if (const TiXmlElement* p = c->FirstChildElement("packing"))
            ReadProperties(p, "property", &childPacking);
        // Only direct children of the content that have an id are listed; TakeLayout gives frames
        // to these and no others.
        if (isContent && child->Attribute("id"))
            file->subviews.push_back(child->Attribute("id"));
        // The window's first GtkFixed is its content view.
        const bool content = file->objects.size() == 1 && child->Attribute("class") &&
                             std::string(child->Attribute("class")) == "GtkFixed";
        ReadObject(child, childPacking, file, content);
    }
}

// Carries a std::function through GLib's untyped data pointer.
struct Call {
    std::function<void()> call;
};

}  // namespace

// Converts in both directions, being its own inverse: in a container of 200, a control 20 high at
// y 30 goes to 150, and 150 goes back to 30.
double FlipY(double y, double height, double container) { return container - y - height; }

std::string ValidUTF8(const std::string& text) {
    // Replaces invalid bytes and returns a new string, which has to be freed here. GTK expects
    // valid UTF-8 in the texts it is given.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result = valid ? valid : "";
    g_free(valid);
    return result;
}

void CallOnUIThread(std::function<void()> call) {
    // Null stands for the default main context. On the thread that already owns it, the call runs
    // before this function returns; otherwise it may be queued for the main loop, so callers must
    // not count on either.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            static_cast<Call*>(data)->call();
            // Keeps the call from being repeated; GLib then runs the notify function, which
            // deletes the Call.
            return G_SOURCE_REMOVE;
        },
        new Call{std::move(call)}, [](gpointer data) { delete static_cast<Call*>(data); });
}

// Uses the default main context, so GTK's events are still handled while Run blocks.
ModalLoop::ModalLoop() : m_loop(g_main_loop_new(nullptr, FALSE)) {}

ModalLoop::~ModalLoop() { g_main_loop_unref(m_loop); }

bool ModalLoop::Run() {
    // Cleared on each run so that an earlier result cannot leak into this one. A Stop made before
    // Run is therefore lost: it neither ends the coming loop nor sets its result.
    m_code = false;
    g_main_loop_run(m_loop);
    return m_code;
}

void ModalLoop::Stop(bool code) {
    // Set before quitting, since Run returns this value once the loop has ended.
    m_code = code;
    g_main_loop_quit(m_loop);
}

bool ReadUiFile(const std::string& path, const std::string& windowId, UiFile* file) {
    TiXmlDocument document;
    if (!document.LoadFile(path.c_str()))
        return false;
    const TiXmlElement* root = document.RootElement();
    if (!root || std::string(root->Value()) != "interface")
        return false;
    for (const TiXmlElement* o = root->FirstChildElement("object"); o; o = o->NextSiblingElement("object")) {
        // Only objects directly under the root are compared, and the first with this id decides
        // the outcome.
        if (o->Attribute("id") && windowId == o->Attribute("id")) {
            *file = UiFile();
            ReadObject(o, {}, file, false);
            // A window without a content size is rejected, because frames could not be flipped
            // without the height. The file has been filled in even when this returns false.
            return file->width > 0 && file->height > 0;
        }
    }
    return false;
}

// NotFound means that there is no regular file at the path. Every later failure, from malformed
// XML or an unknown window id to a null from the GTK factory, is reported as NotInstantiated.
std::unique_ptr<Window> Window::Load(const std::string& path, const std::string& windowId, Handlers handlers,
                                     LoadResult* result) {
    // Stands in when the caller passes no result, so the code below can assign without checking
    // for null.
    LoadResult ignored;
    LoadResult& answer = result ? *result : ignored;
    if (!IsFile(path)) {
        answer = LoadResult::NotFound;
        return nullptr;
    }
    UiFile file;
    std::unique_ptr<Window> window;
    if (ReadUiFile(path, windowId, &file)) {
        if (!HeadlessActive()) {
            window = WindowFactory::Gtk(path, windowId, file, std::move(handlers));
        } else {
            // Written just when there is no display; with an installed backend a headless window
            // is intended and nothing is printed.
            if (HeadlessFallback())
                std::fprintf(stderr, "[Vorlaid] No display to show %s on\n", path.c_str());
            window = WindowFactory::Headless(file, std::move(handlers));
        }
    }
    answer = window ? LoadResult::Loaded : LoadResult::NotInstantiated;
    return window;
}

Window::~Window() = default;

// Both factories call this right after construction, before signals are connected or controls are
// filled in.
void WindowFactory::TakeLayout(Window& window, const UiFile& file, Window::Handlers handlers) {
    window.m_handlers = std::move(handlers);
    window.m_width = file.width;
    window.m_height = file.height;
    window.m_subviews = file.subviews;
    for (const UiObject& object : file.objects) {
        // Objects outside the subviews get no frame, so FrameOf returns a default one for them and
        // SetFrameOrigin ignores them.
        if (object.id.empty() || std::find(file.subviews.begin(), file.subviews.end(), object.id) == file.subviews.end())
            continue;
        Frame frame;
        frame.x = Number(object.packing, "x");
        frame.width = Number(object.properties, "width_request");
        frame.height = Number(object.properties, "height_request");
        // The file counts y from the top. With a content height of 200, a control 30 high at y 10
        // is stored with y 160.
        frame.y = FlipY(Number(object.packing, "y"), frame.height, file.height);
        window.m_frames[object.id] = frame;
    }
}

Frame Window::FrameOf(const std::string& id) const {
    auto it = m_frames.find(id);
    return it == m_frames.end() ? Frame() : it->second;
}

void Window::SetFrameOrigin(const std::string& id, double x, double y) {
    auto it = m_frames.find(id);
    if (it == m_frames.end())
        return;
    it->second.x = x;
    it->second.y = y;
    // The stored origin stays bottom-up; only the backend sees the top-down value.
    Place(id, x, FlipY(y, it->second.height, m_height));
}

void Window::SetContentHeight(double height) {
    if (height < 0)
        height = 0;
    m_height = height;
    // Stored frames keep their distance from the bottom edge, so each control has to be placed
    // again. When the height grows from 200 to 250, a control 30 high at y 160 moves from 10 to 60
    // below the top, and new space opens above it.
    for (const auto& [id, frame] : m_frames)
        Place(id, frame.x, FlipY(frame.y, frame.height, m_height));
    ResizeContent(m_width, m_height);
}

void Window::Close() {
    // Hidden first, so the handler already finds the window closed. The handler is called even if
    // the window was hidden before.
    Hide();
    CallHandler("windowWillClose");
}

void Window::CallHandler(const std::string& name) const {
    auto it = m_handlers.find(name);
    // Names without an entry are ignored, and so are empty functions, which would throw if called.
    if (it != m_handlers.end() && it->second)
        it->second();
}

// ------------------------------------------------------------------------------------------------
// The headless window.

std::unique_ptr<Window> WindowFactory::Headless(const UiFile& file, Window::Handlers handlers) {
    std::unique_ptr<HeadlessWindow> window(new HeadlessWindow());
    TakeLayout(*window, file, std::move(handlers));
    for (size_t i = 0; i < file.objects.size(); ++i) {
        const UiObject& object = file.objects[i];
        // The first object is the window itself; it supplies the title and does not become a
        // control.
        if (i == 0) {
            window->m_title = Value(object.properties, "title");
            continue;
        }
        if (object.id.empty())
            continue;
        HeadlessWindow::Control control;
        control.className = object.className;
        control.text = object.className == "GtkLabel" ? Value(object.properties, "label")
                       : object.className == "GtkTextView" ? std::string()
                                                           : Value(object.properties, "label");
        control.checked = Boolean(object.properties, "active", false);
        // The defaults match GtkBuilder: a widget is sensitive unless the file says otherwise, but
        // hidden unless the file makes it visible.
        control.enabled = Boolean(object.properties, "sensitive", true);
        control.visible = Boolean(object.properties, "visible", false);
        // Read only when present, because Number would turn a missing opacity into 0 and make the
        // control transparent.
        if (object.properties.count("opacity"))
            control.opacity = Number(object.properties, "opacity");
        control.signals = object.signals;
        window->m_controls[object.id] = control;
    }
    return window;
}

// Simulated input reaches a control only if the window is shown and the control is both visible
// and enabled. The flags of containers around it are not consulted.
HeadlessWindow::Control* HeadlessWindow::Usable(const std::string& id) {
    Control* control = Find(id);
    return m_visible && control && control->visible && control->enabled ? control : nullptr;
}

// Returns whether the control could be used, not whether a handler ran: a usable control with no
// handler for the signal still gives true.
bool HeadlessWindow::Fire(const std::string& id, const char* signal) {
    Control* control = Usable(id);
    if (!control)
        return false;
    // Copied first: a handler may change the window.
    std::vector<std::string> names;
    auto range = control->signals.equal_range(signal);
    for (auto it = range.first; it != range.second; ++it)
        names.push_back(it->second);
    // Every name collected is called, even if an earlier handler hides the window or disables the
    // control.
    for (const std::string& name : names)
        CallHandler(name);
    return true;
}

bool HeadlessWindow::Press(const std::string& id) { return Fire(id, "clicked"); }

bool HeadlessWindow::Toggle(const std::string& id) {
    Control* control = Usable(id);
    if (!control)
        return false;
    // Flipped before the signal, so a handler that asks Checked sees the new state.
    control->checked = !control->checked;
    return Fire(id, "toggled");
}

bool HeadlessWindow::Hover(const std::string& id, bool inside) {
    return Fire(id, inside ? "enter-notify-event" : "leave-notify-event");
}

bool HeadlessWindow::CloseBox() {
    // A window that is not shown has no close box to press, so its close handler is not called
    // either.
    if (!m_visible)
        return false;
    Close();
    return true;
}

HeadlessWindow::Control* HeadlessWindow::Find(const std::string& id) {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : &it->second;
}

// What a missing control answers.
const HeadlessWindow::Control& HeadlessWindow::Get(const std::string& id) const {
    // Built once and shared by all lookups that fail, so the returned reference stays valid.
    // Disabled and with opacity 0, it gives the same answers as the GTK window does for an unknown
    // id.
    static const Control missing = [] {
        Control control;
        control.enabled = false;
        control.opacity = 0;
        return control;
    }();
    auto it = m_controls.find(id);
    return it == m_controls.end() ? missing : it->second;
}

// Returns a reference to the stored path, which a later SetImage on the same control changes.
const std::string& HeadlessWindow::ImageOf(const std::string& id) const { return Get(id).image; }

void HeadlessWindow::SetText(const std::string& id, const std::string& text) {
    // Cleaned like the GTK window's text, so Text returns the same repaired string in both.
    if (Control* control = Find(id))
        control->text = ValidUTF8(text);
}

std::string HeadlessWindow::Text(const std::string& id) const { return Get(id).text; }

void HeadlessWindow::SetChecked(const std::string& id, bool checked) {
    // Changes the state without calling any handler; Toggle is the way to simulate a user's click.
    if (Control* control = Find(id))
        control->checked = checked;
}

bool HeadlessWindow::Checked(const std::string& id) const { return Get(id).checked; }

void HeadlessWindow::SetEnabled(const std::string& id, bool enabled) {
    if (Control* control = Find(id))
        control->enabled = enabled;
}

bool HeadlessWindow::Enabled(const std::string& id) const { return Get(id).enabled; }

void HeadlessWindow::SetHidden(const std::string& id, bool hidden) {
    if (Control* control = Find(id))
        control->visible = !hidden;
}

bool HeadlessWindow::Hidden(const std::string& id) const { return !Get(id).visible; }

void HeadlessWindow::SetImage(const std::string& id, const std::string& pngPath) {
    if (Control* control = Find(id))
        control->image = pngPath;
}

void HeadlessWindow::SetOpacity(const std::string& id, double opacity) {
    if (Control* control = Find(id))
        control->opacity = opacity;
}

double HeadlessWindow::Opacity(const std::string& id) const { return Get(id).opacity; }

void HeadlessWindow::ShowOver(GtkWindow* host) {
    m_host = host;
    // Each overload clears what the other one sets, so at most one of host and parent is kept,
    // from the latest call.
    m_parent = nullptr;
    m_visible = true;
}

void HeadlessWindow::ShowOver(Window* parent) {
    m_host = nullptr;
    m_parent = parent;
    m_visible = true;
}

}  // namespace platform::ui
