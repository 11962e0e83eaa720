/*
 * Implements the object through which a host gets effects, a frame processor, a preset saver and
 * help. Its constructor registers it with the services object, if there is one, and sends along
 * the effect names, which it collects by creating the effects through the same CreateEffect that
 * callers use. Interface queries succeed for a few fixed identifiers, one of them only while
 * multilingual support is enabled.
 */
#include "core/ArtisticEffects.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/FrameProcessor.h"
#include "core/Presets.h"
#include "core/Version.h"
#include "effects/EffectTable.h"
#include "services/ProductServices.h"

CArtisticEffects::CArtisticEffects() { RegisterWithServices(); }

// Hands the services object this library, the product and the names of the effects.
void CArtisticEffects::RegisterWithServices() {
    IProductServices* services = GetLibProductServices();
    if (!services)
        return;
    services->Init(nullptr, this, 20);
    services->SetProductInfo(kProductTitle, &g_VersionInf);
    services->SetInfoDialogOptions(0x20, false);

    void* out = nullptr;
    if (services->QueryInterface(IID_ProductServices3, &out) == S_OK && out) {
        IProductServices3* services3 = static_cast<IProductServices3*>(out);
        services3->SetWebHelpName("EaselWorks");
        services3->Release();
    }

    // Cleared so that the pointer left by the previous query cannot pass for an answer to this
    // one.
    out = nullptr;
    if (services->QueryInterface(IID_ProductStatistics, &out) == S_OK && out) {
        IProductStatistics* statistics = static_cast<IProductStatistics*>(out);
        unsigned count = 0;
        // Counts by creating effects until one comes back null, so indices must run without gaps:
        // a null at 3 gives a count of 3, whatever index 4 holds.
        while (IVideoEffect* effect = CreateEffect(count)) {
            effect->Release();
            ++count;
        }
        std::vector<std::string> copies;
        copies.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            IVideoEffect* effect = CreateEffect(i);
            if (!effect)
                break;
            const char* name = effect->GetName();
            // Copied because the effect that supplied the name is released next; a null name
            // becomes an empty entry, which keeps later names at their index.
            copies.emplace_back(name ? name : "");
            effect->Release();
        }
        // Pointers are taken only once copies is complete, since growth could move the strings,
        // and copies must outlive the SetEffectsList call.
        std::vector<const char*> names;
        for (const std::string& copy : copies)
            names.push_back(copy.c_str());
        statistics->SetEffectsList(names.data(), static_cast<int>(names.size()));
        statistics->Release();
    }
    // The library and its effects keep what GetLibProductServices gave: the services object lives
    // for the process.
}

HRESULT CArtisticEffects::QueryInterface(const _GUID& iid, void** out) {
    // Nothing to write a failure into, so there is nothing to answer with but a failure.
    if (!out)
        return E_FAIL;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_EffectLibrary))
        return AnswerInterface(this, static_cast<IEffectLibrary*>(this), out);
    if (IsEqualIID(iid, IID_IMultiLingual) && IsMultiLingualEnabled())
        return AnswerInterface(this, static_cast<IMultiLingual*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
}

unsigned long CArtisticEffects::AddRef() { return m_nRefCount.Increment(); }

unsigned long CArtisticEffects::Release() { return ReleaseObject(m_nRefCount, this); }

const char* CArtisticEffects::GetName() { return kLibraryName; }

// An exception while making an effect becomes null, which callers cannot tell from an index past
// the end.
IVideoEffect* CArtisticEffects::CreateEffect(unsigned index) {
    try {
        return CreateEffectAt(index);
    } catch (...) {
        return nullptr;
    }
}

void CArtisticEffects::OpenHelp(OpaqueWindowPtr* window, unsigned topic) {
    if (IProductServices* services = GetLibProductServices()) {
        services->OpenHelp(window, topic, false);
        services->Release();
    }
}

IProductServices* CArtisticEffects::GetProductServices() { return GetLibProductServices(); }

// With nothrow, a failed allocation here or in GetPresetSaver returns null instead of throwing.
IFrameProcessor* CArtisticEffects::GetFrameProcessor() { return new (std::nothrow) FrameProcessor(); }

IPresetSaver* CArtisticEffects::GetPresetSaver() { return new (std::nothrow) CPresetSaver(); }
