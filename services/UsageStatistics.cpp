#include "services/UsageStatistics.h"

void UsageStatistics::SetEffectList(const char** names, int count) {
    if (!names || count <= 0)
        return;
    for (int i = 0; i < count; ++i) {
        if (!names[i])
            continue;
        VLString name(names[i]);
        m_effectsList.push_back(name);
        m_uses.emplace(name, 0);
    }
}

void UsageStatistics::Use(const char* effectName) {
    if (!effectName)
        return;
    m_uses[VLString(effectName)] = 1;
}
