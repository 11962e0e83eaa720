// The option flags over the preference store.
#include "services/ProductServices.h"

// As in the other setters, memory changes first and keeps the new value even if the write fails;
// the result tells only whether it was stored.
bool CProductServices::SetDragVertical(bool value) {
    m_bDragVertical = value;
    return SetRegistryKey("Common", "Knobs Drag Vertical", value ? "yes" : "no");
}

bool CProductServices::SetCropOverscan(bool value) {
    m_bCropOverscan = value;
    return SetRegistryKey("Common", "Crop Overscan", value ? "yes" : "no");
}

bool CProductServices::SetForcedCPUForAll(bool value) {
    m_bForcedCPUForAll = value;
    return SetRegistryKey("Common", "Forced CPU", value ? "yes" : "no");
}

bool CProductServices::SetForcedCPUForCurrent(bool value) {
    m_bForcedCPUForCurrent = value;
    // The key is the same as for all products; the domain separates them. A product titled "Glow
    // 2" is stored in com.vorlaid.glow2.plist.
    return SetRegistryKey(GetProductName(), "Forced CPU", value ? "yes" : "no");
}

// A flag whose key is found nowhere keeps its value.
void CProductServices::UpdateGPUFlags() {
    bool flag = false;
    if (ReadFlag("Common", "Forced CPU", &flag))
        m_bForcedCPUForAll = flag;
    if (ReadFlag(GetProductName(), "Forced CPU", &flag))
        m_bForcedCPUForCurrent = flag;
}

// SetProductInfo calls this after setting the title, because the title decides which file holds
// the product's own flag.
bool CProductServices::ReloadPreferences() {
    bool flag = false;
    if (ReadFlag("Common", "Knobs Drag Vertical", &flag))
        m_bDragVertical = flag;
    if (ReadFlag("Common", "Crop Overscan", &flag))
        m_bCropOverscan = flag;
    UpdateGPUFlags();
    return true;
}
