// The update check: fetches the product's update description from the maker's site and composes
// what the update window tells the user.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "core/VLString.h"

class TranslationHelper;

class CCheckUpdate {
public:
    explicit CCheckUpdate(TranslationHelper* translator);
    ~CCheckUpdate();
    CCheckUpdate(const CCheckUpdate&) = delete;
    CCheckUpdate& operator=(const CCheckUpdate&) = delete;

    // Where descriptions are fetched: the site (an https address) and, when not empty, the only
    // certificates trusted for it. `abort`, when given, ends a request under way.
    void SetServer(const std::string& site, const std::string& caFile, const std::atomic<bool>* abort = nullptr);

    // The whole check; afterwards the flag, the message and the download address hold the result.
    void ReadDataFromInternet(const char* urlName, const char* hostName, int installedBuild);
    // Reads a description of `size` bytes (it need not end in a NUL byte).
    void ProcessXML(const char* data, size_t size, const char* urlName, const char* hostName, int installedBuild);
    // True when `nle` is "All" or the host name, ignoring case; an empty `nle` never matches.
    static bool CompareNLENames(const VLString& hostName, const VLString& nle);

    bool IsUpdateAvailable() const { return m_bUpdateAvailable; }
    // The message as composed: a fix line starts with the bytes 0A 20 EF 20.
    const std::string& Message() const { return m_message; }
    // An https address, or empty when the description gave none that may be opened.
    const std::string& DownloadAddress() const { return m_downloadAddress; }

private:
    std::string Text(int type, const char* key, const char* defaultText) const;

    bool m_bUpdateAvailable = false;
    std::string m_message;
    std::string m_downloadAddress;
    TranslationHelper* m_translator;
    std::string m_site;
    std::string m_caFile;
    const std::atomic<bool>* m_abort = nullptr;
};
