// The system's standard folders, found the way Linux programs find them (the XDG base-directory
// convention). This layer is the only place that reads the environment for them.
//
//   user preferences       $XDG_CONFIG_HOME/vorlaid, default ~/.config/vorlaid
//   local preferences      /etc/xdg/vorlaid
//   network preferences    /etc/xdg/vorlaid/Network (read only)
//   Application Support    <prefix>/share/Vorlaid (local), ~/.local/share/Vorlaid (user)
//
// The home folder is $HOME, or the password entry's when HOME is unset or empty. A relative
// XDG_CONFIG_HOME is ignored, as the convention asks.
#pragma once

#include <string>

namespace platform::folders {

enum class Domain : short { User, Local, Network };

// Empty when there is no home folder to be found.
std::string HomeFolder();

// The preferences folder of `domain`, without a trailing slash; empty when it cannot be found.
// With `create`, the user's folder and its missing parents are made (mode 0700, as the convention
// asks for folders it creates); empty when that fails. Other domains are never created.
std::string PreferencesFolder(Domain domain, bool create = false);

// Application Support of the local or the user domain; empty for the network domain or when the
// home folder cannot be found. Never created.
std::string ApplicationSupportFolder(Domain domain);

// For tests: from now on every folder is looked for under `root` as if it were "/", the home
// folder is `root`/home, and the environment is not read. An empty `root` restores the system's
// lookup.
void RedirectRoots(const std::string& root);

}  // namespace platform::folders
