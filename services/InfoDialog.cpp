/*
 * Shows the product's information dialog and, from it, a window with the GPU report.
 * ShowInfoDialog moves to the UI thread, settles which option rows are wanted and replaces the
 * previous controller. AwakeFromNib fills the controls from CProductServices, and
 * UpdateDialogOptions takes out the unwanted rows and shrinks the window, so the option bits must
 * be set before the window is laid out. The check boxes reach the services' setters only through
 * Ok; those keep each flag in memory and in the preference files.
 */
#include "services/InfoDialog.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/VLString.h"
#include "gpu/GPUReport.h"
#include "platform/bundle/Bundle.h"
#include "platform/ui/Panels.h"
#include "services/ProductServices.h"

using platform::ui::Frame;
using platform::ui::Window;

void CProductServices::ShowInfoDialog(const char* effectName, OpaqueWindowPtr* window, bool hideKnobs) {
    // GTK belongs to the thread that runs GLib's main context; a host thread hands the call over.
    const bool named = effectName != nullptr;
    // The lambda carries its own copy of the text and does not depend on the caller's buffer;
    // `named` keeps a null name distinct from an empty one.
    std::string name = named ? effectName : "";
    platform::ui::CallOnUIThread([this, named, name, window, hideKnobs] {
        if (!GetResourceBundle())
            return;
        // Bit 0x01, the knobs row, is forced for this showing while the caller's mask stays as it
        // was: caller options 0x32 with hideKnobs false give 0x33, and 0x33 with hideKnobs true
        // give 0x32.
        m_nInEffectOptions = hideKnobs ? (m_nCallerOptions & ~0x01u) : (m_nCallerOptions | 0x01u);
        delete m_pWindowController;
        // Cleared before the next controller is made, so that an exception on the way leaves no
        // stale pointer to be deleted a second time.
        m_pWindowController = nullptr;
        m_pWindowController = new CWindowController(VLBaseWindowControllerV1::New<VLInfoWindowControllerV3>(this));
        m_pWindowController->SetEffectName(named ? name.c_str() : nullptr);
        m_pWindowController->ShowWindow(window);
    });
}

// ------------------------------------------------------------------------------------------------
// The GPU information window.

void VLGPUInfoWindowControllerV1::AwakeFromNib() {
    Window* window = GetWindow();
    window->SetTitle("GPU Information");
    const VLString report = GPUReportHelper::GetReport<VLString>(m_services->GetEffectsLibrary(), m_services->GetHost());
    window->SetText(messageBox, std::string(report.Data() ? report.Data() : "", report.Size()));
}

// ------------------------------------------------------------------------------------------------
// The information dialog.

Window::Handlers VLInfoWindowControllerV3::Handlers() {
    // The handlers capture this, so they must not be called once the controller is gone.
    return {
        {"ok", [this] { Ok(); }},
        {"cancel", [this] { Cancel(); }},
        {"help", [this] { Help(); }},
        {"goToSite", [this] { GoToSite(); }},
        {"showGpuInfo", [this] { ShowGpuInfo(); }},
        {"showUpdate", [this] { ShowUpdate(); }},
        {"mouseEntered", [this] { MouseEntered(); }},
        {"mouseExited", [this] { MouseExited(); }},
    };
}

std::string VLInfoWindowControllerV3::Translate(int type, const char* key, const char* defaultText) const {
    // TranslateCommon hands back the default, or the key when the default is null, so
    // Translate(10, "OK") yields "OK".
    const char* text = m_services->TranslateCommon(static_cast<EffectLangItemType>(type), key, defaultText);
    return platform::ui::ValidUTF8(text ? text : "");
}

std::string VLInfoWindowControllerV3::FormatVersionString(const VLProductVersion* version) const {
    // Version 3, revision 1, build 42 reads "Version 3.1 Build 42". The pointer must not be null;
    // GetProductVersion returns the address of a member.
    return Translate(5, "Version") + " " + std::to_string(version->nVersion) + "." +
           std::to_string(version->nRevision) + " " + Translate(5, "Build") + " " + std::to_string(version->nBuild);
}

void VLInfoWindowControllerV3::SetEffectName(const char* name) {
    // A name of 300 bytes is cut to 255, which leaves the last byte for the terminator; null
    // becomes an empty name.
    const size_t n = name ? strnlen(name, sizeof m_szEffectName - 1) : 0;
    std::memcpy(m_szEffectName, name ? name : "", n);
    m_szEffectName[n] = 0;
}

void VLInfoWindowControllerV3::AwakeFromNib() {
    // A name set before this runs is lost, so SetEffectName has to come after it.
    m_szEffectName[0] = 0;
    Window* window = GetWindow();
    CProductServices* s = m_services;
    window->SetTitle(Translate(5, "Title", s->GetProductName()));
    window->SetText(productLabel, Translate(5, "ProductName", s->GetProductName()));
    window->SetText(versionLabel, FormatVersionString(s->GetProductVersion()));
    window->SetText(copyrightLabel, Translate(5, "Copyright", s->GetProductVersion()->pCopyRight));
    window->SetText(optionsLabel, Translate(5, "Options", "Options"));
    window->SetText(knobsButton, Translate(5, "Up/Down Knobs Control", "Up / Down mouse control of circular knobs"));
    window->SetChecked(knobsButton, s->KnobsDragVertical());
    window->SetText(cropButton, Translate(5, "Crop Overscan", "Crop Overscan"));
    window->SetChecked(cropButton, s->CropOverscan());
    // Reads the GPU flags from the preference files again, so the two boxes below also show what
    // another process has stored since. The knobs and crop boxes show the values held in memory.
    s->UpdateGPUFlags();
    window->SetText(gpuForThisButton, Translate(5, "Disable GPU for this product", "Disable GPU for this product"));
    window->SetChecked(gpuForThisButton, s->GetForcedCPUForCurrent());
    window->SetText(gpuForAllButton, Translate(5, "Disable GPU for all products", "Disable GPU for all products"));
    window->SetChecked(gpuForAllButton, s->GetForcedCPUForAll());
    window->SetText(gpuDetailsButton, Translate(5, "GPU Details..."));
    window->SetEnabled(gpuDetailsButton, s->GetHost() != nullptr);
    window->SetText(okButton, Translate(10, "OK"));
    window->SetText(cancelButton, Translate(10, "Cancel"));
    window->SetText(helpButton, Translate(10, "Help"));
    UpdateDialogOptions();
    if (CFBundleRef bundle = s->GetResourceBundle()) {
        const std::string logo = bundle->ResourcePath("logo", "png");
        if (!logo.empty())
            window->SetImage(logoButton, logo);
    }
}

// Measures from the control's bottom edge to that of the nearest visible control higher up, so the
// gap between them is included. A control at y 100 with height 18 and neighbours at 124 and 150
// gives 24; with nothing above it, its own 18. Controls on the same y do not count.
double VLInfoWindowControllerV3::HeightWithSpacing(const std::string& control) const {
    const Window* window = GetWindow();
    const Frame frame = window->FrameOf(control);
    double lowest = std::numeric_limits<double>::infinity();
    for (const std::string& id : window->Subviews()) {
        if (id == control || window->Hidden(id))
            continue;
        const double y = window->FrameOf(id).y;
        if (y > frame.y && y < lowest)
            lowest = y;
    }
    return lowest == std::numeric_limits<double>::infinity() ? frame.height : lowest - frame.y;
}

void VLInfoWindowControllerV3::ShiftSubviewsAbove(double y, double delta) {
    Window* window = GetWindow();
    for (const std::string& id : window->Subviews()) {
        const Frame frame = window->FrameOf(id);
        // Hidden controls are moved too, and one whose bottom edge lies exactly at y stays.
        if (frame.y > y)
            window->SetFrameOrigin(id, frame.x, frame.y + delta);
    }
}

double VLInfoWindowControllerV3::HideControl(const std::string& control) {
    // Closes the gap completely: for a control at 100 with height 18 and the next at 124, whatever
    // starts above 118 drops by 24, so the next one lands at 100. The result, -24, is the change
    // in content height.
    const double h = HeightWithSpacing(control);
    const Frame frame = GetWindow()->FrameOf(control);
    ShiftSubviewsAbove(frame.y + frame.height, -h);
    GetWindow()->SetHidden(control, true);
    return -h;
}

void VLInfoWindowControllerV3::UpdateDialogOptions() {
    // Meant for one run per loaded layout: rows are only ever hidden here, and a second run would
    // take their heights off again. Each HideControl measures the frames as the calls before it
    // left them, so the changes in d add up.
    const unsigned options = m_services->GetInfoDialogOptions();
    double d = 0;
    if (!(options & 0x10)) {
        d += HideControl(updateLabel);
        d += HideControl(updateButton);
    }
    if (!(options & 0x20)) {
        // Hidden first, so that HeightWithSpacing does not take it for the neighbour of the check
        // boxes; no height is subtracted for the button itself.
        GetWindow()->SetHidden(gpuDetailsButton, true);
        d += HideControl(gpuForThisButton);
        d += HideControl(gpuForAllButton);
    }
    if (!(options & 0x01))
        d += HideControl(knobsButton);
    if (!(options & 0x02))
        d += HideControl(cropButton);
    // The heading goes only when no row under it is left: options 0x10 hide it, while 0x12 keep it
    // for the crop row.
    if (!(options & (0x01 | 0x02 | 0x20)))
        d += HideControl(optionsLabel);
    // The window takes the height of what is left; its content keeps that height too.
    Window* window = GetWindow();
    window->SetContentHeight(window->ContentHeight() + d);
}

void VLInfoWindowControllerV3::Ok() {
    Window* window = GetWindow();
    CProductServices* s = m_services;
    std::vector<std::string> unsaved;
    // Named by the check boxes the user sees; a hidden row only stores again what it was loaded with.
    auto store = [&](bool written, const char* control) {
        if (!written && !window->Hidden(control))
            unsaved.push_back(window->Text(control));
    };
    // The setter runs before store looks at its result, so a failed write does not keep the later
    // options from being applied.
    store(s->SetDragVertical(window->Checked(knobsButton)), knobsButton);
    store(s->SetCropOverscan(window->Checked(cropButton)), cropButton);
    store(s->SetForcedCPUForCurrent(window->Checked(gpuForThisButton)), gpuForThisButton);
    // Taken before the setter changes the flag. The setter updates memory even when the write
    // fails, so the comparison below detects the user's change either way.
    const bool allBefore = s->GetForcedCPUForAll();
    store(s->SetForcedCPUForAll(window->Checked(gpuForAllButton)), gpuForAllButton);

    if (s->GetForcedCPUForAll() != allBefore) {
        const char* host = s->GetHostName();
        platform::ui::AlertOptions restart;
        restart.parent = window->Native();
        restart.title = platform::ui::ValidUTF8(
            std::string("GPU changes will not take effect for other VorlaidFX collections until you close and restart ") +
            (host && *host ? host : "the application") + ".");
        platform::ui::RunAlert(restart);
    }
    // The options stay in effect for this session; the user learns they will not be remembered.
    if (!unsaved.empty()) {
        platform::ui::AlertOptions failed;
        failed.parent = window->Native();
        failed.title = "These options could not be saved:";
        // Labels are joined one per line, with no line break before the first.
        for (const std::string& option : unsaved)
            failed.message += (failed.message.empty() ? "" : "\n") + option;
        failed.message += "\n\nThey apply until the application quits.";
        failed.message = platform::ui::ValidUTF8(failed.message);
        platform::ui::RunAlert(failed);
    }
    // Comes last because both alerts use this window as their parent.
    Close(true);
}

// Flags are untouched until Ok, so closing is enough to drop the changed check boxes.
void VLInfoWindowControllerV3::Cancel() { Close(false); }

void VLInfoWindowControllerV3::Help() {
    m_services->OpenHelp(reinterpret_cast<OpaqueWindowPtr*>(GetWindow()->Native()), 300, false);
}

void VLInfoWindowControllerV3::GoToSite() { m_services->GoToSite(); }

void VLInfoWindowControllerV3::ShowGpuInfo() {
    // The controller is made at the first click and kept for later ones; if none could be made,
    // the click does nothing.
    if (!m_gpuDetailsDialog)
        m_gpuDetailsDialog = VLBaseWindowControllerV1::New<VLGPUInfoWindowControllerV1>(m_services);
    if (m_gpuDetailsDialog)
        m_gpuDetailsDialog->ShowWindow(GetWindow());
}

void VLInfoWindowControllerV3::ShowUpdate() {
    // With no controller to be had the pointer stays null, so the next click asks again.
    if (!m_updateDialog)
        m_updateDialog = NewUpdateWindowController(m_services);
    if (m_updateDialog)
        m_updateDialog->ShowWindow(GetWindow());
}

void VLInfoWindowControllerV3::MouseEntered() { GetWindow()->SetOpacity(logoButton, 1.0); }

void VLInfoWindowControllerV3::MouseExited() { GetWindow()->SetOpacity(logoButton, 0.7); }
