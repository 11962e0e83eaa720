// Which effects were used since the library was loaded, and the reporter that would save them as
// day counts in the product's preference file and send the counts to the maker's site. The library
// never starts the reporter: the marks stay in memory.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/VLString.h"

class CProductServices;
struct FrameParams;

// One saved record of an effect.
struct UsageData {
    VLString lastDate;  // "yyyy.mm.dd", local time
    VLString hostName;
    int32_t days = 0;
};

class UsageStatistics {
public:
    // `services` is where the records are kept; it outlives this object.
    explicit UsageStatistics(CProductServices* services) : m_services(services) {}
    // Stops a running reporter: a request under way is dropped, the last save made.
    ~UsageStatistics();
    UsageStatistics(const UsageStatistics&) = delete;
    UsageStatistics& operator=(const UsageStatistics&) = delete;

    void SetSKUName(const VLString& name);
    void SetHostName(const VLString& name);
    // The list becomes `names` and every mark is reset to 0.
    void SetEffectList(const std::vector<VLString>& names);
    // Marks an effect as used, adding it when it is new.
    void AddUsageStatistics(const VLString& name, FrameParams* frame);
    // Asks the reporter to send the saved counts.
    void PushToServer() { m_needPushToServer = true; }

    std::map<VLString, int32_t> Uses() const;
    VLString SKUName() const;
    VLString HostName() const;
    std::vector<VLString> EffectsList() const;

    // The reporter. It reports to `site` (an https address), trusting only `caFile` when it is not
    // empty; set it before the start. Start runs InnerThreadProc on a thread of its own; false when
    // one runs already.
    void SetServer(const std::string& site, const std::string& caFile);
    bool StartReporter();
    void InnerThreadProc();
    // Adds a day to every used effect not yet counted today, and resets the marks.
    void SaveToRegistry();
    void LoadFromRegistry(std::map<VLString, UsageData>& out);
    void DoPushToServer();
    // Sends one effect's count: true when the site answered with success (2xx).
    bool DoURLRequest(const VLString& effect, int days, const VLString& host);

    // Today as "yyyy.mm.dd" in local time, of the clock (time(nullptr) unless a test sets another).
    static VLString GetTodayDate();
    static void SetClock(std::function<time_t()> clock);

    // How often the worker saves, in seconds of its clock.
    static constexpr int kSaveInterval = 600;

private:
    VLString GetRegistryKey32(const VLString& domain, const VLString& key);
    bool SetRegistryKey32(const VLString& domain, const VLString& key, const VLString& value);
    bool Stopping() const { return m_stop.load(); }

    CProductServices* m_services;
    mutable std::mutex m_lock;  // the marks and texts below, shared with the worker
    std::map<VLString, int32_t> m_uses;
    std::thread m_thread;
    VLString m_skuName;
    VLString m_hostName;
    VLString m_email;
    std::vector<VLString> m_effectsList;
    std::atomic<bool> m_endInnerThread{false};
    std::atomic<bool> m_needPushToServer{false};
    std::atomic<bool> m_stop{false};
    std::mutex m_sleepLock;
    std::condition_variable m_wake;
    std::string m_site;
    std::string m_caFile;
};
