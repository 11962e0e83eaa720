// Dialog hosting: the controller every dialog is built on, and the holder through which the
// services object opens one.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/Interfaces.h"
#include "platform/ui/Window.h"

class CProductServices;

// A dialog controller: its window, loaded from "<layout>.ui" of the services object's resource
// bundle, and the services object, kept without a reference (it outlives every dialog).
class VLBaseWindowControllerV1 {
public:
    // A controller of class `Controller` with its window loaded (initWithServices:). When the layout
    // is missing or cannot be built it says so on standard error and has no window; every later
    // operation then does nothing.
    template <class Controller>
    static std::unique_ptr<Controller> New(CProductServices* services) {
        std::unique_ptr<Controller> controller(new Controller());
        controller->InitWithServices(services);
        return controller;
    }

    virtual ~VLBaseWindowControllerV1();
    VLBaseWindowControllerV1(const VLBaseWindowControllerV1&) = delete;
    VLBaseWindowControllerV1& operator=(const VLBaseWindowControllerV1&) = delete;

    platform::ui::Window* GetWindow() const { return m_window.get(); }
    CProductServices* GetServices() const { return m_services; }

    // Shows the window centred over `sender`'s window, at its level; with none, centred on its own.
    virtual void ShowWindow(platform::ui::Window* sender);
    // The same over a host's window (null: none).
    void ShowWindowOverHost(OpaqueWindowPtr* hostWindow);
    virtual void SetEffectName(const char*) {}
    // Closes the window; `accepted` tells the closed handler it closed through OK.
    void Close(bool accepted = false);
    // Called whenever the window closes, the user's close box included (not accepted).
    void SetClosedHandler(std::function<void(bool accepted)> handler) { m_closed = std::move(handler); }

protected:
    VLBaseWindowControllerV1(const char* layout, const char* windowId);
    // The handlers the layout's signals name.
    virtual platform::ui::Window::Handlers Handlers() = 0;
    // Runs once the window is loaded, to fill it.
    virtual void AwakeFromNib() {}
    virtual void WindowWillClose() {}

    CProductServices* m_services = nullptr;

private:
    void InitWithServices(CProductServices* services);

    const char* m_layout;
    const char* m_windowId;
    std::unique_ptr<platform::ui::Window> m_window;
    std::function<void(bool)> m_closed;
    bool m_accepted = false;
};

// The holder of one dialog controller.
class CWindowController {
public:
    explicit CWindowController(std::unique_ptr<VLBaseWindowControllerV1> controller);
    CWindowController(const CWindowController&) = delete;
    CWindowController& operator=(const CWindowController&) = delete;

    virtual void ShowWindow(OpaqueWindowPtr* hostWindow);
    virtual void ShowWindow(platform::ui::Window* window);
    // Shows the window and runs a nested main loop until it closes: true when it closed through OK.
    virtual bool DoModal(OpaqueWindowPtr* hostWindow);
    virtual void CloseWindow(bool code);
    virtual void WindowClosed();
    virtual void SetEffectName(const char* name);
    virtual ~CWindowController();

    VLBaseWindowControllerV1* Controller() const { return m_pController.get(); }

private:
    // Closes the window first, then `show`s it again, not modal.
    void Show(const std::function<void()>& show);

    std::unique_ptr<VLBaseWindowControllerV1> m_pController;
    bool m_bModal = false;
    platform::ui::ModalLoop* m_pLoop = nullptr;
};
