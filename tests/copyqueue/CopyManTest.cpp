/*
 * Tests the copy queue manager: CopyJob adds one strip per job, and the test calls Tick to run the
 * queue, because SetUp turns the real JobTimer off. As the tests below expect, a tick runs the
 * current job. A finished job's strip gives back its window but keeps its status and a Finished
 * record, and the strips still waiting move up by the 300-unit strip height. The cases cover the
 * window hiding itself, strips stacking and moving up, a job queued during a copy waiting its
 * turn, an empty source holding the queue, the real timer, and failing jobs that report once and
 * leave the disk as it was.
 */
#include "tests/copyqueue/QueueFixture.h"
#include "tests/support/ScratchMount.h"

#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace tarnwick::test {
namespace {

constexpr std::size_t Block = Copy::BlockSize;

class CopyManTest : public QueueTest {
protected:
    void SetUp() override
    {
        QueueTest::SetUp();
        // Each test gets a fresh manager built on the fixture's service factory and desktop.
        m_man = std::make_unique<CopyMan>(Factory(), m_desktop);
        // The tests tick the queue themselves.
        m_man->JobTimer.SetEnabled(false);
    }

    // Strip returns nullptr for finished jobs, so this only walks from CurrentJob to the end and
    // reports the waiting strips' tops in queue order.
    std::vector<int> Tops() const
    {
        std::vector<int> tops;
        for (int i = m_man->CurrentJob(); i < m_man->JobCount(); ++i)
            tops.push_back(m_man->Strip(i)->Form.Top());
        return tops;
    }

    std::unique_ptr<CopyMan> m_man;
};

TEST_F(CopyManTest, ShowsItselfThenHidesOnItsFirstTick)
{
    // The manager's window has the same 2370 by 300 size as one strip.
    EXPECT_EQ(m_man->Form.Width(), 2370);
    EXPECT_EQ(m_man->Form.Height(), 300);
    EXPECT_EQ(m_man->JobTimer.Interval(), 500);
    EXPECT_EQ(m_man->HideTimer.Interval(), 5);
    m_man->Show();
    EXPECT_TRUE(m_man->Form.IsShown());
    // HideTimer's 5 ms interval fires once the window is shown; it hides the window and turns
    // itself off.
    EXPECT_TRUE(YieldUntil([&] { return !m_man->Form.IsShown(); }));
    EXPECT_FALSE(m_man->HideTimer.Enabled());
}

TEST_F(CopyManTest, StripsStackDownAndMoveUpAsJobsFinish)
{
    const std::string data[] = {Pattern(3 * Block, 1), Pattern(5, 2), Pattern(Block + 1, 3)};
    for (int i = 0; i < 3; ++i)
        m_tree.CreateFile("drive/src/f" + std::to_string(i), data[i]);
    for (int i = 0; i < 3; ++i)
        m_man->CopyJob("C:\\src\\f" + std::to_string(i), "C:\\dst\\", 0);

    EXPECT_EQ(m_man->JobCount(), 3);
    // The strips stack one strip height apart: 0, 300, 600.
    EXPECT_EQ(Tops(), (std::vector<int>{0, 300, 600}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_man->Strip(i)->Form.Left(), 0);
        EXPECT_EQ(m_man->Strip(i)->Form.Tag(), std::to_string(i));
        EXPECT_EQ(m_man->Strip(i)->Dest(), "C:\\dst\\\\");
        EXPECT_TRUE(m_man->Strip(i)->Form.IsShown());
    }

    Tick(*m_man);
    EXPECT_EQ(m_man->CurrentJob(), 1);
    EXPECT_EQ(m_man->Strip(0), nullptr) << "a finished strip gives back its window";
    // When job 0 finishes, the strips still waiting move up one slot: 300 to 0 and 600 to 300.
    EXPECT_EQ(Tops(), (std::vector<int>{0, 300}));
    EXPECT_EQ(m_man->Strip(1)->Status(), 0) << "one job a tick";

    Tick(*m_man);
    Tick(*m_man);
    EXPECT_EQ(m_man->CurrentJob(), 3);
    // CurrentJob equals JobCount, so there is nothing left to start.
    Tick(*m_man); // an empty queue: nothing to do
    EXPECT_EQ(m_man->CurrentJob(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_tree.ReadFile("drive/dst/f" + std::to_string(i)), data[i]);
    EXPECT_EQ(m_man->JobCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_man->Strip(i), nullptr) << "finished strips give back their windows";
        EXPECT_EQ(m_man->StatusOf(i), 2);
        const CopyMan::Finished* record = m_man->FinishedJob(i);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->Source, "C:\\src\\f" + std::to_string(i));
        EXPECT_FALSE(record->Stopped);
        // CopyPos ends one past the last byte: the 5-byte file ends at 6.
        EXPECT_EQ(record->CopyPos, data[i].size() + 1);
    }
}

// While the first job copies, a tick finds it at work and a new job is
// queued below it; neither starts a second copy.
TEST_F(CopyManTest, AJobQueuedDuringACopyWaitsItsTurn)
{
    const std::string big = Pattern(100 * Block, 7);
    m_tree.CreateFile("drive/src/big.bin", big);
    m_tree.CreateFile("drive/src/small.bin", "small");
    m_man->CopyJob("C:\\src\\big.bin", "C:\\dst\\", 0);

    bool queued = false;
    int statusSeen = -1;
    // A zero-interval timer fires from the event loop while Tick's copy runs, but acts only once
    // strip 0 reports status 1 (at work).
    QTimer during;
    during.setInterval(0);
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (m_man->Strip(0)->Status() != 1)
            return;
        during.stop();
        m_man->CopyJob("C:\\src\\small.bin", "C:\\dst\\", 0);
        queued = true;
        // Calling the tick handler directly in the middle of a copy must not start the newly
        // queued strip, so its status is read right after.
        m_man->JobTimer_Timer();
        statusSeen = m_man->Strip(1)->Status();
    });
    during.start();
    Tick(*m_man);

    // If the copy finished before the timer saw it at work, nothing was queued mid-copy and the
    // rest would prove nothing.
    ASSERT_TRUE(queued) << "the copy ended before the job was queued";
    EXPECT_EQ(statusSeen, 0);
    EXPECT_EQ(m_man->CurrentJob(), 1);
    EXPECT_EQ(m_man->JobCount(), 2);
    // The strip was queued at 300 and moved to 0 when the first job finished.
    EXPECT_EQ(m_man->Strip(1)->Form.Top(), 0) << "queued at 300, moved up when the first finished";
    EXPECT_TRUE(m_tree.ReadFile("drive/dst/big.bin") == big);
    EXPECT_FALSE(std::filesystem::exists(m_tree.Disk("drive/dst/small.bin")));
    Tick(*m_man);
    EXPECT_EQ(m_tree.ReadFile("drive/dst/small.bin"), "small");
}

TEST_F(CopyManTest, AJobWithAnEmptySourceHoldsTheQueue)
{
    m_tree.CreateFile("drive/src/f.bin", "x");
    m_man->CopyJob("", "C:\\dst\\", 0);
    m_man->CopyJob("C:\\src\\f.bin", "C:\\dst\\", 0);
    // Over three ticks CurrentJob stays at 0, so the valid job behind the empty one never starts.
    for (int tick = 0; tick < 3; ++tick) {
        Tick(*m_man);
        EXPECT_EQ(m_man->CurrentJob(), 0);
        EXPECT_EQ(m_man->Strip(0)->Status(), 0);
        EXPECT_EQ(m_man->Strip(1)->Status(), 0);
    }
    EXPECT_FALSE(m_man->Strip(0)->Form.IsShown());
    EXPECT_EQ(m_man->Strip(0)->FileName.Caption(), "(No File)");
    EXPECT_FALSE(std::filesystem::exists(m_tree.Disk("drive/dst/f.bin")));
}

TEST_F(CopyManTest, TheRealTimerServesTheQueue)
{
    m_tree.CreateFile("drive/src/f.bin", Pattern(2 * Block + 3));
    // The real JobTimer (500 ms) is turned back on; the 5000 ms wait below covers several of its
    // ticks.
    m_man->JobTimer.SetEnabled(true);
    m_man->CopyJob("C:\\src\\f.bin", "C:\\dst\\", 0);
    EXPECT_TRUE(YieldUntil([&] { return m_man->CurrentJob() == 1; }, 5000));
    EXPECT_EQ(m_tree.ReadFile("drive/dst/f.bin"), Pattern(2 * Block + 3));
}

// A job that cannot copy says why once, leaves nothing of its own behind
// (a file it would have replaced stays as it was), and lets the next job run.
TEST_F(CopyManTest, AFailedJobSaysWhyRemovesItsPartialCopyAndTheQueueMovesOn)
{
    struct Case {
        std::string Name;
        // An empty return lets the case run; any other text is printed as the reason for skipping
        // it.
        std::function<std::string()> Prepare; // returns why the case cannot run here, or ""
        std::string Source;
        std::string Dest;
        std::string Reason;
    };
    // The mount object is shared by the cases and released at the start of each one.
    std::unique_ptr<ScratchMount> mount;
    const Case cases[] = {
        {"read-only folder",
         [&] {
             // A process running as root can write into a folder without write permission, so this
             // case could not fail as it must.
             if (geteuid() == 0)
                 return std::string("root writes into read-only folders");
             m_tree.CreateDir("drive/locked");
             // 0555 leaves the folder readable and listable but not writable.
             chmod(m_tree.Disk("drive/locked").c_str(), 0555);
             return std::string();
         },
         "C:\\src\\f.bin", "C:\\locked\\", "Permission denied (70)"},
        {"read-only volume",
         [&] {
             mount = std::make_unique<ScratchMount>(m_tree.Disk("drive/ro"), "tmpfs", "ro");
             return mount->Mounted() ? std::string() : mount->Why();
         },
         "C:\\src\\f.bin", "C:\\ro\\", "Permission denied (70)"},
        {"disk full part way",
         [&] {
             // A 64k tmpfs, so that the copy runs out of room part way, as the case name says.
             mount = std::make_unique<ScratchMount>(m_tree.Disk("drive/small"), "tmpfs", "size=64k");
             return mount->Mounted() ? std::string() : mount->Why();
         },
         "C:\\src\\f.bin", "C:\\small\\", "Disk full (61)"},
        {"disk full part way over a file it would replace",
         [&] {
             mount = std::make_unique<ScratchMount>(m_tree.Disk("drive/small"), "tmpfs", "size=64k");
             if (!mount->Mounted())
                 return mount->Why();
             // A user's file under the target name on the small volume, which must come through
             // the failed copy unchanged.
             m_tree.CreateFile("drive/small/f.bin", "the user's own file");
             return std::string();
         },
         "C:\\src\\f.bin", "C:\\small\\", "Disk full (61)"},
        {"read-only file it would replace",
         [&] {
             m_tree.CreateFile("drive/keep/f.bin", "kept");
             chmod(m_tree.Disk("drive/keep/f.bin").c_str(), 0444);
             return std::string();
         },
         "C:\\src\\f.bin", "C:\\keep\\", "Permission denied (70)"},
        {"missing folder", [] { return std::string(); }, "C:\\src\\f.bin", "C:\\nowhere\\", "not found"},
        {"source gone", [] { return std::string(); }, "C:\\src\\gone.bin", "C:\\dst\\", "File not found (53)"},
        {"source is a folder", [&] { m_tree.CreateDir("drive/src/sub.bin"); return std::string(); },
         "C:\\src\\sub.bin", "C:\\dst\\", "("},
    };
    // 100 blocks plus 9 bytes, so the copy spans many blocks.
    const std::string data = Pattern(100 * Block + 9, 5);
    m_tree.CreateFile("drive/src/f.bin", data);
    m_tree.CreateFile("drive/src/next.bin", "next");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        mount.reset();
        if (const std::string why = c.Prepare(); !why.empty()) {
            std::printf("skipping case %s: %s\n", c.Name.c_str(), why.c_str());
            continue;
        }
        m_desktop.Messages.clear();
        // next.bin is removed so that each case's snapshot starts without it; its arrival is then
        // the only change allowed.
        std::filesystem::remove(m_tree.Disk("drive/dst/next.bin"));
        const auto before = Snapshot();
        // Finished jobs stay counted, so indices grow from case to case; first is the index the
        // failing job will get.
        const int first = m_man->JobCount();
        m_man->CopyJob(c.Source, c.Dest, 0);
        m_man->CopyJob("C:\\src\\next.bin", "C:\\dst\\", 0);
        // Two ticks: one for the failing job, one for next.bin.
        Tick(*m_man);
        Tick(*m_man);

        EXPECT_EQ(m_man->CurrentJob(), first + 2);
        EXPECT_EQ(m_man->StatusOf(first), 2);
        ASSERT_EQ(m_desktop.Messages.size(), 1u);
        const std::string& message = m_desktop.Messages[0];
        EXPECT_NE(message.find(c.Source), std::string::npos) << message;
        // Only a substring of the reason is required; the source-is-a-folder case just needs a
        // parenthesised code.
        EXPECT_NE(message.find(c.Reason), std::string::npos) << message;
        EXPECT_TRUE(Snapshot() == With(before, {{"drive/dst/next.bin", "next"}}));
    }
}

} // namespace
} // namespace tarnwick::test
