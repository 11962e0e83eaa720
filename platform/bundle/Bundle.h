// Bundles on Linux: a folder "X.bundle" (or "X.app") holding Contents/Info.plist,
// Contents/x86_64-linux/<executable> and Contents/Resources/.
#pragma once

#include <string>

namespace platform {

class Bundle {
public:
    // The folder the bundle object stands for (no trailing slash).
    const std::string& Folder() const { return m_folder; }
    std::string ResourcesFolder() const { return m_folder + "/Contents/Resources"; }

    // The path of resource `name` of `type` (an extension, may be empty) in Resources or in its
    // `subfolder` (may be null); empty when there is no such file.
    std::string ResourcePath(const char* name, const char* type, const char* subfolder = nullptr) const;

private:
    friend Bundle* BundleCreate(const char*);
    friend Bundle* BundleGetMainBundle();
    explicit Bundle(std::string folder) : m_folder(std::move(folder)) {}
    std::string m_folder;
};

// A new bundle object for a folder that has a Contents subfolder, or null. Release it with
// BundleRelease.
Bundle* BundleCreate(const char* folder);
void BundleRelease(Bundle* bundle);

// The process's main bundle: the folder that holds its executable (for a program inside a bundle,
// the bundle folder). Lives for the process; never released.
Bundle* BundleGetMainBundle();

// The file of the loaded image (shared object or program) that contains `address`, and whether that
// image is the main program. False when the loader knows no image there.
bool ImageOfAddress(const void* address, std::string* path, bool* isMainProgram);

// Removes the last `count` path components: the bundle folder of an executable is three up
// (executable, x86_64-linux, Contents). Empty when the path has fewer components.
std::string RemoveLastPathComponents(const std::string& path, int count);

}  // namespace platform
