#include "platform/launch/Launch.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

extern char** environ;

namespace platform {

bool LaunchProgram(const std::string& program, const std::vector<std::string>& arguments, pid_t* pidOut) {
    if (program.empty())
        return false;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The child is started in a process group of its own with default signal handling, and is not
    // waited for: a SIGCHLD left at SIG_IGN by the host reaps it, otherwise the host does.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    int rc = program.find('/') == std::string::npos
                 ? posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ)
                 : posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc == 0 && pidOut)
        *pidOut = pid;
    return rc == 0;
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

}  // namespace platform
