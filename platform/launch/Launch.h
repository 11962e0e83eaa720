// Opening addresses and starting programs: always an argument vector, never a shell.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Starts `program` with `arguments` (argv[1]...) and does not wait for it. False when it could not
// be started.
bool LaunchProgram(const std::string& program, const std::vector<std::string>& arguments);

// Opens a web address or a file in the user's default application (xdg-open).
bool OpenURL(const std::string& url);

}  // namespace platform
