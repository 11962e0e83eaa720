// The usage reporter: day counts saved in the product's preference file and sent to a local HTTPS
// server. The library itself never starts it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "FolderRootFixture.h"
#include "net/HttpsServer.h"
#include "net/LoopbackOnly.h"
#include "services/ProductServices.h"
#include "services/UsageStatistics.h"

namespace {

constexpr const char* kTitle = "Vorlaid Easel Works for Mac 3.0";

// Noon UTC of a day of March 2013.
time_t March2013(int day) { return 1362441600 + (day - 5) * 86400 + 12 * 3600; }

// Undoes the encoding of a query: %XX becomes one byte and + becomes a space, so %2B gives a real
// plus sign. Bytes are copied without regard to characters, and a UTF-8 letter comes back from its
// two escapes.
std::string Decode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the percent sign; a shorter tail is copied as it stands. Two
        // characters that are not hex digits would make std::stoi throw.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// A multimap keeps repeated keys, so a parameter sent twice makes the comparison with the expected
// set fail instead of being hidden.
std::multimap<std::string, std::string> Query(const std::string& line) {
    std::multimap<std::string, std::string> keys;
    const size_t q = line.find('?');
    std::string rest = q == std::string::npos ? "" : line.substr(q + 1);
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        // The pair is split before it is decoded. An encoded & or = inside a value therefore stays
        // part of that value.
        const std::string pair = rest.substr(0, amp);
        const size_t eq = pair.find('=');
        keys.emplace(Decode(pair.substr(0, eq)), eq == std::string::npos ? "" : Decode(pair.substr(eq + 1)));
        rest = amp == std::string::npos ? "" : rest.substr(amp + 1);
    }
    return keys;
}

class UsageReporter : public FolderRootFixture {
protected:
    void SetUp() override {
        FolderRootFixture::SetUp();
        nettest::Guard();
        // The reporter works with the local date, so the time zone is fixed to make the expected
        // dates the same on machines in different zones. tzset makes the C library take up the
        // changed variable.
        setenv("TZ", "UTC", 1);
        tzset();
        // The clock is set on the class and the lambda holds this fixture's address. TearDown has
        // to remove it, or later calls would read a fixture that no longer exists.
        UsageStatistics::SetClock([this] { return m_now; });
        m_services.SetProductInfo(kTitle, nullptr);
    }
    void TearDown() override {
        UsageStatistics::SetClock(nullptr);
        FolderRootFixture::TearDown();
    }
    std::string Key(const std::string& key) {
        char buffer[256] = {0};
        // The marker tells a key that was not written from one that holds an empty text or "0".
        return m_services.GetRegistryKey(kTitle, key.c_str(), buffer, sizeof buffer) ? buffer : "<none>";
    }
    UsageStatistics& Stats() { return m_services.GetUsageStatistics(); }

    time_t m_now = March2013(5);
    CProductServices m_services;
};

TEST_F(UsageReporter, TodayIsTheLocalDate) {
    EXPECT_STREQ(UsageStatistics::GetTodayDate().ConstData(), "2013.03.05");
    m_now = March2013(31);
    EXPECT_STREQ(UsageStatistics::GetTodayDate().ConstData(), "2013.03.31");
}

TEST_F(UsageReporter, AnEffectCountsOneDayForEachDayItWasUsedAndSaved) {
    // Charcoal is used on 5 March, so the first save stores 1 and the second save of that day
    // leaves it. The save on 6 March finds no new use and changes neither count nor date. Another
    // use that day brings the count to 2 and the date to 6 March.
    Stats().SetEffectList({VLString("Charcoal"), VLString("Oil")});
    Stats().SetHostName(VLString("Cutter"));
    Stats().AddUsageStatistics(VLString("Charcoal"), nullptr);
    Stats().SaveToRegistry();
    Stats().SaveToRegistry();  // the same day again
    m_now = March2013(6);
    Stats().SaveToRegistry();  // a day without use
    EXPECT_EQ(Key("Charcoaldays"), "1");
    EXPECT_EQ(Key("Charcoalhostname"), "Cutter");
    EXPECT_EQ(Key("Charcoallastdate"), "2013.03.05");
    // An effect that is listed but unused gets no key, not even a count of 0.
    EXPECT_EQ(Key("Oildays"), "<none>");
    Stats().AddUsageStatistics(VLString("Charcoal"), nullptr);
    Stats().SaveToRegistry();
    EXPECT_EQ(Key("Charcoaldays"), "2");
    EXPECT_EQ(Key("Charcoallastdate"), "2013.03.06");
}

TEST_F(UsageReporter, SettingTheListReplacesItAndResetsTheMarks) {
    Stats().SetEffectList({VLString("Charcoal"), VLString("Oil")});
    Stats().AddUsageStatistics(VLString("Charcoal"), nullptr);
    Stats().AddUsageStatistics(VLString("Unlisted"), nullptr);
    // Using an effect outside the list is still recorded. The new list then drops that entry along
    // with Charcoal and starts Oil at 0.
    EXPECT_EQ(Stats().Uses().at(VLString("Unlisted")), 1);
    Stats().SetEffectList({VLString("Oil")});
    EXPECT_EQ(Stats().EffectsList().size(), 1u);
    EXPECT_EQ(Stats().Uses(), (std::map<VLString, int32_t>{{VLString("Oil"), 0}}));
}

TEST_F(UsageReporter, EveryValueReachesTheServerExactly) {
    nettest::HttpsServer server;
    ASSERT_TRUE(server.Started());
    server.Put("index.php", "ok");
    // The text holds the characters with a meaning in a query or address, a space and a two-byte
    // UTF-8 letter. It serves as product title, effect and host, so a value sent without encoding
    // would split or cut the query.
    const std::string odd = "& = + \xC3\xA9 space?#";
    m_services.SetProductInfo(odd.c_str(), nullptr);
    Stats().SetServer(server.Url(), server.CertFile());
    ASSERT_TRUE(Stats().DoURLRequest(VLString(odd.c_str()), 7, VLString(odd.c_str())));
    ASSERT_EQ(server.Requests().size(), 1u);
    const auto keys = Query(server.Requests()[0]);
    // The whole set is compared, so a missing or additional parameter fails as well. The email is
    // expected to be present but empty.
    EXPECT_EQ(keys, (std::multimap<std::string, std::string>{
                        {"option", "statistics"}, {"skuname", odd}, {"email", ""}, {"effect", odd}, {"days", "7"},
                        {"host", odd}}));
}

TEST_F(UsageReporter, OnlyASuccessfulAnswerResetsTheCount) {
    nettest::HttpsServer server;
    ASSERT_TRUE(server.Started());
    Stats().SetServer(server.Url(), server.CertFile());
    Stats().SetEffectList({VLString("Charcoal")});
    // The stored state is 3 days, last dated 1 March. Status 500 must leave both values alone so
    // that the days can be sent later; status 200 sets the count to 0 and the date to the test's
    // today, 5 March.
    m_services.SetRegistryKey(kTitle, "Charcoaldays", "3");
    m_services.SetRegistryKey(kTitle, "Charcoallastdate", "2013.03.01");
    server.Put("index.php", "error");
    server.SetStatus("index.php", 500);
    Stats().DoPushToServer();
    EXPECT_EQ(Key("Charcoaldays"), "3");
    EXPECT_EQ(Key("Charcoallastdate"), "2013.03.01");
    // The body is still "error", so it is the status and not the text of the answer that decides.
    server.SetStatus("index.php", 200);
    Stats().DoPushToServer();
    EXPECT_EQ(Key("Charcoaldays"), "0");
    EXPECT_EQ(Key("Charcoallastdate"), "2013.03.05");
    EXPECT_EQ(server.Requests().size(), 2u);
    Stats().DoPushToServer();
    EXPECT_EQ(server.Requests().size(), 2u) << "nothing to send for a count of 0";
}

TEST_F(UsageReporter, DestroyingDuringAHangingRequestEndsAtOnce) {
    nettest::HttpsServer server;
    ASSERT_TRUE(server.Started());
    server.Put("index.php", "ok");
    server.SetDelay("index.php", 30);
    // A separate reporter on the heap lets the test choose the moment of destruction, while the
    // services object it points to lives on in the fixture.
    auto stats = std::make_unique<UsageStatistics>(&m_services);
    stats->SetSKUName(VLString(kTitle));
    stats->SetEffectList({VLString("Charcoal")});
    m_services.SetRegistryKey(kTitle, "Charcoaldays", "2");
    stats->SetServer(server.Url(), server.CertFile());
    ASSERT_TRUE(stats->StartReporter());
    // A second start is refused while the reporter is running.
    EXPECT_FALSE(stats->StartReporter());
    stats->PushToServer();
    // Waits up to 500 times 10 ms, about five seconds, for the request to arrive. Without this the
    // reporter could be destroyed before it had sent anything, and the hanging case would not be
    // tested.
    for (int i = 0; i < 500 && server.Requests().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.Requests().size(), 1u);
    const auto start = std::chrono::steady_clock::now();
    stats.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // No answer came, so the two days remain stored for a later attempt.
    EXPECT_EQ(Key("Charcoaldays"), "2");
}

TEST_F(UsageReporter, TheLibraryNeverSavesTheMarks) {
    const char* names[] = {"Charcoal", "Oil"};
    m_services.SetEffectsList(names, 2);
    m_services.UpdateUsageStatistics("Charcoal", nullptr);
    m_services.UpdateUsageStatistics("Oil", nullptr);
    EXPECT_EQ(Key("Charcoaldays"), "<none>");
    const std::string prefs = platform::folders::PreferencesFolder(platform::folders::Domain::User);
    // A preferences folder that is missing and one that is empty both pass.
    EXPECT_FALSE(std::filesystem::exists(prefs) && !std::filesystem::is_empty(prefs));
}

}  // namespace
