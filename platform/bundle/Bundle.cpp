/*
 * Turns folders and loaded images into bundle objects and looks up resource files inside them.
 * BundleCreate gives the caller an object to release, while BundleGetMainBundle builds one shared
 * object from the running program's path on first use. The folder arithmetic is done on the text
 * of the path alone, without looking at the disk.
 */
#include "platform/bundle/Bundle.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

namespace platform {

namespace {

bool IsDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    // readlink writes no terminator; the size passed keeps one byte free for it.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::string();
    buffer[n] = 0;
    return buffer;
}

}  // namespace

std::string Bundle::ResourcePath(const char* name, const char* type, const char* subfolder) const {
    if (!name || !*name)
        return std::string();
    std::string path = ResourcesFolder();
    if (subfolder && *subfolder)
        path += std::string("/") + subfolder;
    path += std::string("/") + name;
    if (type && *type)
        path += std::string(".") + type;
    return IsFile(path) ? path : std::string();
}

Bundle* BundleCreate(const char* folder) {
    if (!folder || !*folder)
        return nullptr;
    std::string path(folder);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (!IsDirectory(path + "/Contents"))
        return nullptr;
    return new Bundle(path);
}

void BundleRelease(Bundle* bundle) {
    // The shared main bundle is left alone, so callers may release whichever bundle they hold;
    // null is harmless to delete.
    if (bundle != BundleGetMainBundle())
        delete bundle;
}

Bundle* BundleGetMainBundle() {
    static Bundle* main = [] {
        std::string exe = ExecutablePath();
        std::string folder = RemoveLastPathComponents(exe, 1);
        // A program inside a bundle: <bundle>/Contents/x86_64-linux/<program>.
        std::string outer = RemoveLastPathComponents(exe, 3);
        // For "/opt/X.bundle/Contents/x86_64-linux/tool", three up is "/opt/X.bundle" and two up
        // is its Contents. The second test keeps out a program that merely lies three levels below
        // a folder with a Contents subfolder.
        if (!outer.empty() && IsDirectory(outer + "/Contents") &&
            RemoveLastPathComponents(exe, 2) == outer + "/Contents")
            folder = outer;
        return new Bundle(folder);
    }();
    return main;
}

bool ImageOfAddress(const void* address, std::string* path, bool* isMainProgram) {
    Dl_info info;
    std::memset(&info, 0, sizeof info);
    if (!::dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        return false;
    char resolved[PATH_MAX];
    // Links are resolved because /proc/self/exe is already resolved, and the two are compared as
    // text below.
    std::string file = ::realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    if (path)
        *path = file;
    if (isMainProgram)
        *isMainProgram = file == ExecutablePath();
    return true;
}

std::string RemoveLastPathComponents(const std::string& path, int count) {
    std::string result = path;
    for (int i = 0; i < count; ++i) {
        while (result.size() > 1 && result.back() == '/')
            result.pop_back();
        size_t slash = result.find_last_of('/');
        if (slash == std::string::npos)
            return std::string();
        // The root slash is kept: "/a/b" less two components is "/", while less three is empty.
        result.erase(slash == 0 ? 1 : slash);
        if (result == "/" && i + 1 < count)
            return std::string();
    }
    return result;
}

}  // namespace platform
