// The library-wide services object: product and host information, option flags, help, dialogs and
// the usage marks. One instance is created at load and lives for the process.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/Interfaces.h"
#include "core/VLString.h"
#include "platform/folders/Folders.h"
#include "platform/plist/PropertyList.h"
#include "services/UsageStatistics.h"

class CWindowController;

// A lock the holding thread may enter again: setting the extended host information sets the basic
// one inside the same lock.
class CCritSect {
public:
    void Enter() { m_criticalRegion.lock(); }
    void Leave() { m_criticalRegion.unlock(); }

private:
    std::recursive_mutex m_criticalRegion;
};

class CCritSectLock {
public:
    explicit CCritSectLock(CCritSect& lock) : m_lock(lock) { m_lock.Enter(); }
    ~CCritSectLock() { m_lock.Leave(); }
    CCritSectLock(const CCritSectLock&) = delete;
    CCritSectLock& operator=(const CCritSectLock&) = delete;

private:
    CCritSect& m_lock;
};

class CProductServices : public IProductServicesGPU, public IProductServices5, public IProductStatistics {
public:
    // The stored host information.
    class CHostInfoEx {
    public:
        CHostInfoEx();
        void SetHostInfo(const HostInfo& info);
        void SetHostInfoEx(const HostInfoEx& info);
        void Fill(HostInfoEx* info) const;

        VLString m_HostName;
        VLString m_HelpFile;
        uint32_t m_dwCaps = 0;
        uint32_t m_InstanceID = 0;
        VLProductVersion m_NLEVersion = {0, 0, 0, nullptr};
        VLString m_CopyRight;
    };

    CProductServices();
    virtual ~CProductServices();
    CProductServices(const CProductServices&) = delete;
    CProductServices& operator=(const CProductServices&) = delete;

    // IUnknown, shared by the three interface parts.
    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    unsigned long AddRef() override;
    unsigned long Release() override;

    // IProductServices
    int SetHost(IVideoHost* host, char* hostName) override;
    int Reserved2() override { return 0; }
    int Reserved3() override { return 0; }
    int Reserved4() override { return 0; }
    int Reserved5() override { return 0; }
    int Init(CFBundleRef bundle, IEffectLibrary* library, unsigned count) override;
    bool SetProductInfo(const char* title, const VLProductVersion* version) override;
    void InfoDialog(OpaqueWindowPtr* window, bool hideKnobs) override;
    bool KnobsDragVertical() override { return m_bDragVertical; }
    void OpenHelp(OpaqueWindowPtr* window, unsigned topic, bool unused) override;
    void SetLanguage(const char* language) override;
    bool CropOverscan() override { return m_bCropOverscan; }
    void SetInfoDialogOptions(unsigned mask, bool remove) override;
    int Reserved14() override { return 0; }
    int SetHostInfo(HostInfo info) override;
    // IProductServicesGPU
    bool ForceUseCPU() override;
    // IProductServices2 to 5
    int Reserved16() override { return 0; }
    int Reserved17() override { return 0; }
    int Reserved18() override { return 0; }
    void SetWebHelpName(const char* name) override;
    int Reserved20() override { return 0; }
    int Reserved21() override { return 0; }
    int Reserved22() override { return 0; }
    int Reserved23() override { return 0; }
    int Reserved24() override { return 0; }
    void InfoDialog(const char* effectName, OpaqueWindowPtr* window, bool hideKnobs) override;
    int Reserved26() override { return 0; }
    void SetHostInfoEx(const HostInfoEx* info) override;
    void GetHostInfoEx(HostInfoEx* info) override;
    int Reserved29() override { return 0; }
    int Reserved30() override { return 0; }
    int Reserved31() override { return 0; }
    int Reserved32() override { return 0; }
    // IProductStatistics
    void UpdateUsageStatistics(const char* effectName, FrameParams* frame) override;
    void SetEffectsList(const char** names, int count) override;

    // Class operations used inside the library.
    virtual CFBundleRef GetResourceBundle();
    virtual const char* TranslateCommon(EffectLangItemType type, const char* key, const char* defaultText);
    virtual const char* GetProductName();
    virtual const char* GetProductUrlName();
    virtual VLProductVersion* GetProductVersion();
    virtual unsigned GetInfoDialogOptions();
    virtual bool GetForcedCPUForCurrent();
    virtual bool GetForcedCPUForAll();
    virtual IVideoHost* GetHost();
    virtual IEffectLibrary* GetEffectsLibrary();
    virtual bool SetDragVertical(bool value);
    virtual bool SetCropOverscan(bool value);
    virtual bool SetForcedCPUForCurrent(bool value);
    virtual bool SetForcedCPUForAll(bool value);
    virtual const char* GetHostName();
    virtual void UpdateGPUFlags();
    virtual bool GetResourcesBundlePath(char* buffer, int size);
    virtual void ShowInfoDialog(const char* effectName, OpaqueWindowPtr* window, bool hideKnobs);
    virtual void GoToSite();
    virtual bool SetRegistryKey(const char* domain, const char* key, const char* value);
    virtual bool GetRegistryKey(const char* domain, const char* key, char* buffer, int size);
    virtual void SetInternalInfoDialogOptions(unsigned mask, bool remove);

    // Helpers.
    bool ReloadPreferences();

    // The preference files. A domain's file is "com.vorlaid.<normalised domain>.plist".
    // The domain's letters (lower-cased), digits, "-", "." and "_" into `out` of `size` bytes;
    // false, with `out` empty, when they do not fit.
    static bool Normalize(char* out, size_t size, const char* domain);
    // The file `fileName` of a preferences folder when it holds a dictionary; nothing otherwise.
    static std::optional<platform::plist::Dictionary> GetDictionaryAtDomain(platform::folders::Domain folderDomain,
                                                                            const char* fileName);
    // The text value of `key` in that file; false when the file, the key or a text value is missing.
    static bool GetRegistryKeyAtDomain(platform::folders::Domain folderDomain, const char* fileName, const char* key,
                                       std::string* value);
    // Gives the open file `file` the owner, group and permission bits of `folder`; leaves it as it
    // is when the folder's status cannot be read.
    static void FixPermissions(int file, const std::string& folder);
    void CheckMonitoringReports();
    CFBundleRef MakeResourceBundle(bool* owned);
    const char* GetWebHelpName() const { return m_szWebHelpName; }
    unsigned GetCallerInfoDialogOptions() const { return m_nCallerOptions.load(); }
    UsageStatistics& GetUsageStatistics() { return m_usageStatistics; }
    CCritSect& GetLock() { return m_lock; }
    CHostInfoEx& HostInformation() { return m_hostInfo; }
    // The holder of the open information dialog; null when none.
    CWindowController* GetWindowController() const { return m_pWindowController; }
    // The maker's web site: "VLMakerSite" of the resource bundle's Info.plist, else the built-in one.
    std::string GetMakerSite();

private:
    bool ReadFlag(const char* domain, const char* key, bool* value);

    std::atomic<int32_t> m_nRefCount{0};  // the global pointer holds no reference
    std::atomic<bool> m_bDragVertical{false};
    // Made by the first Init and kept for the process: callers hold it without a reference.
    std::atomic<CFBundleRef> m_pResourceBundle{nullptr};
    bool m_bOwnsResourceBundle = false;
    std::atomic<unsigned> m_nCallerOptions{0x10};
    std::atomic<unsigned> m_nInEffectOptions{0x10};
    std::atomic<bool> m_bCropOverscan{false};
    CHostInfoEx m_hostInfo;
    VLProductVersion m_productVersion = {0, 0, 0, nullptr};
    char m_szProductTitle[260] = {0};
    std::atomic<IEffectLibrary*> m_pEffectsLibrary{nullptr};  // the newest
    std::vector<IEffectLibrary*> m_keptLibraries;             // every one, under m_lock
    std::atomic<bool> m_bForcedCPUForCurrent{false};
    std::atomic<bool> m_bForcedCPUForAll{false};
    IVideoHost* m_pHost = nullptr;
    CCritSect m_lock;
    char m_szWebHelpName[100] = {0};
    UsageStatistics m_usageStatistics;
    CWindowController* m_pWindowController = nullptr;
};

// The one services object, created at load.
extern CProductServices* g_pProductServices;

// The services object's IProductServices, with a reference added on every call.
IProductServices* GetLibProductServices();
