/*
 * These tests save and load effect presets through CPresetSaver, which asks for a path and shows
 * alerts, and through CPresetSerializer, which turns a CEffectPreset into XML and back. Panels are
 * answered by a HeadlessBackend: a test queues the replies first, makes the call, then inspects
 * the recorded requests. FakeLibrary and FakeEffect supply names and parameter types, against
 * which a preset is validated. Later tests cover number formatting under other locales, object
 * lifetimes, damaged or truncated files, and the real CArtisticEffects library.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "FolderRootFixture.h"
#include "core/ArtisticEffects.h"
#include "core/Presets.h"
#include "platform/folders/Folders.h"
#include "platform/ui/Headless.h"

namespace fs = std::filesystem;
using platform::ui::HeadlessBackend;

namespace {

// A small effect: a slider, a check box and a colour.
class FakeEffect : public IVideoEffect {
public:
    // The name pointer is kept, not copied, so it must outlive the effect; the callers here pass
    // literals. `thirdKind` lets two effects share a name and yet differ in their last parameter
    // type.
    explicit FakeEffect(const char* name, int thirdKind = kParamColor) : m_name(name), m_thirdKind(thirdKind) {}
    HRESULT QueryInterface(const _GUID&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    unsigned long AddRef() override { return ++m_refs; }
    // The count starts at 1 for the creator and the object deletes itself at 0, so it must be
    // allocated with new.
    unsigned long Release() override {
        unsigned long n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }
    const char* GetName() override { return m_name; }
    int32_t GetCaps() override { return 961; }
    // Indexes 0 to 2 are valid, and the false at 3 tells the caller that the list has ended. Only
    // the type of the default parameter is filled in; the rest of `setup` stays as the caller left
    // it.
    bool EnumParam(unsigned index, EffectParamSetup* setup) override {
        static const int kinds[] = {kParamFloat, kParamCheckBox};
        if (index > 2)
            return false;
        setup->DefaultParam.nType = index < 2 ? kinds[index] : m_thirdKind;
        return true;
    }
    bool Render(IVideoHost*, FrameParams*, FrameParams*, FrameParams*, RenderInfo*) override { return false; }
    const char* EnumPreset(unsigned) override { return nullptr; }
    bool EnumPresetData(unsigned, unsigned, EffectParam*) override { return false; }

private:
    const char* m_name;
    int m_thirdKind;
    unsigned long m_refs = 1;
};

// Reference counting does nothing here, because the library is a plain fixture member and must not
// be deleted by a Release.
class FakeLibrary : public IEffectLibrary {
public:
    HRESULT QueryInterface(const _GUID&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    unsigned long AddRef() override { return 1; }
    unsigned long Release() override { return 1; }
    const char* GetName() override { return "Vorlaid Easel Works"; }
    // Only indexes 1 and 10 give an effect, matching the file types ending in b and k. The
    // returned object carries one reference, which belongs to the caller.
    IVideoEffect* CreateEffect(unsigned index) override {
        if (index == 1)
            return new FakeEffect("Charcoal", thirdKind);
        if (index == 10)
            return new FakeEffect("Posterize");
        return nullptr;
    }
    void OpenHelp(OpaqueWindowPtr*, unsigned) override {}
    IProductServices* GetProductServices() override { return nullptr; }
    IFrameProcessor* GetFrameProcessor() override { return nullptr; }
    IPresetSaver* GetPresetSaver() override { return nullptr; }
    // Applies to effects created after it is set, so a test can change Charcoal's layout between
    // saving and loading.
    int thirdKind = kParamColor;
};

// The raw 8-byte slot; the records are packed, so it is copied out rather than referenced.
uint64_t Raw(const EffectParam& p) {
    uint64_t v;
    std::memcpy(&v, &p.Value, sizeof v);
    return v;
}

// Three parameters in the order and of the types FakeEffect reports, so the record is valid for
// Charcoal. The library and effect names stay empty; the saver fills them in, while a test that
// calls the serializer directly sets them itself if it needs them.
CEffectPreset MakePreset() {
    CEffectPreset p;
    std::memset(&p, 0, sizeof p);
    std::strcpy(p.szName, "Soft");
    p.nParams = 3;
    p.aParams[0].nType = kParamFloat;
    p.aParams[0].Value.fValue = 0.5f;
    p.aParams[1].nType = kParamCheckBox;
    p.aParams[1].Value.bValue = 1;
    p.aParams[2].nType = kParamColor;
    p.aParams[2].Value.dwColor = 0x00336699;
    return p;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Presets : public FolderRootFixture {
protected:
    // The base class goes first, since the home folder is looked up under the root it prepares.
    // The folder is then created so that files can be written into it.
    void SetUp() override {
        FolderRootFixture::SetUp();
        m_home = platform::folders::HomeFolder();
        fs::create_directories(m_home);
        platform::ui::UseHeadless(&m_ui);
    }
    // The backend is unhooked first, because the global pointer would otherwise outlive m_ui.
    void TearDown() override {
        platform::ui::UseHeadless(nullptr);
        FolderRootFixture::TearDown();
    }
    std::string Path(const char* name) const { return m_home + "/" + name; }

    HeadlessBackend m_ui;
    FakeLibrary m_library;
    CPresetSaver m_saver;
    std::string m_home;
};

// The last letter counts from a, so effect 0 gives a, 1 gives b and 11 gives l. The library name
// is compared with regard to case: "vorlaid easel works" falls back to the "fxpunk" stem. Without
// a library the result is "prs" with no effect letter.
TEST(PresetExtension, NamesTheCollectionAndTheEffect) {
    struct Case {
        const char* library;
        unsigned effect;
        const char* expected;
    } cases[] = {{"Vorlaid Easel Works", 0, "fxpewka"}, {"Vorlaid Easel Works", 1, "fxpewkb"},
                 {"Vorlaid Easel Works", 11, "fxpewkl"}, {"Someone Else", 1, "fxpunkb"},
                 {nullptr, 1, "prs"}, {"vorlaid easel works", 0, "fxpunka"}};
    for (const Case& c : cases) {
        char extension[20];
        // Filling the array with 'x' makes a missing terminator visible, as the comparison would
        // then run on into the filler.
        std::memset(extension, 'x', sizeof extension);
        CPresetSaver::GetEffectExtension(c.library, c.effect, extension);
        EXPECT_STREQ(extension, c.expected);
    }
}

TEST_F(Presets, SaveOffersTheDefaultNameInTheHomeFolderAndWritesTheFile) {
    // The reply is queued before the call, because Save asks for the path and uses it within the
    // same call.
    m_ui.ChoosePath(Path("Mine.fxpewkb"));
    CEffectPreset preset = MakePreset();
    ASSERT_EQ(m_saver.Save(nullptr, &m_library, 1, &preset, nullptr), 0);
    ASSERT_EQ(m_ui.Requests().size(), 1u);
    const auto& save = m_ui.Requests()[0].save;
    EXPECT_EQ(save.requiredFileType, "fxpewkb");
    EXPECT_EQ(save.fileName, "MyPreset.fxpewkb");
    EXPECT_EQ(save.directory, m_home);
    // Save also writes the library and effect names into the caller's record, which were empty in
    // MakePreset.
    EXPECT_STREQ(preset.szLibraryName, "Vorlaid Easel Works");
    EXPECT_STREQ(preset.szEffectName, "Charcoal");

    // Pins the file format byte for byte: floats have six decimals and colours are written in
    // decimal, so 0x00336699 becomes 3368601.
    EXPECT_EQ(ReadFile(Path("Mine.fxpewkb")),
              "<?xml version=\"1.0\" standalone=\"no\" ?>\n"
              "<!-- Effect's Preset File -->\n"
              "<Preset Name=\"Soft\" LibraryName=\"Vorlaid Easel Works\" EffectName=\"Charcoal\">\n"
              "    <parameter type=\"2\" value=\"0.500000\" />\n"
              "    <parameter type=\"4\" value=\"1\" />\n"
              "    <parameter type=\"3\" value=\"3368601\" />\n"
              "</Preset>\n");
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(m_home)) {
        (void)entry;
        ++files;
    }
    // Exactly one entry in the home folder, the preset itself.
    EXPECT_EQ(files, 1);
}

TEST_F(Presets, EveryValueTypeSurvivesARoundTrip) {
    CEffectPreset out;
    std::memset(&out, 0, sizeof out);
    std::strcpy(out.szName, "All");
    std::strcpy(out.szLibraryName, "Lib");
    std::strcpy(out.szEffectName, "Fx");
    out.nParams = 6;
    out.aParams[0].nType = kParamPoint;
    // The fractions in this test are exact both in binary and in six decimals, so plain equality
    // is enough after the trip through text.
    out.aParams[0].Value.fPoint[0] = 0.25f;
    out.aParams[0].Value.fPoint[1] = -1.5f;
    out.aParams[1].nType = kParamList;
    out.aParams[1].Value.nValue = -3;
    out.aParams[2].nType = kParamFloat;
    out.aParams[2].Value.fValue = 0.125f;
    out.aParams[3].nType = kParamColor;
    out.aParams[3].Value.dwColor = 0x00FFEEDD;
    out.aParams[4].nType = kParamCheckBox;
    out.aParams[4].Value.bValue = 7;  // any non-zero byte is a ticked box
    out.aParams[5].nType = kParamGroupRow;
    out.aParams[5].Value.llValue = 0xDEADBEEFull;  // carries no value
    ASSERT_TRUE(CPresetSerializer::Save(Path("all.fxp").c_str(), &out));

    CEffectPreset in;
    // The record starts full of non-zero bytes, so any part of a value slot the reader fails to
    // set shows up in the Raw checks below.
    std::memset(&in, 0xCC, sizeof in);
    ASSERT_TRUE(CPresetSerializer::Load(Path("all.fxp").c_str(), &in));
    EXPECT_STREQ(in.szName, "All");
    EXPECT_STREQ(in.szEffectName, "Fx");
    ASSERT_EQ(in.nParams, 6);
    EXPECT_EQ(in.aParams[0].Value.fPoint[0], 0.25f);
    EXPECT_EQ(in.aParams[0].Value.fPoint[1], -1.5f);
    EXPECT_EQ(in.aParams[1].Value.nValue, -3);
    EXPECT_EQ(in.aParams[2].Value.fValue, 0.125f);
    EXPECT_EQ(in.aParams[3].Value.dwColor, 0x00FFEEDDu);
    // The check box was saved from 7 and comes back as 1, with the other seven bytes of the slot
    // cleared.
    EXPECT_EQ(Raw(in.aParams[4]), 1u);
    EXPECT_EQ(Raw(in.aParams[5]), 0u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(in.aParams[i].nType, out.aParams[i].nType);
}

TEST_F(Presets, ReaderTakesEveryFollowingElementAndAtMostAHundred) {
    std::ofstream(Path("odd.fxp")) << "<Preset Name=\"x\"><parameter type=\"2\" value=\"0.75\"/>"
                                      "<other value=\"9\"/><parameter type=\"1\" value=\"4\"/></Preset>";
    CEffectPreset in;
    ASSERT_TRUE(CPresetSerializer::Load(Path("odd.fxp").c_str(), &in));
    // The element named "other" counts as a parameter too: the reader goes by position under the
    // root, not by tag name.
    ASSERT_EQ(in.nParams, 3);
    EXPECT_EQ(in.aParams[1].nType, kParamPoint);  // no type attribute: type 0, no x or y
    EXPECT_EQ(Raw(in.aParams[1]), 0u);
    EXPECT_EQ(in.aParams[2].Value.nValue, 4);

    std::ofstream many(Path("many.fxp"));
    many << "<Preset>";
    for (int i = 0; i < 101; ++i)
        many << "<parameter type=\"1\" value=\"" << i << "\"/>";
    many << "</Preset>";
    // Closed by hand because the stream lives until the end of the test, and the last part of the
    // text might still be in its buffer when Load opens the file.
    many.close();
    ASSERT_TRUE(CPresetSerializer::Load(Path("many.fxp").c_str(), &in));
    // Of 101 elements the first hundred are kept, values 0 to 99, and the extra one is dropped
    // without failing the load.
    EXPECT_EQ(in.nParams, 100);
    EXPECT_EQ(in.aParams[99].Value.nValue, 99);

    // Three ways to fail: a root of another name, a preset without parameters, and XML that breaks
    // off.
    struct Bad {
        const char* name;
        const char* text;
    } bad[] = {{"root.fxp", "<Other><parameter type=\"1\"/></Other>"}, {"empty.fxp", "<Preset Name=\"x\"/>"},
               {"broken.fxp", "<Preset><parameter"}};
    for (const Bad& b : bad) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // Load reads it.
        std::ofstream(Path(b.name)) << b.text;
        EXPECT_FALSE(CPresetSerializer::Load(Path(b.name).c_str(), &in)) << b.name;
    }
    EXPECT_FALSE(CPresetSerializer::Load(Path("missing.fxp").c_str(), &in));
}

TEST_F(Presets, LoadFailuresShowTheirAlerts) {
    CEffectPreset saved = MakePreset();
    std::strcpy(saved.szLibraryName, "Vorlaid Easel Works");
    std::strcpy(saved.szEffectName, "Charcoal");
    ASSERT_TRUE(CPresetSerializer::Save(Path("charcoal.fxpewkb").c_str(), &saved));
    std::ofstream(Path("broken.fxpewkb")) << "not xml";
    // A Charcoal preset under a Posterize file name: only the names inside tell them apart.
    fs::copy_file(Path("charcoal.fxpewkb"), Path("charcoal.fxpewkk"));

    struct Case {
        const char* file;  // null: the panel is cancelled
        unsigned effect;
        int thirdKind;
        int result;
        const char* message;  // null: no alert
    } cases[] = {
        {"charcoal.fxpewkb", 1, kParamColor, 0, nullptr},
        {nullptr, 1, kParamColor, 1, nullptr},
        {"broken.fxpewkb", 1, kParamColor, 1, "An unexpected error occured. The preset was unable to be loaded."},
        {"charcoal.fxpewkk", 10, kParamColor, 1, "The saved preset doesn't match the current version of the effect."},
        {"charcoal.fxpewkb", 1, kParamFloat, 1, "The saved preset doesn't match the current version of the effect."},
    };
    for (const Case& c : cases) {
        // A new backend for each case keeps the request list at zero, so index 0 is the open panel
        // and index 1 the alert, if there is one.
        HeadlessBackend ui;
        platform::ui::UseHeadless(&ui);
        if (c.file)
            ui.ChoosePath(Path(c.file));
        else
            ui.Cancel();
        // Queued in every case, although only those with a message raise an alert that uses it.
        ui.Press(platform::ui::AlertResponse::Default);
        // Must be set before Load, which has the library create the effect it compares the preset
        // with.
        m_library.thirdKind = c.thirdKind;
        CEffectPreset in;
        EXPECT_EQ(m_saver.Load(nullptr, &m_library, c.effect, &in, nullptr), c.result) << (c.file ? c.file : "cancel");
        ASSERT_GE(ui.Requests().size(), 1u);
        const auto& open = ui.Requests()[0].open;
        EXPECT_EQ(open.allowedFileTypes, std::vector<std::string>{c.effect == 1 ? "fxpewkb" : "fxpewkk"});
        EXPECT_FALSE(open.allowsMultipleSelection);
        if (c.message) {
            ASSERT_EQ(ui.Requests().size(), 2u);
            EXPECT_EQ(ui.Requests()[1].alert.title, "Couldn't load preset");
            EXPECT_EQ(ui.Requests()[1].alert.message, c.message);
            EXPECT_EQ(ui.Requests()[1].alert.defaultButton, "OK");
        } else {
            EXPECT_EQ(ui.Requests().size(), 1u);
        }
    }
    // The backends of the loop are gone by now, so the fixture's own one is put back.
    platform::ui::UseHeadless(&m_ui);
}

TEST_F(Presets, BadRecordsAreRefusedBeforeAnyPanel) {
    CEffectPreset preset = MakePreset();
    EXPECT_EQ(m_saver.Save(nullptr, nullptr, 1, &preset, nullptr), 1);
    EXPECT_EQ(m_saver.Save(nullptr, &m_library, 1, nullptr, nullptr), 1);
    // One more than the hundred parameters a preset may hold.
    preset.nParams = 101;
    EXPECT_EQ(m_saver.Save(nullptr, &m_library, 1, &preset, nullptr), 1);
    preset = MakePreset();
    // Fills the whole array, so reading it as a C string would run past its end; the saver has to
    // notice this before using the name.
    std::memset(preset.szName, 'n', sizeof preset.szName);  // no terminating NUL
    EXPECT_EQ(m_saver.Save(nullptr, &m_library, 1, &preset, nullptr), 1);
    // None of the four refused calls got as far as opening a panel.
    EXPECT_TRUE(m_ui.Requests().empty());

    preset = MakePreset();
    EXPECT_TRUE(CPresetSaver::ValidatePreset(nullptr, 1, &preset));  // no library: any values will do
    // A preset needs at least one parameter even when no library is given to compare with.
    preset.nParams = 0;
    EXPECT_FALSE(CPresetSaver::ValidatePreset(nullptr, 1, &preset));
    preset.nParams = -1;
    EXPECT_FALSE(CPresetSaver::ValidatePreset(nullptr, 1, &preset));
    EXPECT_FALSE(CPresetSaver::ValidatePreset(&m_library, 1, nullptr));
}

TEST_F(Presets, AFailedSaveShowsItsAlertAndLeavesNoFile) {
    // The parent folders do not exist, so the panel succeeds and the failure comes only when the
    // file is written.
    m_ui.ChoosePath(m_home + "/no/such/folder/Mine.fxpewkb");
    m_ui.Press(platform::ui::AlertResponse::Default);
    CEffectPreset preset = MakePreset();
    EXPECT_EQ(m_saver.Save(nullptr, &m_library, 1, &preset, nullptr), 1);
    // The save panel and then the alert, in that order.
    ASSERT_EQ(m_ui.Requests().size(), 2u);
    EXPECT_EQ(m_ui.Requests()[1].alert.title, "Couldn't save preset");
    EXPECT_EQ(m_ui.Requests()[1].alert.message, "An unexpected error occured. Your preset was unable to be saved.");

    // A cancelled panel gives 1 and no alert.
    HeadlessBackend ui;
    platform::ui::UseHeadless(&ui);
    ui.Cancel();
    EXPECT_EQ(m_saver.Save(nullptr, &m_library, 1, &preset, nullptr), 1);
    EXPECT_EQ(ui.Requests().size(), 1u);
    // The local backend ends with this scope, so the global pointer must go back to the fixture's
    // first.
    platform::ui::UseHeadless(&m_ui);
}

TEST_F(Presets, NumbersAreWrittenInTheCFormWhateverTheLocale) {
    const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    const char* chosen = nullptr;
    // Copied into a string because the pointer setlocale returns may be invalidated by the calls
    // that follow.
    std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* l : locales)
        if (std::setlocale(LC_NUMERIC, l)) {
            chosen = l;
            break;
        }
    // Runs only if none of the listed locales is installed. The new one is built inside the test
    // root, so it vanishes with it.
    if (!chosen && std::system(("localedef -i de_DE -f UTF-8 '" + m_root + "/de_DE.UTF-8' >/dev/null 2>&1").c_str()) == 0) {
        // Build one for this test from the system's locale sources.
        setenv("LOCPATH", m_root.c_str(), 1);
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
            chosen = "de_DE.UTF-8";
    }
    if (!chosen)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    // Without this check, the test could pass under a locale that uses a point and prove nothing.
    ASSERT_STREQ(probe, "0,5");  // the locale really writes a decimal comma
    CEffectPreset out = MakePreset();
    // Saving and loading both run under the comma locale. Their results are held in variables and
    // asserted after the locale is restored, because a failing ASSERT returns at once and would
    // leave it changed for later tests.
    bool saved = CPresetSerializer::Save(Path("locale.fxp").c_str(), &out);
    CEffectPreset in;
    bool loaded = CPresetSerializer::Load(Path("locale.fxp").c_str(), &in);
    std::setlocale(LC_NUMERIC, previous.c_str());
    unsetenv("LOCPATH");
    ASSERT_TRUE(saved && loaded);
    EXPECT_NE(ReadFile(Path("locale.fxp")).find("value=\"0.500000\""), std::string::npos);
    EXPECT_EQ(in.aParams[0].Value.fValue, 0.5f);
}

TEST(PresetSaverObject, QueryInterfaceAndTheLibrary) {
    CPresetSaver* saver = new CPresetSaver();
    EXPECT_EQ(saver->QueryInterface(IID_IUnknown, nullptr), E_FAIL);
    // Starts as a non-null value, to show that a refused interface clears the pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(saver->QueryInterface(IID_FrameProcessor, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // Success adds a reference to the one from new, so the two Release calls below return 1 and
    // then 0, and the second destroys the object.
    ASSERT_EQ(saver->QueryInterface(IID_PresetSaver, &out), S_OK);
    EXPECT_EQ(out, static_cast<void*>(static_cast<IPresetSaver*>(saver)));
    EXPECT_EQ(saver->Release(), 1u);
    EXPECT_EQ(saver->Release(), 0u);

    IEffectLibrary* library = new CArtisticEffects();
    IPresetSaver* a = library->GetPresetSaver();
    IPresetSaver* b = library->GetPresetSaver();
    ASSERT_TRUE(a && b);
    // Each GetPresetSaver call hands out a separate object, and the caller releases each one.
    EXPECT_NE(a, b);
    a->Release();
    b->Release();
    library->Release();
}

}  // namespace

namespace {

// A name ending in a stray lead byte, or cut inside a character, once wrote a file that could not be
// read back: the reader stepped over the closing quote as part of the character.
TEST(PresetRegression, NamesAreWrittenSoTheFileReadsBack) {
    // An array rather than a pointer to a literal, because mkdtemp replaces the X characters in
    // place.
    char pattern[] = "/tmp/easel-preset-names-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string path = std::string(pattern) + "/p.fxp";
    CEffectPreset out = MakePreset();
    // 0xF4 announces a four-byte character, but the name ends there. It is written as '?', while
    // the complete two-byte character in the effect name below is kept.
    std::strcpy(out.szName, "Soft\xF4");
    std::strcpy(out.szEffectName, "Caf\xC3\xA9");
    ASSERT_TRUE(CPresetSerializer::Save(path.c_str(), &out));
    CEffectPreset in;
    ASSERT_TRUE(CPresetSerializer::Load(path.c_str(), &in));
    EXPECT_STREQ(in.szName, "Soft?");
    EXPECT_STREQ(in.szEffectName, "Caf\xC3\xA9");

    // 258 ASCII bytes and then a two-byte character: the character does not fit and is left out.
    std::string longName(258, 'n');
    longName += "\xC3\xA9tail";
    std::ofstream(path) << "<Preset Name=\"" << longName << "\"><parameter type=\"1\" value=\"1\"/></Preset>";
    ASSERT_TRUE(CPresetSerializer::Load(path.c_str(), &in));
    // The "tail" after the character is missing as well: copying stops at the first character that
    // does not fit instead of skipping it and going on.
    EXPECT_EQ(std::strlen(in.szName), 258u);
    fs::remove_all(pattern);
}

}  // namespace

namespace {

// A file that ends inside an entity made the XML library read past the end of its text.
TEST(PresetRegression, AFileEndingInsideAnEntityIsReadWithinItsBytes) {
    char pattern[] = "/tmp/easel-preset-entity-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Each ending breaks off at another point of an entity: after the ampersand, within a name,
    // before any digit, or after a digit but without the semicolon.
    const char* endings[] = {"&#x", "&#", "&", "&am", "&#x4"};
    for (const char* ending : endings) {
        std::string path = std::string(pattern) + "/e.fxp";
        {
            // The inner block closes the file before Load opens it.
            std::ofstream file(path, std::ios::binary);
            file << "<Preset Name=\"a\"><parameter type=\"1\" value=\"1\"/>" << ending;
        }
        CEffectPreset in;
        CPresetSerializer::Load(path.c_str(), &in);  // either way, only the file's bytes are read
        // The second form puts the same ending inside an attribute value, where the first has it
        // among the child elements.
        std::ofstream(path, std::ios::binary) << "<Preset Name=\"" << ending;
        CPresetSerializer::Load(path.c_str(), &in);
    }
    fs::remove_all(pattern);
}

}  // namespace

namespace {

// The library's own Charcoal through the saver: its defaults saved and read back are a valid preset.
TEST_F(Presets, CharcoalDefaultsRoundTripThroughTheSaver) {
    CArtisticEffects* library = new CArtisticEffects();
    IVideoEffect* charcoal = library->CreateEffect(1);
    ASSERT_NE(charcoal, nullptr);
    CEffectPreset preset;
    // Zeroing also sets nParams to 0, which the loop below uses as its running count.
    std::memset(&preset, 0, sizeof preset);
    std::strcpy(preset.szName, "Defaults");
    // The number of parameters is not known beforehand, so the loop runs until EnumParam returns
    // false.
    for (unsigned i = 0;; ++i) {
        EffectParamSetup setup;
        std::memset(&setup, 0, sizeof setup);
        if (!charcoal->EnumParam(i, &setup))
            break;
        // The parameter is copied by value, so the preset stays usable after the effect is
        // released below.
        preset.aParams[preset.nParams++] = setup.DefaultParam;
    }
    charcoal->Release();
    ASSERT_GT(preset.nParams, 0);

    m_ui.ChoosePath(Path("Mine"));  // the required type is added
    ASSERT_EQ(m_saver.Save(nullptr, library, 1, &preset, nullptr), 0);
    EXPECT_EQ(m_ui.Requests()[0].save.fileName, "MyPreset.fxpewkb");
    EXPECT_STREQ(preset.szEffectName, "Charcoal");

    // Loading with the full file name also shows that the save added the type to "Mine".
    m_ui.ChoosePath(Path("Mine.fxpewkb"));
    CEffectPreset loaded;
    ASSERT_EQ(m_saver.Load(nullptr, library, 1, &loaded, nullptr), 0);
    EXPECT_EQ(loaded.nParams, preset.nParams);
    EXPECT_STREQ(loaded.szName, "Defaults");

    // The same file offered for another effect does not match it.
    fs::copy_file(Path("Mine.fxpewkb"), Path("Mine.fxpewkc"));
    m_ui.ChoosePath(Path("Mine.fxpewkc"));
    m_ui.Press(platform::ui::AlertResponse::Default);
    // Effect 2 has the letter c, so the file name fits the request; the contents, still naming
    // Charcoal, cause the refusal.
    EXPECT_EQ(m_saver.Load(nullptr, library, 2, &loaded, nullptr), 1);
    // The last request is checked, because m_ui has also recorded the panels of the earlier save
    // and load.
    EXPECT_EQ(m_ui.Requests().back().alert.message, "The saved preset doesn't match the current version of the effect.");
    library->Release();
}

}  // namespace
