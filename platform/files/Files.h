// Reading and replacing the library's own data files (presets, preference lists) so that a hostile
// or broken file cannot hang, exhaust or crash the host, and a write killed half way leaves neither
// a damaged file nor litter.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace platform::files {

enum class ReadState {
    Read,        // the whole file is in the buffer
    Missing,     // nothing at the path
    Unreadable,  // it cannot be opened or read, is not a regular file, or is larger than allowed
};

// Reads the regular file at `path` whole, when it holds at most `maxBytes`. Never blocks on a FIFO
// or a device. `error` (if given) gets the errno of a failed open, else 0.
ReadState ReadRegularFile(const std::string& path, size_t maxBytes, std::string* data, int* error = nullptr);

// True when no element of the XML text nests deeper than `limit` (comments, processing
// instructions, declarations and quoted attribute values are stepped over). Linear in the text and
// without recursion, so it can guard a recursive parser.
bool XmlDepthAtMost(const char* text, size_t size, int limit);

// The mode of a replaced file: kept from the file it replaces (a new file gets 0666 less the
// umask), or a given one.
struct FileMode {
    bool bKeepExisting = true;
    mode_t mode = 0;
};

// Replaces `path` (inside `folder`) with `data` so that readers see the old file or the new one,
// never a part of either. The new file is written unnamed where the file system allows it, else under
// a name that tells which process writes it; such names left by writers that are gone are removed by
// the next replacement in the folder. `prepare(fd)` may set the new file's owner; false aborts.
bool ReplaceFile(const std::string& folder, const std::string& path, const std::string& data, FileMode mode,
                 const char* prefix, bool (*prepare)(int fd, void* context) = nullptr, void* context = nullptr);

// Removes the temporaries of `prefix` in `folder` whose writers are no longer running.
void RemoveStaleTemporaries(const std::string& folder, const char* prefix);

}  // namespace platform::files
