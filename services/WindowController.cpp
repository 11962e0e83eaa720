/*
 * Loads dialog windows from the resource bundle and reports how they close. The base controller
 * owns the window and turns its close signal into a call of the closed handler; CWindowController
 * owns one controller, installs that handler, and uses it to end the nested loop of DoModal.
 * Without a window, showing and closing do nothing.
 */
#include "services/WindowController.h"

#include <cstdio>

#include "platform/bundle/Bundle.h"
#include "services/ProductServices.h"

using platform::ui::Window;

VLBaseWindowControllerV1::VLBaseWindowControllerV1(const char* layout, const char* windowId)
    : m_layout(layout), m_windowId(windowId) {}

VLBaseWindowControllerV1::~VLBaseWindowControllerV1() = default;

// Kept out of the constructor because Handlers and AwakeFromNib are virtual and would not reach
// the derived class from there.
void VLBaseWindowControllerV1::InitWithServices(CProductServices* services) {
    CFBundleRef bundle = services ? services->GetResourceBundle() : nullptr;
    const std::string path = bundle ? bundle->ResourcePath(m_layout, "ui") : std::string();
    if (path.empty()) {
        std::fprintf(stderr, "[Vorlaid] Couldn't find %s.ui\n", m_layout);
        return;
    }
    Window::Handlers handlers = Handlers();
    // Replaces a derived class's handler of the same name; such a class overrides WindowWillClose
    // instead. m_accepted is reset before the callback, so a later close by the close box does not
    // repeat an old OK.
    handlers["windowWillClose"] = [this] {
        WindowWillClose();
        const bool accepted = m_accepted;
        m_accepted = false;
        if (m_closed)
            m_closed(accepted);
    };
    Window::LoadResult result;
    m_window = Window::Load(path, m_windowId, std::move(handlers), &result);
    if (!m_window) {
        std::fprintf(stderr, "[Vorlaid] Couldn't instantiate %s.ui\n", m_layout);
        return;
    }
    // Set before AwakeFromNib, which reads it. After a failed load it stays null.
    m_services = services;
    AwakeFromNib();
}

void VLBaseWindowControllerV1::ShowWindow(Window* sender) {
    if (m_window)
        m_window->ShowOver(sender);
}

void VLBaseWindowControllerV1::ShowWindowOverHost(OpaqueWindowPtr* hostWindow) {
    // The cast changes only the pointer's type: hostWindow must really be a GtkWindow, or null.
    if (m_window)
        m_window->ShowOver(reinterpret_cast<GtkWindow*>(hostWindow));
}

void VLBaseWindowControllerV1::Close(bool accepted) {
    if (!m_window)
        return;
    // Set before closing, because the close handler reads it.
    m_accepted = accepted;
    m_window->Close();
}

CWindowController::CWindowController(std::unique_ptr<VLBaseWindowControllerV1> controller)
    : m_pController(std::move(controller)) {
    if (m_pController)
        m_pController->SetClosedHandler([this](bool accepted) {
            WindowClosed();
            if (m_bModal && m_pLoop)
                m_pLoop->Stop(accepted);
        });
}

CWindowController::~CWindowController() {
    CloseWindow(false);
    // The handler captures this holder, so it is removed before the controller and its window are
    // destroyed.
    if (m_pController)
        m_pController->SetClosedHandler(nullptr);
}

void CWindowController::ShowWindow(OpaqueWindowPtr* hostWindow) {
    Show([&] { m_pController->ShowWindowOverHost(hostWindow); });
}

void CWindowController::ShowWindow(Window* window) {
    Show([&] { m_pController->ShowWindow(window); });
}

void CWindowController::Show(const std::function<void()>& show) {
    CloseWindow(false);
    if (!m_pController)
        return;
    // Cleared only after CloseWindow, so that the closed handler can still stop a DoModal loop
    // that was running.
    m_bModal = false;
    show();
}

bool CWindowController::DoModal(OpaqueWindowPtr* hostWindow) {
    CloseWindow(false);
    // Without a window nothing could ever end the loop.
    if (!m_pController || !m_pController->GetWindow())
        return false;
    m_pController->ShowWindowOverHost(hostWindow);
    platform::ui::ModalLoop loop;
    // The loop lives on this stack frame. The closed handler stops it through m_pLoop, which is
    // therefore cleared before returning.
    m_pLoop = &loop;
    m_bModal = true;
    const bool accepted = loop.Run();
    m_bModal = false;
    m_pLoop = nullptr;
    return accepted;
}

void CWindowController::CloseWindow(bool code) {
    if (m_pController)
        m_pController->Close(code);
}

void CWindowController::WindowClosed() {}

void CWindowController::SetEffectName(const char* name) {
    if (m_pController)
        m_pController->SetEffectName(name);
}
