// The information dialog and the GPU information window in GTK on a display (xvfb-run under
// CTest). The test plays the user through XTest: pointer and key events at the widgets' places on
// the screen, so a hidden or disabled button really gets the click and must not answer. A PNG of
// the screen is saved after each state.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "DialogFixture.h"
#include "host/GLHost.h"
#include "host/VideoHost.h"
#include "platform/folders/Folders.h"

// X11 last: its macros (None, Bool, Status) would rewrite the C++ headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

extern "C" IEffectLibrary* GetEffectsLibrary();

namespace fs = std::filesystem;
using namespace dialogtest;
using Info = VLInfoWindowControllerV3;

namespace {

void Pump(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(2000);
    }
}

bool PumpUntil(const std::function<bool()>& done, int milliseconds = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Pump(10);
    }
    return true;
}

GtkWidget* Find(GtkWidget* root, const std::string& id) {
    if (GTK_IS_BUILDABLE(root)) {
        const char* name = gtk_buildable_get_name(GTK_BUILDABLE(root));
        if (name && id == name)
            return root;
    }
    if (!GTK_IS_CONTAINER(root))
        return nullptr;
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    for (GList* c = children; c && !found; c = c->next)
        found = Find(GTK_WIDGET(c->data), id);
    g_list_free(children);
    return found;
}

Display* XDisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// The screen position of a point `x`, `y` inside `widget`.
void ScreenPoint(GtkWidget* widget, int x, int y, int* sx, int* sy) {
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int wx = 0, wy = 0, ox = 0, oy = 0;
    gtk_widget_translate_coordinates(widget, top, x, y, &wx, &wy);
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    *sx = ox + wx;
    *sy = oy + wy;
}

// Moves the pointer there first and gives the widget under it time to notice (a button answers a
// release only once the pointer has entered it); a hidden or disabled widget never lights up, so
// the wait ends by time for those.
void ClickAtScreen(int x, int y, GtkWidget* target = nullptr) {
    Display* display = XDisplay();
    XTestFakeMotionEvent(display, -1, x, y, 0);
    XSync(display, False);
    if (target)
        PumpUntil([&] { return (gtk_widget_get_state_flags(target) & GTK_STATE_FLAG_PRELIGHT) != 0; }, 800);
    Pump(60);
    XTestFakeButtonEvent(display, 1, True, 0);
    XSync(display, False);
    Pump(40);
    XTestFakeButtonEvent(display, 1, False, 0);
    XSync(display, False);
    Pump(150);
}

// A click in the middle of where `widget` was last placed.
void Click(GtkWidget* widget) {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    int x = 0, y = 0;
    ScreenPoint(widget, a.width / 2, a.height / 2, &x, &y);
    ClickAtScreen(x, y, widget);
}

void Keys(std::initializer_list<KeySym> down) {
    Display* display = XDisplay();
    for (KeySym key : down)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, 0);
    for (auto it = std::rbegin(down); it != std::rend(down); ++it)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *it), False, 0);
    XSync(display, False);
    Pump(150);
}

// Saves the part of the screen the visible windows cover.
void Screenshot(const std::string& name) {
    Pump(250);
    GdkRectangle all = {0, 0, 0, 0};
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        GtkWidget* window = GTK_WIDGET(w->data);
        if (!gtk_widget_get_mapped(window) || gtk_window_get_window_type(GTK_WINDOW(window)) != GTK_WINDOW_TOPLEVEL)
            continue;
        GdkRectangle r;
        gdk_window_get_frame_extents(gtk_widget_get_window(window), &r);
        if (all.width == 0)
            all = r;
        else
            gdk_rectangle_union(&all, &r, &all);
    }
    g_list_free(windows);
    ASSERT_GT(all.width, 0) << "nothing on the screen for " << name;
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), all.x - 8, all.y - 8,
                                                 all.width + 16, all.height + 16);
    ASSERT_NE(shot, nullptr);
    fs::create_directories(EASEL_DIALOG_SCREENSHOTS);
    const std::string path = std::string(EASEL_DIALOG_SCREENSHOTS) + "/" + name;
    EXPECT_TRUE(gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(shot);
    std::cout << "screenshot " << path << "\n";
}

// A host on the test's stack: the services object lets go of it however the test ends.
struct LetGoOfHost {
    CProductServices& services;
    ~LetGoOfHost() { services.SetHost(nullptr, nullptr); }
};

class InfoDialogOnDisplay : public DialogFixture {
protected:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr))
            GTEST_SKIP() << "no display";
        DialogFixture::SetUp();
    }
    void TearDown() override {
        if (!IsSkipped())
            DialogFixture::TearDown();
        Pump(50);
    }
    // Opens the dialog with the caller mask and waits until it is on the screen at its size.
    GtkWidget* Open(unsigned mask, bool hideKnobs) {
        SetCallerOptions(mask);
        m_services.ShowInfoDialog(nullptr, nullptr, hideKnobs);
        VLInfoWindowControllerV3* info = Info();
        if (!info || !info->GetWindow())
            return nullptr;
        platform::ui::Window* layout = info->GetWindow();
        GtkWidget* window = GTK_WIDGET(layout->Native());
        EXPECT_TRUE(PumpUntil([&] {
            return gtk_widget_get_mapped(window) &&
                   gtk_widget_get_allocated_height(window) == static_cast<int>(layout->ContentHeight());
        })) << "the window takes its content's height";
        // Placed once GTK has centred it: the origin stays put between two looks.
        int x = -1, y = -1, lastX = -2, lastY = -2;
        PumpUntil([&] {
            lastX = x;
            lastY = y;
            gdk_window_get_origin(gtk_widget_get_window(window), &x, &y);
            Pump(40);
            return x == lastX && y == lastY;
        });
        return window;
    }
    GtkWidget* Widget(const char* id) {
        return Find(GTK_WIDGET(Info()->GetWindow()->Native()), id);
    }
    // Every control that shows sits where the layout arithmetic put it, at its full height.
    void ExpectPlacedAsLaidOut() {
        platform::ui::Window* layout = Info()->GetWindow();
        for (const std::string& id : layout->Subviews()) {
            if (layout->Hidden(id))
                continue;
            GtkAllocation a;
            gtk_widget_get_allocation(Widget(id.c_str()), &a);
            const platform::ui::Frame f = layout->FrameOf(id);
            EXPECT_EQ(a.x, f.x) << id;
            EXPECT_EQ(a.y, platform::ui::FlipY(f.y, f.height, layout->ContentHeight())) << id;
            EXPECT_EQ(a.height, f.height) << id << " is taller than its place in the layout";
        }
    }
};

}  // namespace

TEST_F(InfoDialogOnDisplay, ShowsTheRowsOfItsMaskWhereTheLayoutPutsThem) {
    GtkWidget* window = Open(0x30, false);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(gtk_widget_get_allocated_height(window), 438 - 28);
    EXPECT_FALSE(gtk_widget_get_visible(Widget(Info::cropButton)));
    ExpectPlacedAsLaidOut();
    Screenshot("info-0x30.png");

    window = Open(0, true);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(gtk_widget_get_allocated_height(window), 218);
    ExpectPlacedAsLaidOut();
    Screenshot("info-0-hideknobs.png");
}

TEST_F(InfoDialogOnDisplay, ClicksReachOnlyShownEnabledButtons) {
    GtkWidget* window = Open(0x31, false);
    ASSERT_NE(window, nullptr);
    Click(Widget(Info::gpuDetailsButton));  // disabled: no host
    EXPECT_EQ(Info()->GpuDetailsDialog(), nullptr);

    // With a host but without the GPU rows the button is hidden, and a click at its place is not its.
    host::VideoHost host;
    m_services.SetHost(&host, nullptr);
    LetGoOfHost letGo{m_services};
    window = Open(0x11, false);
    ASSERT_NE(window, nullptr);
    Click(Widget(Info::gpuDetailsButton));
    EXPECT_EQ(Info()->GpuDetailsDialog(), nullptr);

    window = Open(0x33, false);
    const bool knobs = Info()->GetWindow()->Checked(Info::knobsButton);
    Click(Widget(Info::knobsButton));
    EXPECT_NE(Info()->GetWindow()->Checked(Info::knobsButton), knobs);
    Click(Widget(Info::okButton));
    EXPECT_TRUE(PumpUntil([&] { return !gtk_widget_get_visible(window); }));
    EXPECT_EQ(m_services.KnobsDragVertical(), !knobs);
}

TEST_F(InfoDialogOnDisplay, TheRestartAlertShowsOverTheDialog) {
    m_services.SetHostInfo(HostInfo{"%s%n<b>Cutter</b>", "", 0, 0});
    GtkWidget* window = Open(0x30, false);
    ASSERT_NE(window, nullptr);
    Click(Widget(Info::gpuForAllButton));
    ASSERT_TRUE(Info()->GetWindow()->Checked(Info::gpuForAllButton));

    // The alert runs its own loop inside the OK handler: the user answers it from there.
    struct Answer {
        std::string text;
        int ticks = 0;
        bool pressed = false;
    } answer;
    const guint source = g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
            auto* a = static_cast<Answer*>(data);
            GList* windows = gtk_window_list_toplevels();
            GtkWidget* alert = nullptr;
            for (GList* w = windows; w; w = w->next) {
                if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
                    alert = GTK_WIDGET(w->data);
            }
            g_list_free(windows);
            if (!alert || ++a->ticks < 4)
                return G_SOURCE_CONTINUE;
            gchar* text = nullptr;
            g_object_get(alert, "text", &text, nullptr);
            a->text = text ? text : "";
            g_free(text);
            Screenshot("info-restart-alert.png");
            Click(gtk_dialog_get_widget_for_response(GTK_DIALOG(alert), 1));
            a->pressed = true;
            return G_SOURCE_REMOVE;
        },
        &answer);
    Click(Widget(Info::okButton));
    EXPECT_TRUE(PumpUntil([&] { return answer.pressed && !gtk_widget_get_visible(window); }, 10000));
    if (!answer.pressed)
        g_source_remove(source);
    EXPECT_EQ(answer.text,
              "GPU changes will not take effect for other VorlaidFX collections until you close and restart "
              "%s%n<b>Cutter</b>.");
    EXPECT_TRUE(m_services.GetForcedCPUForAll());
}

// The reference host's report, on Mesa's software renderer.
TEST_F(InfoDialogOnDisplay, TheGpuInformationWindowShowsTheReferenceHostsReport) {
    std::string error;
    std::unique_ptr<host::GLContext> context = host::GLContext::Create(&error);
    ASSERT_NE(context, nullptr) << error;
    ASSERT_TRUE(context->MakeCurrent());
    host::VideoHostGL gl(context.get());
    host::VideoHost video;
    video.SetVideoHostGL(&gl);
    gl.SetVideoHost(&video);
    IEffectLibrary* library = GetEffectsLibrary();
    ASSERT_NE(library, nullptr);
    m_services.Init(nullptr, library, 20);
    library->Release();  // the services object keeps its own reference
    m_services.SetHost(&video, nullptr);
    LetGoOfHost letGo{m_services};

    GtkWidget* window = Open(0x30, false);
    ASSERT_NE(window, nullptr);
    const auto start = std::chrono::steady_clock::now();
    Click(Widget(Info::gpuDetailsButton));
    ASSERT_TRUE(PumpUntil([&] { return Info()->GpuDetailsDialog() != nullptr; }));
    std::cout << "report and window in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
              << " ms (with the click)\n";
    platform::ui::Window* gpu = Info()->GpuDetailsDialog()->GetWindow();
    ASSERT_NE(gpu, nullptr);
    GtkWidget* gpuWindow = GTK_WIDGET(gpu->Native());
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(gpuWindow); }));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(gpuWindow)), GTK_WINDOW(window));
    const std::string report = gpu->Text(VLGPUInfoWindowControllerV1::messageBox);
    EXPECT_EQ(report.rfind("Testing ", 0), 0u) << report;
    EXPECT_NE(report.find("OpenGL renderer: llvmpipe"), std::string::npos) << report;
    Screenshot("gpu-information.png");

    // The report can be copied with the keyboard; Caps Lock does not stand in the way, Shift does.
    GtkWidget* view = Find(gpuWindow, VLGPUInfoWindowControllerV1::messageBox);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter from, to;
    gtk_text_buffer_get_iter_at_line(buffer, &from, 0);
    to = from;
    gtk_text_iter_forward_to_line_end(&to);
    gtk_text_buffer_select_range(buffer, &from, &to);
    gtk_widget_grab_focus(view);
    int x = 0, y = 0;
    ScreenPoint(view, 40, 40, &x, &y);
    XTestFakeMotionEvent(XDisplay(), -1, x, y, 0);
    Pump(100);
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    const std::string firstLine = report.substr(0, report.find('\n'));
    auto clipboardText = [&] {
        gchar* text = gtk_clipboard_wait_for_text(clipboard);
        std::string result = text ? text : "";
        g_free(text);
        return result;
    };
    const struct {
        const char* what;
        std::initializer_list<KeySym> keys;
        bool copies;
    } cases[] = {
        {"Ctrl-C", {XK_Control_L, XK_c}, true},
        {"Ctrl-C with Caps Lock on", {XK_Control_L, XK_c}, true},
        {"Ctrl-Shift-C", {XK_Control_L, XK_Shift_L, XK_c}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gtk_clipboard_set_text(clipboard, "before", -1);
        Pump(50);
        const bool caps = std::string(c.what).find("Caps") != std::string::npos;
        if (caps)
            Keys({XK_Caps_Lock});
        Keys(c.keys);
        if (caps)
            Keys({XK_Caps_Lock});
        EXPECT_EQ(clipboardText(), c.copies ? firstLine : "before");
    }

    // A byte that is not UTF-8 does not cost the view its whole text.
    gpu->SetText(VLGPUInfoWindowControllerV1::messageBox, "GL\xff renderer");
    EXPECT_EQ(gpu->Text(VLGPUInfoWindowControllerV1::messageBox), "GL\xef\xbf\xbd renderer");

}
