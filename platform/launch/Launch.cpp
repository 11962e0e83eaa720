#include "platform/launch/Launch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <thread>

extern char** environ;

namespace platform {

namespace {

// Starts the program at `path` (looked up on PATH when `search`), argv[0] being `name`. The child is
// started in a process group of its own with default signal handling, and is not waited for here.
bool Spawn(const std::string& path, const std::string& name, const std::vector<std::string>& arguments, bool search,
           pid_t* pidOut) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(name.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    const int rc = search ? posix_spawnp(&pid, path.c_str(), nullptr, &attr, argv.data(), environ)
                          : posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc == 0 && pidOut)
        *pidOut = pid;
    return rc == 0;
}

}  // namespace

// A SIGCHLD left at SIG_IGN by the host reaps the child, otherwise the host (or ReapInBackground) does.
bool LaunchProgram(const std::string& program, const std::vector<std::string>& arguments, pid_t* pidOut) {
    if (program.empty())
        return false;
    return Spawn(program, program, arguments, program.find('/') == std::string::npos, pidOut);
}

void ReapInBackground(pid_t pid, const std::string& what) {
    if (pid <= 0)
        return;
    std::thread([pid, what] {
        int status = 0;
        pid_t done;
        do
            done = ::waitpid(pid, &status, 0);
        while (done < 0 && errno == EINTR);
        // ECHILD: the host ignores SIGCHLD, and the system has reaped it already.
        if (done != pid)
            return;
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
            std::fprintf(stderr, "[Vorlaid] %s exited with status %d\n", what.c_str(), WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            std::fprintf(stderr, "[Vorlaid] %s ended by signal %d\n", what.c_str(), WTERMSIG(status));
    }).detach();
}

bool OpenURL(const std::string& url) {
    if (url.empty())
        return false;
    pid_t pid = 0;
    if (!LaunchProgram("xdg-open", {url}, &pid))
        return false;
    ReapInBackground(pid, "xdg-open " + url);
    return true;
}

namespace {

bool OwnedByUsOrRoot(const struct stat& st) { return st.st_uid == 0 || st.st_uid == ::geteuid(); }

// Every folder from `folder` (absolute, without links) up to the root: owned by us or root and not
// writable by others, except a sticky folder whose entry on the way (`below`) is ours or root's.
bool FoldersAreSafe(const std::string& folder, const struct stat& below) {
    std::string path = folder;
    struct stat child = below;
    for (;;) {
        struct stat st;
        if (::lstat(path.empty() ? "/" : path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !OwnedByUsOrRoot(st))
            return false;
        if ((st.st_mode & S_IWOTH) && !((st.st_mode & S_ISVTX) && OwnedByUsOrRoot(child)))
            return false;
        if (path.empty() || path == "/")
            return true;
        child = st;
        const size_t slash = path.find_last_of('/');
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
}

}  // namespace

int OpenTrustedProgram(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (path.empty() || slash == std::string::npos || slash + 1 == path.size())
        return -1;
    char real[PATH_MAX];
    if (!::realpath(slash == 0 ? "/" : path.substr(0, slash).c_str(), real))
        return -1;
    const std::string folder = real;
    const std::string file = (folder == "/" ? "" : folder) + "/" + path.substr(slash + 1);
    const int fd = ::open(file.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // What was opened is what is checked, and what will be started.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !OwnedByUsOrRoot(st) || (st.st_mode & (S_IWGRP | S_IWOTH)) ||
        !FoldersAreSafe(folder, st)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool LaunchOpenedProgram(int fd, const std::string& name, const std::vector<std::string>& arguments, pid_t* pid) {
    if (fd < 0)
        return false;
    // The child resolves its own descriptor table's entry before the close-on-exec takes it.
    return Spawn("/proc/self/fd/" + std::to_string(fd), name, arguments, false, pid);
}

bool ReapIfEnded(pid_t pid) {
    if (pid <= 0)
        return true;
    int status = 0;
    pid_t done;
    do
        done = ::waitpid(pid, &status, WNOHANG);
    while (done < 0 && errno == EINTR);
    // ECHILD: already collected (a host that ignores SIGCHLD has the system do it).
    return done == pid || (done < 0 && errno == ECHILD);
}

}  // namespace platform
