/*
 * Loads the built bundle through host::LoadedBundle, as a host would, and checks its file layout,
 * exported symbols, unload answers, behaviour under concurrent library creation and reachable
 * service interfaces. The render tool is then run as a child process through a shell, where only
 * its printed output and exit status are visible. In the bundle tests a library comes from
 * GetEffectsLibrary after a successful Load, and what it hands out is released before the library
 * itself.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/VideoHost.h"

namespace {

// Runs the command through the shell and returns its standard output. The status is the raw wait
// status from pclose, not an exit code, and is left untouched when popen fails, so callers preset
// it to -1.
std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[512];
    // Reads until end of output before pclose; closing earlier could kill a child that is still
    // writing.
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p))
        out.append(buffer, n);
    *status = ::pclose(p);
    return out;
}

TEST(Bundle, LaidOutAsABundle) {
    struct stat st;
    for (const char* part : {"/Contents/Info.plist", "/Contents/x86_64-linux/EaselWorks.so", "/Contents/Resources/logo.png"})
        EXPECT_EQ(::stat((std::string(EASEL_TEST_BUNDLE) + part).c_str(), &st), 0) << part;
}

TEST(Bundle, ExportsOnlyItsTwoFunctions) {
    host::LoadedBundle bundle;
    ASSERT_TRUE(bundle.Load(EASEL_TEST_BUNDLE)) << bundle.Error();
    // RTLD_NOLOAD yields a handle only if the module is already in the process, so the symbols
    // checked belong to the copy Load brought in. It still takes a reference, which dlclose gives
    // back.
    void* handle = ::dlopen(bundle.Path().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(::dlsym(handle, "GetEffectsLibrary"), nullptr);
    EXPECT_NE(::dlsym(handle, "CanUnloadDLLNow"), nullptr);
    // dlsym on a handle searches the module's dependencies too, so null means none of them exports
    // the name either.
    for (const char* internal : {"_Z21GetLibProductServicesv", "g_pProductServices", "_Z16ParseBuildDatePKc",
                                 "IID_EffectLibrary", "_ZN7imaging16ippiMalloc_8u_C4EiiPi"})
        EXPECT_EQ(::dlsym(handle, internal), nullptr) << internal;
    ::dlclose(handle);
}

TEST(Bundle, CannotUnloadOnceALibraryExisted) {
    host::LoadedBundle bundle;
    ASSERT_TRUE(bundle.Load(EASEL_TEST_BUNDLE)) << bundle.Error();
    // Must be asked before GetEffectsLibrary: from the first library on, the expected answer is
    // false.
    EXPECT_TRUE(bundle.CanUnloadDLLNow());
    IEffectLibrary* library = bundle.GetEffectsLibrary();
    ASSERT_NE(library, nullptr);
    EXPECT_STREQ(library->GetName(), "Vorlaid Easel Works");
    EXPECT_FALSE(bundle.CanUnloadDLLNow());
    EXPECT_EQ(library->Release(), 1u);  // the services object keeps its own reference
    EXPECT_FALSE(bundle.CanUnloadDLLNow());
    EXPECT_FALSE(bundle.Unload());
}

// A host may create libraries on several threads at once, from the first one on; each creation
// hands the services object its library and reads the resource bundle.
TEST(Bundle, LibrariesMadeOnManyThreadsAtOnce) {
    host::LoadedBundle bundle;
    ASSERT_TRUE(bundle.Load(EASEL_TEST_BUNDLE)) << bundle.Error();
    std::atomic<bool> go{false};
    std::atomic<int> made{0}, named{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&] {
            // Threads spin here until all 16 exist, so that their first creations overlap.
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < 200; ++i) {
                IEffectLibrary* library = bundle.GetEffectsLibrary();
                // A null library is only skipped here; it shows up later as a total below 16 * 200
                // = 3200.
                if (!library)
                    continue;
                ++made;
                if (std::strcmp(library->GetName(), "Vorlaid Easel Works") == 0)
                    ++named;
                library->Release();
            }
        });
    go = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(made.load(), 16 * 200);
    EXPECT_EQ(named.load(), 16 * 200);
    EXPECT_FALSE(bundle.Unload());
}

TEST(Bundle, ServicesAnswerThroughTheLibrary) {
    host::LoadedBundle bundle;
    ASSERT_TRUE(bundle.Load(EASEL_TEST_BUNDLE)) << bundle.Error();
    IEffectLibrary* library = bundle.GetEffectsLibrary();
    ASSERT_NE(library, nullptr);
    IProductServices* services = library->GetProductServices();
    ASSERT_NE(services, nullptr);
    void* out = nullptr;
    // QueryInterface hands over a reference, so each interface obtained gets its own Release
    // before out is reused or the test ends.
    ASSERT_EQ(services->QueryInterface(IID_ProductServicesGPU, &out), S_OK);
    IProductServicesGPU* gpu = static_cast<IProductServicesGPU*>(out);
    EXPECT_FALSE(gpu->ForceUseCPU());
    gpu->Release();
    ASSERT_EQ(services->QueryInterface(IID_ProductServices5, &out), S_OK);
    IProductServices5* s5 = static_cast<IProductServices5*>(out);
    s5->SetHostInfo(HostInfo{"Integration Host", "help", 1, 2});
    HostInfoEx ex{};
    // The record carries its own size, set before the call that fills it.
    ex.nSize = sizeof ex;
    s5->GetHostInfoEx(&ex);
    const char* hostName = ex.pHostName;  // packed record
    EXPECT_STREQ(hostName, "Integration Host");
    s5->Release();
    services->Release();
    library->Release();
}

TEST(RenderTool, ListsTheLibraryAndItsEffects) {
    int status = -1;
    std::string out = RunCommand(std::string("'") + EASEL_TEST_RENDER + "' --bundle '" + EASEL_TEST_BUNDLE + "' --list", &status);
    EXPECT_EQ(status, 0);
    // rfind with start position 0 can match only at the very beginning, so this is a starts-with
    // test.
    EXPECT_EQ(out.rfind("Vorlaid Easel Works\n", 0), 0u) << out;
    EXPECT_NE(out.find(" effect"), std::string::npos);
}

TEST(RenderTool, BadUsageExitsWithTwo) {
    struct Case {
        const char* args;
        // Usage errors exit with 2; a well-formed command whose bundle cannot be loaded exits with
        // 1.
        int exitCode;
    } cases[] = {{"", 2}, {"--list --describe 1", 2}, {"--frobnicate", 2}, {"--describe 99", 2},
                 {"--bundle /nonexistent --list", 1}};
    for (const Case& c : cases) {
        int status = -1;
        std::string args = c.args;
        // Cases that name no bundle get the test bundle, so the empty case becomes a run with a
        // bundle but nothing to do.
        if (args.find("--bundle") == std::string::npos)
            args = std::string("--bundle '") + EASEL_TEST_BUNDLE + "' " + args;
        RunCommand(std::string("'") + EASEL_TEST_RENDER + "' " + args + " 2>/dev/null", &status);
        // WEXITSTATUS means something only after a normal exit. A status still at -1 fails here,
        // as its low seven bits are not zero.
        EXPECT_TRUE(WIFEXITED(status)) << c.args;
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.args;
    }
}

}  // namespace
