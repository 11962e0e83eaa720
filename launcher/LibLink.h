// The launcher's link to the bundle: found in the local, then the user's Application Support
// folder, then beside the launcher (the folder above its bin/), loaded at run time by path.
#pragma once

#include <functional>
#include <string>

#include "core/Interfaces.h"

class CLibLink {
public:
    // What the launcher tells the library about itself, given the folder of the bundle it loaded.
    using Describe = std::function<HostInfo(const std::string& bundleFolder)>;

    // Loads the bundle and, with a library obtained, hands `describe`'s host information to its
    // services object.
    CLibLink(const char* productFolder, const char* bundleName, const Describe& describe);
    ~CLibLink();
    CLibLink(const CLibLink&) = delete;
    CLibLink& operator=(const CLibLink&) = delete;

    void Init(const char* productFolder, const char* bundleName);
    // The library, no reference added; null when none was obtained.
    IEffectLibrary* GetLink() const { return m_pLibrary; }
    // The folder of the loaded bundle; empty when none is loaded.
    const std::string& BundleFolder() const { return m_folder; }
    bool CanUnloadLibrary();
    void Free();

    // The folder above the one that holds the running program.
    static std::string GetCurrentBundlePath();

private:
    // Opens the bundle's executable when it passes the trust rule for programs; null otherwise.
    void* LoadBundle(const std::string& folder);

    void* m_pBundle = nullptr;  // the dlopen handle
    IEffectLibrary* m_pLibrary = nullptr;
    std::string m_folder;
};
