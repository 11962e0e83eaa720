// The GPU report: its texts for every kind of host and library, and the reference host's verdict.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "GLTestSupport.h"
#include "core/VLString.h"
#include "gpu/GPUReport.h"

namespace {

class NamedEffect : public IVideoEffect {
public:
    explicit NamedEffect(const char* name) : m_name(name) {}
    HRESULT QueryInterface(const _GUID&, void** out) override {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    unsigned long AddRef() override { return ++refs; }
    unsigned long Release() override { return --refs; }
    const char* GetName() override { return m_name; }
    int32_t GetCaps() override { return 0; }
    bool EnumParam(unsigned, EffectParamSetup*) override { return false; }
    bool Render(IVideoHost*, FrameParams*, FrameParams*, FrameParams*, RenderInfo*) override { return false; }
    const char* EnumPreset(unsigned) override { return nullptr; }
    bool EnumPresetData(unsigned, unsigned, EffectParam*) override { return false; }
    long refs = 0;

private:
    const char* m_name;
};

class Library : public IEffectLibrary {
public:
    HRESULT QueryInterface(const _GUID&, void** out) override {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    unsigned long AddRef() override { return 1; }
    unsigned long Release() override { return 1; }
    const char* GetName() override { return name; }
    IVideoEffect* CreateEffect(unsigned index) override {
        if (index >= effects.size())
            return nullptr;
        effects[index]->AddRef();
        return effects[index];
    }
    void OpenHelp(OpaqueWindowPtr*, unsigned) override {}
    IProductServices* GetProductServices() override { return nullptr; }
    IFrameProcessor* GetFrameProcessor() override { return nullptr; }
    IPresetSaver* GetPresetSaver() override { return nullptr; }

    const char* name = "Easel Works";
    std::vector<NamedEffect*> effects;
};

// A host whose test of an effect answers as told, with a description of its OpenGL.
class TellingHost : public gltest::FakeHostGL {
public:
    struct Verdict {
        bool result;
        int32_t supported;
    };
    bool TestEffect(IVideoEffect* effect, GPUCaps* caps) override {
        const bool zeroed = caps->nReserved == 0 && caps->bSupported == 0 && caps->bForceCPU == 0;
        EXPECT_TRUE(zeroed) << "the record is zeroed before each test";
        const Verdict v = verdicts.at(std::string(effect->GetName() ? effect->GetName() : ""));
        caps->bSupported = v.supported;
        caps->nReserved = 0x55;  // left for the next test to find if it were not zeroed
        return v.result;
    }
    int GetInfoText(int kind, char* buffer, int size) override {
        EXPECT_EQ(kind, 7);
        if (!buffer)
            return static_cast<int>(info.size());
        EXPECT_EQ(size, static_cast<int>(info.size()) + 1);
        if (!copies)
            return 0;
        info.copy(buffer, static_cast<size_t>(size));
        return static_cast<int>(info.size());
    }
    std::map<std::string, Verdict> verdicts;
    std::string info;
    bool copies = true;
};

struct ReportCase {
    const char* what;
    bool host;
    bool gl;
    bool library;
    const char* libraryName;
    std::vector<std::pair<const char*, TellingHost::Verdict>> effects;
    std::string info;
    bool copies;
    std::string expected;
};

TEST(GPUReport, ComposesItsTextFromTheHostsVerdictsAndDescription) {
    const std::string bar = "=================\n";
    const ReportCase cases[] = {
        {"no host and no library", false, false, false, "", {}, "", true, "Video host is empty.\n"},
        {"no library", true, true, false, "", {}, "", true, "Effect library is empty.\n"},
        {"a host without GPU", true, false, true, "Lib", {{"A", {true, 1}}}, "", true,
         "Video host does not support GPU.\n"},
        {"no effects", true, true, true, "Lib", {}, "GL 4.5", true, "Testing Lib:\n" + bar + "GL 4.5" + bar},
        {"verdicts", true, true, true, "Easel Works",
         {{"Charcoal", {true, 1}}, {"Mosaic", {false, 1}}, {"Oil", {true, 0}}, {"Mural", {true, 3}},
          {"Posterize", {true, 2}}},
         "vendor\nrenderer\n", true,
         "Testing Easel Works:\nCharcoal supports OpenGL.\nMosaic doesn`t support OpenGL.\n"
         "Oil doesn`t support OpenGL.\nMural supports OpenGL.\nPosterize doesn`t support OpenGL.\n" +
             bar + "vendor\nrenderer\n" + bar},
        {"an empty description", true, true, true, "Lib", {{"A", {true, 1}}}, "", true,
         "Testing Lib:\nA supports OpenGL.\n" + bar + bar},
        {"a description the host will not copy", true, true, true, "Lib", {{"A", {true, 1}}}, "GL", false,
         "Testing Lib:\nA supports OpenGL.\n" + bar + bar},
        {"names not given", true, true, true, nullptr, {{nullptr, {true, 1}}}, "", true,
         "Testing :\n supports OpenGL.\n" + bar + bar},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.what);
        TellingHost gl;
        gl.info = c.info;
        gl.copies = c.copies;
        host::VideoHost video;
        video.SetVideoHostGL(c.gl ? &gl : nullptr);
        Library library;
        library.name = c.libraryName;
        std::vector<NamedEffect> effects;
        effects.reserve(c.effects.size());
        for (const auto& e : c.effects) {
            effects.emplace_back(e.first);
            gl.verdicts[e.first ? e.first : ""] = e.second;
        }
        for (NamedEffect& e : effects)
            library.effects.push_back(&e);

        const long glRefs = gl.refs;
        const VLString report =
            GPUReportHelper::GetReport<VLString>(c.library ? &library : nullptr, c.host ? &video : nullptr);
        EXPECT_EQ(std::string(report.Data() ? report.Data() : "", report.Size()), c.expected);
        for (const NamedEffect& e : effects)
            EXPECT_EQ(e.refs, 0) << "every effect made for the test is released";
        EXPECT_EQ(gl.refs, glRefs) << "the GL interface is given back";
        video.SetVideoHostGL(nullptr);
    }
}

using GPUReportOnMesa = gltest::GLTest;

TEST_F(GPUReportOnMesa, TheReferenceHostTestsEachEffectThroughItsCapabilityEntry) {
    // An effect built on the common GPU entry, answering supported on the real context.
    gltest::FakeEffect effect;
    class Single : public Library {
    public:
        explicit Single(gltest::FakeEffect* e) : m_effect(e) {}
        IVideoEffect* CreateEffect(unsigned index) override {
            if (index > 0)
                return nullptr;
            m_effect->AddRef();
            return m_effect;
        }

    private:
        gltest::FakeEffect* m_effect;
    } single(&effect);
    const VLString report = GPUReportHelper::GetReport<VLString>(&single, &video);
    const std::string text(report.Data(), report.Size());
    EXPECT_EQ(text.rfind("Testing Easel Works:\nFake Effect supports OpenGL.\n=================\nOpenGL vendor: ", 0), 0u)
        << text;
    EXPECT_EQ(text.substr(text.size() - 19), "\n=================\n");
    EXPECT_EQ(effect.capsCalls.size(), 1u);
    EXPECT_EQ(effect.refs, 1);
}

}  // namespace
