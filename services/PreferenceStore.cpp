// The preference files: one property list per domain, read from the user's, the local and the
// network preferences folders (first that has the key wins), written only into the user's.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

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

enum class FileState { Missing, Read, Unreadable };

FileState ReadWholeFile(const std::string& path, std::string* data) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? FileState::Missing : FileState::Unreadable;
    data->clear();
    char chunk[16384];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            data->append(chunk, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            return FileState::Unreadable;
        }
    }
    ::close(fd);
    return FileState::Read;
}

bool WriteAll(int fd, const std::string& data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Replaces `path` in `folder` with `data` so that readers see the old file or the new one, never a
// part of either: a new file (which follows no link), flushed and closed, then renamed over the
// old one. With `keepAside`, the old file is first moved to "<name>.bad".
bool ReplaceFile(const std::string& folder, const std::string& path, const std::string& data, bool keepAside) {
    // Everything that allocates comes first, so nothing can throw once the temporary exists.
    const std::string aside = keepAside ? path + ".bad" : std::string();
    std::string pattern = folder + "/.vorlaid.XXXXXX";
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back(0);
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool written = WriteAll(fd, data);
    CProductServices::FixPermissions(fd, folder);
    written = written && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (written && keepAside && ::rename(path.c_str(), aside.c_str()) != 0 && errno != ENOENT)
        written = false;
    if (written && ::rename(temporary.data(), path.c_str()) != 0)
        written = false;
    if (!written)
        ::unlink(temporary.data());
    return written;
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
    if (ReadWholeFile(folder + "/" + fileName, &data) != FileState::Read)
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
    // Giving the file another owner needs privileges; without them it keeps its own.
    int result = ::fchown(file, st.st_uid, st.st_gid);
    result = ::fchmod(file, st.st_mode & 0777);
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
    std::string path = folder + "/" + fileName;

    // Only the user's own keys are kept; a file that cannot be taken as a dictionary is moved aside
    // rather than lost under the new one.
    Dictionary dictionary;
    bool keepAside = false;
    std::string data;
    switch (ReadWholeFile(path, &data)) {
    case FileState::Missing:
        break;
    case FileState::Read:
        if (std::optional<Dictionary> read = Dictionary::Parse(data.data(), data.size()))
            dictionary = std::move(*read);
        else
            keepAside = !data.empty();
        break;
    case FileState::Unreadable:
        keepAside = true;
        break;
    }
    dictionary.SetString(key, value);
    return ReplaceFile(folder, path, dictionary.ToXML(), keepAside);
} catch (...) {
    return false;  // out of memory: nothing was replaced
}
