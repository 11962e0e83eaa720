/*
 * Pins down the paths of the home, preferences and application support folders, first with the
 * roots redirected into a scratch directory and then from the real environment. The fixture gives
 * each test its own directory under /tmp and clears the redirection before deleting it.
 * Redirection and environment variables both outlive a single call, so a test that left either
 * behind would change the next one's results. The last two tests turn to creation on disk: which
 * folders are made, with what permissions, and what comes back on failure.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/folders/Folders.h"

namespace fs = std::filesystem;
using platform::folders::Domain;

namespace {

// Sets or clears an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        // The old value is copied into a string at once, since the pointer from getenv can stop
        // being valid when the variable is changed below.
        if (const char* old = getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        // An empty m_old means the variable was unset, which is not the same as set to an empty
        // string, so the two are restored differently.
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; string literals do.
    const char* m_name;
    std::optional<std::string> m_old;
};

class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/easel-folders-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override {
        platform::folders::RedirectRoots("");
        fs::remove_all(m_root);
    }
    std::string m_root;
};

}  // namespace

TEST_F(FoldersTest, RedirectedRootsHoldEveryFolderAndIgnoreTheEnvironment) {
    // Neither of these paths may show up while the roots are redirected. HOME does show up again
    // at the end, once the redirection is cleared.
    ScopedEnv home("HOME", "/nowhere/home");
    ScopedEnv config("XDG_CONFIG_HOME", "/nowhere/config");
    // The trailing slash must not be doubled: the expected paths below join with a single one.
    platform::folders::RedirectRoots(m_root + "/");

    EXPECT_EQ(platform::folders::HomeFolder(), m_root + "/home");
    EXPECT_EQ(platform::folders::PreferencesFolder(Domain::User), m_root + "/home/.config/vorlaid");
    EXPECT_EQ(platform::folders::PreferencesFolder(Domain::Local), m_root + "/etc/xdg/vorlaid");
    EXPECT_EQ(platform::folders::PreferencesFolder(Domain::Network), m_root + "/etc/xdg/vorlaid/Network");
    EXPECT_EQ(platform::folders::ApplicationSupportFolder(Domain::User), m_root + "/home/.local/share/Vorlaid");
    // The part between the root and the ending is left open, so only the two ends are checked. The
    // ending "/share/Vorlaid" is 14 characters long.
    std::string local = platform::folders::ApplicationSupportFolder(Domain::Local);
    EXPECT_EQ(local.rfind(m_root + "/", 0), 0u) << local;
    EXPECT_EQ(local.substr(local.size() - 14), "/share/Vorlaid");
    EXPECT_EQ(platform::folders::ApplicationSupportFolder(Domain::Network), "");

    platform::folders::RedirectRoots("");
    EXPECT_EQ(platform::folders::HomeFolder(), "/nowhere/home");
    EXPECT_EQ(platform::folders::PreferencesFolder(Domain::Local), "/etc/xdg/vorlaid");
}

TEST_F(FoldersTest, UserFoldersFollowTheBaseDirectoryConvention) {
    struct passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    // Copied because getpwuid may reuse its storage when the code under test calls it again.
    const std::string passwdHome = entry->pw_dir;
    // A null entry unsets the variable and "" sets it to empty. Both must fall back: HOME to the
    // password entry, XDG_CONFIG_HOME to .config under the home folder.
    struct Case {
        const char* home;
        const char* config;
        std::string expectedHome;
        std::string expectedPreferences;
    } cases[] = {
        {"/h/u", nullptr, "/h/u", "/h/u/.config/vorlaid"},
        {"/h/u/", "", "/h/u", "/h/u/.config/vorlaid"},
        {"/h/u", "/c/fg/", "/h/u", "/c/fg/vorlaid"},
        {"/h/u", "relative/config", "/h/u", "/h/u/.config/vorlaid"},  // relative: ignored
        {nullptr, nullptr, passwdHome, passwdHome + "/.config/vorlaid"},
        {"", "/c", passwdHome, "/c/vorlaid"},
    };
    for (const Case& c : cases) {
        ScopedEnv home("HOME", c.home);
        ScopedEnv config("XDG_CONFIG_HOME", c.config);
        SCOPED_TRACE(std::string("HOME=") + (c.home ? c.home : "(unset)") +
                     " XDG_CONFIG_HOME=" + (c.config ? c.config : "(unset)"));
        EXPECT_EQ(platform::folders::HomeFolder(), c.expectedHome);
        EXPECT_EQ(platform::folders::PreferencesFolder(Domain::User), c.expectedPreferences);
        EXPECT_EQ(platform::folders::ApplicationSupportFolder(Domain::User), c.expectedHome + "/.local/share/Vorlaid");
    }
}

TEST_F(FoldersTest, CreatingTheUserFolderMakesItsParentsPrivate) {
    platform::folders::RedirectRoots(m_root);
    const std::string expected = m_root + "/home/.config/vorlaid";
    EXPECT_EQ(platform::folders::PreferencesFolder(Domain::User), expected);
    EXPECT_FALSE(fs::exists(expected)) << "looking up must not create";

    EXPECT_EQ(platform::folders::PreferencesFolder(Domain::User, true), expected);
    // Each missing level must get mode 0700, not just the last one; the mask 0777 drops the file
    // type bits before comparing.
    for (const std::string& made : {m_root + "/home", m_root + "/home/.config", expected}) {
        struct stat st;
        ASSERT_EQ(stat(made.c_str(), &st), 0) << made;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
    // Other domains are never created.
    EXPECT_EQ(platform::folders::PreferencesFolder(Domain::Local, true), m_root + "/etc/xdg/vorlaid");
    EXPECT_FALSE(fs::exists(m_root + "/etc"));
}

TEST_F(FoldersTest, CreatingFailsWhenAFileIsInTheWay) {
    platform::folders::RedirectRoots(m_root);
    fs::create_directories(m_root + "/home");
    // The temporary stream closes at the end of this statement, so a regular file already stands
    // where a directory is needed.
    std::ofstream(m_root + "/home/.config") << "not a folder";
    EXPECT_EQ(platform::folders::PreferencesFolder(Domain::User, true), "");
}
