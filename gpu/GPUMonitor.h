// Messages to the GPU monitor, a separate program that watches GPU renders: one when a render
// starts and one when it ends, on a System V message queue the monitor owns.
#pragma once

#include <string>

namespace GPUMonitoring {

enum GPUMonitorMessageType : int {
    kGPURenderStart = 1,
    kGPURenderEnd = 2,
};

constexpr int kGPUMonitorQueueKey = 0x3A9DCADF;
constexpr int kGPUMonitorBlockSize = 1024;
// The block's first 8 bytes serve as the message type, so this much text fits.
constexpr int kGPUMonitorMaxText = kGPUMonitorBlockSize - 8;

class GPUMonitorHelper {
public:
    // True when the message was put on the queue. A null part counts as empty.
    static bool SendMessageToGPUMonitor(const char* hostName, const char* libraryName, const char* effectName,
                                        const char* renderId, const GPUMonitorMessageType& type);

    // The steps of finding and starting the monitor when its queue is missing.
    // True when a process runs whose executable path contains "/GPUMonitor.app/".
    static bool IsMonitorRunning();
    // Where the monitor lives beside the bundle that holds `libraryPath`
    // (<bundle parent>/GPUMonitor.app/Contents/x86_64-linux/GPUMonitor); empty when the path is
    // too short or too long.
    static std::string MonitorPathFor(const std::string& libraryPath);
    // Only a regular file owned by root or by us, writable by nobody else, is started.
    static bool IsTrustedExecutable(const std::string& path);
    // Starts the monitor at `path` if it passes IsTrustedExecutable; does not wait for it.
    static bool LaunchMonitor(const std::string& path);
};

}  // namespace GPUMonitoring
