// The two stores that replace files (preference lists and presets) when writers are killed half
// way, when files cannot be read, when files keep coming back unparseable, and the modes they give.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FolderRootFixture.h"
#include "core/Presets.h"
#include "platform/plist/PropertyList.h"
#include "services/ProductServices.h"

namespace fs = std::filesystem;
using platform::folders::Domain;

namespace {

// A file that cannot be opened gives an empty string, not an error, so a comparison against
// expected text fails when the file is missing.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// rfind with position 0 can match at the start alone, which makes each call a prefix test. A name
// such as ".vorlaid.notes" therefore counts as a temporary too.
bool IsTemporary(const std::string& name) { return name.rfind(".vorlaid.", 0) == 0 || name.rfind(".preset.", 0) == 0; }

// Looks at the folder's direct entries, not at subfolders, and throws if the folder does not
// exist.
int Temporaries(const std::string& folder) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        n += IsTemporary(entry.path().filename().string()) ? 1 : 0;
    return n;
}

// params must not exceed the length of aParams, since the loop does not check it. Parameter 25,
// for example, gets the value 0.25.
CEffectPreset MakePreset(int params) {
    CEffectPreset preset;
    // Gives the fields and parameter slots not set below the value zero instead of whatever the
    // stack held.
    std::memset(&preset, 0, sizeof preset);
    std::strcpy(preset.szName, "Preset");
    std::strcpy(preset.szLibraryName, "Vorlaid Easel Works");
    std::strcpy(preset.szEffectName, "Charcoal");
    preset.nParams = params;
    for (int i = 0; i < params; ++i) {
        preset.aParams[i].nType = kParamFloat;
        preset.aParams[i].Value.fValue = static_cast<float>(i) / 100;
    }
    return preset;
}

// gtest builds a new fixture for each test. A forked child works on its own copy of m_services, so
// parent and children meet in the files alone.
class StoreWrites : public FolderRootFixture {
protected:
    std::string Folder() { return platform::folders::PreferencesFolder(Domain::User, true); }
    std::string File() { return Folder() + "/com.vorlaid.common.plist"; }
    CProductServices m_services;
};

// Writers killed at random points, many times: every file is whole (old or new), and the next
// write leaves no temporary behind.
TEST_F(StoreWrites, KilledWritersLoseNothingAndLeaveNothingAfterTheNextWrite) {
    // Set before any writer is killed and never written again, so it is missing later if a rewrite
    // of the file dropped older keys.
    ASSERT_TRUE(m_services.SetRegistryKey("Common", "Kept", "yes"));
    const std::string preset = m_root + "/kept.fxp";
    CEffectPreset big = MakePreset(100);
    ASSERT_TRUE(CPresetSerializer::Save(preset.c_str(), &big));
    // The fixed seed repeats the same delays of 200 to 3199 microseconds on each run; where the
    // kill lands still depends on scheduling.
    std::mt19937 random(5);
    for (int round = 0; round < 60; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The loop has no exit, so the child can never fall through into the parent's checks;
            // SIGKILL ends it. The remainder by 7 keeps the keys to K0 to K6, so the file stays
            // small however long the loop runs.
            for (int i = 0;; ++i) {
                m_services.SetRegistryKey("Common", ("K" + std::to_string(i % 7)).c_str(), "v");
                CPresetSerializer::Save(preset.c_str(), &big);
            }
        }
        ::usleep(200 + random() % 3000);
        ::kill(child, SIGKILL);
        // The child is reaped before anything is read, so the checks below see files that nobody
        // is still writing.
        int status = 0;
        ::waitpid(child, &status, 0);
        char value[8];
        ASSERT_TRUE(m_services.GetRegistryKey("Common", "Kept", value, sizeof value)) << "round " << round;
        CEffectPreset back;
        // back is not initialised, so the count of 100 checked next has to come from the file.
        ASSERT_TRUE(CPresetSerializer::Load(preset.c_str(), &back)) << "round " << round;
        EXPECT_EQ(back.nParams, 100);
    }
    // Leftovers are cleared by a later write, so one write to each store has to come before the
    // counting.
    ASSERT_TRUE(m_services.SetRegistryKey("Common", "After", "yes"));
    ASSERT_TRUE(CPresetSerializer::Save(preset.c_str(), &big));
    EXPECT_EQ(Temporaries(Folder()), 0);
    // The preset was saved directly in m_root, so its temporaries are looked for there and not in
    // the preferences folder.
    EXPECT_EQ(Temporaries(m_root), 0);
}

// Writers in several processes take turns on the folder: none loses another's keys.
TEST_F(StoreWrites, WritersInSeveralProcessesKeepEveryKey) {
    constexpr int kProcesses = 8, kKeys = 20;
    // The result is dropped: the call is made for its effect, before the fork, so that whatever it
    // sets up is in place when the children start.
    Folder();
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The call stands left of "&& all", so the remaining keys are still written after one
            // has failed. Names such as P3K12 differ between processes, which makes 160 distinct
            // keys.
            bool all = true;
            for (int k = 0; k < kKeys; ++k)
                all = m_services.SetRegistryKey("Common", ("P" + std::to_string(p) + "K" + std::to_string(k)).c_str(),
                                                "yes") && all;
            ::_exit(all ? 0 : 1);
        }
        children.push_back(child);
    }
    // Waiting starts after the last fork, so the writers can overlap.
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first; a
        // crashed child fails here as well.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string text = ReadText(File());
    // Parses the file itself instead of asking m_services, so the count is of what reached the
    // disk. A writer that saved over another's update would leave fewer than 160 keys.
    std::optional<platform::plist::Dictionary> written = platform::plist::Dictionary::Parse(text.data(), text.size());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->Count(), static_cast<size_t>(kProcesses * kKeys));
}

// Where the file system has no unnamed files, temporaries carry their writer's process number; the
// next write removes those whose writers are gone, and no other.
TEST_F(StoreWrites, TheNextWriteRemovesTemporariesOfWritersThatAreGone) {
    // The child must be reaped before its number is used: until then it is a zombie that still
    // holds the number.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    fs::create_directories(Folder());
    const std::string dead = Folder() + "/.vorlaid." + std::to_string(gone) + ".0123456789abcdef";
    // The parent is a running process other than the writer, so this file cannot be spared merely
    // for being the writer's own.
    const std::string alive = Folder() + "/.vorlaid." + std::to_string(::getppid()) + ".0123456789abcdef";
    // Has the prefix of a temporary but no process number, so it must survive.
    const std::string other = Folder() + "/.vorlaid.notes";
    for (const std::string& path : {dead, alive, other})
        std::ofstream(path) << "x";
    ASSERT_TRUE(m_services.SetRegistryKey("Common", "K", "v"));
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(alive));
    EXPECT_TRUE(fs::exists(other));
}

// Another user's file in our folder cannot be read: setting a key must not replace it with a file
// holding the new key alone.
TEST_F(StoreWrites, AFileThatCannotBeReadIsLeftAloneAndTheSetFails) {
    ASSERT_TRUE(m_services.SetRegistryKey("Common", "Other", "keys"));
    const std::string before = ReadText(File());
    if (::geteuid() != 0) {
        // Mode 0 takes the read permission from the owner too; it is given back after the set so
        // that the final comparison can read the file.
        ASSERT_EQ(::chmod(File().c_str(), 0), 0);
        EXPECT_FALSE(m_services.SetRegistryKey("Common", "New", "v"));
        ::chmod(File().c_str(), 0600);
    } else {
        // Root reads every file: the set runs as another user, in a child, over folders it may enter.
        for (std::string p = Folder(); p.size() > m_root.size(); p = fs::path(p).parent_path().string())
            ASSERT_EQ(::chmod(p.c_str(), 0777), 0);
        // The loop above stops short of m_root, because it runs only while the path is longer, so
        // the root is opened here.
        ASSERT_EQ(::chmod(m_root.c_str(), 0777), 0);
        // The folders are writable to all but the file is readable to root alone. Folder
        // permissions would thus allow a replacement, and the refusal has to come from the set
        // itself.
        ASSERT_EQ(::chmod(File().c_str(), 0600), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first: once the user is no longer root, setgid would be refused. Exit
            // code 0 means that the set failed, as wanted.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            ::_exit(m_services.SetRegistryKey("Common", "New", "v") ? 1 : 0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the set answered true (1) or could not drop privileges (2)";
    }
    EXPECT_EQ(ReadText(File()), before);
    // A file that cannot be read is not treated as one that cannot be parsed, so no copy is put
    // aside.
    EXPECT_FALSE(fs::exists(File() + ".bad"));
}

// Rounds 0 to 3 fill .bad, .bad.1, .bad.2 and .bad.3. Rounds 4 and 5 find these names taken: no
// further copy appears, the earlier ones keep their text, and the set still succeeds.
TEST_F(StoreWrites, UnparseableFilesAreKeptAsideWithoutReplacingEarlierOnes) {
    fs::create_directories(Folder());
    for (int i = 0; i < 6; ++i) {
        // Overwrites the valid file that the previous round's set left. The stream is a temporary,
        // closed at the end of the statement, so the broken text is in the file before the set
        // reads it.
        std::ofstream(File(), std::ios::trunc) << "<plist><dict><key>broken " << i;
        ASSERT_TRUE(m_services.SetRegistryKey("Common", "K", "v"));
    }
    EXPECT_EQ(ReadText(File() + ".bad"), "<plist><dict><key>broken 0");
    EXPECT_EQ(ReadText(File() + ".bad.1"), "<plist><dict><key>broken 1");
    EXPECT_EQ(ReadText(File() + ".bad.3"), "<plist><dict><key>broken 3");
    EXPECT_FALSE(fs::exists(File() + ".bad.4"));
}

TEST_F(StoreWrites, APresetReplacedKeepsItsModeAndANewOneFollowsTheUmask) {
    CEffectPreset preset = MakePreset(3);
    const std::string replaced = m_root + "/replaced.fxp", fresh = m_root + "/fresh.fxp";
    std::ofstream(replaced) << "old";
    ASSERT_EQ(::chmod(replaced.c_str(), 0644), 0);
    // With mask 027 a new file gets 0666 less 027, which is 0640. The same mask would turn 0644
    // into 0640, so a replaced file still at 0644 shows that its old mode was carried over. The
    // mask belongs to the whole process and is put back after the saves.
    const mode_t mask = ::umask(027);
    ASSERT_TRUE(CPresetSerializer::Save(replaced.c_str(), &preset));
    ASSERT_TRUE(CPresetSerializer::Save(fresh.c_str(), &preset));
    ::umask(mask);
    struct stat st;
    ASSERT_EQ(::stat(replaced.c_str(), &st), 0);
    // 07777 keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
