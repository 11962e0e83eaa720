/*
 * Checks the rules that the library's objects live by: comparing interface identifiers, counting
 * references, answering interface queries, sharing one services object and falling back when a
 * translation is missing. The counting tests use a small local object whose destructor reports to
 * the test, and the translation test uses fakes that it steers between calls. The library tests
 * take the real object through a holder that gives back the creator's reference at the end of its
 * scope. The services object keeps a reference to the library as well, so exact counts and the
 * unload answer depend on it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "core/ArtisticEffects.h"
#include "core/MultiLingual.h"
#include "core/ObjectBase.h"
#include "services/ProductServices.h"

// Declared by hand with C linkage, so the linker matches these by name alone: a changed signature
// in the library would not be reported here.
extern "C" IEffectLibrary* GetEffectsLibrary();
extern "C" bool CanUnloadDLLNow();

namespace {

// Data1 takes eight bytes here, so the fields span 8 + 2 + 2 + 8 = 20 bytes. A comparison that
// read Data1 as 32 bits would miss the change to bit 40.
TEST(Guid, ComparesAllTwentyBytes) {
    _GUID g = IID_EffectLibrary;
    EXPECT_TRUE(IsEqualIID(g, IID_EffectLibrary));
    g.Data1 |= 1UL << 40;  // only the upper half of Data1 differs
    EXPECT_FALSE(IsEqualIID(g, IID_EffectLibrary));
    // Restored first, so that the last of the twenty bytes is the sole difference in the next
    // check.
    g = IID_EffectLibrary;
    g.Data4[7] ^= 1;
    EXPECT_FALSE(IsEqualIID(g, IID_EffectLibrary));
    // The standard value of IUnknown, byte for byte.
    const unsigned char unknown[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    // In this layout Data4 starts at offset 12, which is where 0xC0 stands; 0x46 is its last byte,
    // at offset 19.
    EXPECT_EQ(std::memcmp(&IID_IUnknown, unknown, 20), 0);
    EXPECT_EQ(IID_VideoHostGL.Data1, 0x3C31DE30UL);
    EXPECT_EQ(IID_VideoHostGL.Data2, 0x7F89);
    EXPECT_EQ(IID_VideoHostGL.Data4[0], 0xAB);
    EXPECT_EQ(IID_VideoHostGL.Data4[7], 0xCB);
}

// The smallest object that uses CRefCount and ReleaseObject. It is created with a count of one,
// held by whoever called new, and must live on the heap because the last Release destroys it. The
// counter passed in belongs to the test and must outlive the object.
class Counted : public IUnknown {
public:
    explicit Counted(std::atomic<int>* destroyed) : m_destroyed(destroyed) {}
    ~Counted() override { ++*m_destroyed; }
    HRESULT QueryInterface(const _GUID&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    unsigned long AddRef() override { return m_count.Increment(); }
    // m_count is part of the object, so neither may be touched once the count has reached zero.
    unsigned long Release() override { return ReleaseObject(m_count, this); }

private:
    CRefCount m_count;
    std::atomic<int>* m_destroyed;
};

TEST(ObjectRules, AddRefAndReleaseCounts) {
    std::atomic<int> destroyed{0};
    Counted* object = new Counted(&destroyed);
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(destroyed, 0);
    // After this call object dangles; the test reads the outside counter and nothing else.
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
}

TEST(ObjectRules, ReleaseUnderThreadsDestroysExactlyOnce) {
    // A race may not show in a single attempt, so the whole contest is repeated with a new object
    // each time.
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> destroyed{0};
        Counted* object = new Counted(&destroyed);
        const int kThreads = 8, kEach = 500;
        // Adds 3999 references to the creator's one, which makes 4000 for the 8 × 500 releases
        // below. One more or one fewer would leave the object alive or release it after its
        // destruction.
        for (int i = 0; i < kThreads * kEach - 1; ++i)
            object->AddRef();
        // Counts the releases that returned zero. If lowering the count and reading it were
        // separate steps, two threads could both see zero, or none.
        std::atomic<int> zeros{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < kEach; ++i)
                    if (object->Release() == 0)
                        ++zeros;
            });
        // The threads use the locals by reference, so they must be joined before the results are
        // read and the locals go out of scope.
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(zeros, 1);
    }
}

// Holds the creator's reference and gives it back even when an ASSERT leaves the test early. A
// copy would release the same reference twice.
struct Library {
    IEffectLibrary* lib = GetEffectsLibrary();
    ~Library() {
        if (lib)
            lib->Release();
    }
};

TEST(Library, QueryInterfaceTable) {
    Library l;
    ASSERT_NE(l.lib, nullptr);
    struct Case {
        const _GUID* iid;
        bool answers;
    } cases[] = {
        {&IID_IUnknown, true},        {&IID_EffectLibrary, true},   {&IID_IMultiLingual, false},
        {&IID_VideoEffect, false},    {&IID_ProductServices, false}, {&IID_FrameProcessor, false},
    };
    for (const Case& c : cases) {
        // Starts from a non-null value, so finding null after a refused query proves that the call
        // cleared it.
        void* out = reinterpret_cast<void*>(0x1);
        HRESULT hr = l.lib->QueryInterface(*c.iid, &out);
        if (c.answers) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(out, static_cast<void*>(l.lib));
            // A successful query adds a reference. Without this release the exact counts at the
            // end of the test would be off by one for each such case.
            l.lib->Release();
        } else {
            EXPECT_EQ(hr, E_NOINTERFACE);
            EXPECT_EQ(out, nullptr);
        }
    }
    // A null out pointer has nothing to be written into.
    EXPECT_EQ(l.lib->QueryInterface(IID_IUnknown, nullptr), E_FAIL);
    // The services object holds a reference of its own besides the creator's.
    EXPECT_EQ(l.lib->AddRef(), 3u);
    // Back to two: the creator's reference and that of the services object.
    EXPECT_EQ(l.lib->Release(), 2u);
}

TEST(Library, NameEffectsAndServices) {
    Library l;
    EXPECT_STREQ(l.lib->GetName(), "Vorlaid Easel Works");
    EXPECT_EQ(l.lib->CreateEffect(12), nullptr);
    // The largest unsigned value, which would become -1 if converted to int, so a signed check of
    // the upper end alone would let it pass.
    EXPECT_EQ(l.lib->CreateEffect(~0u), nullptr);

    IProductServices* a = l.lib->GetProductServices();
    IProductServices* b = GetLibProductServices();
    ASSERT_NE(a, nullptr);
    // Both routes lead to one shared object, and each hands out a reference that is released
    // separately.
    EXPECT_EQ(a, b);
    a->Release();
    b->Release();

    // The services object was handed this library and the product.
    EXPECT_EQ(g_pProductServices->GetEffectsLibrary(), l.lib);
    EXPECT_STREQ(g_pProductServices->GetProductName(), "Vorlaid Easel Works for Mac 3.0");
    EXPECT_STREQ(g_pProductServices->GetWebHelpName(), "EaselWorks");
    // Requires both bits of the mask to be set and leaves the other bits free.
    EXPECT_EQ(g_pProductServices->GetCallerInfoDialogOptions() & 0x30u, 0x30u);
    EXPECT_EQ(g_pProductServices->GetProductVersion()->nVersion, 3);
}

TEST(Library, StaysLoadedOnceCreated) {
    // Each test runs in a process of its own under ctest; run alone, nothing has been created yet.
    {
        Library l;
        ASSERT_NE(l.lib, nullptr);
        // Asked while the library is held; the same question is put again after the inner scope
        // has released it.
        EXPECT_FALSE(CanUnloadDLLNow());
    }
    // The services object keeps the newest library and never gives it back.
    EXPECT_FALSE(CanUnloadDLLNow());
    // A lower bound, because other objects may be counted besides the library.
    EXPECT_GE(DLLDependentObject::m_nInstanceCount.load(), 1);
}

// answer, text and terminate are set by the test between calls. Release counts down but never
// deletes, so the fake can live on the stack and refs can be read afterwards.
class FakeTranslator : public IMultiLingual {
public:
    int answer = 0;
    const char* text = "";
    bool terminate = true;
    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        if (IsEqualIID(iid, IID_IMultiLingual)) {
            *out = this;
            // The caller now owes a Release; the test checks this by expecting refs to be one
            // again.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    unsigned long AddRef() override { return ++refs; }
    unsigned long Release() override { return --refs; }
    int TranslateEffect(const char*, EffectLangItemType, const char*, const char*, const char*, char*, int) override { return 0; }
    // Returns answer whatever was written, so the test can pair any result with any buffer
    // content.
    int TranslateCommon(const char*, EffectLangItemType, const char*, char* out, int size) override {
        if (terminate)
            std::strncpy(out, text, size);
        else
            std::memset(out, 'x', size);  // fills the buffer with no NUL at all
        return answer;
    }
    int GetLang() override { return 0; }
    bool InitControlSetFromXml(_tagUIExtraControlSet*) override { return false; }
    unsigned long refs = 1;
};

// Lets the fake stand as a source object (an IUnknown that answers IID_IMultiLingual).
class FakeSource : public IUnknown {
public:
    // The translator is not owned and must outlive this object. Queries are passed on to it, so
    // the references they add show up in the translator's count, not here.
    explicit FakeSource(FakeTranslator* t) : m_t(t) {}
    HRESULT QueryInterface(const _GUID& iid, void** out) override { return m_t->QueryInterface(iid, out); }
    unsigned long AddRef() override { return 1; }
    unsigned long Release() override { return 1; }

private:
    FakeTranslator* m_t;
};

TEST(TranslationHelper, FallsBackAndTerminates) {
    bool translated = true;
    TranslationHelper none(nullptr);
    EXPECT_STREQ(none.TranslateCommon(kLangItemUpdate, "Key", "Default", &translated), "Default");
    EXPECT_FALSE(translated);
    // With neither a translator nor a default, the key itself is the last resort.
    EXPECT_STREQ(none.TranslateCommon(kLangItemUpdate, "Key", nullptr, &translated), "Key");

    FakeTranslator t;
    FakeSource source(&t);
    TranslationHelper helper(&source);
    t.answer = 1;
    t.text = "Traduit";
    EXPECT_STREQ(helper.TranslateCommon(kLangItemUpdate, "Key", "Default", &translated), "Traduit");
    EXPECT_TRUE(translated);
    EXPECT_EQ(t.refs, 1u);  // the interface it asked for was given back

    t.terminate = false;
    const char* result = helper.TranslateCommon(kLangItemUpdate, "Key", "Default", &translated);
    // The fake filled the buffer without a NUL, so a length of 2047 means that the helper ended
    // the text itself, in the last byte of 2048.
    EXPECT_EQ(std::strlen(result), 2047u);

    std::string longDefault(5000, 'd');
    t.answer = 0;
    // An answer of zero selects the default, which is cut from 5000 characters to 2047. The null
    // flag pointer shows that the caller need not ask whether a translation was found.
    result = helper.TranslateCommon(kLangItemUpdate, "Key", longDefault.c_str(), nullptr);
    EXPECT_EQ(std::strlen(result), 2047u);
}

}  // namespace
