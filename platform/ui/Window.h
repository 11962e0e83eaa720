// Dialog windows loaded from GtkBuilder files of a resource bundle. The controls are found by their
// object ids; the handlers named in the file's signal elements are connected by name.
//
// The top-level window holds one GtkFixed, the content view, whose direct children carry explicit
// x, y and height. Callers measure and move those children as a bottom-up layout (origin at the
// lower left, y growing upwards); the layer keeps each child's bottom-up place when the content
// view changes height.
//
// Backends: GTK when a display can be opened, otherwise (or when a test installs the headless
// panels, Headless.h) a headless window that reads the same file with TinyXML and that tests drive
// by id (HeadlessWindow below). Call every operation on the thread that runs GLib's default main
// context (CallOnUIThread).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;
typedef struct _GMainLoop GMainLoop;

namespace platform::ui {

struct Frame {
    double x = 0, y = 0, width = 0, height = 0;
};

// The y of a `height` tall rectangle measured from the other edge of a `container` tall view:
// top-down to bottom-up and back (the conversion is its own inverse).
double FlipY(double y, double height, double container);

// `text` with every byte sequence that is not UTF-8 replaced, as GTK takes only valid UTF-8.
std::string ValidUTF8(const std::string& text);

// Runs `call` on the thread that owns GLib's default main context: at once when the caller owns it
// or can take it, otherwise queued there, and this returns without waiting.
void CallOnUIThread(std::function<void()> call);

// A nested main loop on GLib's default context: Run returns the code Stop was given.
class ModalLoop {
public:
    ModalLoop();
    ~ModalLoop();
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;
    bool Run();
    void Stop(bool code);

private:
    GMainLoop* m_loop;
    bool m_code = false;
};

class Window {
public:
    using Handler = std::function<void()>;
    using Handlers = std::map<std::string, Handler>;

    enum class LoadResult { Loaded, NotFound, NotInstantiated };

    // The window `windowId` of the file at `path`. "windowWillClose" in `handlers`, when given, is
    // called whenever the window closes (Close, or the user closing it). Null, with the reason in
    // *result, when the file does not exist or does not hold such a window with a content view.
    static std::unique_ptr<Window> Load(const std::string& path, const std::string& windowId, Handlers handlers,
                                        LoadResult* result);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    virtual void SetTitle(const std::string& title) = 0;
    virtual std::string Title() const = 0;

    // Controls by object id; an unknown id is ignored (getters answer empty, false or 0).
    // Text: a label's text, a button's or check box's title, a text view's contents.
    virtual bool Has(const std::string& id) const = 0;
    virtual void SetText(const std::string& id, const std::string& text) = 0;
    virtual std::string Text(const std::string& id) const = 0;
    virtual void SetChecked(const std::string& id, bool checked) = 0;
    virtual bool Checked(const std::string& id) const = 0;
    virtual void SetEnabled(const std::string& id, bool enabled) = 0;
    virtual bool Enabled(const std::string& id) const = 0;
    virtual void SetHidden(const std::string& id, bool hidden) = 0;
    virtual bool Hidden(const std::string& id) const = 0;
    virtual void SetImage(const std::string& id, const std::string& pngPath) = 0;
    virtual void SetOpacity(const std::string& id, double opacity) = 0;
    virtual double Opacity(const std::string& id) const = 0;

    // The content view's direct children, in file order, and their frames (bottom-up).
    const std::vector<std::string>& Subviews() const { return m_subviews; }
    Frame FrameOf(const std::string& id) const;
    void SetFrameOrigin(const std::string& id, double x, double y);
    double ContentWidth() const { return m_width; }
    double ContentHeight() const { return m_height; }
    // The window takes the content view's new size; the children keep their bottom-up places.
    void SetContentHeight(double height);

    // Shows the window without blocking. Over a host window it stays above it and is centred on
    // it; with none it is centred on the screen at its own level.
    virtual void ShowOver(GtkWindow* host) = 0;
    virtual void ShowOver(Window* parent) = 0;
    virtual bool Visible() const = 0;
    virtual void Hide() = 0;
    // Hides the window and calls "windowWillClose".
    void Close();

    virtual GtkWindow* Native() const { return nullptr; }

protected:
    Window() = default;
    friend struct WindowFactory;
    void CallHandler(const std::string& name) const;
    // The backend's side of the geometry: a child's top-down place, the content view's size.
    virtual void Place(const std::string& id, double x, double topDownY) = 0;
    virtual void ResizeContent(double width, double height) = 0;

    Handlers m_handlers;

private:
    std::vector<std::string> m_subviews;
    std::map<std::string, Frame> m_frames;  // bottom-up
    double m_width = 0, m_height = 0;
};

// The headless window, for tests: a user's actions by id. Each answers false, doing nothing, when the
// window is not shown or the control is missing, hidden or disabled.
class HeadlessWindow : public Window {
public:
    bool Press(const std::string& id);   // a button's "clicked" handlers
    bool Toggle(const std::string& id);  // a check box changes state, then its "toggled" handlers
    bool Hover(const std::string& id, bool inside);  // "enter-notify-event" / "leave-notify-event"
    bool CloseBox();                     // the user closes the window

    // Where it was last shown: over a host window, over another window, or neither (centred).
    GtkWindow* ShownOverHost() const { return m_host; }
    const Window* ShownOverWindow() const { return m_parent; }
    const std::string& ImageOf(const std::string& id) const;

    // Window
    void SetTitle(const std::string& title) override { m_title = ValidUTF8(title); }
    std::string Title() const override { return m_title; }
    bool Has(const std::string& id) const override { return m_controls.count(id) != 0; }
    void SetText(const std::string& id, const std::string& text) override;
    std::string Text(const std::string& id) const override;
    void SetChecked(const std::string& id, bool checked) override;
    bool Checked(const std::string& id) const override;
    void SetEnabled(const std::string& id, bool enabled) override;
    bool Enabled(const std::string& id) const override;
    void SetHidden(const std::string& id, bool hidden) override;
    bool Hidden(const std::string& id) const override;
    void SetImage(const std::string& id, const std::string& pngPath) override;
    void SetOpacity(const std::string& id, double opacity) override;
    double Opacity(const std::string& id) const override;
    void ShowOver(GtkWindow* host) override;
    void ShowOver(Window* parent) override;
    bool Visible() const override { return m_visible; }
    void Hide() override { m_visible = false; }

    struct Control {
        std::string className;
        std::string text;
        std::string image;
        bool checked = false, enabled = true, visible = false;
        double opacity = 1.0;
        std::multimap<std::string, std::string> signals;  // signal name -> handler name
    };

protected:
    void Place(const std::string&, double, double) override {}
    void ResizeContent(double, double) override {}

private:
    friend struct WindowFactory;
    bool Fire(const std::string& id, const char* signal);
    Control* Find(const std::string& id);
    const Control& Get(const std::string& id) const;
    Control* Usable(const std::string& id);

    std::string m_title;
    std::map<std::string, Control> m_controls;
    bool m_visible = false;
    GtkWindow* m_host = nullptr;
    const Window* m_parent = nullptr;
};

}  // namespace platform::ui
