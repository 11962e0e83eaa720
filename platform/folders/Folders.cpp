/*
 * Works out where preferences and support data live for each domain, from the environment, the
 * password database and the install prefix. Public lookups copy the redirect root once, under the
 * lock, and build the path from that copy, so one answer cannot mix two roots. An empty result
 * means there is no such folder; a path returned need not exist.
 */
#include "platform/folders/Folders.h"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#ifndef EASEL_INSTALL_PREFIX
#define EASEL_INSTALL_PREFIX "/usr/local"
#endif

namespace platform::folders {

namespace {

std::mutex s_rootLock;
std::string s_root;  // empty: the real system

std::string Root() {
    std::lock_guard<std::mutex> lock(s_rootLock);
    return s_root;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string PasswordEntryHome() {
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 4096);
    for (;;) {
        struct passwd entry;
        struct passwd* found = nullptr;
        int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the buffer is too small. It doubles until it reaches 1 MiB, at most eight
        // times from 4096, and then the lookup gives up.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error || !found || !found->pw_dir)
            return std::string();
        return found->pw_dir;
    }
}

std::string TrimTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string HomeUnder(const std::string& root) {
    // Under a redirected root neither HOME nor the password entry is consulted: "/tmp/t" gives
    // "/tmp/t/home".
    if (!root.empty())
        return root + "/home";
    std::string home = Environment("HOME");
    if (home.empty())
        home = PasswordEntryHome();
    return TrimTrailingSlashes(home);
}

std::string UserConfigFolder(const std::string& root) {
    if (root.empty()) {
        std::string config = Environment("XDG_CONFIG_HOME");
        // A relative value is ignored, as the XDG base directory rules ask, and the home folder is
        // used instead.
        if (!config.empty() && config[0] == '/')
            return TrimTrailingSlashes(config);
    }
    std::string home = HomeUnder(root);
    return home.empty() ? std::string() : home + "/.config";
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes `path` and its missing parents.
bool MakeFolders(const std::string& path) {
    if (IsDirectory(path))
        return true;
    // For "/a/b/c" this makes "/a", "/a/b" and "/a/b/c". The search starts at 1 to pass the
    // leading slash, and the last round takes the whole path because no slash is found.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    // EEXIST is also reported for a plain file at the name, so the result is checked once more.
    return IsDirectory(path);
}

}  // namespace

std::string HomeFolder() { return HomeUnder(Root()); }

std::string PreferencesFolder(Domain domain, bool create) {
    std::string root = Root();
    switch (domain) {
    case Domain::User: {
        std::string config = UserConfigFolder(root);
        if (config.empty())
            return std::string();
        std::string folder = config + "/vorlaid";
        if (create && !MakeFolders(folder))
            return std::string();
        return folder;
    }
    case Domain::Local:
        // An empty root leaves the real system path. The create flag has no effect outside the
        // user domain.
        return root + "/etc/xdg/vorlaid";
    case Domain::Network:
        return root + "/etc/xdg/vorlaid/Network";
    }
    return std::string();
}

std::string ApplicationSupportFolder(Domain domain) {
    std::string root = Root();
    switch (domain) {
    case Domain::User: {
        std::string home = HomeUnder(root);
        return home.empty() ? std::string() : home + "/.local/share/Vorlaid";
    }
    case Domain::Local: {
        std::string prefix = TrimTrailingSlashes(EASEL_INSTALL_PREFIX);
        // A prefix of "/" is dropped to avoid a double slash; "/usr/local" gives
        // "/usr/local/share/Vorlaid".
        return root + (prefix == "/" ? std::string() : prefix) + "/share/Vorlaid";
    }
    case Domain::Network:
        break;
    }
    return std::string();
}

void RedirectRoots(const std::string& root) {
    std::lock_guard<std::mutex> lock(s_rootLock);
    // An empty root brings back the real system for later lookups; paths already handed out stay
    // as they were.
    s_root = root.empty() ? std::string() : TrimTrailingSlashes(root);
}

}  // namespace platform::folders
