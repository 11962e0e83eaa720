// Help as a host asks for it: the address given to a recording xdg-open for each help location, and
// the locations and map entries that must open nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "DialogFixture.h"
#include "services/Help.h"

namespace fs = std::filesystem;
using namespace dialogtest;

namespace {

// These tests ask the services object for help or for the maker's site and compare the address
// that reached the recording xdg-open, read through Opened(). The fixture builds a bundle on disk
// with pages and context maps, loads it and lends it to m_services. A web location gets its query
// completed, with kQuery holding the usual middle part, while other locations are folders in the
// bundle whose map turns a topic number into a page. Locations or entries that lead elsewhere must
// leave the record empty.
const char* const kQuery = "&platform=Mac&nle=FinalCut&language=En";

class HelpTest : public DialogFixture {
protected:
    // The base class goes first, because the bundle is built under its m_root. All files must be
    // in place before a test asks for help, and the unnamed ofstream objects close, and so flush,
    // at the end of their statements.
    void SetUp() override {
        DialogFixture::SetUp();
        // A bundle under a path with spaces, with help pages and a map that points everywhere.
        m_bundleFolder = m_root + "/Video Apps/Easel Works.bundle";
        const std::string resources = m_bundleFolder + "/Contents/Resources";
        fs::create_directories(resources + "/Help Pages/en");
        std::ofstream(resources + "/Help Pages/en/options page.html") << "<html>options</html>";
        std::ofstream(resources + "/Help Pages/index.html") << "<html>index</html>";
        // The name looks like an ordinary page inside the folder, but the link resolves outside
        // the bundle. Topic 304 opens nothing only if the real path is checked and not just the
        // text of the entry.
        fs::create_symlink("/etc/passwd", resources + "/Help Pages/outside.html");
        std::ofstream(resources + "/Help Pages/ContextMap.xml") << Map(
            "<key>300</key><string>en/options page.html</string>"
            "<key>301</key><true/>"
            "<key>302</key><string>../../x</string>"
            "<key>303</key><string>/etc/passwd</string>"
            "<key>304</key><string>outside.html</string>"
            "<key>305</key><string>missing.html</string>"
            "<key>-1</key><string>index.html</string>");
        // An empty location uses this map, so its entry is relative to Resources. Topic 300
        // therefore gives index.html here but the options page through Help Pages.
        std::ofstream(resources + "/ContextMap.xml") << Map("<key>300</key><string>Help Pages/index.html</string>");
        // What "../.." would reach: a map outside the resources.
        std::ofstream(m_bundleFolder + "/ContextMap.xml") << Map("<key>300</key><string>Contents/Info.plist</string>");
        fs::create_directories(resources + "/No Dictionary");
        // Well-formed, but its root is an array, so there is no dictionary to look a topic up in.
        std::ofstream(resources + "/No Dictionary/ContextMap.xml") << "<plist><array/></plist>";
        m_helpBundle = platform::BundleCreate(m_bundleFolder.c_str());
        ASSERT_NE(m_helpBundle, nullptr);
        m_services.bundle = m_helpBundle;
    }
    // The services object drops its pointer before the bundle is released, so it never holds a
    // released one, and the base class is torn down last.
    void TearDown() override {
        m_services.bundle = nullptr;
        platform::BundleRelease(m_helpBundle);
        DialogFixture::TearDown();
    }
    // Entries are pasted in unescaped, so they must already be valid plist XML.
    static std::string Map(const std::string& entries) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>\n";
    }
    // The page's address with its spaces encoded (the temporary root has none of its own).
    std::string FileURI(const std::string& relative) {
        // The root is resolved through any symbolic links, so the expected address holds the real
        // path.
        std::string path = fs::canonical(m_root).string() + "/Video Apps/Easel Works.bundle/Contents/Resources/" + relative;
        std::string uri = "file://";
        for (char c : path)
            uri += c == ' ' ? std::string("%20") : std::string(1, c);
        return uri;
    }

    std::string m_bundleFolder;
    CFBundleRef m_helpBundle = nullptr;
};

}  // namespace

TEST_F(HelpTest, EachLocationOpensItsAddressOrNothing) {
    // Web rows add only the parameters the location lacks, matching names without case: with
    // nle=Avid present, collection, platform and language are added but nle is not. A location
    // without a query starts one with dummy=0, an empty help name leaves collection out, and id
    // comes last. Topic 4294967295 stays unsigned in a web address but is looked up as -1 in a
    // map. Topic 299, missing from the map, opens nothing, whereas 301 has an entry that isn't
    // text and falls back to index.html.
    const struct {
        const char* location;
        const char* helpName;
        unsigned topic;
        std::string expected;  // empty: nothing opens
    } cases[] = {
        {"https://www.vorlaid.com/helpfiles/redirect.php", "EaselWorks", 5,
         std::string("https://www.vorlaid.com/helpfiles/redirect.php?dummy=0&collection=EaselWorks") + kQuery + "&id=5"},
        {"http://h.example/r.php?nle=Avid", "EaselWorks", 7,
         "http://h.example/r.php?nle=Avid&collection=EaselWorks&platform=Mac&language=En&id=7"},
        {"http://h.example/r.php?COLLECTION=Mine", "EaselWorks", 1,
         std::string("http://h.example/r.php?COLLECTION=Mine") + kQuery + "&id=1"},
        {"http://h.example/r.php", "", 2, std::string("http://h.example/r.php?dummy=0") + kQuery + "&id=2"},
        {"HTTP://H.EXAMPLE/R", "EaselWorks", 4294967295u,
         std::string("HTTP://H.EXAMPLE/R?dummy=0&collection=EaselWorks") + kQuery + "&id=4294967295"},
        {"HtTpS://h.example/r", "Easel Works&Co #1", 3,
         std::string("HtTpS://h.example/r?dummy=0&collection=Easel%20Works%26Co%20%231") + kQuery + "&id=3"},
        {"httpfoo", "EaselWorks", 3, ""},
        {"http:/h.example", "EaselWorks", 3, ""},
        {"javascript:alert(1)", "EaselWorks", 3, ""},
        // Local help.
        {"Help Pages", "EaselWorks", 300, FileURI("Help Pages/en/options page.html")},
        {"", "EaselWorks", 300, FileURI("Help Pages/index.html")},
        {"Help Pages", "EaselWorks", 301, FileURI("Help Pages/index.html")},  // not text: index.html
        {"Help Pages", "EaselWorks", 4294967295u, FileURI("Help Pages/index.html")},  // the key is "%d"
        {"Help Pages", "EaselWorks", 299, ""},
        {"Help Pages", "EaselWorks", 302, ""},
        {"Help Pages", "EaselWorks", 303, ""},
        {"Help Pages", "EaselWorks", 304, ""},
        {"Help Pages", "EaselWorks", 305, ""},
        {"No Dictionary", "EaselWorks", 300, ""},
        {"No Such Folder", "EaselWorks", 300, ""},
        {"../..", "EaselWorks", 300, ""},
        {"/etc", "EaselWorks", 300, ""},
        {"Help Pages/../..", "EaselWorks", 300, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("location \"") + c.location + "\", topic " + std::to_string(c.topic));
        m_services.SetHostInfo(HostInfo{"Host", c.location, 0, 0});
        m_services.SetWebHelpName(c.helpName);
        m_services.OpenHelp(nullptr, c.topic, false);
        const std::string opened = Opened();
        // The recorder ends each address with a newline, so an empty string means that nothing was
        // launched.
        EXPECT_EQ(opened, c.expected.empty() ? "" : c.expected + "\n");
        if (!opened.empty())
            std::cout << "opened " << opened;
    }
}

TEST_F(HelpTest, ALauncherThatFailsIsReportedAndReaped) {
    m_services.SetHostInfo(HostInfo{"Host", "https://h.example/fail", 0, 0});
    testing::internal::CaptureStderr();
    m_services.OpenHelp(nullptr, 9, false);
    // The address is recorded even though the launcher then exits with an error.
    EXPECT_FALSE(Opened().empty());
    // The reaper writes its line just after waitpid returns.
    std::string err;
    // Waits up to 200 times 10 ms, about two seconds. Reading the captured text also ends the
    // capture, so it is started again whenever nothing has arrived yet.
    for (int i = 0; i < 200 && err.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        fflush(stderr);
        err = testing::internal::GetCapturedStderr();
        if (err.empty())
            testing::internal::CaptureStderr();
    }
    // No help name was set in this test, so the address has no collection parameter.
    EXPECT_EQ(err, std::string("[Vorlaid] xdg-open https://h.example/fail?dummy=0") + kQuery + "&id=9 exited with status 3\n");
}

TEST_F(HelpTest, TheSiteIsTheOneTheBundlesInfoPlistNames) {
    // The bundle was loaded before this file existed, so the test relies on GoToSite reading it at
    // the time of the call; removing it below takes effect the same way.
    std::ofstream(m_bundleFolder + "/Contents/Info.plist")
        << Map("<key>VLMakerSite</key><string>https://maker.example/easel/</string>");
    m_services.GoToSite();
    EXPECT_EQ(Opened(), "https://maker.example/easel/\n");
    fs::remove(m_bundleFolder + "/Contents/Info.plist");
    m_services.GoToSite();
    EXPECT_EQ(Opened(), std::string(EASEL_MAKER_SITE) + "\n") << "the built-in site when the bundle names none";
}
