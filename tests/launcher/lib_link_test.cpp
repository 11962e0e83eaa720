// The launcher's link to the bundle, in this process over redirected folders, and the whole
// program as a user starts it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "launcher/LibLink.h"
#include "platform/folders/Folders.h"
#include "unit/FolderRootFixture.h"

// X11 last: its macros would rewrite the headers above.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

extern char** environ;

namespace fs = std::filesystem;
using platform::folders::Domain;

namespace {

constexpr const char* kProduct = "Easel Works for Mac";
constexpr const char* kBundle = "EaselWorks.bundle";
const std::string kInstalled = "/usr/local/share/Vorlaid/Easel Works for Mac/EaselWorks.bundle";

// A copy of the built bundle in `parent`, its executable `so` with the mode `mode`.
std::string Install(const std::string& parent, mode_t mode = 0755,
                    const std::string& so = std::string(EASEL_TEST_BUNDLE) + "/Contents/x86_64-linux/EaselWorks.so") {
    const std::string folder = parent + "/" + kBundle;
    fs::create_directories(folder + "/Contents/x86_64-linux");
    fs::copy(std::string(EASEL_TEST_BUNDLE) + "/Contents/Resources", folder + "/Contents/Resources",
             fs::copy_options::recursive);
    fs::copy_file(std::string(EASEL_TEST_BUNDLE) + "/Contents/Info.plist", folder + "/Contents/Info.plist");
    const std::string executable = folder + "/Contents/x86_64-linux/EaselWorks.so";
    fs::copy_file(so, executable);
    chmod(executable.c_str(), mode);
    return folder;
}

class LibLinkTest : public FolderRootFixture {
protected:
    std::string Local() { return platform::folders::ApplicationSupportFolder(Domain::Local) + "/" + kProduct; }
    std::string User() { return platform::folders::ApplicationSupportFolder(Domain::User) + "/" + kProduct; }
    // The folder the link loaded from, and the one it described the host for.
    std::string Loaded(std::string* described = nullptr) {
        std::string seen;
        CLibLink link(kProduct, kBundle, [&](const std::string& folder) {
            seen = folder;
            return HostInfo{nullptr, "https://127.0.0.1:1/helpfiles/redirect.php?nle=FinalCut", 0, 0};
        });
        EXPECT_NE(link.GetLink(), nullptr);
        if (described)
            *described = seen;
        return link.BundleFolder();
    }
};

TEST_F(LibLinkTest, TheLocalCopyComesFirstThenTheUsersThenTheOneBeside) {
    const std::string local = Install(Local());
    const std::string user = Install(User());
    std::string described;
    EXPECT_EQ(Loaded(&described), local);
    EXPECT_EQ(described, local);
    fs::remove_all(local);
    EXPECT_EQ(Loaded(), user);
    fs::remove_all(user);
    EXPECT_EQ(fs::canonical(Loaded()), fs::canonical(CLibLink::GetCurrentBundlePath() + "/" + kBundle));
}

TEST_F(LibLinkTest, AnExecutableOthersCouldHaveChangedIsNotLoaded) {
    Install(Local(), 0775);
    const std::string user = Install(User());
    EXPECT_EQ(Loaded(), user);
}

// `env` before this process's environment: the first of a name wins.
std::vector<std::string> WithEnvironment(const std::vector<std::string>& env) {
    std::vector<std::string> all = env;
    for (char** e = environ; *e; ++e)
        all.push_back(*e);
    return all;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Runs `program` with `env` for at most ten seconds: its exit status (-1 when it had to be
// killed) and what it wrote to standard output.
int RunProgram(const std::string& program, const std::vector<std::string>& env, std::string* out) {
    int pipes[2];
    if (pipe(pipes) != 0)
        return -2;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipes[0]);
    std::vector<std::string> all = WithEnvironment(env);
    std::vector<char*> envp = Pointers(all);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipes[1]);
    if (spawned != 0) {
        close(pipes[0]);
        return -2;
    }
    fcntl(pipes[0], F_SETFL, O_NONBLOCK);
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char chunk[256];
    for (;;) {
        ssize_t n;
        while ((n = read(pipes[0], chunk, sizeof chunk)) > 0)
            out->append(chunk, static_cast<size_t>(n));
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            close(pipes[0]);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    close(pipes[0]);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class LauncherProgram : public FolderRootFixture {
protected:
    void SetUp() override {
        if (fs::exists(kInstalled))
            GTEST_SKIP() << "a bundle is installed at " << kInstalled;
        FolderRootFixture::SetUp();
        fs::create_directories(m_root + "/bin");
        fs::create_directories(m_root + "/home");
        m_launcher = m_root + "/bin/launcher";
        fs::copy_file(EASEL_TEST_LAUNCHER, m_launcher);
        m_env = {"HOME=" + m_root + "/home", "XDG_CONFIG_HOME=" + m_root + "/home/.config",
                 "XDG_DATA_HOME=" + m_root + "/home/.local/share", "GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1"};
    }
    void TearDown() override {
        if (!IsSkipped())
            FolderRootFixture::TearDown();
    }
    std::string m_launcher;
    std::vector<std::string> m_env;
};

TEST_F(LauncherProgram, WithoutABundleItSaysSoAndFails) {
    std::string out;
    EXPECT_EQ(RunProgram(m_launcher, m_env, &out), 1);
    EXPECT_EQ(out, "[Vorlaid] Couldn't load EaselWorks.bundle \n");
}

TEST_F(LauncherProgram, ABundleWithoutTheLibraryFails) {
    Install(m_root, 0755, EASEL_TEST_NO_LIBRARY);
    std::string out;
    EXPECT_EQ(RunProgram(m_launcher, m_env, &out), 1);
    EXPECT_EQ(out, "[Vorlaid] EaselWorks.bundle has no GetEffectsLibrary\n");
}

// The built launcher with the built bundle beside it, as a newcomer starts it: its information
// dialog on the screen.
TEST_F(LauncherProgram, OnDisplayShowsTheInformationDialog) {
    if (!gtk_init_check(nullptr, nullptr))
        GTEST_SKIP() << "no display";
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    auto mapped = [&] {
        Window root, parent, *children = nullptr;
        unsigned count = 0, viewable = 0;
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable && a.width > 200)
                ++viewable;
        }
        if (children)
            XFree(children);
        return viewable;
    };
    std::vector<std::string> all = WithEnvironment(m_env);
    std::vector<char*> envp = Pointers(all);
    std::string program = EASEL_TEST_LAUNCHER;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    bool shown = false;
    for (int i = 0; i < 200 && !(shown = mapped() > 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(shown);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "still running while its dialog shows";
    if (shown) {
        GdkWindow* root = gdk_get_default_root_window();
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
        ASSERT_NE(shot, nullptr);
        fs::create_directories(EASEL_DIALOG_SCREENSHOTS);
        EXPECT_TRUE(gdk_pixbuf_save(shot, (std::string(EASEL_DIALOG_SCREENSHOTS) + "/launcher-info.png").c_str(), "png",
                                    nullptr, nullptr));
        g_object_unref(shot);
    }
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
}

}  // namespace
