// Effect presets: the saver a host drives (file panels, alerts) and the XML file format.
//
// A preset file is an XML document whose root element "Preset" carries the preset's, the library's
// and the effect's names, with one "parameter" element per value. Its type (extension) names the
// library's collection and the effect: "fxpewkb" is a Charcoal preset of this library.
#pragma once

#include "core/Interfaces.h"
#include "core/ObjectBase.h"

class TiXmlElement;
class IEffectData;

class CPresetSaver : public IPresetSaver {
public:
    CPresetSaver() = default;
    virtual ~CPresetSaver() = default;
    CPresetSaver(const CPresetSaver&) = delete;
    CPresetSaver& operator=(const CPresetSaver&) = delete;

    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    unsigned long AddRef() override;
    unsigned long Release() override;

    // 0 when a valid preset was read into `preset`, 1 otherwise. `window` and `path` are not used.
    int Load(OpaqueWindowPtr* window, IEffectLibrary* library, unsigned effect, CEffectPreset* preset, char* path) override;
    // 0 when the preset file was written, 1 otherwise.
    int Save(OpaqueWindowPtr* window, IEffectLibrary* library, unsigned effect, CEffectPreset* preset, char* path) override;

    // The file type of an effect's presets into a buffer of 20 bytes: "fxp", the collection's code
    // and 'a' + the effect's index; "prs" for a null library name.
    static void GetEffectExtension(const char* libraryName, unsigned effect, char* extension);
    static bool ValidatePreset(IEffectLibrary* library, unsigned effect, CEffectPreset* preset);

private:
    CRefCount m_nRefCount;
};

class CPresetSerializer {
public:
    static bool Save(const char* path, CEffectPreset* preset);
    static bool Load(const char* path, CEffectPreset* preset);
    static void Add(TiXmlElement* presetElement, CEffectPreset* preset, IEffectData* unused);
    static bool Get(TiXmlElement* presetElement, CEffectPreset* preset, IEffectData* unused);
};

// Whether the record is one a saver can write: a count within 0..100 and a terminated preset name.
bool IsWellFormedPreset(const CEffectPreset* preset);
