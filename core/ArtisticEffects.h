// The library object: the factory of the effects and the door to the frame processor, the preset
// saver, help and the services object.
#pragma once

#include "core/Interfaces.h"
#include "core/MultiLingual.h"
#include "core/ObjectBase.h"

class CArtisticEffects : public DLLDependentObject, public IEffectLibrary, public CMultiLingualBase {
public:
    CArtisticEffects();
    ~CArtisticEffects() override = default;

    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    unsigned long AddRef() override;
    unsigned long Release() override;
    const char* GetName() override;
    IVideoEffect* CreateEffect(unsigned index) override;
    void OpenHelp(OpaqueWindowPtr* window, unsigned topic) override;
    IProductServices* GetProductServices() override;
    IFrameProcessor* GetFrameProcessor() override;
    IPresetSaver* GetPresetSaver() override;

    static constexpr const char* kLibraryName = "Vorlaid Easel Works";
    static constexpr const char* kProductTitle = "Vorlaid Easel Works for Mac 3.0";

private:
    void RegisterWithServices();

    CRefCount m_nRefCount;
};
