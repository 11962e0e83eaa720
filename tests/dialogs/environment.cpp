// GTK keeps settings, caches and recent files under the user's folders: the dialog tests give it
// folders of their own in the build tree, before anything of GTK runs. No request leaves the machine.
#include <stdlib.h>

#include <string>

#include "net/LoopbackOnly.h"

namespace {

struct DialogTestEnvironment {
    DialogTestEnvironment() {
        const std::string home = EASEL_DIALOG_HOME;
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        nettest::Guard();
    }
} s_environment;

}  // namespace
