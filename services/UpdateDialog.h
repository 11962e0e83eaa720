// The update window: shows at once and fills in when the check, made on a worker thread, is done.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "services/CheckUpdate.h"
#include "services/WindowController.h"

class VLUpdateWindowControllerV1 : public VLBaseWindowControllerV1 {
public:
    VLUpdateWindowControllerV1() : VLBaseWindowControllerV1("Update", "updateWindow") {}
    ~VLUpdateWindowControllerV1() override;

    // Outlets.
    static constexpr const char* logoButton = "logoButton";
    static constexpr const char* messageBox = "messageBox";
    static constexpr const char* cancelButton = "cancelButton";
    static constexpr const char* downloadButton = "downloadButton";

    // The finished check; null while it runs.
    const CCheckUpdate* CheckUpdate() const { return m_checkUpdate.get(); }
    // What the message box shows for a message of the check: each fix's marker byte as a bullet.
    static std::string DisplayText(const std::string& message);

    // Actions.
    void Cancel();
    void Download();

protected:
    platform::ui::Window::Handlers Handlers() override;
    void AwakeFromNib() override;

private:
    // What the worker and the window share; the window lets go of it when it goes.
    struct Pending {
        std::atomic<bool> abort{false};
        VLUpdateWindowControllerV1* owner = nullptr;  // read and cleared on the UI thread only
        std::unique_ptr<CCheckUpdate> check;
    };
    void TakeResult();

    std::shared_ptr<Pending> m_pending;
    std::thread m_worker;
    std::unique_ptr<CCheckUpdate> m_checkUpdate;
};
