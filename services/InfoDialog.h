// The information dialog and the GPU information window.
#pragma once

#include <memory>
#include <string>

#include "services/WindowController.h"

// A text window with no actions of its own: AwakeFromNib puts the report into messageBox.
class VLGPUInfoWindowControllerV1 : public VLBaseWindowControllerV1 {
public:
    VLGPUInfoWindowControllerV1() : VLBaseWindowControllerV1("GPUInfo", "gpuInfoWindow") {}

    // Outlet.
    static constexpr const char* messageBox = "messageBox";

protected:
    platform::ui::Window::Handlers Handlers() override { return {}; }
    void AwakeFromNib() override;
};

// An instance serves one call of ShowInfoDialog, which deletes the one before it. Pointers
// obtained from EffectName, GpuDetailsDialog or UpdateDialog end with it and must not be kept
// across showings.
class VLInfoWindowControllerV3 : public VLBaseWindowControllerV1 {
public:
    VLInfoWindowControllerV3() : VLBaseWindowControllerV1("Info", "infoWindow") {}

    // Outlets, by their ids in the layout.
    static constexpr const char* productLabel = "productLabel";
    static constexpr const char* versionLabel = "versionLabel";
    static constexpr const char* copyrightLabel = "copyrightLabel";
    static constexpr const char* logoButton = "logoButton";
    static constexpr const char* optionsLabel = "optionsLabel";
    static constexpr const char* cropButton = "cropButton";
    static constexpr const char* knobsButton = "knobsButton";
    static constexpr const char* gpuForThisButton = "gpuForThisButton";
    static constexpr const char* gpuForAllButton = "gpuForAllButton";
    static constexpr const char* gpuDetailsButton = "gpuDetailsButton";
    static constexpr const char* updateLabel = "updateLabel";
    static constexpr const char* updateButton = "updateButton";
    static constexpr const char* cancelButton = "cancelButton";
    static constexpr const char* helpButton = "helpButton";
    static constexpr const char* okButton = "okButton";

    void SetEffectName(const char* name) override;
    // Points into this object's buffer; it is never null, and empty when no name was given.
    const char* EffectName() const { return m_szEffectName; }

    // The layout arithmetic, bottom-up as the window layer measures it.
    double HeightWithSpacing(const std::string& control) const;
    // A positive delta moves controls up, a negative one down.
    void ShiftSubviewsAbove(double y, double delta);
    // Returns the change in height as a negative number, for the caller to sum; the window itself
    // is not resized here.
    double HideControl(const std::string& control);
    // Reads the option bits from the services, so they have to be in place beforehand.
    void UpdateDialogOptions();

    // The windows made on first use; null before.
    VLGPUInfoWindowControllerV1* GpuDetailsDialog() const { return m_gpuDetailsDialog.get(); }
    VLBaseWindowControllerV1* UpdateDialog() const { return m_updateDialog.get(); }

    // Actions.
    void Ok();
    void Cancel();
    void Help();
    void GoToSite();
    void ShowGpuInfo();
    void ShowUpdate();
    void MouseEntered();
    void MouseExited();

protected:
    platform::ui::Window::Handlers Handlers() override;
    void AwakeFromNib() override;

private:
    // Without a default text the key itself is what the user sees, so keys passed alone must be
    // readable.
    std::string Translate(int type, const char* key, const char* defaultText = nullptr) const;
    std::string FormatVersionString(const VLProductVersion* version) const;

    // Both secondary windows' controllers are owned here and destroyed along with the dialog.
    std::unique_ptr<VLGPUInfoWindowControllerV1> m_gpuDetailsDialog;
    std::unique_ptr<VLBaseWindowControllerV1> m_updateDialog;
    // Holds at most 255 bytes of text and is always terminated.
    char m_szEffectName[256] = {0};
};

// The update window's controller, or null while there is none to make.
std::unique_ptr<VLBaseWindowControllerV1> NewUpdateWindowController(CProductServices* services);
