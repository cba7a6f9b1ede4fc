// Drives that answer slowly or not at all, asked only on their own threads:
// a paste's check of a source on a drive that stopped answering, F5 while a
// drive stopped answering, and a share that takes a second a call to be
// identified. The window answers throughout (its thread never goes 100 ms
// without running its timers), closes at once, and a slow share becomes
// ready with its label once it has answered.
#include "tests/browsing/BrowsingFixture.h"

#include "fs/DriveBook.h"
#include "fs/FaultSeam.h"
#include "fs/LocalFileSystem.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TreeWalk.h"

#include <QTimer>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <chrono>

namespace tarnwick::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// While it lives, the longest time the window's thread went without running
// a timer that ticks every 10 ms: how long the window did not answer.
class LongestGap {
public:
    LongestGap()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start();
    }
    std::chrono::milliseconds Longest() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::max(m_longest, Clock::now() - m_last));
    }

private:
    QTimer m_timer;
    Clock::time_point m_last = Clock::now();
    Clock::duration m_longest{};
};

class SlowDriveTest : public BrowsingTest {
protected:
    void SetUp() override
    {
        BrowsingTest::SetUp();
        files.CreateFile("c.txt", "c");
        files.CreateFile("Docs/doc.txt", "doc");
        share.CreateFile("far.txt", "far away");
        share.CreateFile("Reports/r.txt", "r");
    }
    void StartWithShare()
    {
        const DriveTable drives{{'C', files.Root(), true, "System"}, {'D', share.Root(), true, "Share"}};
        main = std::make_unique<Main>(LocalFileSystem::Factory([drives] { return drives; }), desktop);
        Settle(*main);
    }
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> texts;
        for (const auto& item : main->FileList.ListItems)
            texts.push_back(item->Text());
        return texts;
    }
    std::string RootText(const std::string& key) const
    {
        const TreeNode* root = main->Tree.Nodes.Find(key);
        return root ? root->Text() : std::string();
    }
    // Closes the window, and how long that took.
    std::chrono::milliseconds Close()
    {
        const auto start = Clock::now();
        main.reset();
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }

    TempTree share;
};

TEST_F(SlowDriveTest, APasteFromADriveThatStoppedAnsweringHoldsThatDriveAlone)
{
    StartWithShare();
    OpenInTree(*main, "D:\\Reports");
    main->FileList_ItemClick(Item("D:\\Reports\\r.txt"));
    Settle(*main);
    main->CopyBut_Click();
    OpenInTree(*main, "C:\\Docs");
    const auto filesBefore = SnapshotOf(files.Root());
    const auto shareBefore = SnapshotOf(share.Root());
    const auto outsideBefore = SnapshotOf(outside.Root());

    // The share stops answering: the paste's look at its source waits on the
    // share's thread, while C:, the paste's target, goes on answering.
    LookGate held(share.Root());
    ScopedFaultHook hook(held.Hook());
    LongestGap gap;
    main->PasteBut_MouseUp(LeftButton, 0);
    ASSERT_TRUE(YieldUntil([&] { return held.Held() > 0; }));
    main->Tree_NodeClick(Node("C:"));
    ASSERT_TRUE(YieldUntil([&] { return Listed() == std::vector<std::string>{"c.txt"}; }));
    main->Tree_NodeClick(Node("C:\\Docs"));
    ASSERT_TRUE(YieldUntil([&] { return Listed() == std::vector<std::string>{"doc.txt"}; }));
    EXPECT_FALSE(main->Busy());
    EXPECT_TRUE(desktop.Messages.empty());
    EXPECT_LT(gap.Longest(), 100ms);

    // Escape gives the paste up: once the share answers, nothing is pasted.
    main->Form_KeyDown(KeyEscape, 0);
    held.Release();
    Settle(*main);
    EXPECT_EQ(SnapshotOf(files.Root()), filesBefore);
    EXPECT_EQ(SnapshotOf(share.Root()), shareBefore);
    EXPECT_EQ(SnapshotOf(outside.Root()), outsideBefore);
    EXPECT_TRUE(desktop.Messages.empty());

    // Closing the window while the source's look is held does not wait for it.
    LookGate again(share.Root());
    ScopedFaultHook hookAgain(again.Hook());
    main->PasteBut_MouseUp(LeftButton, 0);
    ASSERT_TRUE(YieldUntil([&] { return again.Held() > 0; }));
    EXPECT_LT(Close(), 1000ms);
    again.Release();
    EXPECT_EQ(SnapshotOf(files.Root()), filesBefore);
}

TEST_F(SlowDriveTest, F5WhileADriveStoppedAnsweringShowsTheRootsAtOnceAndFollowsTheirAnswers)
{
    StartWithShare();
    ASSERT_EQ(RootText("D:"), "D: Share");
    OpenInTree(*main, "C:\\Docs");

    LookGate held(share.Root());
    ScopedFaultHook hook(held.Hook());
    LongestGap gap;
    main->Form_KeyDown(KeyF5, 0);
    // The roots stand at once; the one that does not answer says so in time.
    EXPECT_EQ(main->Tree.Nodes.Count(), 2);
    EXPECT_EQ(RootText("C:"), "C: System");
    ASSERT_TRUE(YieldUntil([&] { return RootText("D:") == "D: (Not Ready)"; }));
    main->Tree_NodeClick(Node("C:"));
    ASSERT_TRUE(YieldUntil([&] { return Listed() == std::vector<std::string>{"c.txt"}; }));
    EXPECT_LT(gap.Longest(), 100ms);

    // The share answers again: its root comes back by itself.
    held.Release();
    ASSERT_TRUE(YieldUntil([&] { return RootText("D:") == "D: Share"; }, 10000));
    EXPECT_TRUE(desktop.Messages.empty());

    // F5 again with the share held, and the window closed meanwhile.
    LookGate again(share.Root());
    ScopedFaultHook hookAgain(again.Hook());
    main->Form_KeyDown(KeyF5, 0);
    ASSERT_TRUE(YieldUntil([&] { return again.Held() > 0; }));
    EXPECT_LT(Close(), 1000ms);
    again.Release();
}

// The machine's drive table, read from files of the test's own: the
// system's root as C: and, mounted inside the test's tree, a share whose
// every look takes a second, named "Slow" by its label link.
TEST_F(SlowDriveTest, AShareThatTakesASecondACallBecomesReadyWithItsLabel)
{
    TempTree machine;
    const std::string place = machine.CreateDir("media/slow");
    machine.CreateFile("media/slow/far.txt", "far away");
    DrivePlaces places;
    places.DriveFolders = {machine.Disk("media") + "/"};
    places.MountTable = machine.CreateFile("mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                                        "30 22 0:77 / " + place + " rw - fuse.share share rw\n");
    places.Fstab = machine.CreateFile("fstab", "");
    places.Labels = machine.CreateDir("by-label");
    places.Gvfs = "";
    // The share's label, where the test may make the device's node.
    struct stat volume {};
    ASSERT_EQ(stat(place.c_str(), &volume), 0);
    const bool labelled =
        mknod((places.Labels + "/Slow").c_str(), S_IFBLK | 0600, volume.st_dev) == 0;
    auto book = std::make_shared<DriveBook>(places);

    ScopedFaultHook slow(SlowLooks(place, std::chrono::seconds(1)));
    main = std::make_unique<Main>(LocalFileSystem::Factory(book), desktop);
    LongestGap gap;
    ASSERT_TRUE(YieldUntil([&] { return RootText("D:") == "D: (Not Ready)"; }));
    // Slow is not dead: once the share has answered, it is ready by itself.
    ASSERT_TRUE(YieldUntil([&] { return RootText("D:") != "D: (Not Ready)"; }, 30000));
    EXPECT_EQ(RootText("D:"), labelled ? "D: Slow" : "D: ");
    EXPECT_LT(gap.Longest(), 100ms);

    // Its folder lists as any other, while it stays slow.
    main->Tree_NodeClick(Node("D:"));
    ASSERT_TRUE(YieldUntil([&] { return Listed() == std::vector<std::string>{"far.txt"}; }, 30000));
    EXPECT_LT(gap.Longest(), 100ms);

    // Closed in the middle of the share's calls, the window does not wait for them.
    main->Tree_NodeClick(Node("C:"));
    main->Tree_NodeClick(Node("D:"));
    EXPECT_LT(Close(), 1000ms);
}

} // namespace
} // namespace tarnwick::test
