/*
 * Reads whole files under a size limit, measures XML nesting, and replaces files by writing a
 * temporary and renaming it over the target. ReplaceFile first clears leftovers, then writes, sets
 * the mode, syncs and renames; a failed step skips those after it and leaves the old file in
 * place. TemporaryName and RemoveStaleTemporaries share one name format, prefix, process id and a
 * dot, and must be changed together.
 */
#include "platform/files/Files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace platform::files {

ReadState ReadRegularFile(const std::string& path, size_t maxBytes, std::string* data, int* error) {
    if (error)
        *error = 0;
    data->clear();
    // Non-blocking, so a FIFO at the name cannot hold the caller; only a regular file is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (error)
            *error = errno;
        return errno == ENOENT ? ReadState::Missing : ReadState::Unreadable;
    }
    struct stat st;
    // The open descriptor is examined, not the path, so the file checked is the file read even if
    // the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        return ReadState::Unreadable;
    }
    // The size is checked again while reading: the file may grow under us.
    char chunk[16384];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            if (data->size() + static_cast<size_t>(n) > maxBytes) {
                ::close(fd);
                // What was read so far is dropped, so a caller never gets a truncated file.
                data->clear();
                return ReadState::Unreadable;
            }
            data->append(chunk, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            data->clear();
            return ReadState::Unreadable;
        }
    }
    ::close(fd);
    return ReadState::Read;
}

namespace {

// Steps past the first occurrence of `end` at or after `p`; the end of the text when there is none.
const char* Past(const char* p, const char* last, const char* end) {
    const size_t n = std::strlen(end);
    for (; p + n <= last; ++p)
        if (std::memcmp(p, end, n) == 0)
            return p + n;
    // An unterminated comment or declaration therefore ends the whole scan.
    return last;
}

}  // namespace

// Counts open elements: "<a><b></b></a>" reaches 2, so it passes a limit of 2 and fails a limit of
// 1. This is no check of well-formedness, as tag names are not compared.
bool XmlDepthAtMost(const char* text, size_t size, int limit) {
    if (!text)
        return true;
    const char* p = text;
    const char* last = text + size;
    int depth = 0;
    while (p < last) {
        const char* open = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(last - p)));
        if (!open)
            break;
        p = open + 1;
        if (p >= last)
            break;
        if (*p == '!') {
            if (last - p >= 3 && std::memcmp(p, "!--", 3) == 0)
                p = Past(p + 3, last, "-->");
            else if (last - p >= 8 && std::memcmp(p, "![CDATA[", 8) == 0)
                p = Past(p + 8, last, "]]>");
            else
                p = Past(p, last, ">");
            continue;
        }
        if (*p == '?') {
            p = Past(p, last, "?>");
            continue;
        }
        const bool closing = *p == '/';
        // To the end of the tag, stepping over quoted attribute values.
        char quote = 0;
        // A '>' inside quotes, as in <a b="x>y">, must not end the tag, or the rest of the value
        // would be read as text.
        const char* q = p;
        for (; q < last; ++q) {
            if (quote) {
                if (*q == quote)
                    quote = 0;
            } else if (*q == '"' || *q == '\'') {
                quote = *q;
            } else if (*q == '>') {
                break;
            }
        }
        const bool empty = q < last && q > p && q[-1] == '/';
        if (closing) {
            // Stray closing tags stop at zero; a negative depth would let later elements nest
            // deeper than the limit unnoticed.
            if (depth > 0)
                --depth;
        } else if (!empty) {
            if (++depth > limit)
                return false;
        }
        p = q < last ? q + 1 : last;
    }
    return true;
}

namespace {

// "<prefix><pid>.<random>"
std::string TemporaryName(const std::string& folder, const char* prefix) {
    // One generator per thread, so no lock is needed.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char name[96];
    std::snprintf(name, sizeof name, "%s%ld.%016llx", prefix, static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(random()));
    return folder + "/" + name;
}

mode_t NewFileMode() {
    // The umask can only be read by setting it; every thread of the process shares it, so it is set
    // back at once to what it was.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // A umask of 022 gives 0644.
    return 0666 & ~mask;
}

bool WriteAll(int fd, const std::string& data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A write may take only part of the data, so the loop goes on from where it stopped; a
        // result of zero counts as failure, or the loop might never end.
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void RemoveStaleTemporaries(const std::string& folder, const char* prefix) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const size_t n = std::strlen(prefix);
    while (dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix, n) != 0)
            continue;
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name + n, &end, 10);
        // Zero and negative numbers are refused because kill takes them as process groups, not as
        // one process.
        if (pid <= 0 || !end || *end != '.')
            continue;
        // Signal 0 sends nothing and only tests for the process. Only ESRCH proves the writer
        // gone: EPERM means it runs under another user. This process's own files are skipped
        // because another thread may be writing one.
        if (pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

bool ReplaceFile(const std::string& folder, const std::string& path, const std::string& data, FileMode mode,
                 const char* prefix, bool (*prepare)(int, void*), void* context) {
    RemoveStaleTemporaries(folder, prefix);
    mode_t bits = mode.mode;
    if (mode.bKeepExisting) {
        struct stat st;
        // Set-id and sticky bits are kept too. If the path holds no regular file, the mode is that
        // of a new file.
        bits = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : NewFileMode();
    }

    // Unnamed first: a writer killed before the rename leaves nothing behind.
    bool unnamed = true;
    // Mode 0600 keeps others out until the content is complete and fchmod sets the final bits.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    std::string temporary;
    if (fd < 0) {
        unnamed = false;
        temporary = TemporaryName(folder, prefix);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
    }
    // prepare runs before fchmod because a change of owner can clear the set-id bits.
    bool written = WriteAll(fd, data) && (!prepare || prepare(fd, context));
    written = written && ::fchmod(fd, bits) == 0;
    // Synced before the rename, so that a crash cannot leave the new name pointing at content that
    // never reached the disk.
    written = written && ::fsync(fd) == 0;
    if (written && unnamed) {
        // The unnamed file gets a name of its own for the moment between the link and the rename.
        temporary = TemporaryName(folder, prefix);
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        // linkat cannot replace an existing file, hence the detour through a temporary name.
        // Following the /proc link gives the unnamed file that name.
        written = ::linkat(AT_FDCWD, self, AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0;
        // With no link made, the name is not ours, and the cleanup below must not unlink it.
        if (!written)
            temporary.clear();
    }
    // close stands first so that it runs even after a failure; its own error also counts as a
    // failed write.
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0)
        written = false;
    if (!written && !temporary.empty())
        ::unlink(temporary.c_str());
    return written;
}

}  // namespace platform::files
