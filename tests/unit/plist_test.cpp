/*
 * Checks that property lists in XML and binary form are read into a Dictionary, changed, and
 * written back as XML. Most tests parse a small list from memory and then query it by key; Parse
 * gives an empty optional for input it refuses, so a test must assert the result before using it.
 * GetString reports success separately from the text, which lets the tests tell a missing or
 * non-text value from an empty one. The rest cover copying, moving and a text value with a NUL
 * byte inside.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/plist/PropertyList.h"

using platform::plist::Dictionary;

namespace {

// The length is passed along, so binary data held in a std::string is not cut at its first zero
// byte.
std::optional<Dictionary> ParseText(const std::string& text) { return Dictionary::Parse(text.data(), text.size()); }

// Adds only the header and the plist element; the body goes in as it is, so callers can hand over
// broken or escaped markup on purpose.
std::string Wrap(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// {"Count": 7, "Forced CPU": "yes", "Name": "Café"} in binary form, written by another
// implementation (Python's plistlib); "Café" is stored as UTF-16.
const unsigned char kBinary[] = {
    0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd3, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x55, 0x43, 0x6f, 0x75,
    0x6e, 0x74, 0x5a, 0x46, 0x6f, 0x72, 0x63, 0x65, 0x64, 0x20, 0x43, 0x50, 0x55, 0x54, 0x4e, 0x61, 0x6d, 0x65, 0x10,
    0x07, 0x53, 0x79, 0x65, 0x73, 0x64, 0x00, 0x43, 0x00, 0x61, 0x00, 0x66, 0x00, 0xe9, 0x08, 0x0f, 0x15, 0x20, 0x25,
    0x27, 0x2b, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x34};

}  // namespace

TEST(PropertyList, ReadsTextValuesFromXMLAndBinary) {
    std::optional<Dictionary> xml = ParseText(Wrap(
        "<dict><key>Forced CPU</key><string>yes</string><key>Count</key><integer>7</integer>"
        "<key>Name</key><string>Caf&#233; &amp; &lt;co&gt;</string></dict>"));
    // The array has no terminator, so its size is exactly the length of the list.
    std::optional<Dictionary> binary = Dictionary::Parse(kBinary, sizeof kBinary);
    ASSERT_TRUE(xml);
    ASSERT_TRUE(binary);

    std::string value;
    EXPECT_TRUE(xml->GetString("Forced CPU", &value));
    EXPECT_EQ(value, "yes");
    EXPECT_TRUE(xml->GetString("Name", &value));
    // Text comes out as UTF-8 whatever the source held: character 233 becomes the two bytes C3 A9,
    // here from a numeric reference and below from UTF-16.
    EXPECT_EQ(value, "Caf\xc3\xa9 & <co>");
    EXPECT_TRUE(binary->GetString("Forced CPU", &value));
    EXPECT_EQ(value, "yes");
    EXPECT_TRUE(binary->GetString("Name", &value));
    EXPECT_EQ(value, "Caf\xc3\xa9");

    // A value of another kind is there, but is not text.
    for (const Dictionary* d : {&*xml, &*binary}) {
        // A known value beforehand shows that a failed GetString leaves the caller's string alone.
        value = "unchanged";
        EXPECT_TRUE(d->Contains("Count"));
        EXPECT_FALSE(d->GetString("Count", &value));
        EXPECT_FALSE(d->GetString("Missing", &value));
        EXPECT_EQ(value, "unchanged");
        // Entries of every kind are counted, the integer included.
        EXPECT_EQ(d->Count(), 3u);
    }
}

TEST(PropertyList, AnythingButADictionaryIsRefused) {
    // The last case loses 20 bytes at its end, which cuts into the 32-byte trailer a binary list
    // needs for finding its objects.
    const std::string cases[] = {
        "",
        "not a property list",
        Wrap("<array><string>x</string></array>"),
        Wrap("<string>x</string>"),
        Wrap("<dict><key>a</key><string>x</string>"),  // cut short
        std::string(reinterpret_cast<const char*>(kBinary), sizeof kBinary - 20),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseText(text));
    }
    // A null pointer is refused even when the length claims there are bytes to read.
    EXPECT_FALSE(Dictionary::Parse(nullptr, 10));
}

TEST(PropertyList, WritingKeepsValuesOfEveryKind) {
    std::optional<Dictionary> d = ParseText(Wrap(
        "<dict><key>n</key><integer>-5</integer><key>b</key><true/><key>d</key><data>AAEC</data>"
        "<key>s</key><string>old</string><key>list</key><array><string>x</string></array></dict>"));
    ASSERT_TRUE(d);
    // The markup characters must be escaped on writing, or the list would not parse again. This
    // key exists and is replaced, the next is new: five entries become six.
    d->SetString("s", "new <&> \"value\"");
    d->SetString("added", "yes");

    std::string xml = d->ToXML();
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
    std::optional<Dictionary> back = ParseText(xml);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Count(), 6u);
    std::string value;
    EXPECT_TRUE(back->GetString("s", &value));
    EXPECT_EQ(value, "new <&> \"value\"");
    EXPECT_TRUE(back->GetString("added", &value));
    EXPECT_EQ(value, "yes");
    // GetString cannot read these kinds, so they are looked for in the written text itself.
    for (const char* kept : {"<integer>-5</integer>", "<true/>", "AAEC", "<array>"})
        EXPECT_NE(xml.find(kept), std::string::npos) << kept;
}

TEST(PropertyList, CopiesAreIndependent) {
    Dictionary original;
    original.SetString("a", "1");
    Dictionary copy = original;
    // Changing the copy must not reach the original, which still has to answer "1" below.
    copy.SetString("a", "2");
    Dictionary moved = std::move(copy);
    std::string value;
    EXPECT_TRUE(original.GetString("a", &value));
    EXPECT_EQ(value, "1");
    EXPECT_TRUE(moved.GetString("a", &value));
    EXPECT_EQ(value, "2");
    EXPECT_EQ(copy.Count(), 0u);  // NOLINT: a moved-from dictionary is empty and usable
}

// A binary list whose text holds a NUL byte once aborted the process inside the plist library.
TEST(PropertyList, TextWithANulByteReadsWithoutAborting) {
    const unsigned char data[] = {
        0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x5a, 0x46, 0x6f, 0x72, 0x63,
        0x65, 0x64, 0x20, 0x43, 0x50, 0x55, 0x54, 0x79, 0x00, 0x65, 0x73, 0x08, 0x0b, 0x16, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1b};
    auto dictionary = platform::plist::Dictionary::Parse(data, sizeof data);
    // Without a value the dereference below would be undefined, so the test stops here.
    ASSERT_TRUE(dictionary.has_value());
    std::string value;
    ASSERT_TRUE(dictionary->GetString("Forced CPU", &value));
    EXPECT_EQ(value.substr(0, 1), "y");  // the plist library keeps the text up to its NUL
}
