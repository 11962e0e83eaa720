/*
 * Exercises the yes/no option flags of CProductServices against real preference files under the
 * fixture's own root. Put writes a list into one domain's folder, a call such as SetProductInfo,
 * ReloadPreferences or Init makes the service read it, and the getters show the value it holds in
 * memory. In the other direction the setters change that value and write it out, and Get reads
 * back the stored text. Order matters: the product's own flag is read under the product's title,
 * so SetProductInfo comes before checks of its file.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "FolderRootFixture.h"
#include "platform/folders/Folders.h"
#include "services/ProductServices.h"

namespace fs = std::filesystem;
using platform::folders::Domain;

namespace {

const char* const kTitle = "Vorlaid Easel Works for Mac 3.0";
// The title in lower case without its spaces, behind the company prefix; the tests rely on the
// service deriving the same name.
const char* const kProductFile = "com.vorlaid.vorlaideaselworksformac3.0.plist";

// The test framework builds a new fixture for every test, so no flag value carries over from one
// test to the next.
class OptionFlagsTest : public FolderRootFixture {
protected:

    // Opening the stream empties an existing file, so a second Put replaces all earlier entries.
    // The temporary stream closes at the end of the statement, and the text is on disk before the
    // service reads it.
    static void Put(Domain domain, const std::string& fileName, const std::string& entries) {
        std::string folder = platform::folders::PreferencesFolder(domain);
        fs::create_directories(folder);
        std::ofstream(folder + "/" + fileName) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                                               << "<dict>" << entries << "</dict></plist>\n";
    }
    // Nothing is escaped here, so keys and values must be free of markup characters.
    static std::string Entry(const std::string& key, const std::string& value) {
        return "<key>" + key + "</key><string>" + value + "</string>";
    }

    std::string Get(const char* domain, const char* key) {
        char buffer[60] = {0};
        // Passing 59 of the 60 zeroed bytes leaves room for a terminator. "(none)" sets a key that
        // is not found apart from an empty value.
        return m_services.GetRegistryKey(domain, key, buffer, 59) ? buffer : "(none)";
    }

    CProductServices m_services;
};

}  // namespace

// A value is true exactly when its first character is a lower-case "y".
TEST_F(OptionFlagsTest, EveryFlagReadsTheFirstCharacter) {
    // "Yes" follows "yellow" in the same service object, so a stored value that does not qualify
    // must turn a true flag back to false.
    const struct {
        const char* value;
        bool expected;
    } cases[] = {{"yes", true}, {"y", true}, {"yellow", true}, {"Yes", false}, {"YES", false},
                 {"no", false}, {"", false},  {" yes", false},  {"true", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("value \"") + c.value + "\"");
        // The shared flags go to the user's folder and the product's to the local one, so the
        // lookup has to search more than one domain.
        Put(Domain::User, "com.vorlaid.common.plist",
            Entry("Knobs Drag Vertical", c.value) + Entry("Crop Overscan", c.value) + Entry("Forced CPU", c.value));
        Put(Domain::Local, kProductFile, Entry("Forced CPU", c.value));
        ASSERT_TRUE(m_services.SetProductInfo(kTitle, nullptr));
        EXPECT_EQ(m_services.KnobsDragVertical(), c.expected);
        EXPECT_EQ(m_services.CropOverscan(), c.expected);
        EXPECT_EQ(m_services.GetForcedCPUForAll(), c.expected);
        EXPECT_EQ(m_services.GetForcedCPUForCurrent(), c.expected);
        EXPECT_EQ(m_services.ForceUseCPU(), c.expected);
    }
}

TEST_F(OptionFlagsTest, SettersStoreTheFlagAndWriteYesOrNo) {
    ASSERT_TRUE(m_services.SetProductInfo(kTitle, nullptr));
    const struct {
        bool (CProductServices::*set)(bool);
        bool (CProductServices::*get)();
        // Both forced-CPU flags use the same key; only the domain keeps them apart.
        const char* domain;
        const char* key;
    } cases[] = {
        {&CProductServices::SetDragVertical, &CProductServices::KnobsDragVertical, "Common", "Knobs Drag Vertical"},
        {&CProductServices::SetCropOverscan, &CProductServices::CropOverscan, "Common", "Crop Overscan"},
        {&CProductServices::SetForcedCPUForAll, &CProductServices::GetForcedCPUForAll, "Common", "Forced CPU"},
        {&CProductServices::SetForcedCPUForCurrent, &CProductServices::GetForcedCPUForCurrent, kTitle, "Forced CPU"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // True comes first, so the second round shows that "no" is written over "yes" and the key
        // is not simply dropped.
        for (bool value : {true, false}) {
            EXPECT_TRUE((m_services.*c.set)(value));
            EXPECT_EQ((m_services.*c.get)(), value);
            EXPECT_EQ(Get(c.domain, c.key), value ? "yes" : "no");
        }
    }
    // The product's flag lives in the product's own file.
    EXPECT_TRUE(fs::exists(platform::folders::PreferencesFolder(Domain::User) + "/" + kProductFile));
}

TEST_F(OptionFlagsTest, AFailedWriteIsReportedButTheFlagKeepsItsNewValue) {
    fs::create_directories(m_root + "/home");
    // A plain file takes the place of the folder the preferences need, so the folder cannot be
    // created and the write fails.
    std::ofstream(m_root + "/home/.config") << "in the way";
    EXPECT_FALSE(m_services.SetDragVertical(true));
    EXPECT_FALSE(m_services.SetForcedCPUForCurrent(true));
    EXPECT_TRUE(m_services.KnobsDragVertical());
    // The product's flag was the only forced-CPU flag set here, and it is enough by itself.
    EXPECT_TRUE(m_services.ForceUseCPU());
}

TEST_F(OptionFlagsTest, AKeyFoundNowhereKeepsTheFlagOnReload) {
    ASSERT_TRUE(m_services.SetProductInfo(kTitle, nullptr));
    ASSERT_TRUE(m_services.SetDragVertical(true));
    ASSERT_TRUE(m_services.SetCropOverscan(true));
    ASSERT_TRUE(m_services.SetForcedCPUForAll(true));
    ASSERT_TRUE(m_services.SetForcedCPUForCurrent(true));
    // With every file gone, the values survive only in the service's memory.
    fs::remove_all(m_root);

    // Finding no file at all is not a failure: the reload succeeds and, unlike Init, leaves the
    // flags as they were.
    EXPECT_TRUE(m_services.ReloadPreferences());
    EXPECT_TRUE(m_services.KnobsDragVertical());
    EXPECT_TRUE(m_services.CropOverscan());
    EXPECT_TRUE(m_services.GetForcedCPUForAll());
    EXPECT_TRUE(m_services.GetForcedCPUForCurrent());
}

// Init reads the two Common flags afresh and clears the forced-CPU ones; only SetProductInfo, which
// knows the product's domain, reads those again.
TEST_F(OptionFlagsTest, InitClearsAndSetProductInfoReadsTheForcedCPUFlags) {
    Put(Domain::Network, "com.vorlaid.common.plist", Entry("Forced CPU", "yes") + Entry("Crop Overscan", "yes"));
    ASSERT_TRUE(m_services.SetDragVertical(true));
    // Now the drag flag is true in memory only, so Init has to reset it, not just reread it.
    std::filesystem::remove(platform::folders::PreferencesFolder(Domain::User) + "/com.vorlaid.common.plist");

    m_services.Init(nullptr, nullptr, 20);
    EXPECT_FALSE(m_services.KnobsDragVertical()) << "missing at Init means false";
    EXPECT_TRUE(m_services.CropOverscan());
    // The network file already says "yes" for this key, but Init does not take it up.
    EXPECT_FALSE(m_services.ForceUseCPU());

    ASSERT_TRUE(m_services.SetProductInfo(kTitle, nullptr));
    EXPECT_TRUE(m_services.GetForcedCPUForAll());
    // The shared "yes" does not spill over into the product's own flag, whose file has no entry.
    EXPECT_FALSE(m_services.GetForcedCPUForCurrent());
    EXPECT_TRUE(m_services.ForceUseCPU());
}
