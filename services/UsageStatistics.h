// Which effects were used since the library was loaded. Callers hold the services object's lock.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/VLString.h"

class UsageStatistics {
public:
    UsageStatistics() = default;
    ~UsageStatistics() = default;
    UsageStatistics(const UsageStatistics&) = delete;
    UsageStatistics& operator=(const UsageStatistics&) = delete;

    void SetSKUName(const VLString& name) { m_skuName = name; }
    void SetHostName(const VLString& name) { m_hostName = name; }
    // Every name gets a mark of 0 unless it has one already; null entries are skipped.
    void SetEffectList(const char** names, int count);
    // Marks an effect as used; a null name is ignored.
    void Use(const char* effectName);

    const std::map<VLString, int32_t>& Uses() const { return m_uses; }
    const VLString& SKUName() const { return m_skuName; }
    const VLString& HostName() const { return m_hostName; }
    const std::vector<VLString>& EffectsList() const { return m_effectsList; }

private:
    std::map<VLString, int32_t> m_uses;
    [[maybe_unused]] void* m_thread = nullptr;  // the reporter's worker; nothing starts it
    VLString m_skuName;
    VLString m_hostName;
    VLString m_email;
    std::vector<VLString> m_effectsList;
    [[maybe_unused]] bool m_endInnerThread = false;
    [[maybe_unused]] bool m_needPushToServer = false;
};
