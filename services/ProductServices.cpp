#include "services/ProductServices.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

#include "core/ObjectBase.h"
#include "core/Startup.h"
#include "platform/bundle/Bundle.h"
#include "platform/launch/Launch.h"
#include "services/WindowController.h"

#ifndef EASEL_MAKER_SITE
#define EASEL_MAKER_SITE "https://www.vorlaid.com/"
#endif

CProductServices* g_pProductServices = nullptr;

namespace {

// Created at load, fourth of the start-up steps. It lives for the process; only when the bundle is
// unloaded without a library object ever having been made (the one case a loader may unload it) is
// it destroyed, so repeated loading and unloading does not leak it.
struct ProductServicesInit {
    ProductServicesInit() {
        g_pProductServices = new (std::nothrow) CProductServices();
        StartupRecord(StartupStep::ProductServices);
    }
    ~ProductServicesInit() {
        if (DLLDependentObject::m_nInstanceCount.load() == 0 && g_pProductServices && !g_pProductServices->GetEffectsLibrary()) {
            delete g_pProductServices;
            g_pProductServices = nullptr;
        }
    }
};
EASEL_STARTUP(EASEL_STARTUP_PRIORITY_SERVICES) ProductServicesInit g_productServicesInit;

// Copies at most `limit` bytes of `text` (null counts as empty) and terminates.
void CopyText(char* to, size_t limit, const char* text) {
    size_t n = text ? strnlen(text, limit) : 0;
    if (n)
        std::memcpy(to, text, n);
    to[n] = 0;
}

}  // namespace

IProductServices* GetLibProductServices() {
    if (!g_pProductServices)
        return nullptr;
    void* out = nullptr;
    if (g_pProductServices->QueryInterface(IID_ProductServices, &out) != S_OK)
        return nullptr;
    return static_cast<IProductServices*>(out);
}

CProductServices::CProductServices() { m_hostInfo.SetHostInfo(HostInfo{"", "", 0, 0}); }

CProductServices::~CProductServices() {
    // Only reached if someone deletes the object outright; Release never does.
    delete m_pWindowController;
    if (m_bOwnsResourceBundle)
        platform::BundleRelease(m_pResourceBundle.load());
    if (m_pHost)
        m_pHost->Release();
    for (IEffectLibrary* library : m_keptLibraries)
        library->Release();
}

HRESULT CProductServices::QueryInterface(const _GUID& iid, void** out) {
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ProductServices) || IsEqualIID(iid, IID_ProductServicesGPU)) {
        *out = static_cast<IProductServicesGPU*>(this);
    } else if (IsEqualIID(iid, IID_ProductServices2) || IsEqualIID(iid, IID_ProductServices3) ||
               IsEqualIID(iid, IID_ProductServices4) || IsEqualIID(iid, IID_ProductServices5)) {
        *out = static_cast<IProductServices5*>(this);
    } else if (IsEqualIID(iid, IID_ProductStatistics)) {
        *out = static_cast<IProductStatistics*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

unsigned long CProductServices::AddRef() { return static_cast<unsigned long>(m_nRefCount.fetch_add(1) + 1); }

// The object lives for the process: a count that reaches zero does not destroy it.
unsigned long CProductServices::Release() {
    int32_t before = m_nRefCount.fetch_sub(1);
    return static_cast<unsigned long>(before - 1 > 0 ? before - 1 : 0);
}

int CProductServices::Init(CFBundleRef, IEffectLibrary* library, unsigned) {
    {
        // Libraries may be created on several host threads at once.
        CCritSectLock lock(m_lock);
        if (library) {
            // A library kept before is not released: every library handed here stays alive for the
            // process, held here.
            library->AddRef();
            m_keptLibraries.push_back(library);
            m_pEffectsLibrary = library;
        }
        bool flag = false;
        m_bDragVertical = ReadFlag("Common", "Knobs Drag Vertical", &flag) && flag;
        flag = false;
        m_bCropOverscan = ReadFlag("Common", "Crop Overscan", &flag) && flag;
        m_bForcedCPUForCurrent = false;
        m_bForcedCPUForAll = false;
        if (!m_pResourceBundle)
            m_pResourceBundle = MakeResourceBundle(&m_bOwnsResourceBundle);
    }
    // Outside the lock: the check may wait on the user.
    CheckMonitoringReports();
    return 1;
}

CFBundleRef CProductServices::MakeResourceBundle(bool* owned) {
    char path[260] = {0};
    CFBundleRef bundle = nullptr;
    if (GetResourcesBundlePath(path, 259))
        bundle = platform::BundleCreate(path);
    if (bundle && !bundle->ResourcePath("logo", "png").empty()) {
        *owned = true;
        return bundle;
    }
    platform::BundleRelease(bundle);
    *owned = false;
    return platform::BundleGetMainBundle();
}

bool CProductServices::SetProductInfo(const char* title, const VLProductVersion* version) {
    if (title) {
        CCritSectLock lock(m_lock);
        // Every library sets the same title; it is written only when it changes, so a reader of the
        // name on another thread never sees it half written.
        if (std::strncmp(m_szProductTitle, title, sizeof m_szProductTitle - 1) != 0)
            CopyText(m_szProductTitle, sizeof m_szProductTitle - 1, title);
        m_usageStatistics.SetSKUName(VLString(m_szProductTitle));
    }
    if (version)
        m_productVersion = *version;
    ReloadPreferences();
    return true;
}

void CProductServices::InfoDialog(OpaqueWindowPtr* window, bool hideKnobs) { ShowInfoDialog(nullptr, window, hideKnobs); }

void CProductServices::InfoDialog(const char* effectName, OpaqueWindowPtr* window, bool hideKnobs) {
    ShowInfoDialog(effectName, window, hideKnobs);
}

void CProductServices::SetLanguage(const char*) {}

void CProductServices::SetInfoDialogOptions(unsigned mask, bool remove) {
    if (remove)
        m_nCallerOptions &= ~mask;
    else
        m_nCallerOptions |= mask;
}

void CProductServices::SetInternalInfoDialogOptions(unsigned mask, bool remove) {
    if (remove)
        m_nInEffectOptions &= ~mask;
    else
        m_nInEffectOptions |= mask;
}

bool CProductServices::ForceUseCPU() { return m_bForcedCPUForCurrent || m_bForcedCPUForAll; }

void CProductServices::SetWebHelpName(const char* name) { CopyText(m_szWebHelpName, sizeof m_szWebHelpName - 1, name); }

void CProductServices::UpdateUsageStatistics(const char* effectName, FrameParams*) {
    if (!effectName)
        return;
    CCritSectLock lock(m_lock);
    m_usageStatistics.Use(effectName);
}

void CProductServices::SetEffectsList(const char** names, int count) {
    if (!names || count <= 0)
        return;
    CCritSectLock lock(m_lock);
    m_usageStatistics.SetEffectList(names, count);
}

CFBundleRef CProductServices::GetResourceBundle() { return m_pResourceBundle; }

const char* CProductServices::TranslateCommon(EffectLangItemType, const char* key, const char* defaultText) {
    return defaultText ? defaultText : key;
}

const char* CProductServices::GetProductName() { return m_szProductTitle[0] ? m_szProductTitle : "Untitled"; }

VLProductVersion* CProductServices::GetProductVersion() { return &m_productVersion; }

unsigned CProductServices::GetInfoDialogOptions() { return m_nInEffectOptions; }

bool CProductServices::GetForcedCPUForCurrent() { return m_bForcedCPUForCurrent; }

bool CProductServices::GetForcedCPUForAll() { return m_bForcedCPUForAll; }

IEffectLibrary* CProductServices::GetEffectsLibrary() { return m_pEffectsLibrary; }

bool CProductServices::GetResourcesBundlePath(char* buffer, int size) {
    if (!buffer || size <= 0)
        return false;
    std::string image;
    bool isMain = true;
    // The first loaded image is the main program; the library's own is looked for among the others.
    if (!platform::ImageOfAddress(reinterpret_cast<const void*>(&GetLibProductServices), &image, &isMain) || isMain)
        return false;
    std::string folder = platform::RemoveLastPathComponents(image, 3);
    if (folder.empty() || folder.size() + 1 > static_cast<size_t>(size))
        return false;
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return true;
}

std::string CProductServices::GetMakerSite() {
    if (CFBundleRef bundle = GetResourceBundle()) {
        std::ifstream in(bundle->Folder() + "/Contents/Info.plist", std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string site;
        if (auto info = platform::plist::Dictionary::Parse(data.data(), data.size());
            info && info->GetString("VLMakerSite", &site) && !site.empty())
            return site;
    }
    return EASEL_MAKER_SITE;
}

void CProductServices::GoToSite() { platform::OpenURL(GetMakerSite()); }

bool CProductServices::ReadFlag(const char* domain, const char* key, bool* value) {
    char buffer[60] = {0};
    if (!GetRegistryKey(domain, key, buffer, 59))
        return false;
    *value = buffer[0] == 'y';
    return true;
}
