// The GTK backend of the dialog windows.
#include <gtk/gtk.h>

#include <cmath>
#include <cstring>

#include "platform/ui/GtkPanels.h"
#include "platform/ui/WindowFile.h"

namespace platform::ui {

namespace {

// Holds a window that GtkBuilder has built and finds its widgets by id in the builder on each
// call, so no widget pointers are cached. An id that names no widget is tolerated: setters do
// nothing, and getters answer with an empty string, false, 0 or hidden.
class GtkBuiltWindow : public Window {
public:
    GtkBuiltWindow(GtkBuilder* builder, GtkWindow* window, GtkFixed* content)
        : m_builder(builder), m_window(window), m_content(content) {
        // The callback gets a bare pointer to this object, so the destructor has to disconnect it.
        g_signal_connect(m_window, "delete-event", G_CALLBACK(&GtkBuiltWindow::OnDelete), this);
    }
    ~GtkBuiltWindow() override {
        // Matches handlers by their data pointer, which finds the delete-event one; those made in
        // Connect carry a Binding instead and are freed with their closures.
        g_signal_handlers_disconnect_by_data(m_window, this);
        // GTK keeps its own reference to a toplevel window, so dropping the builder alone would
        // leave the window alive. The builder goes last, as its reference keeps the window object
        // valid until then.
        gtk_widget_destroy(GTK_WIDGET(m_window));
        g_object_unref(m_builder);
    }

    // Makes GtkBuilder call Connect once for each signal element in the file. Connect looks names
    // up in m_handlers, so this has to wait until TakeLayout has filled that map; run earlier, it
    // would connect nothing.
    void ConnectSignals() { gtk_builder_connect_signals_full(m_builder, &GtkBuiltWindow::Connect, this); }

    void SetTitle(const std::string& title) override { gtk_window_set_title(m_window, ValidUTF8(title).c_str()); }
    std::string Title() const override {
        const char* title = gtk_window_get_title(m_window);
        // GTK returns null for a window without a title, and a std::string must not be built from
        // null.
        return title ? title : "";
    }
    bool Has(const std::string& id) const override { return Widget(id) != nullptr; }

    void SetText(const std::string& id, const std::string& text) override {
        GtkWidget* w = Widget(id);
        const std::string valid = ValidUTF8(text);
        // The GTK_IS_ checks are false for null, so a missing widget falls through all the
        // branches. Check buttons derive from GtkButton and take the button branch.
        if (GTK_IS_LABEL(w))
            gtk_label_set_text(GTK_LABEL(w), valid.c_str());
        else if (GTK_IS_BUTTON(w))
            gtk_button_set_label(GTK_BUTTON(w), valid.c_str());
        else if (GTK_IS_TEXT_VIEW(w))
            gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)), valid.data(),
                                     static_cast<gint>(valid.size()));
    }
    std::string Text(const std::string& id) const override {
        GtkWidget* w = Widget(id);
        const char* text = nullptr;
        if (GTK_IS_LABEL(w))
            text = gtk_label_get_text(GTK_LABEL(w));
        else if (GTK_IS_BUTTON(w))
            text = gtk_button_get_label(GTK_BUTTON(w));
        else if (GTK_IS_TEXT_VIEW(w)) {
            GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
            GtkTextIter start, end;
            gtk_text_buffer_get_bounds(buffer, &start, &end);
            // Returns a new string that the caller must free, hence the copy before g_free. FALSE
            // leaves out text that is tagged invisible.
            gchar* all = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
            std::string result = all ? all : "";
            g_free(all);
            return result;
        }
        return text ? text : "";
    }
    void SetChecked(const std::string& id, bool checked) override {
        // GTK emits "toggled" when this changes the state, so a handler bound to that signal runs
        // before the call returns.
        if (GtkWidget* w = Widget(id); GTK_IS_TOGGLE_BUTTON(w))
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), checked);
    }
    bool Checked(const std::string& id) const override {
        GtkWidget* w = Widget(id);
        return GTK_IS_TOGGLE_BUTTON(w) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
    }
    void SetEnabled(const std::string& id, bool enabled) override {
        if (GtkWidget* w = Widget(id))
            gtk_widget_set_sensitive(w, enabled);
    }
    bool Enabled(const std::string& id) const override {
        GtkWidget* w = Widget(id);
        // This is the widget's own flag; an insensitive parent does not show here.
        return w && gtk_widget_get_sensitive(w);
    }
    void SetHidden(const std::string& id, bool hidden) override {
        if (GtkWidget* w = Widget(id))
            gtk_widget_set_visible(w, !hidden);
    }
    bool Hidden(const std::string& id) const override {
        GtkWidget* w = Widget(id);
        return !w || !gtk_widget_get_visible(w);
    }
    void SetImage(const std::string& id, const std::string& pngPath) override {
        GtkWidget* w = Widget(id);
        if (!GTK_IS_BUTTON(w))
            return;
        // If the file cannot be loaded, GTK still returns an image widget, showing its
        // broken-image icon. The button takes over the new image.
        gtk_button_set_image(GTK_BUTTON(w), gtk_image_new_from_file(pngPath.c_str()));
        // Without this, GTK's settings may hide the image of a button that also has a label.
        gtk_button_set_always_show_image(GTK_BUTTON(w), TRUE);
    }
    void SetOpacity(const std::string& id, double opacity) override {
        if (GtkWidget* w = Widget(id))
            gtk_widget_set_opacity(w, opacity);
    }
    double Opacity(const std::string& id) const override {
        GtkWidget* w = Widget(id);
        return w ? gtk_widget_get_opacity(w) : 0;
    }

    void ShowOver(GtkWindow* host) override {
        // A null host clears an earlier parent, and the window is then centred on the screen
        // instead.
        gtk_window_set_transient_for(m_window, host);
        gtk_window_set_position(m_window, host ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
        gtk_window_present(m_window);
    }
    void ShowOver(Window* parent) override { ShowOver(parent ? parent->Native() : nullptr); }
    bool Visible() const override { return gtk_widget_get_visible(GTK_WIDGET(m_window)); }
    void Hide() override { gtk_widget_hide(GTK_WIDGET(m_window)); }
    GtkWindow* Native() const override { return m_window; }

protected:
    void Place(const std::string& id, double x, double topDownY) override {
        GtkWidget* w = Widget(id);
        // gtk_fixed_move is valid just for direct children of the GtkFixed, so widgets nested
        // deeper are left where they are. GtkFixed takes whole pixels from the top left corner;
        // 10.5 becomes 11.
        if (w && gtk_widget_get_parent(w) == GTK_WIDGET(m_content))
            gtk_fixed_move(m_content, w, static_cast<gint>(std::lround(x)), static_cast<gint>(std::lround(topDownY)));
    }
    void ResizeContent(double width, double height) override {
        const gint w = static_cast<gint>(std::lround(width)), h = static_cast<gint>(std::lround(height));
        // The size request is a minimum that gtk_window_resize cannot go below, so it has to
        // change too. Going from a height of 300 to 200, a resize alone would stop at 300.
        gtk_widget_set_size_request(GTK_WIDGET(m_content), w, h);
        gtk_window_resize(m_window, w, h);
    }

private:
    // The pointer is borrowed from the builder; no reference is added. Objects that are not
    // widgets count as missing.
    GtkWidget* Widget(const std::string& id) const {
        GObject* object = gtk_builder_get_object(m_builder, id.c_str());
        return GTK_IS_WIDGET(object) ? GTK_WIDGET(object) : nullptr;
    }

    // The data handed to a signal callback: which window to call and under what handler name. The
    // window is not owned.
    struct Binding {
        GtkBuiltWindow* window;
        std::string handler;
    };

    static void Connect(GtkBuilder*, GObject* object, const gchar* signal, const gchar* handler, GObject*,
                        GConnectFlags, gpointer data) {
        auto* self = static_cast<GtkBuiltWindow*>(data);
        // A handler name in the file that the caller supplied no entry for is left unconnected.
        if (!self->m_handlers.count(handler))
            return;
        auto* binding = new Binding{self, handler};
        // GLib calls this when the connection's closure goes away, so each Binding lives exactly
        // as long as its connection.
        auto destroy = [](gpointer b, GClosure*) { delete static_cast<Binding*>(b); };
        // Event signals carry the event and want an answer: FALSE lets the widget handle it too.
        const size_t n = std::strlen(signal);
        // "enter-notify-event" ends in the six characters "-event" and goes to OnEvent; "clicked"
        // does not and goes to OnSignal. The two callbacks differ in their parameters, so the
        // choice has to match the signal's signature.
        if (n > 6 && std::strcmp(signal + n - 6, "-event") == 0)
            g_signal_connect_data(object, signal, G_CALLBACK(&GtkBuiltWindow::OnEvent), binding, destroy,
                                  static_cast<GConnectFlags>(0));
        else
            g_signal_connect_data(object, signal, G_CALLBACK(&GtkBuiltWindow::OnSignal), binding, destroy,
                                  static_cast<GConnectFlags>(0));
    }
    // Fits signals that pass no arguments of their own, such as "clicked" and "toggled"; with
    // extra arguments, data would not be the second parameter.
    static void OnSignal(GObject*, gpointer data) {
        auto* binding = static_cast<Binding*>(data);
        binding->window->CallHandler(binding->handler);
    }
    static gboolean OnEvent(GtkWidget*, GdkEvent*, gpointer data) {
        OnSignal(nullptr, data);
        return FALSE;
    }
    // The window's close box closes it; the window itself lives as long as this object.
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
        // Returning TRUE stops GTK's default response, which would destroy the window and leave
        // m_window unusable for a later ShowOver.
        static_cast<GtkBuiltWindow*>(data)->Close();
        return TRUE;
    }

    // One reference owned by this object, released in the destructor.
    GtkBuilder* m_builder;
    GtkWindow* m_window;
    // Borrowed: the child of m_window, destroyed along with it.
    GtkFixed* m_content;
};

}  // namespace

// Builds the window a second time from the same file, now with real widgets, while `file` supplies
// the layout already read from it. Returns null when there is no display, the file does not load,
// or the named object is not a window with a GtkFixed as its direct child.
std::unique_ptr<Window> WindowFactory::Gtk(const std::string& path, const std::string& windowId, const UiFile& file,
                                           Window::Handlers handlers) {
    if (!gtk::Available())
        return nullptr;
    GtkBuilder* builder = gtk_builder_new();
    GError* error = nullptr;
    if (!gtk_builder_add_from_file(builder, path.c_str(), &error)) {
        g_clear_error(&error);
        g_object_unref(builder);
        return nullptr;
    }
    GObject* window = gtk_builder_get_object(builder, windowId.c_str());
    GtkWidget* content = GTK_IS_WINDOW(window) ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
    if (!GTK_IS_FIXED(content)) {
        // A toplevel window outlives its builder, so it has to be destroyed by hand on this path.
        if (GTK_IS_WIDGET(window))
            gtk_widget_destroy(GTK_WIDGET(window));
        g_object_unref(builder);
        return nullptr;
    }
    // From here on the builder and the window belong to `built`, whose destructor releases both.
    std::unique_ptr<GtkBuiltWindow> built(new GtkBuiltWindow(builder, GTK_WINDOW(window), GTK_FIXED(content)));
    TakeLayout(*built, file, std::move(handlers));
    built->ConnectSignals();
    return built;
}

}  // namespace platform::ui
