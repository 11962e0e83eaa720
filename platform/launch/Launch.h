// Opening addresses and starting programs: always an argument vector, never a shell.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// Starts `program` with `arguments` (argv[1]...) and does not wait for it. False when it could not
// be started; otherwise its process id goes to `pid` when given.
bool LaunchProgram(const std::string& program, const std::vector<std::string>& arguments, pid_t* pid = nullptr);

// Waits for the child `pid` (that one only) on a thread of its own, so it does not stay a zombie in
// a long-running host; an exit other than 0 gives a "[Vorlaid] " line naming `what`.
void ReapInBackground(pid_t pid, const std::string& what);

// Opens a web address or a file in the user's default application (xdg-open), and reaps it.
bool OpenURL(const std::string& url);

}  // namespace platform
