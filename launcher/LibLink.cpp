/*
 * Finds a bundle on disk, opens its shared object and asks it for the library object that the rest
 * of the launcher uses. The constructor makes that search through Init, which takes the first
 * candidate LoadBundle can open, and then passes the host information on. Handle, library pointer
 * and folder are shared state: the library pointer is valid only while the handle is open, so Free
 * gives them up in that order.
 */
#include "launcher/LibLink.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/folders/Folders.h"
#include "platform/launch/Launch.h"

CLibLink::CLibLink(const char* productFolder, const char* bundleName, const Describe& describe) {
    Init(productFolder, bundleName);
    if (!m_pLibrary || !describe)
        return;
    // The reference GetProductServices adds is kept: the services object lives for the process.
    if (IProductServices* services = m_pLibrary->GetProductServices())
        services->SetHostInfo(describe(m_folder));
}

CLibLink::~CLibLink() { Free(); }

void CLibLink::Init(const char* productFolder, const char* bundleName) {
    // With a handle open but no library obtained, a second call skips the search and asks the same
    // image again.
    if (m_pLibrary)
        return;
    using platform::folders::Domain;
    const std::string name = bundleName;
    for (Domain domain : {Domain::Local, Domain::User}) {
        const std::string support = platform::folders::ApplicationSupportFolder(domain);
        // A bundle that is present but fails to load does not end the search; the next folder is
        // still tried.
        if (!m_pBundle && !support.empty())
            m_pBundle = LoadBundle(support + "/" + productFolder + "/" + name);
    }
    if (!m_pBundle) {
        const std::string beside = GetCurrentBundlePath();
        if (!beside.empty())
            m_pBundle = LoadBundle(beside + "/" + name);
    }
    if (!m_pBundle) {
        std::printf("[Vorlaid] Couldn't load %s \n", bundleName);
        std::fflush(stdout);
        return;
    }
    if (auto get = reinterpret_cast<GetEffectsLibraryProc>(dlsym(m_pBundle, "GetEffectsLibrary"))) {
        m_pLibrary = get();
    } else {
        std::printf("[Vorlaid] %s has no GetEffectsLibrary\n", bundleName);
        std::fflush(stdout);
        // No library is held at this point, so Free only tries to close the handle.
        Free();
    }
}

void* CLibLink::LoadBundle(const std::string& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder + "/Contents", error))
        return nullptr;
    // The executable is named after the bundle: "X.bundle" holds Contents/x86_64-linux/X.so.
    const std::string stem = std::filesystem::path(folder).stem().string();
    const std::string path = folder + "/Contents/x86_64-linux/" + stem + ".so";
    const int fd = platform::OpenTrustedProgram(path);
    if (fd < 0)
        return nullptr;
    ::close(fd);
    // Loaded by its name, so that the library finds its bundle from its own path: the rule above
    // holds for every folder on the way, so nobody else can have put another file there since.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::printf("[Vorlaid] %s\n", dlerror());
        return nullptr;
    }
    // Set only after a successful load, so a refused candidate leaves no folder behind.
    m_folder = folder;
    return handle;
}

std::string CLibLink::GetCurrentBundlePath() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.has_parent_path())
        return std::string();
    // For "/opt/app/bin/launcher" this gives "/opt/app".
    return program.parent_path().parent_path().string();
}

bool CLibLink::CanUnloadLibrary() {
    if (!m_pBundle)
        return false;
    auto canUnload = reinterpret_cast<CanUnloadDLLNowProc>(dlsym(m_pBundle, "CanUnloadDLLNow"));
    // A library without the export counts as unloadable.
    return !canUnload || canUnload();
}

void CLibLink::Free() {
    if (m_pLibrary) {
        // Release runs code inside the image, so it must come before dlclose. If the library then
        // refuses to unload, handle and folder stay set and a later Init reuses them.
        m_pLibrary->Release();
        m_pLibrary = nullptr;
    }
    if (CanUnloadLibrary()) {
        dlclose(m_pBundle);
        m_pBundle = nullptr;
        m_folder.clear();
    }
}
