// Folder watches set while a drive does not answer: the folders that hang
// hold their own drive's watches and nothing else, what happens while a
// watch is being set is still heard, and the watch goes without waiting.
#include "fs/FaultSeam.h"
#include "fs/LocalFileSystem.h"
#include "tests/fs/FolderWatchFixture.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

// The inotify descriptors this process has open, and the watches they hold.
struct InotifyCount {
    int Descriptors = 0;
    int Watches = 0;
    bool operator==(const InotifyCount&) const = default;
};

InotifyCount CountInotify()
{
    InotifyCount count;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string() != "anon_inode:inotify")
            continue;
        ++count.Descriptors;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        for (std::string line; std::getline(info, line);)
            count.Watches += line.starts_with("inotify wd:") ? 1 : 0;
    }
    return count;
}

// Lets a gate go after 5 s, unless disarmed first: a call that waits for a
// held look-up fails its test instead of hanging it.
class GateWatchdog {
public:
    explicit GateWatchdog(LookGate& gate)
        : m_thread([this, &gate] {
              std::unique_lock held(m_lock);
              m_disarmed.wait_for(held, 5s, [this] { return m_done; });
              gate.Release();
          })
    {
    }
    ~GateWatchdog() { Disarm(); }
    // Lets the gate go now.
    void Disarm()
    {
        {
            const std::lock_guard held(m_lock);
            m_done = true;
        }
        m_disarmed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_disarmed;
    bool m_done = false;
    std::thread m_thread;
};

class FolderWatchHangTest : public test::FolderWatchFixture {
protected:
    FolderWatchHangTest()
        : local(OldDir("local")), other(OldDir("other")), share(OldDir("share"))
    {
    }
    const std::string local;
    const std::string other;
    const std::string share;
};

TEST_F(FolderWatchHangTest, AFolderWhoseLookUpHangsHoldsNeitherTheCallNorAnotherDrive)
{
    LookGate gate(share);
    GateWatchdog watchdog(gate);
    const ScopedFaultHook hook(gate.Hook());
    m_watch->WatchOnly({{"C:\\local", local}, {"D:\\share", share}});
    // The call has come back while D:'s look-up hangs.
    ASSERT_TRUE(gate.WaitHeld(1, 5s));
    EXPECT_TRUE(YieldUntil([&] { return m_watch->Watched() == std::vector<std::string>{"C:\\local"}; }));
    EXPECT_FALSE(m_watch->Settled());

    // A later call while D: still hangs: C:'s new folder is not queued behind it.
    m_watch->WatchOnly({{"C:\\local", local}, {"C:\\other", other}, {"D:\\share", share}});
    EXPECT_TRUE(YieldUntil([&] {
        return m_watch->Watched() == std::vector<std::string>{"C:\\local", "C:\\other"};
    }));
    m_tree.CreateFile("other/a.txt", "a");
    EXPECT_EQ(What(HeardBy("C:\\other")), "C:\\other files; ");
    EXPECT_EQ(gate.Held(), 1);

    // D: answers: its folder is watched as the last call wished.
    watchdog.Disarm();
    EXPECT_TRUE(YieldUntil([&] { return m_watch->Settled(); }));
    EXPECT_EQ(m_watch->Watched(), (std::vector<std::string>{"C:\\local", "C:\\other", "D:\\share"}));
    m_tree.CreateFile("share/b.txt", "b");
    EXPECT_EQ(What(HeardBy("D:\\share")), "D:\\share files; ");
}

// The program's paths are found on disk on each drive's worker: a drive
// whose root does not answer whether it is ready holds its own keys alone,
// and one that is not ready is left out.
TEST_F(FolderWatchHangTest, FoldersGivenByPathAreFoundOnTheirOwnDrivesWorker)
{
    OldDir("c/Docs");
    OldDir("d/Reports");
    OldDir("d");
    const DriveTable drives{{'A', "", false}, {'C', m_tree.Disk("c"), true, "System"}, {'D', m_tree.Disk("d"), true, "Share"}};
    LookGate gate(m_tree.Disk("d"));
    GateWatchdog watchdog(gate);
    const ScopedFaultHook hook(gate.Hook());
    m_watch->WatchPaths({{"A:", "A:\\"}, {"C:\\Docs", "C:\\Docs"}, {"D:", "D:\\"}}, {{"D:\\Reports", "D:\\Reports"}},
                        LocalFileSystem::Factory([drives] { return drives; }));
    ASSERT_TRUE(gate.WaitHeld(1, 5s));
    EXPECT_TRUE(YieldUntil([&] { return m_watch->Watched() == std::vector<std::string>{"C:\\Docs"}; }));
    m_tree.CreateFile("c/Docs/a.txt", "a");
    EXPECT_EQ(What(HeardBy("C:\\Docs")), "C:\\Docs files; ");

    watchdog.Disarm();
    EXPECT_TRUE(YieldUntil([&] { return m_watch->Settled(); }));
    EXPECT_EQ(m_watch->Watched(), (std::vector<std::string>{"C:\\Docs", "D:", "D:\\Reports"}));
    m_tree.CreateDir("d/Reports/2026");
    EXPECT_EQ(What(HeardBy("D:\\Reports")), "D:\\Reports folders; ");
}

TEST_F(FolderWatchHangTest, WhatHappensWhileAWatchIsBeingSetIsHeard)
{
    struct Case {
        const char* what;
        const char* held;          // the folder whose look-up hangs meanwhile
        std::function<void()> change;
        const char* heard;         // before the canary's file in C:\c
        std::vector<std::string> watched;
    };
    const std::vector<std::string> all{"C:\\a", "C:\\c", "C:\\z"};
    const std::vector<std::string> noA{"C:\\c", "C:\\z"};
    const auto make = [this] { m_tree.CreateFile("t/a/new.txt", "new"); };
    const auto remove = [this] { std::filesystem::remove_all(m_tree.Disk("t/a")); };
    const Case cases[] = {
        {"nothing happens", "t/z", [] {}, "", all},
        // C:\a's watch is set, C:\z's hangs, so C:\a's is not yet in place.
        {"a file made after the watch was set", "t/z", make, "C:\\a files; ", all},
        {"the folder removed after its watch was set", "t/z", remove, "C:\\a gone; ", noA},
        // C:\a's own look-up hangs: it changes before its watch is set.
        {"a file made before the watch was set", "t/a", make, "C:\\a files folders; ", all},
        {"the folder removed before its watch was set", "t/a", remove, "C:\\a gone; ", noA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_tree.Disk("t"));
        const std::map<std::string, std::string> keys{
            {"C:\\a", OldDir("t/a")}, {"C:\\c", OldDir("t/c")}, {"C:\\z", OldDir("t/z")}};
        m_watch = std::make_unique<FolderWatch>(20);
        Hear(*m_watch);
        m_heard.clear();
        {
            LookGate gate(m_tree.Disk(c.held));
            GateWatchdog watchdog(gate);
            const ScopedFaultHook hook(gate.Hook());
            m_watch->WatchOnly(keys);
            ASSERT_TRUE(gate.WaitHeld(1, 5s));
            c.change();
            // The events are read while the watches' answer is still to come.
            QCoreApplication::processEvents();
            EXPECT_FALSE(m_watch->Settled());
            watchdog.Disarm();
            EXPECT_TRUE(YieldUntil([&] { return m_watch->Settled(); }));
        }
        EXPECT_EQ(m_watch->Watched(), c.watched);
        // Whatever was heard is in before the canary's file is.
        m_tree.CreateFile("t/c/canary.txt", "c");
        EXPECT_EQ(What(HeardBy("C:\\c")), std::string(c.heard) + "C:\\c files; ");
    }
}

TEST_F(FolderWatchHangTest, TheWatchGoesWhileALookUpHangsAndItsDescriptorWithTheLastLookUp)
{
    const InotifyCount before = CountInotify();
    auto watch = std::make_unique<FolderWatch>(20);
    Hear(*watch);
    LookGate gate(share);
    const ScopedFaultHook hook(gate.Hook());
    watch->WatchOnly({{"C:\\local", local}, {"D:\\share", share}});
    ASSERT_TRUE(gate.WaitHeld(1, 5s));

    GateWatchdog watchdog(gate);
    watch.reset();
    EXPECT_EQ(gate.Held(), 1) << "the watch went while the look-up still hung";
    // The worker still in its call keeps the descriptor open.
    EXPECT_EQ(CountInotify().Descriptors, before.Descriptors + 1);
    watchdog.Disarm();

    // Once it comes back it delivers nothing, and the descriptor closes.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (CountInotify().Descriptors != before.Descriptors && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(CountInotify(), before);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_heard.empty());
}

TEST_F(FolderWatchHangTest, ALateAnswerToWishesSinceChangedIsLetGo)
{
    // Counts the look-ups of the share: its second is made once its watch is set.
    LookGate gate(share);
    GateWatchdog watchdog(gate);
    std::atomic<int> looks{0};
    const ScopedFaultHook hook([&, held = gate.Hook()](FaultPoint point, std::string_view name) {
        if (point == FaultPoint::Look && PathWithin(name, share))
            ++looks;
        return held(point, name);
    });
    m_watch->WatchOnly({{"C:\\local", local}, {"D:\\share", share}});
    ASSERT_TRUE(gate.WaitHeld(1, 5s));
    // D: is wanted no more: nothing is to come that counts.
    WatchOnly({{"C:\\local", local}});
    EXPECT_EQ(m_watch->Watched(), std::vector<std::string>{"C:\\local"});
    const InotifyCount settled = CountInotify();

    watchdog.Disarm();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (looks < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(looks, 2);
    // The share's watch, set late, is let go of when its answer comes.
    EXPECT_TRUE(YieldUntil([&] { return CountInotify() == settled; }));
    EXPECT_EQ(m_watch->Watched(), std::vector<std::string>{"C:\\local"});
    m_tree.CreateFile("share/b.txt", "b");
    m_tree.CreateFile("local/a.txt", "a");
    EXPECT_EQ(What(HeardBy("C:\\local")), "C:\\local files; ");
}

} // namespace
} // namespace tarnwick
