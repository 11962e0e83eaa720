/*
 * Keeps a used mark per effect in memory and, once StartReporter has run, turns the marks into
 * saved day counts and sends them on request. The reporter thread calls SaveToRegistry about every
 * ten minutes and once more on stopping; DoPushToServer sends what is already saved, not the marks
 * in memory. m_lock guards the marks and texts and is held only for copying, never during file or
 * network work.
 */
#include "services/UsageStatistics.h"

#include <chrono>
#include <cstdio>

#include "platform/net/Net.h"
#include "services/Help.h"
#include "services/ProductServices.h"

namespace {

std::mutex s_clockLock;
std::function<time_t()> s_clock;

// Appended to the effect's name to form its keys in the SKU's domain: an effect "Blur" has
// "Blurdays", "Blurhostname" and "Blurlastdate".
constexpr const char* kDaysSuffix = "days";
constexpr const char* kHostSuffix = "hostname";
constexpr const char* kDateSuffix = "lastdate";

// Everything but the unreserved characters escaped, so that no value can add or end a key.
std::string Escape(const VLString& value) { return help::PercentEncode(std::string(value.ConstData(), value.Size()), false); }

VLString Text(const char* text) { return VLString(text); }

}  // namespace

// m_stop also aborts a request under way. The join waits for InnerThreadProc's last save, so
// m_services must still be usable here.
UsageStatistics::~UsageStatistics() {
    m_stop = true;
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void UsageStatistics::SetSKUName(const VLString& name) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_skuName = name;
}

void UsageStatistics::SetHostName(const VLString& name) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_hostName = name;
}

void UsageStatistics::SetEffectList(const std::vector<VLString>& names) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_effectsList = names;
    // Names marked earlier but not in the new list disappear too. A name listed twice gets a
    // single mark.
    m_uses.clear();
    for (const VLString& name : names)
        m_uses[name] = 0;
}

void UsageStatistics::AddUsageStatistics(const VLString& name, FrameParams*) {
    std::lock_guard<std::mutex> lock(m_lock);
    // A mark, not a counter: ten uses leave the same 1. A name outside the effect list shows up in
    // Uses but gets no saved record, because LoadFromRegistry walks only that list.
    m_uses[name] = 1;
}

std::map<VLString, int32_t> UsageStatistics::Uses() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_uses;
}

VLString UsageStatistics::SKUName() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_skuName;
}

VLString UsageStatistics::HostName() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_hostName;
}

std::vector<VLString> UsageStatistics::EffectsList() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_effectsList;
}

void UsageStatistics::SetServer(const std::string& site, const std::string& caFile) {
    m_site = site;
    // DoURLRequest adds its own "/" after the site, so trailing ones are dropped here, however
    // many there are.
    while (!m_site.empty() && m_site.back() == '/')
        m_site.pop_back();
    m_caFile = caFile;
}

bool UsageStatistics::StartReporter() {
    if (m_thread.joinable())
        return false;
    // Must come before the thread starts, or a stop flag left set would end its loop at once.
    m_stop = false;
    m_endInnerThread = true;
    m_thread = std::thread([this] { InnerThreadProc(); });
    return true;
}

void UsageStatistics::InnerThreadProc() {
    // Read once per run: an address changed later is not picked up until the reporter starts
    // again.
    const VLString email = GetRegistryKey32(Text("Common"), Text("Email"));
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_email = email;
    }
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastSave = Clock::now();
    while (!Stopping()) {
        if (Clock::now() - lastSave > std::chrono::seconds(kSaveInterval)) {
            SaveToRegistry();
            lastSave = Clock::now();
        }
        // The flag is cleared before the push, so a request made while one is running leads to
        // another round instead of being lost.
        if (m_needPushToServer.exchange(false))
            DoPushToServer();
        std::unique_lock<std::mutex> sleep(m_sleepLock);
        // PushToServer sets its flag without notifying; the 500 ms limit is what gets it noticed
        // while the thread sleeps.
        m_wake.wait_for(sleep, std::chrono::milliseconds(500), [this] { return Stopping() || m_needPushToServer; });
    }
    SaveToRegistry();
    m_endInnerThread = false;
}

void UsageStatistics::SaveToRegistry() {
    // The marks are taken and reset in one step: a day without use is never counted.
    std::map<VLString, int32_t> uses;
    VLString sku, host;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        uses = m_uses;
        for (auto& mark : m_uses)
            mark.second = 0;
        sku = m_skuName;
        host = m_hostName;
    }
    // m_lock must be free by now: LoadFromRegistry takes it again through SKUName and EffectsList,
    // and a std::mutex cannot be locked twice by one thread.
    std::map<VLString, UsageData> records;
    LoadFromRegistry(records);
    const VLString today = GetTodayDate();
    for (auto& [name, record] : records) {
        const auto mark = uses.find(name);
        // An effect gains at most one day per date. With 3 days saved, yesterday's date and a mark
        // of 1, this save writes 4 and today's date; a later save today finds the date equal and
        // skips the effect, whatever its mark.
        if (mark == uses.end() || mark->second == 0 || record.lastDate == today)
            continue;
        record.days += 1;
        record.lastDate = today;
        record.hostName = host;
        SetRegistryKey32(sku, name + kDaysSuffix, VLString().FromDword(static_cast<unsigned>(record.days)));
        SetRegistryKey32(sku, name + kHostSuffix, record.hostName);
        SetRegistryKey32(sku, name + kDateSuffix, record.lastDate);
    }
}

void UsageStatistics::LoadFromRegistry(std::map<VLString, UsageData>& out) {
    const VLString sku = SKUName();
    for (const VLString& name : EffectsList()) {
        UsageData record;
        record.days = GetRegistryKey32(sku, name + kDaysSuffix).GetLong(0);
        record.hostName = GetRegistryKey32(sku, name + kHostSuffix);
        record.lastDate = GetRegistryKey32(sku, name + kDateSuffix);
        out[name] = record;
    }
}

void UsageStatistics::DoPushToServer() {
    std::map<VLString, UsageData> records;
    LoadFromRegistry(records);
    const VLString sku = SKUName();
    for (const auto& [name, record] : records) {
        if (Stopping())
            return;
        // A count is reset only after the site accepted it, so a failed or interrupted push leaves
        // the rest saved for the next one. Writing today's date with the 0 keeps SaveToRegistry
        // from adding another day for this effect before tomorrow.
        if (record.days > 0 && DoURLRequest(name, record.days, record.hostName)) {
            SetRegistryKey32(sku, name + kDaysSuffix, Text("0"));
            SetRegistryKey32(sku, name + kDateSuffix, GetTodayDate());
        }
    }
}

bool UsageStatistics::DoURLRequest(const VLString& effect, int days, const VLString& host) {
    VLString sku, email;
    {
        // Copied so that the setters do not wait on m_lock for a request that may last up to 8
        // seconds.
        std::lock_guard<std::mutex> lock(m_lock);
        sku = m_skuName;
        email = m_email;
    }
    platform::net::Request request;
    request.url = m_site + "/index.php?option=statistics&skuname=" + Escape(sku) + "&email=" + Escape(email) +
                  "&effect=" + Escape(effect) + "&days=" + Escape(VLString().FromDword(static_cast<unsigned>(days))) +
                  "&host=" + Escape(host);
    request.totalTimeoutMs = 8000;
    request.caFile = m_caFile;
    request.abort = &m_stop;
    return platform::net::Get(request).Success();
}

VLString UsageStatistics::GetTodayDate() {
    time_t now;
    {
        std::lock_guard<std::mutex> lock(s_clockLock);
        // The clock runs under s_clockLock, so it must not call SetClock or GetTodayDate itself.
        now = s_clock ? s_clock() : time(nullptr);
    }
    struct tm local = {};
    localtime_r(&now, &local);
    char text[32];
    // tm_year counts from 1900 and tm_mon from 0: 99, 0 and 5 give "1999.01.05". The fixed width
    // gives each day one spelling, which the equality test in SaveToRegistry relies on.
    std::snprintf(text, sizeof text, "%04d.%02d.%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return VLString(text);
}

void UsageStatistics::SetClock(std::function<time_t()> clock) {
    std::lock_guard<std::mutex> lock(s_clockLock);
    s_clock = std::move(clock);
}

// A missing key, a failed read and an empty value all come back as an empty string.
VLString UsageStatistics::GetRegistryKey32(const VLString& domain, const VLString& key) {
    char buffer[256] = {0};
    if (!m_services || !m_services->GetRegistryKey(domain.ConstData(), key.ConstData(), buffer, sizeof buffer))
        return VLString();
    return VLString(buffer);
}

bool UsageStatistics::SetRegistryKey32(const VLString& domain, const VLString& key, const VLString& value) {
    // The one writer of the preference files, so the files keep their folder's owner and mode.
    return m_services && m_services->SetRegistryKey(domain.ConstData(), key.ConstData(), value.ConstData());
}
