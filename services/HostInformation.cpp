// What the host tells the services object about itself.
#include <cstring>

#include "services/ProductServices.h"

CProductServices::CHostInfoEx::CHostInfoEx() = default;

void CProductServices::CHostInfoEx::SetHostInfo(const HostInfo& info) {
    m_HostName = VLString(info.pHostName);
    m_HelpFile = VLString(info.pHelpFile);
    m_dwCaps = info.dwCaps;
    m_InstanceID = info.dwInstanceID;
}

void CProductServices::CHostInfoEx::SetHostInfoEx(const HostInfoEx& info) {
    SetHostInfo(HostInfo{info.pHostName, info.pHelpFile, info.dwCaps, info.dwInstanceID});
    // A block filled by Fill and handed back points at our own copy: keep it.
    if (info.NLEVersion.pCopyRight != m_CopyRight.Data())
        m_CopyRight = VLString(info.NLEVersion.pCopyRight);
    m_NLEVersion = info.NLEVersion;
    m_NLEVersion.pCopyRight = m_CopyRight.Data();
}

void CProductServices::CHostInfoEx::Fill(HostInfoEx* info) const {
    info->pHostName = m_HostName.ConstData();
    info->pHelpFile = m_HelpFile.ConstData();
    info->dwCaps = m_dwCaps;
    info->dwInstanceID = m_InstanceID;
    info->NLEVersion = m_NLEVersion;
    info->pInterface = nullptr;
}

int CProductServices::SetHost(IVideoHost* host, char*) {
    if (host)
        host->AddRef();
    IVideoHost* previous = nullptr;
    {
        CCritSectLock lock(m_lock);
        previous = m_pHost;
        m_pHost = host;
    }
    if (previous)
        previous->Release();
    return 1;
}

IVideoHost* CProductServices::GetHost() { return m_pHost; }

int CProductServices::SetHostInfo(HostInfo info) {
    CCritSectLock lock(m_lock);
    m_hostInfo.SetHostInfo(info);
    m_usageStatistics.SetHostName(m_hostInfo.m_HostName);
    return 1;
}

void CProductServices::SetHostInfoEx(const HostInfoEx* info) {
    CCritSectLock lock(m_lock);
    if (!info || info->nSize < sizeof(HostInfoEx))
        return;
    // The block may be one GetHostInfoEx filled, pointing into the texts about to be replaced: take
    // copies first, so the second copy of the four fields never reads a freed text.
    VLString name(info->pHostName), help(info->pHelpFile);
    HostInfoEx block = *info;
    block.pHostName = name.ConstData();
    block.pHelpFile = help.ConstData();
    SetHostInfo(HostInfo{block.pHostName, block.pHelpFile, block.dwCaps, block.dwInstanceID});  // re-enters the lock
    m_hostInfo.SetHostInfoEx(block);
}

void CProductServices::GetHostInfoEx(HostInfoEx* info) {
    CCritSectLock lock(m_lock);
    if (!info || info->nSize < sizeof(HostInfoEx))
        return;
    m_hostInfo.Fill(info);
}

const char* CProductServices::GetHostName() { return m_hostInfo.m_HostName.ConstData(); }
