// Messages to the GPU monitor on the real System V queue, each test in an IPC namespace of its own,
// and the steps of finding and starting the monitor.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "GLTestSupport.h"
#include "gpu/GPUMonitor.h"

// Passed to posix_spawn so that the child runs with this process's own environment.
extern char** environ;

namespace {

using GPUMonitoring::GPUMonitorHelper;
namespace fs = std::filesystem;

// The tests open the queue by the same key the sender looks up, so both meet on one queue within
// the namespace.
constexpr int kKey = GPUMonitoring::kGPUMonitorQueueKey;

// Each test starts in a fresh namespace that holds no queue. A queue exists only once the test
// calls Create, and the tests about a missing queue rely on that.
class MonitorQueue : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        // Without a private namespace the key would name the machine's own queue, so the test is
        // skipped before its body runs.
        if (!gltest::PrivateQueues(&reason))
            GTEST_SKIP() << reason;
    }
    // Without IPC_EXCL an existing queue is returned instead of an error. Mode 0600 leaves it to
    // its owner.
    static int Create() { return ::msgget(kKey, IPC_CREAT | 0600); }
    // Flags of 0 only look the key up, so asking does not create the queue whose absence is being
    // tested.
    static bool Exists() { return ::msgget(kKey, 0) >= 0; }

    // Every message waiting, each as the text it was made from: the 8 bytes of the type followed by
    // the body, whose last 8 bytes must be the block's zeros.
    static std::vector<std::string> Drain(int queue) {
        std::vector<std::string> texts;
        // This is the layout msgrcv expects: a long for the type, then the body. The size passed
        // to msgrcv counts the body alone.
        struct {
            long type;
            char body[GPUMonitoring::kGPUMonitorBlockSize];
        } m;
        for (;;) {
            // Cleared on each round so that no bytes of a longer earlier message stay behind a
            // shorter one.
            std::memset(&m, 0, sizeof m);
            // Type 0 takes the oldest message whatever its type, which matters because the types
            // here are pieces of text. IPC_NOWAIT makes an empty queue return -1 and end the loop
            // instead of waiting.
            ssize_t n = ::msgrcv(queue, &m, sizeof m.body, 0, IPC_NOWAIT);
            if (n < 0)
                break;
            // Type and body together are n + 8 bytes, and the last 8 are zeros, so the text is n
            // bytes long. "Host;Lib;Effect;id-1;1" has 22 characters: 8 go into the type, 14 and
            // the 8 zeros make a body of n = 22, and the tail starts at byte 22 of 30.
            std::string whole(reinterpret_cast<const char*>(&m.type), 8);
            whole.append(m.body, static_cast<size_t>(n));
            const std::string tail = whole.substr(static_cast<size_t>(n));
            EXPECT_EQ(tail, std::string(8, '\0')) << "the body ends with the block's zeros";
            texts.push_back(whole.substr(0, static_cast<size_t>(n)));
        }
        return texts;
    }
};

// One call's arguments and the text they must produce. A null string and an empty one both give an
// empty field, and the separators stay.
struct TextCase {
    const char* host;
    const char* library;
    const char* effect;
    const char* id;
    GPUMonitoring::GPUMonitorMessageType type;
    std::string text;
};

TEST_F(MonitorQueue, TheBlockCarriesTheJoinedTextWithItsFirstEightBytesAsTheType) {
    const int queue = Create();
    ASSERT_GE(queue, 0);
    // The second text, ";Lib;;;2", has exactly 8 characters, so the type holds all of it and the
    // body is nothing but the zeros.
    const TextCase cases[] = {
        {"Host", "Lib", "Effect", "id-1", GPUMonitoring::kGPURenderStart, "Host;Lib;Effect;id-1;1"},
        {nullptr, "Lib", nullptr, "", GPUMonitoring::kGPURenderEnd, ";Lib;;;2"},
        {"A", "B", "C", "D", GPUMonitoring::kGPURenderEnd, "A;B;C;D;2"},  // shorter than the type
    };
    for (const TextCase& c : cases) {
        ASSERT_TRUE(GPUMonitorHelper::SendMessageToGPUMonitor(c.host, c.library, c.effect, c.id, c.type));
        // Draining in each round empties the queue, so the next comparison sees its own message
        // alone.
        EXPECT_EQ(Drain(queue), std::vector<std::string>{c.text});
    }
}

TEST_F(MonitorQueue, ATextLongerThanTheBlockIsCutToIt) {
    const int queue = Create();
    ASSERT_GE(queue, 0);
    // The host name alone overfills the block, so the separators, the other fields and the message
    // type are all cut away and only the letter h remains.
    const std::string host(2000, 'h');
    ASSERT_TRUE(GPUMonitorHelper::SendMessageToGPUMonitor(host.c_str(), "L", "E", "I", GPUMonitoring::kGPURenderStart));
    EXPECT_EQ(Drain(queue), std::vector<std::string>{std::string(GPUMonitoring::kGPUMonitorMaxText, 'h')});
}

TEST_F(MonitorQueue, AFullQueueFailsTheSendInsteadOfHoldingUpTheRender) {
    const int queue = Create();
    ASSERT_GE(queue, 0);
    struct msqid_ds state;
    ASSERT_EQ(::msgctl(queue, IPC_STAT, &state), 0);
    // The limit counts body bytes. Each text below has 22 characters and so a 22-byte body: the
    // first fits into 30, while a second would bring the total to 44.
    state.msg_qbytes = 30;  // room for one message of the texts below
    ASSERT_EQ(::msgctl(queue, IPC_SET, &state), 0);
    EXPECT_TRUE(GPUMonitorHelper::SendMessageToGPUMonitor("Host", "Lib", "Effect", "id-1", GPUMonitoring::kGPURenderStart));
    // Nothing reads the queue meanwhile, so a send that waited for room would hang the test here
    // instead of returning false.
    EXPECT_FALSE(GPUMonitorHelper::SendMessageToGPUMonitor("Host", "Lib", "Effect", "id-1", GPUMonitoring::kGPURenderEnd));
    // The refused message left nothing behind, and the one sent before it is still whole in the
    // queue.
    EXPECT_EQ(Drain(queue).size(), 1u);
}

TEST_F(MonitorQueue, AQueueAnotherUserOwnsIsLeftAlone) {
    const int queue = Create();
    ASSERT_GE(queue, 0);
    struct msqid_ds state;
    ASSERT_EQ(::msgctl(queue, IPC_STAT, &state), 0);
    state.msg_perm.uid = ::geteuid() + 4242;
    // The open mode lets anybody write, so the refusal below must come from the owner and not from
    // missing permissions. It also lets Drain still read the queue.
    state.msg_perm.mode = 0666;
    if (::msgctl(queue, IPC_SET, &state) != 0)
        GTEST_SKIP() << "only the superuser can hand a queue to another user here";
    EXPECT_FALSE(GPUMonitorHelper::SendMessageToGPUMonitor("Host", "Lib", "Effect", "id", GPUMonitoring::kGPURenderStart));
    EXPECT_TRUE(Drain(queue).empty());
}

// Create is deliberately not called: the sender must report failure and must not make the queue
// itself.
TEST_F(MonitorQueue, WithoutAQueueOrAMonitorTheSendFailsAndCreatesNoQueue) {
    EXPECT_FALSE(GPUMonitorHelper::SendMessageToGPUMonitor("Host", "Lib", "Effect", "id", GPUMonitoring::kGPURenderStart));
    EXPECT_FALSE(Exists());
}

// ---------------------------------------------------------------------------------------------
// Render start and end

class RenderMessages : public MonitorQueue {
protected:
    // A skip inside the base SetUp returns from that function only, so this one has to ask
    // IsSkipped before it goes on.
    void SetUp() override {
        MonitorQueue::SetUp();
        if (IsSkipped())
            return;
        video.SetHostName("");  // every render of the suite names its host "" (see GLTest)
        video.SetVideoHostGL(&hostGL);
    }
    // Detaches the fake interface while it is still alive. gtest calls this after a skipped SetUp
    // too, when nothing was attached.
    void TearDown() override { video.SetVideoHostGL(nullptr); }
    // Only the source's format varies between calls. The null argument is also passed by renders
    // that succeed, so it is optional.
    bool Render(PixelFormat format) {
        source.pfPixelFormat = format;
        return effect.RenderGPU(kRenderTypeDefault, &video, &context, &source, nullptr, &destination, &info);
    }

    // The context and the host interface are declared before the video host and the effect, so
    // they are destroyed after them.
    gltest::FakeContext context;
    gltest::FakeHostGL hostGL;
    host::VideoHost video;
    gltest::FakeEffect effect;
    TextureParams source, destination;
    RenderInfo info{};
};

// Empty fields are kept: ";Lib;;;2" gives "", "Lib", "", "" and "2".
std::vector<std::string> Split(const std::string& text) {
    // Starting with one empty part makes n separators yield n + 1 parts, and an empty text yield
    // one.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ';')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

TEST_F(RenderMessages, StartAndEndCarryOneRenderId) {
    const int queue = Create();
    ASSERT_GE(queue, 0);
    ASSERT_TRUE(Render(kPixelFormatBGRA8));
    const std::vector<std::string> texts = Drain(queue);
    // A fatal check, because the indexing below needs both messages. The queue keeps their order,
    // so the start comes first.
    ASSERT_EQ(texts.size(), 2u);
    const std::vector<std::string> start = Split(texts[0]), end = Split(texts[1]);
    ASSERT_EQ(start.size(), 5u) << texts[0];
    ASSERT_EQ(end.size(), 5u) << texts[1];
    EXPECT_EQ(start[0], "Unknown") << "an empty host name";
    EXPECT_EQ(start[1], "Vorlaid Easel Works");
    EXPECT_EQ(start[2], "Fake Effect");
    // The id differs from run to run, so only its length and its characters can be checked.
    EXPECT_EQ(start[3].size(), 36u);
    EXPECT_EQ(start[3].find_first_not_of("0123456789abcdef-"), std::string::npos) << start[3];
    EXPECT_EQ(start[4], "1");
    EXPECT_EQ(end[3], start[3]);
    EXPECT_EQ(end[4], "2");
    // Host, library and effect must match in both messages, so that a reader can pair them by more
    // than the id.
    EXPECT_EQ((std::vector<std::string>(end.begin(), end.begin() + 3)),
              (std::vector<std::string>(start.begin(), start.begin() + 3)));

    // A second render in the other accepted format, with the queue already emptied, must bring its
    // own pair of messages and a new id.
    ASSERT_TRUE(Render(kPixelFormatARGB32F));
    const std::vector<std::string> next = Drain(queue);
    ASSERT_EQ(next.size(), 2u);
    EXPECT_NE(Split(next[0])[3], start[3]) << "each render has its own id";
}

TEST_F(RenderMessages, RefusedRendersTouchNeitherTheMonitorNorTheEffect) {
    const int queue = Create();
    ASSERT_GE(queue, 0);
    // Formats outside the accepted ones, the last of them given as a bare number, must be refused
    // before anything is sent.
    for (PixelFormat format : {kPixelFormatGray8, kPixelFormatGray32F, kPixelFormatRGBA32F_GPU, static_cast<PixelFormat>(2)})
        EXPECT_FALSE(Render(format)) << "format " << format;
    // Back to a format that renders, so that each refusal below can come only from the one pointer
    // that is null in its call.
    source.pfPixelFormat = kPixelFormatBGRA8;
    EXPECT_FALSE(effect.RenderGPU(kRenderTypeDefault, nullptr, &context, &source, nullptr, &destination, &info));
    EXPECT_FALSE(effect.RenderGPU(kRenderTypeDefault, &video, nullptr, &source, nullptr, &destination, &info));
    EXPECT_FALSE(effect.RenderGPU(kRenderTypeDefault, &video, &context, nullptr, nullptr, &destination, &info));
    EXPECT_FALSE(effect.RenderGPU(kRenderTypeDefault, &video, &context, &source, nullptr, nullptr, &info));
    EXPECT_FALSE(effect.RenderGPU(kRenderTypeDefault, &video, &context, &source, nullptr, &destination, nullptr));
    // The return values alone would not show a render that ran first and failed later, so the
    // effect's calls, the queue and the GL log are checked as well.
    EXPECT_TRUE(effect.renderCalls.empty());
    EXPECT_TRUE(Drain(queue).empty());
    EXPECT_TRUE(context.log.empty()) << "no GL state was touched";
}

TEST_F(RenderMessages, WithoutAMonitorTheRenderStillRunsAndAnswersForItself) {
    // With no queue in the namespace both messages fail. The caller must still get the effect's
    // own answer, be it true or false.
    for (bool result : {true, false}) {
        effect.body = [result](gltest::FakeEffect&) { return result; };
        EXPECT_EQ(Render(kPixelFormatBGRA8), result);
    }
    EXPECT_EQ(effect.renderCalls.size(), 2u);
    EXPECT_FALSE(Exists());
}

// ---------------------------------------------------------------------------------------------
// Finding and starting the monitor

struct PathCase {
    // Path of the effect library from which the monitor's path is worked out.
    std::string library;
    // The expected path, or an empty string where none can be formed.
    std::string monitor;
};

// The path is cut back past the file, the platform folder, Contents and the bundle, and the
// monitor's own path is added there. From /opt/v/EaselWorks.bundle/... that leaves /opt/v. A
// bundle directly under the root must not give a double slash, and a path with no bundle folder
// above Contents gives no result.
TEST(MonitorLaunch, TheMonitorLivesBesideTheBundle) {
    const PathCase cases[] = {
        {"/opt/v/EaselWorks.bundle/Contents/x86_64-linux/EaselWorks.so",
         "/opt/v/GPUMonitor.app/Contents/x86_64-linux/GPUMonitor"},
        {"/EaselWorks.bundle/Contents/x86_64-linux/EaselWorks.so", "/GPUMonitor.app/Contents/x86_64-linux/GPUMonitor"},
        {"Contents/x86_64-linux/EaselWorks.so", ""},
        {"/" + std::string(1000, 'p') + "/EaselWorks.bundle/Contents/x86_64-linux/EaselWorks.so", ""},  // too long
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(GPUMonitorHelper::MonitorPathFor(c.library), c.monitor) << c.library;
}

// A folder GPUMonitor.app/Contents/x86_64-linux under a fresh temporary folder.
class MonitorFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/easel-monitor-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        // Set only once the folder exists. TearDown takes an empty root to mean that there is
        // nothing to remove.
        root = name;
        folder = root / "GPUMonitor.app/Contents/x86_64-linux";
        fs::create_directories(folder);
        // This names the file only. It does not exist until a test calls Install.
        monitor = (folder / "GPUMonitor").string();
    }
    void TearDown() override {
        if (!root.empty())
            fs::remove_all(root);
    }
    // Puts a copy of a real program in the monitor's place. The permissions are set after the copy
    // and replace the copied ones, so each test knows the exact mode.
    void Install(const std::string& from, fs::perms perms) {
        fs::copy_file(from, monitor, fs::copy_options::overwrite_existing);
        fs::permissions(monitor, perms);
    }

    fs::path root, folder;
    std::string monitor;
};

// The folders above the monitor decide too: one that another user may write to (or owns) could have
// any program put in its place.
TEST_F(MonitorFolder, OnlyFoldersOtherUsersCannotChangeAreTrusted) {
    Install("/bin/true", fs::perms::owner_all);
    ASSERT_TRUE(GPUMonitorHelper::IsTrustedExecutable(monitor)) << "a fresh folder under the sticky /tmp";
    const fs::path contents = root / "GPUMonitor.app/Contents";
    // fs::permissions replaces the whole mode by default, so this opens the folder to everyone and
    // leaves no sticky bit.
    fs::permissions(contents, fs::perms::all);
    EXPECT_FALSE(GPUMonitorHelper::IsTrustedExecutable(monitor)) << "a folder on the way writable by others";
    // In a sticky folder, only the owner of an entry, the owner of the folder or the superuser may
    // rename or remove it. Others can write there but cannot replace what is ours.
    fs::permissions(contents, fs::perms::all | fs::perms::sticky_bit);
    EXPECT_TRUE(GPUMonitorHelper::IsTrustedExecutable(monitor)) << "sticky, and what it holds is ours";
    // Back to an accepted mode, so that the refusal below rests on the owner alone.
    fs::permissions(contents, fs::perms::owner_all);
    // Giving a folder to another user takes the superuser, so other accounts leave this part out.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 4242, 4242), 0);
        EXPECT_FALSE(GPUMonitorHelper::IsTrustedExecutable(monitor)) << "a folder owned by someone else";
        EXPECT_FALSE(GPUMonitorHelper::LaunchMonitor(monitor));
    }
}

// Another user who owns the monitor's folder swaps its program for their own as fast as they can;
// a root host starting the monitor again and again never starts theirs.
TEST_F(MonitorFolder, AnotherUsersSwapsNeverGetStarted) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to act as another user";
    // The marker lies in the root folder, which only its owner may write to. It can therefore
    // appear only if the script ran with the host's rights, not if the other user ran it.
    const fs::path marker = root / "foreign-started";
    const fs::path foreign = folder / "foreign";
    {
        // The inner block closes the script before it is used, which writes it out and leaves no
        // open writer that would keep it from being executed.
        std::ofstream script(foreign);
        script << "#!/bin/sh\ntouch " << marker.string() << "\n";
    }
    fs::permissions(foreign, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
    Install("/bin/true", fs::perms::owner_all);
    // mkdtemp made the root for its owner alone. The other user needs to read and enter each
    // folder on the way to reach the one they own.
    for (const fs::path& p : {root, root / "GPUMonitor.app", root / "GPUMonitor.app/Contents"})
        fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        // The group is changed first, because after setuid the process no longer has the right to
        // change it. A child that could not drop its rights must not go on.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        // Each swap is prepared under this second name and then renamed over the monitor. A rename
        // replaces its target in one step, so there is no moment at which the monitor's name is
        // missing.
        const std::string spare = (folder / "spare").string();
        // The name alternates between the foreign script and a link to a harmless system program,
        // so a check and a start that looked at the path separately could see different files.
        for (int i = 0; i < 20000; ++i) {
            ::link(foreign.c_str(), spare.c_str());
            ::rename(spare.c_str(), monitor.c_str());
            ::symlink("/bin/true", spare.c_str());
            ::rename(spare.c_str(), monitor.c_str());
        }
        ::_exit(0);
    }
    // Counts accepted launches. The folder belongs to the other user throughout, so each of the
    // 200 attempts must be refused, whichever file is in place.
    int starts = 0;
    for (int i = 0; i < 200; ++i)
        starts += GPUMonitorHelper::LaunchMonitor(monitor) ? 1 : 0;
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    // Gives a script that did start the time to create the marker before it is looked for.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(fs::exists(marker)) << "the other user's program ran";
    // Collects any child still left, so that none is inherited by a later test that expects this
    // process to have no children.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

TEST_F(MonitorFolder, OnlyAFileWritableByItsOwnerAloneIsTrusted) {
    using p = fs::perms;
    // Mode 0755: others may read and run the file, which is accepted. Each case below adds one
    // write bit to it.
    const p ownerRWX = p::owner_all | p::group_read | p::group_exec | p::others_read | p::others_exec;
    Install("/bin/true", ownerRWX);
    EXPECT_TRUE(GPUMonitorHelper::IsTrustedExecutable(monitor));
    fs::create_symlink(monitor, folder / "link");
    EXPECT_FALSE(GPUMonitorHelper::IsTrustedExecutable((folder / "link").string())) << "a link is not followed";
    fs::permissions(monitor, ownerRWX | p::group_write);
    EXPECT_FALSE(GPUMonitorHelper::IsTrustedExecutable(monitor));
    fs::permissions(monitor, ownerRWX | p::others_write);
    EXPECT_FALSE(GPUMonitorHelper::IsTrustedExecutable(monitor));
    EXPECT_FALSE(GPUMonitorHelper::LaunchMonitor(monitor)) << "an untrusted monitor is not started";
    EXPECT_FALSE(GPUMonitorHelper::IsTrustedExecutable(folder.string())) << "a folder";
    EXPECT_FALSE(GPUMonitorHelper::IsTrustedExecutable((folder / "missing").string()));
    // The accepted mode again, so that only the change of owner can cause the last refusal.
    fs::permissions(monitor, ownerRWX);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(monitor.c_str(), 4242, 4242), 0);
        EXPECT_FALSE(GPUMonitorHelper::IsTrustedExecutable(monitor)) << "owned by someone else";
    }
}

TEST_F(MonitorFolder, ARunningMonitorIsFoundAmongTheProcesses) {
    // A copy of sleep under the monitor's name gives a process that stays alive long enough to be
    // found.
    Install("/bin/sleep", fs::perms::owner_all);
    // Shows that the search starts from nothing, which also requires that no real monitor runs on
    // the machine.
    EXPECT_FALSE(GPUMonitorHelper::IsMonitorRunning());
    pid_t pid = 0;
    // posix_spawn takes non-const strings, hence the arrays. The 30 seconds end the process by
    // itself should the test stop early.
    char arg0[] = "GPUMonitor", arg1[] = "30";
    char* argv[] = {arg0, arg1, nullptr};
    ASSERT_EQ(::posix_spawn(&pid, monitor.c_str(), nullptr, nullptr, argv, environ), 0);
    EXPECT_TRUE(GPUMonitorHelper::IsMonitorRunning());
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // The child was killed and then waited for, since until then it would stay in the process list
    // as a zombie.
    EXPECT_FALSE(GPUMonitorHelper::IsMonitorRunning());
}

TEST_F(MonitorFolder, AStartedMonitorMakesTheQueueTheMessagesThenUse) {
    std::string reason;
    // This fixture does not derive from MonitorQueue, so it asks for the namespace itself. It has
    // to do so before the launch, because the started process inherits it.
    if (!gltest::PrivateQueues(&reason))
        GTEST_SKIP() << reason;
    Install(EASEL_TEST_MONITOR_STUB, fs::perms::owner_all);
    ASSERT_TRUE(GPUMonitorHelper::LaunchMonitor(monitor));
    bool appeared = false;
    // The monitor starts in its own time, so the queue is looked for up to 500 times, 10 ms apart,
    // about 5 seconds in all.
    for (int i = 0; i < 500 && !appeared; ++i) {
        appeared = ::msgget(kKey, 0) >= 0;
        if (!appeared)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(appeared) << "the started monitor made no queue";
    // The stub has ended: the next message collects it, so no zombie stays in the host.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(GPUMonitorHelper::SendMessageToGPUMonitor("Host", "Lib", "Effect", "id", GPUMonitoring::kGPURenderStart));
    // Cleared because waitpid sets errno only when it fails.
    errno = 0;
    // -1 with ECHILD means there are no children at all. A 0 would mean one still runs, and a
    // positive number one that had ended and was not yet collected.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child is left to collect";
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
