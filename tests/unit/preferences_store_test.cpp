/*
 * These tests drive CProductServices against real property list files laid out under a temporary
 * root. A test places files with Put or lets SetRegistryKey write them, then looks at the outcome
 * through Get, through the raw text, or through a second parse with Dictionary. Reads search the
 * user, local and network folders in that order, while writes go to the user folder alone. The
 * later tests cover what a write must preserve: other keys, unreadable files, link targets,
 * permissions, and the old contents when the disk refuses more data. The last one has several
 * threads share one service object.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FolderRootFixture.h"
#include "platform/folders/Folders.h"
#include "platform/plist/PropertyList.h"
#include "services/ProductServices.h"

namespace fs = std::filesystem;
using platform::folders::Domain;

namespace {

std::string Plist(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>" + entries + "</dict>\n</plist>\n";
}

// Key and value go in without XML escaping, so callers must pass text free of characters such as <
// and &.
std::string Entry(const std::string& key, const std::string& value) {
    return "<key>" + key + "</key><string>" + value + "</string>";
}

// A file that cannot be opened gives an empty string, not an error, so a comparison with expected
// text also catches a missing file.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The iterator throws if the folder does not exist, so call this after something has created it.
// Comparing the whole set detects stray files as well as missing ones.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Every preferences folder lies under a fresh temporary root.
class PreferenceStoreTest : public FolderRootFixture {
protected:

    static std::string Folder(Domain domain) { return platform::folders::PreferencesFolder(domain); }

    // Creates the folder chain first, because a fresh root has none of it, and writes the content
    // byte for byte so that malformed and binary files can be planted too. The stream is a
    // temporary, so the file is flushed and closed before the path is returned.
    static std::string Put(Domain domain, const std::string& fileName, const std::string& content) {
        std::string folder = Folder(domain);
        fs::create_directories(folder);
        std::string path = folder + "/" + fileName;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // The value of `key` of `domain`, or nothing.
    std::optional<std::string> Get(const char* domain, const char* key, int size = 256) {
        // The extra zeroed byte lies beyond the size passed to the service, so the text ends there
        // even if all `size` bytes were filled without a terminator.
        std::vector<char> buffer(static_cast<size_t>(size) + 1, 0);
        if (!m_services.GetRegistryKey(domain, key, buffer.data(), size))
            return std::nullopt;
        return std::string(buffer.data());
    }

    // GoogleTest builds a new fixture object for each test, so no state of this object passes from
    // one test to the next.
    CProductServices m_services;
};

}  // namespace

// Shows how a domain becomes a file name: letters are lowered, digits, dots, hyphens and
// underscores stay, and everything else is dropped. "Caf\xc3\xa9/../Tab\tEnd" loses the two accent
// bytes, both slashes and the tab, which leaves "caf..tabend". A domain with nothing left still
// gives a usable name, with two dots in a row.
TEST_F(PreferenceStoreTest, DomainsNameTheirFiles) {
    const struct {
        const char* domain;
        const char* fileName;
    } cases[] = {
        {"Common", "com.vorlaid.common.plist"},
        {"Vorlaid Easel Works for Mac 3.0", "com.vorlaid.vorlaideaselworksformac3.0.plist"},
        {"", "com.vorlaid..plist"},
        {"!? *(&)", "com.vorlaid..plist"},
        {"A-b_c.D9", "com.vorlaid.a-b_c.d9.plist"},
        {"Caf\xc3\xa9/../Tab\tEnd", "com.vorlaid.caf..tabend.plist"},  // no path separators survive
    };
    const std::string user = Folder(Domain::User);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain);
        ASSERT_TRUE(m_services.SetRegistryKey(c.domain, "Key", "Value"));
        EXPECT_EQ(Names(user), std::set<std::string>{c.fileName});
        EXPECT_EQ(Get(c.domain, "Key"), "Value");
        // Each case expects exactly one file in the folder, so the one just written has to go
        // before the next round.
        fs::remove(user + "/" + c.fileName);
    }
}

TEST_F(PreferenceStoreTest, NormalizeNeverWritesPastItsBuffer) {
    // Two bytes more than the 260 passed as the room; they keep their '#' unless the call writes
    // too far.
    char out[262];
    std::memset(out, '#', sizeof out);
    // 259 characters and the terminator fill the 260 bytes exactly, the longest result that fits.
    EXPECT_TRUE(CProductServices::Normalize(out, 260, std::string(259, 'x').c_str()));
    EXPECT_EQ(std::strlen(out), 259u);

    std::memset(out, '#', sizeof out);
    // Once the space is dropped, 200 + 60 = 260 characters remain, which need 261 bytes with the
    // terminator. The call fails and leaves an empty string instead of a shortened name, which
    // could belong to another domain.
    EXPECT_FALSE(CProductServices::Normalize(out, 260, (std::string(200, 'A') + " " + std::string(60, 'b')).c_str()));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[260], '#');
    EXPECT_EQ(out[261], '#');

    // Dropped characters do not count against the room.
    EXPECT_TRUE(CProductServices::Normalize(out, 4, "  A . b  "));
    // Three characters and the terminator use all four bytes, although the input was nine
    // characters long.
    EXPECT_STREQ(out, "a.b");
}

TEST_F(PreferenceStoreTest, ADomainTooLongForAFileNameIsNotFoundAndNotWritten) {
    const std::string longDomain(300, 'd');
    EXPECT_FALSE(m_services.SetRegistryKey(longDomain.c_str(), "Key", "yes"));
    // Either no folder at all or an empty one is acceptable. The order matters because is_empty
    // throws on a path that does not exist.
    EXPECT_FALSE(fs::exists(Folder(Domain::User)) && !fs::is_empty(Folder(Domain::User)));
    EXPECT_EQ(Get(longDomain.c_str(), "Key"), std::nullopt);
}

// The user's file first, then the local one, then the network one; a value that is not text, or a
// file that is not a dictionary, is passed over.
TEST_F(PreferenceStoreTest, LookupOrderAcrossTheThreeFolders) {
    // Valid property list content of the wrong type: the key is present, yet the search has to go
    // on to the next folder.
    const std::string number = "<key>K</key><integer>1</integer>";
    const struct {
        const char* name;
        std::optional<std::string> user, local, network;
        std::optional<std::string> expected;
    } cases[] = {
        {"all three", Plist(Entry("K", "user")), Plist(Entry("K", "local")), Plist(Entry("K", "network")), "user"},
        {"local and network", Plist(Entry("Other", "x")), Plist(Entry("K", "local")), Plist(Entry("K", "network")),
         "local"},
        {"network only", std::nullopt, std::nullopt, Plist(Entry("K", "network")), "network"},
        {"number in user", Plist(number), Plist(Entry("K", "local")), std::nullopt, "local"},
        {"boolean everywhere", Plist("<key>K</key><true/>"), Plist(number), std::nullopt, std::nullopt},
        {"malformed user", std::string("<plist><dict><key>K"), Plist(Entry("K", "local")), std::nullopt, "local"},
        {"array root", std::string("<plist version=\"1.0\"><array><string>K</string></array></plist>"), std::nullopt,
         Plist(Entry("K", "network")), "network"},
        {"nowhere", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the files of the previous case, since a leftover user file would hide the local
        // and network ones. Put makes the folders again as needed.
        fs::remove_all(m_root);
        if (c.user)
            Put(Domain::User, "com.vorlaid.common.plist", *c.user);
        if (c.local)
            Put(Domain::Local, "com.vorlaid.common.plist", *c.local);
        if (c.network)
            Put(Domain::Network, "com.vorlaid.common.plist", *c.network);
        EXPECT_EQ(Get("Common", "K"), c.expected);
    }
}

TEST_F(PreferenceStoreTest, ReadsBinaryFiles) {
    // {"Forced CPU": "yes"} in binary form.
    const unsigned char binary[] = {0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x5a, 0x46,
                                    0x6f, 0x72, 0x63, 0x65, 0x64, 0x20, 0x43, 0x50, 0x55, 0x53, 0x79, 0x65, 0x73,
                                    0x08, 0x0b, 0x16, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1a};
    // The length is passed explicitly because the data contains zero bytes, at which a plain C
    // string would end.
    Put(Domain::Local, "com.vorlaid.common.plist", std::string(reinterpret_cast<const char*>(binary), sizeof binary));
    EXPECT_EQ(Get("Common", "Forced CPU"), "yes");
}

TEST_F(PreferenceStoreTest, TheCallersBufferBoundsTheValue) {
    Put(Domain::User, "com.vorlaid.common.plist", Plist(Entry("K", "abcde")));
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // "abcde" needs six bytes with its terminator, so a size of 5 is refused rather than answered
    // with "abcd".
    EXPECT_FALSE(m_services.GetRegistryKey("Common", "K", buffer, 5));
    EXPECT_FALSE(m_services.GetRegistryKey("Common", "Missing", buffer, 8));
    EXPECT_FALSE(m_services.GetRegistryKey("Other", "K", buffer, 8));
    EXPECT_FALSE(m_services.GetRegistryKey("Common", "K", buffer, 0));
    EXPECT_FALSE(m_services.GetRegistryKey("Common", nullptr, buffer, 8));
    EXPECT_EQ(std::string(buffer, 8), "########") << "a failed read leaves the buffer as it was";

    EXPECT_TRUE(m_services.GetRegistryKey("Common", "K", buffer, 6));
    EXPECT_STREQ(buffer, "abcde");
    // With a size of 6 the terminator lands in buffer[5], and the byte after it must be untouched.
    EXPECT_EQ(buffer[6], '#');
}

TEST_F(PreferenceStoreTest, AWriteKeepsTheUsersOtherKeysOnly) {
    const std::string userFile = Put(Domain::User, "com.vorlaid.common.plist",
                                     Plist(Entry("Crop Overscan", "no") + "<key>Runs</key><integer>12</integer>"));
    // A local file with a key of its own, to show that a write does not merge the lower folders
    // into the user's file.
    Put(Domain::Local, "com.vorlaid.common.plist", Plist(Entry("LocalOnly", "site")));

    ASSERT_TRUE(m_services.SetRegistryKey("Common", "Knobs Drag Vertical", "yes"));
    ASSERT_TRUE(m_services.SetRegistryKey("Common", "Crop Overscan", "yes"));

    std::string text = ReadText(userFile);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("<?xml", 0), 0u) << "written as an XML property list";
    std::optional<platform::plist::Dictionary> written = platform::plist::Dictionary::Parse(text.data(), text.size());
    ASSERT_TRUE(written);
    // Three keys: "Crop Overscan" replaced in place, "Runs" carried over with its integer type,
    // and "Knobs Drag Vertical" added.
    EXPECT_EQ(written->Count(), 3u);
    EXPECT_NE(text.find("<integer>12</integer>"), std::string::npos);
    EXPECT_FALSE(written->Contains("LocalOnly"));
    EXPECT_EQ(Get("Common", "Crop Overscan"), "yes");
    EXPECT_EQ(Get("Common", "LocalOnly"), "site");
    EXPECT_EQ(Names(Folder(Domain::User)), std::set<std::string>{"com.vorlaid.common.plist"}) << "no temporary left";
}

TEST_F(PreferenceStoreTest, AKeyOnlyInTheLocalFileIsNotCopiedIntoANewUserFile) {
    Put(Domain::Local, "com.vorlaid.common.plist", Plist(Entry("Knobs Drag Vertical", "yes")));
    // Reading the local value first means a write that took its starting contents from earlier
    // lookups would show up in the count below.
    EXPECT_EQ(Get("Common", "Knobs Drag Vertical"), "yes");
    ASSERT_TRUE(m_services.SetRegistryKey("Common", "Crop Overscan", "no"));
    std::string text = ReadText(Folder(Domain::User) + "/com.vorlaid.common.plist");
    std::optional<platform::plist::Dictionary> written = platform::plist::Dictionary::Parse(text.data(), text.size());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->Count(), 1u);
    EXPECT_TRUE(written->Contains("Crop Overscan"));
}

TEST_F(PreferenceStoreTest, AnUnparsableUserFileIsKeptAside) {
    const std::string garbage = "<plist><dict><key>Precious</key><string>half a fi";
    const std::string userFile = Put(Domain::User, "com.vorlaid.common.plist", garbage);
    // The write succeeds even though the old file cannot be parsed: its bytes move to a ".bad"
    // neighbour and a new file takes its place.
    ASSERT_TRUE(m_services.SetRegistryKey("Common", "Forced CPU", "no"));
    EXPECT_EQ(ReadText(userFile + ".bad"), garbage);
    EXPECT_EQ(Get("Common", "Forced CPU"), "no");
}

TEST_F(PreferenceStoreTest, AWriteReplacesALinkInsteadOfWritingThroughIt) {
    const std::string outside = m_root + "/outside.txt";
    std::ofstream(outside) << "not ours";
    fs::create_directories(Folder(Domain::User));
    const std::string userFile = Folder(Domain::User) + "/com.vorlaid.common.plist";
    // The link stands exactly where the store will write, so opening that path for writing would
    // change the file outside the folder.
    fs::create_symlink(outside, userFile);

    ASSERT_TRUE(m_services.SetRegistryKey("Common", "K", "v"));
    EXPECT_EQ(ReadText(outside), "not ours");
    EXPECT_FALSE(fs::is_symlink(userFile));
    EXPECT_EQ(Get("Common", "K"), "v");
}

TEST_F(PreferenceStoreTest, AFailedWriteLeavesTheOldFileWhole) {
    std::string entries;
    // Forty entries of 64 or 65 bytes come to about 2,600, far beyond the 512-byte limit set
    // below.
    for (int i = 0; i < 40; ++i)
        entries += Entry("Key" + std::to_string(i), "some value to make the file long");
    const std::string userFile = Put(Domain::User, "com.vorlaid.common.plist", Plist(entries));
    const std::string before = ReadText(userFile);

    // Writes beyond 512 bytes now fail part way, as on a full disk.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Only the soft limit is lowered; the hard one stays, so an unprivileged process can raise it
    // again afterwards.
    small.rlim_cur = 512;
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write call
    // returns an error that the store can handle.
    sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written = m_services.SetRegistryKey("Common", "New", "value");
    // Limit and handler are restored before the first expectation, so that a failure report
    // written to a file is not cut off too.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(ReadText(userFile), before);
    EXPECT_EQ(Names(Folder(Domain::User)), std::set<std::string>{"com.vorlaid.common.plist"});
}

TEST_F(PreferenceStoreTest, TheFileTakesTheFoldersOwnerGroupAndReadWriteBits) {
    const std::string folder = platform::folders::PreferencesFolder(Domain::User, true);
    const std::string file = folder + "/com.vorlaid.common.plist";
    // Giving a folder to an arbitrary owner takes root rights, so ownership is set and checked
    // only then; the mode checks run either way.
    const bool privileged = geteuid() == 0;
    const struct {
        mode_t folderMode;
        mode_t fileMode;
    } cases[] = {{0700, 0600}, {0755, 0644}, {0750, 0640}, {02775, 0664}, {0777, 0666}};  // read and write bits only
    // The expected file mode is the folder mode masked with 0666: 02775 loses its set-group-ID and
    // execute bits and gives 0664. From the second round on the file already exists, so a rewrite
    // must follow the folder's present mode, not keep the old file's.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folderMode);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        if (privileged) {
            ASSERT_EQ(chown(folder.c_str(), 4321, 8765), 0);
        }
        ASSERT_TRUE(m_services.SetRegistryKey("Common", "K", "v"));
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.fileMode);
        if (privileged) {
            EXPECT_EQ(st.st_uid, 4321u);
            EXPECT_EQ(st.st_gid, 8765u);
        }
    }
    chmod(folder.c_str(), 0700);
}

TEST_F(PreferenceStoreTest, NoUserFolderMeansNoWrite) {
    fs::create_directories(m_root + "/home");
    // A regular file occupies the .config path, so no folder can be created beneath it and the
    // write has to report failure.
    std::ofstream(m_root + "/home/.config") << "in the way";
    EXPECT_FALSE(m_services.SetRegistryKey("Common", "K", "v"));
}

TEST_F(PreferenceStoreTest, TextThatIsNotUTF8IsRefused) {
    EXPECT_FALSE(m_services.SetRegistryKey("Common", "K", "\xff\xfe"));
    EXPECT_FALSE(m_services.SetRegistryKey("Common", "\xc0\xaf", "v"));   // overlong "/"
    EXPECT_FALSE(m_services.SetRegistryKey("Common", "K", "\xed\xa0\x80"));  // a lone surrogate
    // The three refusals leave no file behind, so the text is rejected before anything reaches the
    // user's file.
    EXPECT_FALSE(fs::exists(Folder(Domain::User) + "/com.vorlaid.common.plist"));
    // Two-byte and four-byte characters are valid and must come back byte for byte.
    EXPECT_TRUE(m_services.SetRegistryKey("Common", "K", "Caf\xc3\xa9 \xf0\x9f\x8e\xa8"));
    EXPECT_EQ(Get("Common", "K"), "Caf\xc3\xa9 \xf0\x9f\x8e\xa8");
}

// Writers in one process take turns; without that, read-change-write rounds lose each other's keys.
TEST_F(PreferenceStoreTest, ConcurrentWritersKeepEveryKey) {
    constexpr int kThreads = 8, kKeys = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop changes it while earlier threads are still
        // running.
        threads.emplace_back([this, t] {
            for (int k = 0; k < kKeys; ++k) {
                std::string key = "T" + std::to_string(t) + "K" + std::to_string(k);
                EXPECT_TRUE(m_services.SetRegistryKey("Common", key.c_str(), "yes"));
            }
        });
    }
    // Joining comes before reading the file, so all writes are finished, and a std::thread
    // destroyed while still joinable would end the program.
    for (std::thread& thread : threads)
        thread.join();
    std::string text = ReadText(Folder(Domain::User) + "/com.vorlaid.common.plist");
    std::optional<platform::plist::Dictionary> written = platform::plist::Dictionary::Parse(text.data(), text.size());
    ASSERT_TRUE(written);
    // Key names combine thread and round, so 8 * 15 = 120 distinct keys must be there; a smaller
    // count means one writer overwrote another's round.
    EXPECT_EQ(written->Count(), static_cast<size_t>(kThreads * kKeys));
}
