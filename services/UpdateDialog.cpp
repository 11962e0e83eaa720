/*
 * Runs the update window without blocking the UI thread. AwakeFromNib shows a waiting text and
 * starts a worker that makes the request; the worker posts back to the UI thread, where TakeResult
 * fills in the message and decides on the download button. Both sides share a Pending record
 * through a shared pointer, so a result that arrives after the window is gone finds a null owner
 * and does nothing.
 */
#include "services/UpdateDialog.h"

#include "platform/bundle/Bundle.h"
#include "platform/launch/Launch.h"
#include "services/InfoDialog.h"
#include "services/ProductServices.h"

using platform::ui::Window;

// When the layout cannot be loaded the result is still a controller, not null, but one without a
// window.
std::unique_ptr<VLBaseWindowControllerV1> NewUpdateWindowController(CProductServices* services) {
    return VLBaseWindowControllerV1::New<VLUpdateWindowControllerV1>(services);
}

// Clearing owner turns an already posted result into a no-op, and raising abort asks a running
// request to end early. The join is required: destroying a thread that is still joinable
// terminates the process.
VLUpdateWindowControllerV1::~VLUpdateWindowControllerV1() {
    if (m_pending) {
        m_pending->owner = nullptr;
        m_pending->abort = true;
    }
    if (m_worker.joinable())
        m_worker.join();
}

Window::Handlers VLUpdateWindowControllerV1::Handlers() {
    return {
        {"cancel", [this] { Cancel(); }},
        {"download", [this] { Download(); }},
    };
}

std::string VLUpdateWindowControllerV1::DisplayText(const std::string& message) {
    static const std::string marker = "\x0A\x20\xEF\x20";
    std::string text;
    size_t from = 0;
    // A lone 0xEF before a space is not valid UTF-8, so markers are replaced before ValidUTF8
    // runs. "One", a marker and "Two" become "One", a new line, a bullet and "Two".
    for (size_t at; (at = message.find(marker, from)) != std::string::npos; from = at + marker.size())
        text += message.substr(from, at - from) + "\n \u2022 ";
    return platform::ui::ValidUTF8(text + message.substr(from));
}

void VLUpdateWindowControllerV1::AwakeFromNib() {
    Window* window = GetWindow();
    CProductServices* s = m_services;
    if (CFBundleRef bundle = s->GetResourceBundle()) {
        const std::string logo = bundle->ResourcePath("logo", "png");
        if (!logo.empty())
            window->SetImage(logoButton, logo);
    }
    window->SetTitle(platform::ui::ValidUTF8(std::string("Update ") + s->GetProductName()));
    window->SetText(messageBox, "Checking for updates\u2026");
    window->SetHidden(downloadButton, true);

    // The request may take seconds: it runs on a worker and the window takes its result later.
    m_pending = std::make_shared<Pending>();
    m_pending->owner = this;
    m_pending->check = std::make_unique<CCheckUpdate>(nullptr);
    m_pending->check->SetServer(s->GetMakerSite(), s->GetBundleInfoString("VLCAFile"), &m_pending->abort);
    const char* urlName = s->GetProductUrlName();
    const char* host = s->GetHostName();
    // The texts are copied on the UI thread, so the worker never reads the services object.
    // `named` keeps a null URL name apart from an empty one. The captured shared pointer keeps the
    // check and its abort flag alive for the whole request.
    m_worker = std::thread([pending = m_pending, urlName = std::string(urlName ? urlName : ""),
                            named = urlName != nullptr, host = std::string(host ? host : ""),
                            build = s->GetProductVersion()->nBuild] {
        pending->check->ReadDataFromInternet(named ? urlName.c_str() : nullptr, host.c_str(), build);
        platform::ui::PostToUIThread([pending] {
            if (pending->owner)
                pending->owner->TakeResult();
        });
    });
}

void VLUpdateWindowControllerV1::TakeResult() {
    // Posting this call is the worker's last step, so the join hardly waits.
    if (m_worker.joinable())
        m_worker.join();
    m_checkUpdate = std::move(m_pending->check);
    m_pending->owner = nullptr;
    m_pending.reset();
    Window* window = GetWindow();
    window->SetText(messageBox, DisplayText(m_checkUpdate->Message()));
    // Only an address that may be opened gets a button.
    window->SetHidden(downloadButton, !(m_checkUpdate->IsUpdateAvailable() && !m_checkUpdate->DownloadAddress().empty()));
}

void VLUpdateWindowControllerV1::Download() {
    if (m_checkUpdate && m_checkUpdate->IsUpdateAvailable() && !m_checkUpdate->DownloadAddress().empty())
        platform::OpenURL(m_checkUpdate->DownloadAddress());
    Close();
}

void VLUpdateWindowControllerV1::Cancel() {
    // Nobody waits for the answer any more: the connection is dropped.
    if (m_pending)
        m_pending->abort = true;
    Close();
}
