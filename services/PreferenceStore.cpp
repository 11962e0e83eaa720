// The preference files: one property list per domain, read from the user's, the local and the
// network preferences folders (first that has the key wins), written only into the user's.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/files/Files.h"
#include "services/ProductServices.h"

using platform::folders::Domain;
using platform::plist::Dictionary;

namespace {

constexpr size_t kNameSize = 260;

// Writers of one process take turns, so that two read-change-write rounds on one file cannot lose
// each other's keys.
std::mutex s_writeLock;

// "com.vorlaid.%s.plist" of the normalised domain, at most 258 characters; false when it does not fit.
bool FileNameOfDomain(const char* domain, char* name) {
    char normalized[kNameSize] = {0};
    if (!CProductServices::Normalize(normalized, sizeof normalized, domain))
        return false;
    int n = std::snprintf(name, kNameSize - 1, "com.vorlaid.%s.plist", normalized);
    return n >= 0 && static_cast<size_t>(n) < kNameSize - 1;
}

// Keys and values are stored as UTF-8 text; bytes that are not UTF-8 are refused rather than written
// into a file other readers would reject.
bool IsUTF8(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned c = *p;
        int more;
        unsigned least;
        if (c < 0x80) {
            ++p;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1, least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2, least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3, least = 0x10000;
        } else {
            return false;
        }
        unsigned code = c & (0x3F >> more);
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
}

// Preference files larger than this are refused as unreadable: the library's own hold a few keys.
constexpr size_t kMaxPreferenceFileBytes = 16u << 20;
// How many unparseable files are kept aside, as "<file>.bad", "<file>.bad.1", ...
constexpr int kKeptAside = 4;
constexpr const char* kTemporaryPrefix = ".vorlaid.";

platform::files::ReadState ReadPreferenceFile(const std::string& path, std::string* data) {
    return platform::files::ReadRegularFile(path, kMaxPreferenceFileBytes, data);
}

// Every round of read, change and rename on a folder's files holds the folder's advisory lock, so
// writers in other processes cannot lose each other's keys either. The folder itself is locked:
// no lock file is left beside the preferences.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        int result;
        do
            result = m_fd >= 0 ? ::flock(m_fd, LOCK_EX) : 0;
        while (result != 0 && errno == EINTR);
        if (result != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderLock() {
        if (m_fd >= 0)
            ::close(m_fd);  // closing drops the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Keeps an unparseable file aside without ever replacing an earlier copy: the first free name of
// "<file>.bad", "<file>.bad.1", ...; with all taken, the oldest copies are kept and this one goes.
bool KeepAside(const std::string& path) {
    for (int i = 0; i < kKeptAside; ++i) {
        const std::string aside = path + ".bad" + (i ? "." + std::to_string(i) : std::string());
        // A hard link fails on an existing name, so no copy is ever overwritten.
        if (::link(path.c_str(), aside.c_str()) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return true;
}

bool TakeFoldersOwner(int fd, void* folder) {
    CProductServices::FixPermissions(fd, *static_cast<const std::string*>(folder));
    return true;
}

}  // namespace

bool CProductServices::Normalize(char* out, size_t size, const char* domain) {
    if (!out || size == 0)
        return false;
    size_t n = 0;
    for (const char* p = domain ? domain : ""; *p; ++p) {
        char c = *p;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_'))
            continue;
        if (n + 1 >= size) {
            out[0] = 0;
            return false;
        }
        out[n++] = c;
    }
    out[n] = 0;
    return true;
}

std::optional<Dictionary> CProductServices::GetDictionaryAtDomain(Domain folderDomain, const char* fileName) {
    if (!fileName || !*fileName)
        return std::nullopt;
    std::string folder = platform::folders::PreferencesFolder(folderDomain);
    if (folder.empty())
        return std::nullopt;
    std::string data;
    if (ReadPreferenceFile(folder + "/" + fileName, &data) != platform::files::ReadState::Read)
        return std::nullopt;
    return Dictionary::Parse(data.data(), data.size());
}

bool CProductServices::GetRegistryKeyAtDomain(Domain folderDomain, const char* fileName, const char* key,
                                              std::string* value) {
    std::optional<Dictionary> dictionary = GetDictionaryAtDomain(folderDomain, fileName);
    return dictionary && dictionary->GetString(key, value);
}

void CProductServices::FixPermissions(int file, const std::string& folder) {
    struct stat st;
    if (file < 0 || ::stat(folder.c_str(), &st) != 0)
        return;
    // Giving the file another owner needs privileges; without them it keeps its own. A data file
    // takes the folder's read and write bits only, never its execute bits.
    int result = ::fchown(file, st.st_uid, st.st_gid);
    result = ::fchmod(file, st.st_mode & 0666);
    (void)result;
}

bool CProductServices::GetRegistryKey(const char* domain, const char* key, char* buffer, int size) try {
    char fileName[kNameSize] = {0};
    if (!key || !buffer || size <= 0 || !FileNameOfDomain(domain, fileName) || !IsUTF8(key))
        return false;
    std::string value;
    bool found = false;
    for (Domain folder : {Domain::User, Domain::Local, Domain::Network}) {
        if ((found = GetRegistryKeyAtDomain(folder, fileName, key, &value)))
            break;
    }
    if (!found || value.size() + 1 > static_cast<size_t>(size))
        return false;
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return true;
} catch (...) {
    return false;  // out of memory: found nowhere
}

bool CProductServices::SetRegistryKey(const char* domain, const char* key, const char* value) try {
    char fileName[kNameSize] = {0};
    if (!key || !value || !FileNameOfDomain(domain, fileName) || !IsUTF8(key) || !IsUTF8(value))
        return false;

    std::lock_guard<std::mutex> lock(s_writeLock);
    std::string folder = platform::folders::PreferencesFolder(Domain::User, true);
    if (folder.empty())
        return false;
    const FolderLock folderLock(folder);
    if (!folderLock.Held())
        return false;
    std::string path = folder + "/" + fileName;

    // Only the user's own keys are kept. A file that was read and cannot be taken as a dictionary is
    // kept aside rather than lost under the new one; one that cannot be read at all (another user's,
    // or not a file) is left alone and nothing is written.
    Dictionary dictionary;
    std::string data;
    switch (ReadPreferenceFile(path, &data)) {
    case platform::files::ReadState::Missing:
        break;
    case platform::files::ReadState::Read:
        if (std::optional<Dictionary> read = Dictionary::Parse(data.data(), data.size()))
            dictionary = std::move(*read);
        else if (!data.empty() && !KeepAside(path))
            return false;
        break;
    case platform::files::ReadState::Unreadable:
        return false;
    }
    dictionary.SetString(key, value);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0)
        return false;
    const platform::files::FileMode mode{false, static_cast<mode_t>(st.st_mode & 0666)};
    return platform::files::ReplaceFile(folder, path, dictionary.ToXML(), mode, kTemporaryPrefix, TakeFoldersOwner,
                                        &folder);
} catch (...) {
    return false;  // out of memory: nothing was replaced
}
