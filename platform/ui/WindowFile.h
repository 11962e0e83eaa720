// What both window backends read from a GtkBuilder file (inside this layer only).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Window.h"

namespace platform::ui {

struct UiObject {
    std::string className;
    std::string id;
    std::map<std::string, std::string> properties;
    std::multimap<std::string, std::string> signals;  // signal name -> handler name
    std::map<std::string, std::string> packing;
};

struct UiFile {
    std::vector<UiObject> objects;  // the window and everything inside it, depth first
    std::vector<std::string> subviews;  // ids of the content view's direct children
    double width = 0, height = 0;       // the content view's size
};

// The window `windowId` of the file and its content view (its GtkFixed child); false when the file
// is not XML or holds no such window.
bool ReadUiFile(const std::string& path, const std::string& windowId, UiFile* file);

struct WindowFactory {
    static void TakeLayout(Window& window, const UiFile& file, Window::Handlers handlers);
    static std::unique_ptr<Window> Headless(const UiFile& file, Window::Handlers handlers);
    // Null when GTK cannot build the file.
    static std::unique_ptr<Window> Gtk(const std::string& path, const std::string& windowId, const UiFile& file,
                                       Window::Handlers handlers);
};

}  // namespace platform::ui
