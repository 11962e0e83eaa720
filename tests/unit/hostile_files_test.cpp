// The library's readers of outside files (presets, preference lists) against files a careless or
// hostile party could leave at their names: deep nesting, huge sizes, things that are not regular
// files, bytes that are not text. Each ends in a clean answer, quickly, without a crash.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "FolderRootFixture.h"
#include "core/Presets.h"
#include "platform/plist/PropertyList.h"
#include "services/ProductServices.h"

using platform::plist::Dictionary;

namespace {

// A preset of one parameter, inside `depth` - 1 further elements around the parameter's parent.
std::string NestedPreset(int depth) {
    std::string text = "<?xml version=\"1.0\"?>\n<Preset Name=\"n\" LibraryName=\"l\" EffectName=\"e\">";
    for (int i = 1; i < depth; ++i)
        text += "<a>";
    for (int i = 1; i < depth; ++i)
        text += "</a>";
    // The chain of <a> elements is already closed here, so the parameter is a direct child of
    // Preset whatever the depth. For depth 3 the text is Preset holding <a><a></a></a> and then
    // the parameter; Preset itself counts as the first level.
    text += "<parameter type=\"2\" value=\"0.5\" /></Preset>\n";
    return text;
}

// A dictionary holding `depth` - 1 arrays inside each other around one text, in XML.
std::string NestedXmlList(int depth) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>k</key>";
    // The dictionary is the first level and the arrays supply the rest, so depth 64 means one
    // dictionary and 63 arrays. At depth 1 the text sits directly under the key.
    for (int i = 1; i < depth; ++i)
        text += "<array>";
    text += "<string>v</string>";
    for (int i = 1; i < depth; ++i)
        text += "</array>";
    text += "</dict></plist>\n";
    return text;
}

// The same in the binary form: object 0 the dictionary, 1 its key, 2 .. the arrays, then the text.
std::string NestedBinaryList(int depth) {
    std::string data = "bplist00";
    std::vector<uint64_t> offsets;
    // Object references are four bytes, high byte first. Two would not do: depth 100000 makes
    // 100002 objects, more than 16 bits can number.
    auto ref = [&](uint32_t r) {
        for (int s = 24; s >= 0; s -= 8)
            data += static_cast<char>((r >> s) & 0xFF);
    };
    const uint32_t arrays = static_cast<uint32_t>(depth - 1);
    offsets.push_back(data.size());
    // 0xD1 marks a dictionary with one entry, followed by the reference to its key and then the
    // one to its value. Object 2 is the outermost array, or the text itself when depth is 1.
    data += static_cast<char>(0xD1);
    ref(1);
    ref(2);
    offsets.push_back(data.size());
    // 0x51 marks an ASCII string of one character. The hex escape ends before the k because k is
    // not a hex digit.
    data += "\x51k";
    for (uint32_t i = 0; i < arrays; ++i) {
        offsets.push_back(data.size());
        // 0xA1 marks an array of one element. Array i is object 2 + i and refers to object 3 + i,
        // so each holds the next and the last one holds the text written after the loop.
        data += static_cast<char>(0xA1);
        ref(3 + i);
    }
    offsets.push_back(data.size());
    data += "\x51v";
    const uint64_t table = data.size();
    for (uint64_t o : offsets)
        for (int s = 56; s >= 0; s -= 8)
            data += static_cast<char>((o >> s) & 0xFF);
    auto big64 = [&](uint64_t v) {
        for (int s = 56; s >= 0; s -= 8)
            data += static_cast<char>((v >> s) & 0xFF);
    };
    // The file ends in a 32-byte trailer: six unused bytes, the size of an offset (8), the size of
    // a reference (4), then the object count, the top object's number and the position of the
    // offset table, each as a 64-bit big-endian number.
    data += std::string(6, '\0');
    data += static_cast<char>(8);
    data += static_cast<char>(4);
    big64(offsets.size());
    big64(0);
    big64(table);
    return data;
}

class HostileFiles : public FolderRootFixture {
protected:
    std::string Write(const std::string& name, const std::string& data) {
        const std::string path = m_root + "/" + name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a reader opens it. An existing file of that name is truncated.
        std::ofstream(path, std::ios::binary) << data;
        return path;
    }
    // The user's preference file of domain "Common", as the services read it.
    std::string PreferenceFile() {
        const std::string folder = platform::folders::PreferencesFolder(platform::folders::Domain::User, true);
        return folder + "/com.vorlaid.common.plist";
    }
    bool ReadPreference(std::string* value) {
        return CProductServices::GetRegistryKeyAtDomain(platform::folders::Domain::User, "com.vorlaid.common.plist",
                                                        "k", value);
    }
};

// Runs `read`, which must finish within a second.
template <class Read>
auto Timed(Read&& read) {
    const auto start = std::chrono::steady_clock::now();
    auto result = read();
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void and the result must still reach the caller.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    return result;
}

TEST_F(HostileFiles, NestingBeyondTheLimitIsRefusedAndWithinItRead) {
    // 64 and 65 sit on either side of the limit, which has to be the same for presets and both
    // list forms. At 100000 a reader that recursed once per level without a limit could exhaust
    // the stack.
    struct Case {
        int depth;
        bool read;
    } cases[] = {{10, true}, {64, true}, {65, false}, {100000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        CEffectPreset preset;
        std::memset(&preset, 0, sizeof preset);
        const std::string presetPath = Write("nested.fxp", NestedPreset(c.depth));
        EXPECT_EQ(Timed([&] { return CPresetSerializer::Load(presetPath.c_str(), &preset); }), c.read) << "preset";

        for (const std::string& list : {NestedXmlList(c.depth), NestedBinaryList(c.depth)}) {
            // The binary form begins with "bplist00" and the XML form with an angle bracket, so
            // the first character tells them apart.
            SCOPED_TRACE(list[0] == 'b' ? "binary list" : "XML list");
            EXPECT_EQ(Timed([&] { return Dictionary::Parse(list.data(), list.size()).has_value(); }), c.read);
            std::ofstream(PreferenceFile(), std::ios::binary | std::ios::trunc) << list;
            std::string value;
            // A list nested within the limit holds an array at "k", not a text: not found either way.
            EXPECT_FALSE(Timed([&] { return ReadPreference(&value); }));
        }
    }
}

TEST_F(HostileFiles, FilesPastTheirCapsAreRefused) {
    // A preset at its cap still reads; one byte more and it is refused.
    std::string preset = NestedPreset(1);
    const size_t presetCap = 1 << 20;
    // Spaces after the closing tag are legal in XML, so the padded file differs from a valid
    // preset in size alone: 1048576 bytes here, and one more in the refused case.
    std::string padded = preset + std::string(presetCap - preset.size(), ' ');
    CEffectPreset out;
    std::memset(&out, 0, sizeof out);
    EXPECT_TRUE(CPresetSerializer::Load(Write("at.fxp", padded).c_str(), &out));
    EXPECT_FALSE(CPresetSerializer::Load(Write("past.fxp", padded + " ").c_str(), &out));

    const std::string list = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key><string>v</string>"
                             "</dict></plist>";
    const size_t listCap = 16u << 20;
    std::string value;
    std::ofstream(PreferenceFile(), std::ios::binary | std::ios::trunc) << list << std::string(listCap - list.size(), ' ');
    EXPECT_TRUE(ReadPreference(&value));
    EXPECT_EQ(value, "v");
    // Appending takes the file from exactly 16777216 bytes to one past it, while the list inside
    // stays as it was when it was read successfully above.
    std::ofstream(PreferenceFile(), std::ios::binary | std::ios::app) << " ";
    EXPECT_FALSE(ReadPreference(&value));
}

TEST_F(HostileFiles, ThingsThatAreNotRegularFilesAreRefusedAtOnce) {
    // A plain open of a FIFO for reading waits for a writer, and /dev/zero never reaches its end,
    // so a reader that does not check what it opened would hang or read on without limit.
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> make;
    } cases[] = {
        {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
        {"a directory", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; }},
        {"a dangling link", [](const std::string& p) { return ::symlink("/nonexistent/x", p.c_str()) == 0; }},
        {"a link to /dev/zero", [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }},
        {"a socket",
         [](const std::string& p) {
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // sun_path is a fixed array and strcpy also writes the terminating NUL, so the path
             // must be shorter than the array. A longer one makes the ASSERT on the result end the
             // test.
             if (p.size() >= sizeof address.sun_path)
                 return false;
             std::strcpy(address.sun_path, p.c_str());
             // Binding creates the socket's name in the file system, and that name remains after
             // the descriptor is closed, for the readers to find.
             const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             ::close(s);
             return bound;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string presetPath = m_root + "/thing.fxp";
        const std::string preferences = PreferenceFile();
        ASSERT_TRUE(c.make(presetPath));
        ASSERT_TRUE(c.make(preferences));
        CEffectPreset preset;
        std::memset(&preset, 0, sizeof preset);
        EXPECT_FALSE(Timed([&] { return CPresetSerializer::Load(presetPath.c_str(), &preset); }));
        std::string value;
        EXPECT_FALSE(Timed([&] { return ReadPreference(&value); }));
        char buffer[64];
        CProductServices services;
        // The same preference is asked for through the member function, which takes the domain by
        // name and fills a caller's buffer.
        EXPECT_FALSE(Timed([&] { return services.GetRegistryKey("Common", "k", buffer, sizeof buffer); }));
        // Both names must be free again, since creating the next case's object fails on an
        // existing name. For a link, remove_all deletes the link and leaves its target alone.
        std::filesystem::remove_all(presetPath);
        std::filesystem::remove_all(preferences);
    }
}

TEST_F(HostileFiles, BytesThatAreNotTextGiveACleanAnswer) {
    // The NUL stands inside the tag. Building the string with an explicit length of sizeof - 1
    // keeps it and drops only the literal's own terminator.
    static const char withNul[] = "<Preset\0Name=\"x\"><parameter type=\"2\" value=\"1\"/></Preset>";
    // After the 8-byte signature the other 40 bytes are zero, so the whole trailer is zero too: no
    // objects and zero-sized offsets and references.
    static const char emptyTables[48] = "bplist00";
    const std::string junk[] = {
        std::string("<?xml version=\"1.0\"?><Preset Name=\"\xff\xfe\" LibraryName=\"l\" EffectName=\"e\">"
                    "<parameter type=\"2\" value=\"0.5\" /></Preset>"),
        std::string(withNul, sizeof withNul - 1),
        std::string(emptyTables, sizeof emptyTables),
        std::string("\x80\x81\x82\x83\x84 {[(\""),
    };
    for (const std::string& data : junk) {
        CEffectPreset preset;
        std::memset(&preset, 0, sizeof preset);
        // Whether the preset loads or the list parses is left open here; what counts is that both
        // calls return in time. Only the preference lookup below has a fixed answer, as no input
        // holds a key "k".
        Timed([&] { return CPresetSerializer::Load(Write("junk.fxp", data).c_str(), &preset); });
        Timed([&] { return Dictionary::Parse(data.data(), data.size()).has_value(); });
        std::ofstream(PreferenceFile(), std::ios::binary | std::ios::trunc) << data;
        std::string value;
        EXPECT_FALSE(Timed([&] { return ReadPreference(&value); }));
    }
}

}  // namespace
