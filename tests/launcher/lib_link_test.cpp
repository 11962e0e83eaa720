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
#include <fstream>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "launcher/LibLink.h"
#include "platform/folders/Folders.h"
#include "unit/FolderRootFixture.h"

// X11 last: its macros would rewrite the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

// Checks which bundle the launcher picks and how the finished program behaves. One group of tests
// builds a CLibLink in this process and compares the folder it loaded from with copies laid out by
// Install. The other starts the launcher as a child with an environment pointing into a scratch
// root, and judges it by exit status, output and the files it leaves. The display tests extend
// that second group: their SetUp starts the program, synthetic X11 input drives its windows, and
// TearDown kills it if it is still running.
extern char** environ;

namespace fs = std::filesystem;
using platform::folders::Domain;

namespace {

constexpr const char* kProduct = "Easel Works for Mac";
constexpr const char* kBundle = "EaselWorks.bundle";
// Absolute and outside the scratch root. LauncherProgram skips its tests when this exists, since
// they count on the launcher finding no bundle but their own.
const std::string kInstalled = "/usr/local/share/Vorlaid/Easel Works for Mac/EaselWorks.bundle";

// A copy of the built bundle in `parent`, its executable `so` with the mode `mode`.
std::string Install(const std::string& parent, mode_t mode = 0755,
                    const std::string& so = std::string(EASEL_TEST_BUNDLE) + "/Contents/x86_64-linux/EaselWorks.so") {
    const std::string folder = parent + "/" + kBundle;
    fs::create_directories(folder + "/Contents/x86_64-linux");
    fs::copy(std::string(EASEL_TEST_BUNDLE) + "/Contents/Resources", folder + "/Contents/Resources",
             fs::copy_options::recursive);
    // copy_file without options throws when the target exists, so a parent folder takes one
    // Install until its bundle is removed.
    fs::copy_file(std::string(EASEL_TEST_BUNDLE) + "/Contents/Info.plist", folder + "/Contents/Info.plist");
    const std::string executable = folder + "/Contents/x86_64-linux/EaselWorks.so";
    fs::copy_file(so, executable);
    // The mode is set after the copy because copy_file carries over the source's permissions.
    // chmod is not cut down by the umask, so 0775 really keeps its group write bit.
    chmod(executable.c_str(), mode);
    return folder;
}

class LibLinkTest : public FolderRootFixture {
protected:
    std::string Local() { return platform::folders::ApplicationSupportFolder(Domain::Local) + "/" + kProduct; }
    std::string User() { return platform::folders::ApplicationSupportFolder(Domain::User) + "/" + kProduct; }
    // The folder the link loaded from, and the one it described the host for.
    std::string Loaded(std::string* described = nullptr) {
        // Declared before the link, so it outlives the callback that holds a reference to it.
        std::string seen;
        CLibLink link(kProduct, kBundle, [&](const std::string& folder) {
            seen = folder;
            return HostInfo{nullptr, "https://127.0.0.1:1/helpfiles/redirect.php?nle=FinalCut", 0, 0};
        });
        EXPECT_NE(link.GetLink(), nullptr);
        if (described)
            *described = seen;
        // The result is a std::string by value, so it is complete before the link goes out of
        // scope.
        return link.BundleFolder();
    }
};

TEST_F(LibLinkTest, TheLocalCopyComesFirstThenTheUsersThenTheOneBeside) {
    const std::string local = Install(Local());
    const std::string user = Install(User());
    std::string described;
    EXPECT_EQ(Loaded(&described), local);
    EXPECT_EQ(described, local);
    // Each removal takes away the copy that just won, so the next Loaded() has to fall through to
    // the following place.
    fs::remove_all(local);
    EXPECT_EQ(Loaded(), user);
    fs::remove_all(user);
    // canonical resolves symbolic links and dots, so two spellings of one folder compare equal. It
    // throws when the path does not exist, so the built bundle has to stand beside the test
    // program.
    EXPECT_EQ(fs::canonical(Loaded()), fs::canonical(CLibLink::GetCurrentBundlePath() + "/" + kBundle));
}

TEST_F(LibLinkTest, AnExecutableOthersCouldHaveChangedIsNotLoaded) {
    // 0775 differs from the default 0755 only in the group write bit. That alone must make the
    // link pass over the local copy, which would otherwise come before the user's.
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

// The pointers borrow the buffers of `strings`, so the vector has to stay alive and unchanged
// until the spawn call has returned. The closing null is how posix_spawn finds the end of the
// list.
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
    // Output goes to the pipe; standard error stays that of the test, so messages written there
    // don't reach `out`.
    posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipes[0]);
    std::vector<std::string> all = WithEnvironment(env);
    std::vector<char*> envp = Pointers(all);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn returns its error number directly. A failed start becomes -2, apart from the -1
    // of a program that ran but did not exit normally.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipes[1]);
    if (spawned != 0) {
        close(pipes[0]);
        return -2;
    }
    // With a blocking read, a silent child that hangs would hold the loop in read() and the
    // deadline would not be looked at.
    fcntl(pipes[0], F_SETFL, O_NONBLOCK);
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char chunk[256];
    for (;;) {
        ssize_t n;
        // Emptying the pipe on each pass keeps a child with much output from blocking on a full
        // pipe.
        while ((n = read(pipes[0], chunk, sizeof chunk)) > 0)
            out->append(chunk, static_cast<size_t>(n));
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            // Reaps the killed child, so no zombie is left behind.
            waitpid(pid, &status, 0);
            close(pipes[0]);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    close(pipes[0]);
    // A child that dies by a signal also gives -1, the same as a timeout.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class LauncherProgram : public FolderRootFixture {
protected:
    void SetUp() override {
        // Comes before the base SetUp: GTEST_SKIP returns at once, so the redirected folders are
        // not set up in that case.
        if (fs::exists(kInstalled))
            GTEST_SKIP() << "a bundle is installed at " << kInstalled;
        FolderRootFixture::SetUp();
        fs::create_directories(m_root + "/bin");
        fs::create_directories(m_root + "/home");
        m_launcher = m_root + "/bin/launcher";
        fs::copy_file(EASEL_TEST_LAUNCHER, m_launcher);
        // The home and XDG folders send the child's settings and data into the scratch root. The
        // memory backend keeps GSettings from the user's own store, and NO_AT_BRIDGE keeps GTK off
        // the accessibility bus.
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
    // The whole output is compared, including the space before the newline.
    EXPECT_EQ(out, "[Vorlaid] Couldn't load EaselWorks.bundle \n");
}

TEST_F(LauncherProgram, ABundleWithoutTheLibraryFails) {
    // The launcher runs from m_root/bin while the bundle goes into m_root, one level up. The
    // expected message complains of the missing function, not of a failed load, so the bundle
    // there must have been found.
    Install(m_root, 0755, EASEL_TEST_NO_LIBRARY);
    std::string out;
    EXPECT_EQ(RunProgram(m_launcher, m_env, &out), 1);
    EXPECT_EQ(out, "[Vorlaid] EaselWorks.bundle has no GetEffectsLibrary\n");
}

// The built launcher with the built bundle beside it, as a newcomer starts it, played through
// XTest at the places its information dialog puts its controls.
class LauncherOnDisplay : public LauncherProgram {
protected:
    void SetUp() override {
        LauncherProgram::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked for
        // again here.
        if (IsSkipped())
            return;
        if (!gtk_init_check(nullptr, nullptr))
            GTEST_SKIP() << "no display";
        m_display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
        // A recording xdg-open first on the program's PATH.
        m_record = m_root + "/opened.txt";
        // The script appends each argument on a line of its own, so a single URL becomes the first
        // line of the record. The temporary stream closes at the end of the statement, before the
        // file is made executable.
        std::ofstream(m_root + "/bin/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" << m_record << "\"\n";
        chmod((m_root + "/bin/xdg-open").c_str(), 0755);
        const char* path = getenv("PATH");
        m_env.push_back("PATH=" + m_root + "/bin:" + (path ? path : ""));
        std::vector<std::string> all = WithEnvironment(m_env);
        std::vector<char*> envp = Pointers(all);
        std::string program = EASEL_TEST_LAUNCHER;
        char* argv[] = {program.data(), nullptr};
        ASSERT_EQ(posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        ASSERT_TRUE(WaitForWindows(1)) << "the information dialog shows";
        // A mapped window may not be drawn or ready for input yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    void TearDown() override {
        // ExitStatus sets m_pid to -1 once it has reaped the program. Without this test, kill(-1,
        // SIGKILL) would signal every process the user may signal.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        LauncherProgram::TearDown();
    }
    // The program's windows on the screen, topmost last.
    std::vector<::Window> Windows() {
        ::Window root, parent, *children = nullptr;
        unsigned count = 0;
        std::vector<::Window> shown;
        // Lists the root's direct children from bottom to top, which gives the result its order.
        XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            // Small helper windows are dropped by width. The owner is not looked at, so the counts
            // hold on a display without other wide top-level windows.
            if (XGetWindowAttributes(m_display, children[i], &a) && a.map_state == IsViewable && a.width > 200)
                shown.push_back(children[i]);
        }
        if (children)
            XFree(children);
        return shown;
    }
    bool WaitForWindows(size_t count) {
        // 200 tries of 50 ms give about ten seconds. The count has to match exactly; more windows
        // don't satisfy it.
        for (int i = 0; i < 200; ++i) {
            if (Windows().size() == count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // A click at `x`, `y` inside the first window.
    void Click(int x, int y) {
        XWindowAttributes a;
        // front() needs at least one window. It is the lowest one, so with an alert on top the
        // click is still placed by the dialog.
        XGetWindowAttributes(m_display, Windows().front(), &a);
        // The window is a child of the root, so its position is in screen coordinates: with the
        // window at 100, 50, the OK button at 397, 375 is clicked at 497, 425.
        XTestFakeMotionEvent(m_display, -1, a.x + x, a.y + y, 0);
        // Xlib buffers requests; without the sync the pause could pass before the server has seen
        // the motion.
        XSync(m_display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        XTestFakeButtonEvent(m_display, 1, True, 0);
        XSync(m_display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        XTestFakeButtonEvent(m_display, 1, False, 0);
        XSync(m_display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    void Screenshot(const std::string& name) {
        GdkWindow* root = gdk_get_default_root_window();
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
        ASSERT_NE(shot, nullptr);
        fs::create_directories(EASEL_DIALOG_SCREENSHOTS);
        EXPECT_TRUE(gdk_pixbuf_save(shot, (std::string(EASEL_DIALOG_SCREENSHOTS) + "/" + name).c_str(), "png", nullptr,
                                    nullptr));
        // The pixbuf from the grab belongs to the caller.
        g_object_unref(shot);
    }
    // The exit status once the program has ended by itself (within five seconds), else -1.
    int ExitStatus() {
        for (int i = 0; i < 250; ++i) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // Marks the process as reaped, since its id may now be given to another one.
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    // Where the dialog, as the launcher shows it (knobs, GPU and update rows), puts its controls.
    static constexpr int kGpuForAll[2] = {39, 257}, kHelp[2] = {61, 375}, kCancel[2] = {302, 375},
                         kOk[2] = {397, 375};
    // Borrowed from GDK's default display, so it is not closed here.
    Display* m_display = nullptr;
    pid_t m_pid = -1;
    std::string m_record;
};

TEST_F(LauncherOnDisplay, DisablingTheGpuForAllNamesTheApplicationAndOkQuits) {
    Screenshot("launcher-info.png");
    Click(kGpuForAll[0], kGpuForAll[1]);
    Click(kOk[0], kOk[1]);
    ASSERT_TRUE(WaitForWindows(2)) << "the restart alert shows over the dialog";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Screenshot("launcher-restart-alert.png");
    // Key events go to the window with the keyboard focus, here expected to be the alert.
    XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, XK_Return), True, 0);
    XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, XK_Return), False, 0);
    XSync(m_display, False);
    EXPECT_EQ(ExitStatus(), 0);
    // The choice was stored where the library keeps it.
    std::ifstream common(m_root + "/home/.config/vorlaid/com.vorlaid.common.plist");
    const std::string text((std::istreambuf_iterator<char>(common)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Forced CPU"), std::string::npos);
}

TEST_F(LauncherOnDisplay, HelpOpensTheRedirectorWithItsKeysAfterItsHost) {
    Click(kHelp[0], kHelp[1]);
    for (int i = 0; i < 100 && !fs::exists(m_record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The shell creates the record when it opens it, before printf writes, so an existing file may
    // still be empty.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream in(m_record);
    std::string url;
    std::getline(in, url);
    EXPECT_EQ(url.rfind("/helpfiles/redirect.php?nle=FinalCut&"), url.find("/helpfiles/")) << url;
    // The outer search starts one character after the first nle=, so a repeated key, as in
    // ?nle=FinalCut&nle=X, is found and fails the test.
    EXPECT_EQ(url.find("nle=", url.find("nle=") + 1), std::string::npos) << url;
    Click(kCancel[0], kCancel[1]);
    EXPECT_EQ(ExitStatus(), 0);
}

}  // namespace
