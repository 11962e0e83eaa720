// The update check against a local HTTPS server with a certificate made for the test.
#include <gtest/gtest.h>

#include <string>

#include "net/HttpsServer.h"
#include "net/LoopbackOnly.h"
#include "services/CheckUpdate.h"
#include "services/ProductServices.h"

namespace {

constexpr const char* kPath = "downloads/Mac/easelworks.xml";
constexpr const char* kCurrent = "You have the most current version.";
constexpr const char* kCantConnect = "Can't connect to the server. Please check your internet connection.";
constexpr const char* kCantGetData = "Can't get data about new updates from the server.";

// The items are pasted in as raw XML, so a caller supplies complete elements with their attributes
// already quoted. They all land in one Build of version 3.1, and the default download path is an
// https address that the check accepts.
std::string Description(const std::string& items, const std::string& path = "https://example.invalid/get.dmg") {
    return "<?xml version=\"1.0\"?><Version><Download Path=\"" + path + "\"/><Build Version=\"3.1\">" + items +
           "</Build></Version>";
}

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        nettest::Guard();
        ASSERT_TRUE(m_server.Started());
    }
    // The check against the server, trusting its certificate.
    CCheckUpdate& Run(const char* host = "Cutter", int build = 260101) {
        // The address is passed with a trailing slash here and without one elsewhere in these
        // tests. The first test expects the request path to begin with a single slash, so the
        // joined address must not double it.
        m_check.SetServer(m_server.Url() + "/", m_server.CertFile());
        m_check.ReadDataFromInternet("easelworks", host, build);
        // The result is a reference to the fixture's one check object, so the next Run overwrites
        // the message and state seen through an earlier reference. Read what you need before
        // running again.
        return m_check;
    }
    nettest::HttpsServer m_server;
    CCheckUpdate m_check{nullptr};
};

TEST_F(UpdateCheck, ANewerFixForAllHostsIsOfferedWithTheLatestDateOfAnyHost) {
    // With installed build 260101, the fix of 260201 is listed, while the one of 260101 is left
    // out because an equal date is not newer. The feature for Other is not listed either, yet its
    // 260301 is the highest date and becomes the build in the message. The feature for cUTTER is
    // listed because host names ignore case.
    m_server.Put(kPath, Description("<Fix Date=\"260201\" NLE=\"All\" String=\"Crash fixed\"/>"
                                    "<Fix Date=\"260101\" NLE=\"All\" String=\"Same day\"/>"
                                    "<Feature Date=\"260301\" NLE=\"Other\" String=\"Elsewhere\"/>"
                                    "<Feature Date=\"260202\" NLE=\"cUTTER\" String=\"Brushes\"/>"));
    const CCheckUpdate& check = Run();
    EXPECT_TRUE(check.IsUpdateAvailable());
    // The literal is split after \x20 for a reason: a hex escape takes as many hex digits as
    // follow, so the C of Crash would become part of it if the two pieces were joined.
    EXPECT_EQ(check.Message(),
              "Latest available version 3.1 Build 260301.\n\n\nList of bugs that are fixed:\n\x0A\x20\xEF\x20"
              "Crash fixed\n\n\nList of features that are added:\n\n -Brushes\n\n\n"
              "Note that the NLE must be closed for the install to take place.");
    EXPECT_EQ(check.DownloadAddress(), "https://example.invalid/get.dmg");
    EXPECT_EQ(m_server.Requests(), std::vector<std::string>{"/downloads/Mac/easelworks.xml"});
}

TEST_F(UpdateCheck, NothingNewForThisHostIsTheMostCurrentVersion) {
    // The reasons for no update are, in order: another host, a date equal to the build, a missing
    // host attribute, and dates that are too large, negative or not a number. The last case uses
    // build 0, so a date wrongly read as a positive number would show up as an update.
    const struct {
        const char* items;
        int build;
    } cases[] = {
        {"<Fix Date=\"260301\" NLE=\"Other\" String=\"x\"/>", 260101},
        {"<Fix Date=\"260101\" NLE=\"All\" String=\"x\"/>", 260101},
        {"<Fix Date=\"260301\" String=\"no host\"/>", 260101},
        {"<Fix Date=\"99999999999\" NLE=\"All\"/><Fix Date=\"-5\" NLE=\"All\"/><Fix Date=\"abc\" NLE=\"All\"/>", 0},
    };
    for (const auto& c : cases) {
        m_server.Put(kPath, Description(c.items));
        const CCheckUpdate& check = Run("Cutter", c.build);
        EXPECT_FALSE(check.IsUpdateAvailable()) << c.items;
        EXPECT_EQ(check.Message(), kCurrent) << c.items;
    }
    // The date 270101 is above Run's default build 260101 and the item is for all hosts, so the
    // missing Download element is what keeps the update from being offered.
    m_server.Put(kPath, "<Version><Build Version=\"3.1\"><Fix Date=\"270101\" NLE=\"All\"/></Build></Version>");
    EXPECT_EQ(Run().Message(), kCurrent) << "without a download address no item counts";
}

TEST_F(UpdateCheck, ErrorPagesAndOversizedBodiesCannotGiveData) {
    // This description would offer an update if it were accepted, so the failure that follows
    // comes from the status 500 and not from the content.
    m_server.Put(kPath, Description("<Fix Date=\"270101\" NLE=\"All\" String=\"x\"/>"));
    m_server.SetStatus(kPath, 500);
    EXPECT_EQ(Run().Message(), kCantGetData);
    // The status is put back first, so that the bodies below are judged by their content and size.
    m_server.SetStatus(kPath, 200);
    m_server.Put(kPath, "<html>not a description</html>");
    EXPECT_EQ(Run().Message(), kCantGetData);
    // The 1,100,000 spaces stand between elements, where XML allows them. The description stays
    // well formed, and its size is what gets it refused.
    m_server.Put(kPath, Description(std::string(1100000, ' ')));
    EXPECT_EQ(Run().Message(), kCantGetData);
    // A body without an end has no final size to test, so the check has to stop reading by itself
    // for this call to return.
    m_server.SetEndless(kPath);
    EXPECT_EQ(Run().Message(), kCantGetData);
    m_check.SetServer(m_server.Url(), m_server.CertFile());
    // Nothing was stored under this name. The server still answers, which is why the message is
    // about missing data and not about the connection.
    m_check.ReadDataFromInternet("missing", "Cutter", 0);
    EXPECT_EQ(m_check.Message(), kCantGetData) << "404";
    // The count is taken before the call with a null name, so the comparison below shows that the
    // call fails without reaching the server.
    const size_t asked = m_server.Requests().size();
    m_check.ReadDataFromInternet(nullptr, "Cutter", 0);
    EXPECT_EQ(m_check.Message(), kCantGetData);
    EXPECT_EQ(m_server.Requests().size(), asked) << "no update name, no request";
}

TEST_F(UpdateCheck, ConnectionsThatCannotBeTrustedCannotConnect) {
    m_server.Put(kPath, Description("<Fix Date=\"270101\" NLE=\"All\" String=\"x\"/>"));
    // The certificate names other.invalid while the server is reached as 127.0.0.1. Passing its
    // own certificate file as the CA leaves the name as the one thing that does not match.
    nettest::HttpsServer otherName("DNS:other.invalid");
    ASSERT_TRUE(otherName.Started());
    otherName.Put(kPath, Description("<Fix Date=\"270101\" NLE=\"All\" String=\"x\"/>"));
    const struct {
        std::string site, ca;
    } cases[] = {
        {"https://127.0.0.1:1", m_server.CertFile()},         // nothing listening
        {m_server.Url(), ""},                                  // the system's CAs do not know it
        {otherName.Url(), otherName.CertFile()},               // trusted, but issued to another name
        {"http://127.0.0.1:" + m_server.Url().substr(18), ""}, // not https
    };
    for (const auto& c : cases) {
        m_check.SetServer(c.site, c.ca);
        // Build 0 makes the stored item newer, so a connection that was wrongly accepted would
        // report an update and fail both expectations.
        m_check.ReadDataFromInternet("easelworks", "Cutter", 0);
        EXPECT_EQ(m_check.Message(), kCantConnect) << c.site;
        EXPECT_FALSE(m_check.IsUpdateAvailable());
    }
}

TEST_F(UpdateCheck, RedirectsAreFollowedThreeTimesAndOverHttpsOnly) {
    m_server.Put("r/final.xml", Description("<Fix Date=\"270101\" NLE=\"All\" String=\"x\"/>"));
    // The chain is the update path, r/1, r/2 and then the final file, which makes three redirects.
    // Sending r/2 through r/3 below makes four, one more than is followed.
    m_server.SetRedirect(kPath, m_server.Url() + "/r/1");
    m_server.SetRedirect("r/1", m_server.Url() + "/r/2");
    m_server.SetRedirect("r/2", m_server.Url() + "/r/final.xml");
    EXPECT_TRUE(Run().IsUpdateAvailable()) << "three redirects";
    m_server.SetRedirect("r/2", m_server.Url() + "/r/3");
    m_server.SetRedirect("r/3", m_server.Url() + "/r/final.xml");
    EXPECT_EQ(Run().Message(), kCantConnect) << "four redirects";
    // This is the third redirect, still within the count accepted above, so the change of scheme
    // is what stops it.
    m_server.SetRedirect("r/2", "http://127.0.0.1:" + m_server.Url().substr(18) + "/r/final.xml");
    EXPECT_EQ(Run().Message(), kCantConnect) << "a redirect to plain HTTP";
}

TEST_F(UpdateCheck, OnlyHttpsDownloadAddressesAreKept) {
    // The last address has the right scheme but no host. A refused address does not withdraw the
    // update: the item is still offered, with an empty download address.
    for (const char* path : {"file:///etc/passwd", "javascript:x", "http://example.invalid/get.dmg", "https:///x"}) {
        m_server.Put(kPath, Description("<Fix Date=\"270101\" NLE=\"All\" String=\"x\"/>", path));
        EXPECT_TRUE(Run().IsUpdateAvailable()) << path;
        EXPECT_EQ(m_check.DownloadAddress(), "") << path;
    }
}

TEST(UpdateCheckParse, DescriptionsAreReadByLengthNotToANulByte) {
    CCheckUpdate check(nullptr);
    const std::string good = Description("<Fix Date=\"270101\" NLE=\"All\" String=\"x\"/>");
    // Unterminated: the bytes after the description must not be read.
    std::string data = good + "garbage";
    // The length ends the description exactly before "garbage", and no NUL byte stands there.
    // Reading on to the terminator would add text after the closing tag.
    check.ProcessXML(data.data(), good.size(), "easelworks", "Cutter", 0);
    EXPECT_TRUE(check.IsUpdateAvailable());
    // The same object has just reported an update, so this also shows that null data replaces the
    // earlier message.
    check.ProcessXML(nullptr, 0, "easelworks", "Cutter", 0);
    EXPECT_EQ(check.Message(), kCantGetData);
}

TEST(UpdateCheckParse, HostNamesCompareIgnoringCase) {
    // ALL as the second name matches whatever the host is. Otherwise the whole name has to match,
    // so the prefix Cut fails, and two empty names do not count as equal.
    EXPECT_TRUE(CCheckUpdate::CompareNLENames(VLString("Cutter"), VLString("ALL")));
    EXPECT_TRUE(CCheckUpdate::CompareNLENames(VLString("Cutter"), VLString("cutter")));
    EXPECT_FALSE(CCheckUpdate::CompareNLENames(VLString("Cutter"), VLString("Cut")));
    EXPECT_FALSE(CCheckUpdate::CompareNLENames(VLString(""), VLString("")));
}

TEST(UpdateCheckParse, TheProductTitleGivesTheUpdateName) {
    CProductServices services;
    // The title is recognised despite its different capitals and the words around the product's
    // name. An unknown title then replaces the earlier result with null, the value for which the
    // check sends no request.
    services.SetProductInfo("Vorlaid EASEL Works for Mac 3.0", nullptr);
    EXPECT_STREQ(services.GetProductUrlName(), "easelworks");
    services.SetProductInfo("Another Product", nullptr);
    EXPECT_EQ(services.GetProductUrlName(), nullptr);
}

}  // namespace
