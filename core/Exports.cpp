// The bundle's two exported functions: the only symbols it makes visible.
#include <new>

#include "core/ArtisticEffects.h"

#define EASEL_EXPORT extern "C" __attribute__((visibility("default")))

EASEL_EXPORT IEffectLibrary* GetEffectsLibrary() {
    try {
        CArtisticEffects* library = new CArtisticEffects();
        return library;
    } catch (...) {
        // new frees what it took when the constructor throws.
        return nullptr;
    }
}

EASEL_EXPORT bool CanUnloadDLLNow() { return DLLDependentObject::m_nInstanceCount.load() == 0; }
