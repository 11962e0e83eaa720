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

// Opens the program at `path` once, without following a link at its name, and answers the
// descriptor (close-on-exec) when that file is one other users cannot have put there or changed: a
// regular file owned by root or by us, writable by neither group nor others, in folders each owned
// by root or by us and not writable by others (a sticky folder, as /tmp, counts when what it holds
// on the way is ours or root's). -1 otherwise.
int OpenTrustedProgram(const std::string& path);

// Starts exactly the file open at `fd` (it is never looked up by name again) with `arguments`,
// argv[0] being `name`. Its process id goes to `pid`.
bool LaunchOpenedProgram(int fd, const std::string& name, const std::vector<std::string>& arguments, pid_t* pid);

// Collects the child `pid` (that one only) if it has ended, without waiting: true when it has.
bool ReapIfEnded(pid_t pid);

}  // namespace platform
