#include "tests/copyqueue/QueueFixture.h"
#include "tests/copyqueue/SlowService.h"

#include <QTimer>

#include <chrono>
#include <filesystem>
#include <thread>

namespace tarnwick::test {
namespace {

constexpr std::size_t Block = Copy::BlockSize;

class PauseTest : public QueueTest {
protected:
    void SetUp() override
    {
        QueueTest::SetUp();
        m_man = std::make_unique<CopyMan>(Factory(), m_desktop);
        // The tests tick the queue themselves.
        m_man->JobTimer.SetEnabled(false);
    }

    // The entries of the snapshot that the one before lacks or holds otherwise.
    static std::map<std::string, std::string> Changed(const std::map<std::string, std::string>& before,
                                                      const std::map<std::string, std::string>& after)
    {
        std::map<std::string, std::string> changed;
        for (const auto& [name, contents] : after) {
            const auto was = before.find(name);
            if (was == before.end() || was->second != contents)
                changed[name] = contents;
        }
        for (const auto& [name, contents] : before)
            if (!after.count(name))
                changed[name] = "<gone>";
        return changed;
    }

    std::unique_ptr<CopyMan> m_man;
};

// Paused one block into the copy, the job does no I/O, keeps its partial
// copy beside the destination (never under the destination's name), holds
// the queue, and shows it; resumed, it goes on from the byte it stopped at
// and the copy is byte-exact. Nothing else anywhere changes.
TEST_F(PauseTest, APausedJobHoldsItsPlaceAndTheQueueAndResumesToAByteExactCopy)
{
    const std::string big = Pattern(300 * Block + 11, 5);
    m_tree.CreateFile("drive/src/big.bin", big);
    m_tree.CreateFile("drive/src/small.bin", "small");
    m_tree.CreateFile("drive/dst/other.txt", "other");
    const auto before = Snapshot();
    m_man->CopyJob("C:\\src\\big.bin", "C:\\dst\\", 0);
    m_man->CopyJob("C:\\src\\small.bin", "C:\\dst\\", 0);
    Copy& job = *m_man->Strip(0);

    *m_onDriveLook = [&] {
        if (job.Status() == 1 && job.CopyPos() > 1 && !job.Paused() && m_desktop.Messages.empty()
            && job.Form.BackColor() == SystemColour::ButtonFace)
            job.Pause(true);
    };

    int ticks = 0;
    std::uint64_t pausedAt = 0;
    std::map<std::string, std::string> whilePaused;
    std::string accessibleWhilePaused;
    Colour colourWhilePaused = 0;
    int nextStatusWhilePaused = -1;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!job.Paused())
            return;
        ++ticks;
        if (ticks == 1) {
            pausedAt = job.CopyPos();
            whilePaused = Snapshot();
            accessibleWhilePaused = job.Form.AccessibleName();
            colourWhilePaused = job.Form.BackColor();
        }
        if (ticks == 8) {
            // The real timer's tick during the pause starts nothing.
            m_man->JobTimer_Timer();
            nextStatusWhilePaused = m_man->Strip(1)->Status();
            EXPECT_EQ(job.CopyPos(), pausedAt) << "a paused job copies nothing";
            EXPECT_EQ(Snapshot(), whilePaused) << "a paused job writes nothing";
            *m_onDriveLook = {};
            job.Pause(false);
            EXPECT_EQ(job.Form.AccessibleName(), "Copying big.bin");
            watch.stop();
        }
    });
    watch.start();
    Tick(*m_man);

    ASSERT_EQ(ticks, 8) << "the job was never paused";
    EXPECT_EQ(pausedAt, Block + 1) << "paused one block in";
    EXPECT_EQ(nextStatusWhilePaused, 0) << "the next job waits while the one at work is paused";
    EXPECT_EQ(accessibleWhilePaused, "Paused copying big.bin");
    EXPECT_NE(colourWhilePaused, SystemColour::ButtonFace);
    EXPECT_NE(colourWhilePaused, SystemColour::ButtonShadow);

    // While paused, nothing shows under the destination's name: the partial
    // copy is an unnamed file, or where the file system has none, one entry
    // beside the destination holding exactly the block copied so far.
    const auto partial = Changed(before, whilePaused);
    ASSERT_LE(partial.size(), 1u);
    if (!partial.empty()) {
        EXPECT_EQ(partial.begin()->first.rfind("drive/dst/.", 0), 0u) << partial.begin()->first;
        EXPECT_TRUE(partial.begin()->second == big.substr(0, Block));
    }

    EXPECT_EQ(m_man->CurrentJob(), 1);
    EXPECT_TRUE(Snapshot() == With(before, {{"drive/dst/big.bin", big}})) << "resumed to a byte-exact copy";
    Tick(*m_man);
    EXPECT_TRUE(Snapshot() == With(before, {{"drive/dst/big.bin", big}, {"drive/dst/small.bin", "small"}}));
    EXPECT_TRUE(m_desktop.Messages.empty());
}

// A job paused before its turn holds the queue when its turn comes, and a
// stop while paused ends it as any stop does: onto a new name it keeps the
// blocks copied (none, and no file, for one paused before its first byte),
// onto a name that was there it leaves that file as it was.
TEST_F(PauseTest, AStopWhilePausedEndsTheJobAsAnyStopDoes)
{
    const std::string big = Pattern(80 * Block, 9);
    m_tree.CreateFile("drive/src/big.bin", big);
    m_tree.CreateDir("drive/fresh");
    m_tree.CreateFile("drive/dst/big.bin", "was here");
    const struct {
        const char* what;
        const char* dest;
        bool pauseBeforeItsTurn;
        const char* result; // the file the stopped job leaves
        std::size_t kept;    // bytes of the source in it, or npos for "was here"
    } cases[] = {
        {"paused at work, onto a new name", "C:\\fresh", false, "drive/fresh/big.bin", 0},
        {"paused before its turn, onto a new name", "C:\\fresh", true, "drive/fresh/big.bin", 0},
        {"paused at work, onto an existing name", "C:\\dst", false, "drive/dst/big.bin", std::string::npos},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        std::filesystem::remove(m_tree.Disk("drive/fresh/big.bin"));
        const auto before = Snapshot();
        CopyMan man(Factory(), m_desktop);
        man.JobTimer.SetEnabled(false);
        man.CopyJob("C:\\src\\big.bin", each.dest, 0);
        Copy& job = *man.Strip(0);
        if (each.pauseBeforeItsTurn)
            job.Pause(true);
        *m_onDriveLook = [&] {
            if (job.Status() == 1 && !job.Paused())
                job.Pause(true);
        };
        int ticks = 0;
        std::uint64_t copied = 0;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (job.Status() == 1 && job.Paused() && ++ticks == 3) {
                copied = job.CopyPos() - 1;
                job.StopBut_Click();
                watch.stop();
            }
        });
        watch.start();
        Tick(man);
        *m_onDriveLook = {};
        EXPECT_EQ(ticks, 3);
        EXPECT_EQ(man.StatusOf(0), 2);
        EXPECT_EQ(man.CurrentJob(), 1);
        if (each.kept == std::string::npos) {
            EXPECT_EQ(Snapshot(), before);
        } else {
            EXPECT_EQ(copied, each.pauseBeforeItsTurn ? 0u : Block);
            // A job that copied nothing leaves nothing under the name.
            const auto expected = copied == 0 ? before : With(before, {{each.result, big.substr(0, copied)}});
            EXPECT_TRUE(Snapshot() == expected);
        }
        std::filesystem::remove(m_tree.Disk("drive/fresh/big.bin"));
    }
    EXPECT_TRUE(m_desktop.Messages.empty());
}

} // namespace
} // namespace tarnwick::test

namespace tarnwick::test {
namespace {

// The manager tells the share of the queued bytes copied while copies run
// (for the main window's title), and -1 once the queue is empty.
TEST_F(PauseTest, TheQueueReportsItsOverallPercentage)
{
    m_tree.CreateFile("drive/src/a.bin", Pattern(3 * Block, 1));
    m_tree.CreateFile("drive/src/b.bin", Pattern(Block, 2));
    std::vector<int> reports;
    m_man->Progress = [&](int percent) { reports.push_back(percent); };
    m_man->CopyJob("C:\\src\\a.bin", "C:\\dst\\", 0);
    m_man->CopyJob("C:\\src\\b.bin", "C:\\dst\\", 0);
    Copy& first = *m_man->Strip(0);
    bool ticked = false;
    *m_onDriveLook = [&] {
        // One block of four copied: a tick now reports 25%.
        if (!ticked && first.Status() == 1 && first.CopyPos() == Block + 1) {
            ticked = true;
            m_man->JobTimer_Timer();
        }
    };
    Tick(*m_man); // 0% before a starts, 25% inside it, 75% once it is done
    EXPECT_EQ(reports, (std::vector<int>{0, 25, 75}));
    // b's one block copied (100%, told by the copy itself once it has
    // ended, however quickly), then b done: the queue is empty.
    Tick(*m_man);
    Tick(*m_man);
    EXPECT_EQ(reports, (std::vector<int>{0, 25, 75, 100, -1}));
}

} // namespace
} // namespace tarnwick::test

namespace tarnwick::test {
namespace {

// The program ending (the main window's unload) while a job is paused or
// copying leaves nothing behind: no partial copy under any name, and a file
// the job was to replace exactly as it was.
TEST_F(PauseTest, TheProgramEndingDuringAPausedOrWorkingCopyLeavesNothingBehind)
{
    const std::string big = Pattern(400 * Block, 3);
    m_tree.CreateFile("drive/src/big.bin", big);
    m_tree.CreateFile("drive/dst/big.bin", "the file that was there");
    m_tree.CreateDir("drive/fresh");
    const struct {
        const char* what;
        const char* dest;
        bool paused;
    } cases[] = {
        {"paused, onto a new name", "C:\\fresh", true},
        {"paused, onto an existing name", "C:\\dst", true},
        {"copying, onto a new name", "C:\\fresh", false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const auto before = Snapshot();
        // Slow enough that the copy is still at work when the program ends.
        CopyMan man(SlowService::Factory(Factory(), 1024.0 * 1024), m_desktop);
        man.JobTimer.SetEnabled(false);
        man.CopyJob("C:\\src\\big.bin", each.dest, 0);
        Copy& job = *man.Strip(0);
        if (each.paused)
            job.Pause(true);
        bool ended = false;
        QTimer end;
        end.setInterval(20);
        QObject::connect(&end, &QTimer::timeout, [&] {
            if (job.Status() == 1 && !ended) {
                ended = true;
                man.Abandon();
            }
        });
        end.start();
        Tick(man);
        EXPECT_TRUE(ended);
        EXPECT_EQ(job.Status(), 1) << "left at work: the program is ending";
        EXPECT_EQ(Snapshot(), before);
    }
    EXPECT_TRUE(m_desktop.Messages.empty());
}

} // namespace
} // namespace tarnwick::test
