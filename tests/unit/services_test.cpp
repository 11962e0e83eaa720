/*
 * Exercises the product services object and its host bookkeeping through the calls a client makes:
 * interface queries, product and version data, option bits, usage counts and host records. Apart
 * from the shared object from GetLibProductServices, which one test uses, each test builds its own
 * CProductServices on the stack, so counts, names and options start fresh. Several setters feed
 * the usage statistics as well, so the tests read a value back both from the object and from
 * GetUsageStatistics. Sizes and null arguments are probed on both sides of their limits.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "services/ProductServices.h"

namespace {

TEST(Services, AnswersThreeInterfacePointersOverOneCount) {
    CProductServices s;
    struct Case {
        const _GUID* iid;
        // Null marks an interface that must be refused; otherwise this is the exact base pointer
        // the query has to return, since the bases lie at different addresses.
        void* expected;
    } cases[] = {
        {&IID_IUnknown, static_cast<IProductServicesGPU*>(&s)},
        {&IID_ProductServices, static_cast<IProductServicesGPU*>(&s)},
        {&IID_ProductServicesGPU, static_cast<IProductServicesGPU*>(&s)},
        {&IID_ProductServices2, static_cast<IProductServices5*>(&s)},
        {&IID_ProductServices3, static_cast<IProductServices5*>(&s)},
        {&IID_ProductServices4, static_cast<IProductServices5*>(&s)},
        {&IID_ProductServices5, static_cast<IProductServices5*>(&s)},
        {&IID_ProductStatistics, static_cast<IProductStatistics*>(&s)},
        {&IID_EffectLibrary, nullptr},
    };
    // Counts the successful queries, each of which takes a reference. Eight rows succeed, so the
    // closing AddRef must return 9; a refused query that still took a reference would make it 10.
    unsigned long expectedCount = 0;
    for (const Case& c : cases) {
        // Starts as a non-null dummy so that the refused query is seen to write null, not merely
        // to leave the variable alone.
        void* out = reinterpret_cast<void*>(0x1);
        HRESULT hr = s.QueryInterface(*c.iid, &out);
        EXPECT_EQ(hr, c.expected ? S_OK : E_NOINTERFACE);
        EXPECT_EQ(out, c.expected);
        if (c.expected)
            ++expectedCount;
    }
    // Guards the table itself: if these two bases shared an address, the rows above could not tell
    // a right answer from a wrong one.
    EXPECT_NE(static_cast<void*>(static_cast<IProductServicesGPU*>(&s)), static_cast<void*>(static_cast<IProductServices5*>(&s)));
    EXPECT_EQ(s.AddRef(), expectedCount + 1);
}

TEST(Services, NeverDestroyedByRelease) {
    IProductServices* a = GetLibProductServices();
    IProductServices* b = GetLibProductServices();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    // The first Release only balances this AddRef. With a count of 1 here the loop then releases
    // six more times, and the object must still answer.
    unsigned long count = a->AddRef();
    a->Release();
    for (unsigned long i = 0; i < count + 5; ++i)
        a->Release();  // past zero: still alive
    EXPECT_STREQ(g_pProductServices->TranslateCommon(kLangItemLabel, "key", nullptr), "key");
}

TEST(Services, ProductInfoAndOptions) {
    CProductServices s;
    EXPECT_STREQ(s.GetProductName(), "Untitled");
    EXPECT_FALSE(s.ForceUseCPU());
    // A title of 400 characters is cut to 259, not refused: SetProductInfo still returns true.
    std::string longTitle(400, 't');
    const char* notice = "notice";
    VLProductVersion v = {7, 8, 9, notice};
    EXPECT_TRUE(s.SetProductInfo(longTitle.c_str(), &v));
    EXPECT_EQ(std::strlen(s.GetProductName()), 259u);
    EXPECT_EQ(s.GetProductVersion()->nBuild, 9);
    const char* copyright = s.GetProductVersion()->pCopyRight;  // packed: read into an aligned local
    // Compares addresses, not text: the version record keeps the caller's pointer, so the notice
    // has to outlive its use. The extended host record below behaves differently and copies its
    // text.
    EXPECT_EQ(copyright, notice);
    // The statistics receive the title already cut, the same text GetProductName gives.
    EXPECT_STREQ(s.GetUsageStatistics().SKUName().ConstData(), s.GetProductName());

    // The second argument chooses the direction: false adds the bits, 0x10 becoming 0x12, and true
    // takes them away again.
    unsigned before = s.GetCallerInfoDialogOptions();
    EXPECT_EQ(before, 0x10u);
    s.SetInfoDialogOptions(0x02, false);
    EXPECT_EQ(s.GetCallerInfoDialogOptions(), 0x12u);
    s.SetInfoDialogOptions(0x02, true);
    EXPECT_EQ(s.GetCallerInfoDialogOptions(), before);
    s.SetInternalInfoDialogOptions(0x10, true);
    EXPECT_EQ(s.GetInfoDialogOptions(), 0u);

    EXPECT_STREQ(s.TranslateCommon(kLangItemButton, "key", "OK"), "OK");
    // Without a default text the key itself comes back, so the caller gets a printable string.
    EXPECT_STREQ(s.TranslateCommon(kLangItemButton, "key", nullptr), "key");
}

TEST(Services, WebHelpNameThroughSecondPointer) {
    CProductServices s;
    void* out = nullptr;
    ASSERT_EQ(s.QueryInterface(IID_ProductServices3, &out), S_OK);
    // The void pointer must be cast to the interface that was asked for. The GPU base has another
    // address, so treating this pointer as that type would call through the wrong table.
    IProductServices3* p3 = static_cast<IProductServices3*>(out);
    p3->SetWebHelpName("Collection");
    EXPECT_STREQ(s.GetWebHelpName(), "Collection");
    std::string longName(150, 'n');
    // Names longer than 99 characters are cut, and a null name clears the stored one.
    p3->SetWebHelpName(longName.c_str());
    EXPECT_EQ(std::strlen(s.GetWebHelpName()), 99u);
    p3->SetWebHelpName(nullptr);
    EXPECT_STREQ(s.GetWebHelpName(), "");
}

TEST(Services, UsageMarks) {
    CProductServices s;
    // Listing an effect registers it with a count of zero. The null entry is skipped, and the null
    // list that follows leaves the earlier names in place, hence two entries.
    const char* names[] = {"Charcoal", nullptr, "Posterize"};
    s.SetEffectsList(names, 3);
    s.SetEffectsList(nullptr, 3);
    s.UpdateUsageStatistics("Charcoal", nullptr);
    s.UpdateUsageStatistics(nullptr, nullptr);
    const auto& uses = s.GetUsageStatistics().Uses();
    ASSERT_EQ(uses.size(), 2u);
    EXPECT_EQ(uses.at(VLString("Charcoal")), 1);
    EXPECT_EQ(uses.at(VLString("Posterize")), 0);

    // Render threads report at once.
    std::vector<std::thread> threads;
    // Eight threads share four names, two threads to a name, so insertions and increments of the
    // same entry collide. Four new names join the two listed ones, which makes six.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&s, t] {
            std::string name = "Effect " + std::to_string(t % 4);
            for (int i = 0; i < 200; ++i)
                s.UpdateUsageStatistics(name.c_str(), nullptr);
        });
    // All threads must be joined before the map is read, because Uses is held by reference, and
    // before s goes out of scope, because the lambdas capture it by reference.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(s.GetUsageStatistics().Uses().size(), 6u);
}

// A host that only counts references. It lives on the stack, so Release never deletes, and refs
// starts at 1 for the test's own hold.
class FakeHost : public IVideoHost {
public:
    HRESULT QueryInterface(const _GUID&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    unsigned long AddRef() override { return static_cast<unsigned long>(++refs); }
    unsigned long Release() override { return static_cast<unsigned long>(--refs); }
    int GetParam(unsigned, void*, int) override { return 0; }
    int HostReserved6() override { return 0; }
    int HostReserved7() override { return 0; }
    int HostReserved8() override { return 0; }
    int HostReserved9() override { return 0; }
    HostInfo GetHostInfo() override { return HostInfo{"Fake", nullptr, 0, 0}; }
    int refs = 1;
};

TEST(HostInformation, SetHostKeepsOneReference) {
    CProductServices s;
    FakeHost a, b;
    EXPECT_EQ(s.SetHost(&a, nullptr), 1);
    EXPECT_EQ(a.refs, 2);
    // Replacing the host must release the old one and take a reference on the new one; setting
    // null only releases.
    s.SetHost(&b, nullptr);
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(b.refs, 2);
    EXPECT_EQ(s.GetHost(), &b);
    s.SetHost(nullptr, nullptr);
    EXPECT_EQ(b.refs, 1);
    EXPECT_EQ(s.GetHost(), nullptr);
}

TEST(HostInformation, BasicRecordAndNullTexts) {
    CProductServices s;
    EXPECT_STREQ(s.GetHostName(), "");
    EXPECT_EQ(s.SetHostInfo(HostInfo{"Cutter", "https://help.example/cutter", 5, 6}), 1);
    EXPECT_STREQ(s.GetHostName(), "Cutter");
    EXPECT_STREQ(s.GetUsageStatistics().HostName().ConstData(), "Cutter");
    // Null texts are stored as empty strings, so they also erase what the previous record left.
    s.SetHostInfo(HostInfo{nullptr, nullptr, 0, 0});
    EXPECT_STREQ(s.GetHostName(), "");
    EXPECT_TRUE(s.HostInformation().m_HelpFile.IsEmpty());
}

TEST(HostInformation, ExtendedRecordNeedsItsFullSize) {
    CProductServices s;
    HostInfoEx in{};
    in.pHostName = "Editor";
    in.pHelpFile = "EditorHelp";
    in.dwCaps = 11;
    in.dwInstanceID = 12;
    in.NLEVersion = {4, 5, 6, "Editor notice"};
    in.pInterface = &in;

    // The size field decides whether a record is used: 55 is ignored and 56 accepted, for setting
    // and for getting alike.
    in.nSize = 55;
    s.SetHostInfoEx(&in);
    EXPECT_STREQ(s.GetHostName(), "");
    s.SetHostInfoEx(nullptr);

    in.nSize = 56;
    s.SetHostInfoEx(&in);
    EXPECT_STREQ(s.GetHostName(), "Editor");

    HostInfoEx out{};
    out.nSize = 55;
    s.GetHostInfoEx(&out);
    const char* untouched = out.pHostName;
    EXPECT_EQ(untouched, nullptr);
    // A larger size is accepted too, and the caller's nSize is left at 200. The interface pointer
    // is preset so that the null read back later shows it was overwritten.
    out.nSize = 200;
    out.pInterface = &out;
    s.GetHostInfoEx(&out);
    EXPECT_EQ(out.nSize, 200u);
    const char* hostName = out.pHostName;
    const char* helpFile = out.pHelpFile;
    EXPECT_STREQ(hostName, "Editor");
    EXPECT_STREQ(helpFile, "EditorHelp");
    EXPECT_EQ(out.dwCaps, 11u);
    EXPECT_EQ(out.dwInstanceID, 12u);
    EXPECT_EQ(out.NLEVersion.nVersion, 4);
    EXPECT_EQ(out.NLEVersion.nBuild, 6);
    // The records are packed: pointers are read into aligned locals before comparing.
    const char* stored = out.NLEVersion.pCopyRight;
    const char* given = in.NLEVersion.pCopyRight;
    void* interface = out.pInterface;
    EXPECT_STREQ(stored, "Editor notice");
    EXPECT_NE(stored, given);  // our own copy
    EXPECT_EQ(interface, nullptr);

    // Handing back what we filled keeps the stored copyright text.
    s.SetHostInfoEx(&out);
    // The text handed in was the object's own stored copy. A setter that freed the old text before
    // copying the new would read freed memory here.
    HostInfoEx again{};
    again.nSize = 56;
    s.GetHostInfoEx(&again);
    const char* kept = again.NLEVersion.pCopyRight;
    EXPECT_EQ(kept, stored);
    EXPECT_STREQ(kept, "Editor notice");
}

TEST(Services, ResourceBundleFallsBackToMainBundleOutsideTheBundle) {
    // easel_core is linked into this test program, so the library's image is the main program:
    // there is no bundle of its own and the main bundle serves.
    CProductServices s;
    // The length passed is 259, one less than the zeroed buffer.
    char path[260] = {0};
    EXPECT_FALSE(s.GetResourcesBundlePath(path, 259));
    s.Init(nullptr, nullptr, 20);
    EXPECT_NE(s.GetResourceBundle(), nullptr);
}

}  // namespace
