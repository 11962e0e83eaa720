#include "gpu/GPUMonitor.h"

#include <dirent.h>
#include <errno.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstring>

#include "platform/bundle/Bundle.h"
#include "platform/launch/Launch.h"

namespace GPUMonitoring {

namespace {

// IPC_EXCL with read and write for everyone, but never IPC_CREAT: the queue is the monitor's.
constexpr int kQueueFlags = 0x5B6;
const char kMonitorFolder[] = "/GPUMonitor.app/";
const char kMonitorExecutable[] = "/GPUMonitor.app/Contents/x86_64-linux/GPUMonitor";

// Any object of this image will do to find the image's file.
const char s_imageAnchor = 0;

// The queue's id, or -1 with errno set. A queue another user owns is not ours to write to.
int OpenQueue() {
    int queue = ::msgget(kGPUMonitorQueueKey, kQueueFlags);
    if (queue < 0)
        return -1;
    struct msqid_ds state;
    if (::msgctl(queue, IPC_STAT, &state) != 0 || state.msg_perm.uid != ::geteuid()) {
        errno = EPERM;
        return -1;
    }
    return queue;
}

std::string PartOrEmpty(const char* part) { return part ? part : ""; }

bool IsProcessId(const char* name) {
    if (!*name)
        return false;
    for (; *name; ++name)
        if (!std::isdigit(static_cast<unsigned char>(*name)))
            return false;
    return true;
}

}  // namespace

bool GPUMonitorHelper::IsMonitorRunning() {
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool running = false;
    while (struct dirent* entry = ::readdir(proc)) {
        if (!IsProcessId(entry->d_name))
            continue;
        // Processes of other users may not be readable; they are passed over.
        const std::string link = std::string("/proc/") + entry->d_name + "/exe";
        char target[PATH_MAX];
        ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = 0;
        if (std::strstr(target, kMonitorFolder)) {
            running = true;
            break;
        }
    }
    ::closedir(proc);
    return running;
}

std::string GPUMonitorHelper::MonitorPathFor(const std::string& libraryPath) {
    // <parent>/EaselWorks.bundle/Contents/x86_64-linux/EaselWorks.so -> <parent>
    std::string parent = platform::RemoveLastPathComponents(libraryPath, 4);
    if (parent.empty())
        return std::string();
    if (parent == "/")
        parent.clear();
    std::string path = parent + kMonitorExecutable;
    if (path.size() >= kGPUMonitorBlockSize)
        return std::string();
    return path;
}

bool GPUMonitorHelper::IsTrustedExecutable(const std::string& path) {
    const int fd = platform::OpenTrustedProgram(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

namespace {

// The monitor this process started last, collected once it ends; and when it was started.
std::atomic<pid_t> s_monitorPid{0};
std::atomic<int64_t> s_lastLaunch{INT64_MIN};
constexpr int64_t kLaunchInterval = 60;  // seconds: a monitor that keeps failing is not restarted each render

int64_t Now() { return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void CollectMonitor() {
    pid_t pid = s_monitorPid.load();
    if (pid > 0 && platform::ReapIfEnded(pid))
        s_monitorPid.compare_exchange_strong(pid, 0);
}

}  // namespace

bool GPUMonitorHelper::LaunchMonitor(const std::string& path) {
    // The file is opened and checked once, and exactly that file is started: nobody can put
    // another in its place between the check and the start.
    const int fd = platform::OpenTrustedProgram(path);
    if (fd < 0)
        return false;
    pid_t pid = 0;
    const bool started = platform::LaunchOpenedProgram(fd, "GPUMonitor", {}, &pid);
    ::close(fd);
    if (started) {
        CollectMonitor();
        s_monitorPid = pid;
    }
    return started;
}

bool GPUMonitorHelper::SendMessageToGPUMonitor(const char* hostName, const char* libraryName, const char* effectName,
                                               const char* renderId, const GPUMonitorMessageType& type) {
    const std::string text = PartOrEmpty(hostName) + ";" + PartOrEmpty(libraryName) + ";" + PartOrEmpty(effectName) +
                             ";" + PartOrEmpty(renderId) + ";" + std::to_string(static_cast<int>(type));

    CollectMonitor();
    int queue = OpenQueue();
    if (queue < 0) {
        // Only a missing queue means the monitor is not there; on any other error starting one
        // would not help.
        if (errno != ENOENT)
            return false;
        bool coming = IsMonitorRunning();
        if (!coming) {
            // One start a minute at most: a monitor that exits without making its queue is not
            // started again on every render.
            int64_t last = s_lastLaunch.load();
            const int64_t now = Now();
            std::string library;
            if ((last == INT64_MIN || now - last >= kLaunchInterval) && s_lastLaunch.compare_exchange_strong(last, now) &&
                platform::ImageOfAddress(&s_imageAnchor, &library, nullptr)) {
                const std::string monitor = MonitorPathFor(library);
                coming = !monitor.empty() && LaunchMonitor(monitor);
            }
        }
        // Without a monitor on its way the message cannot be delivered: no wait.
        if (!coming)
            return false;
        // The monitor gets this long to make its queue, whether it was started now or runs already.
        struct timespec pause = {0, 100 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
        queue = OpenQueue();
        if (queue < 0)
            return false;
    }

    // The first 8 bytes of the block travel as the message type, the text from its ninth byte on
    // as the body. A full queue fails the send rather than holding up the render.
    char block[kGPUMonitorBlockSize] = {0};
    const size_t length = std::min(text.size(), static_cast<size_t>(kGPUMonitorMaxText));
    std::memcpy(block, text.data(), length);
    return ::msgsnd(queue, block, length, IPC_NOWAIT) == 0;
}

}  // namespace GPUMonitoring
