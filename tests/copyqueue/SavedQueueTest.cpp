#include "copyqueue/QueueState.h"
#include "fs/StateFile.h"
#include "tests/copyqueue/QueueFixture.h"
#include "tests/copyqueue/SlowService.h"

#include <QTimer>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnwick::test {
namespace {

constexpr std::size_t Block = Copy::BlockSize;

// The queue saved to a state file, and taken up again by a manager made
// afresh, as the next start of the program does.
class SavedQueueTest : public QueueTest {
protected:
    std::string StateFolder() const { return m_state.Disk("tarnwick"); }

    // The saved queues in the state folder (lock files left out).
    std::vector<std::string> StateFiles() const
    {
        std::vector<std::string> files;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(StateFolder(), ignored))
            if (entry.path().filename().string().rfind("queue-", 0) == 0 && entry.path().extension() != ".lock")
                files.push_back(entry.path().string());
        return files;
    }

    // The jobs of the one saved queue, or none when there is none.
    std::vector<SavedJob> SavedJobs() const
    {
        const auto files = StateFiles();
        EXPECT_LE(files.size(), 1u);
        const auto text = files.empty() ? std::nullopt : ReadStateFile(files[0]);
        return text ? ParseQueue(*text) : std::vector<SavedJob>{};
    }

    // The entries of `snapshot` whose names say they are partial copies.
    static std::vector<std::string> Partials(const std::map<std::string, std::string>& snapshot)
    {
        std::vector<std::string> found;
        for (const auto& [name, contents] : snapshot)
            if (name.find("/.tarnwick-") != std::string::npos)
                found.push_back(name);
        return found;
    }

    // Queues `source` into C:\dst on a slow disk and cuts the copy short
    // once a good part of it is copied, as `how` says: the program ending
    // while the job copies or while it is paused, or the process killed.
    void CutShort(const std::string& how)
    {
        const auto cut = [&] {
            CopyMan man(SlowService::Factory(Factory(), 1024.0 * 1024), m_desktop, StateFolder());
            // The manager's own ticks save the progress while the copy runs.
            man.JobTimer.SetEnabled(how == "killed");
            man.CopyJob("C:\\src\\big.bin", "C:\\dst", 0);
            Copy& job = *man.Strip(0);
            QTimer watch;
            watch.setInterval(10);
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (job.Status() != 1 || job.CopyPos() < 60 * Block)
                    return;
                if (how == "paused" && !job.Paused()) {
                    job.Pause(true);
                    return;
                }
                if (how == "killed")
                    return; // the parent kills the process
                watch.stop();
                man.Abandon();
            });
            watch.start();
            Tick(man);
        };
        if (how != "killed") {
            cut();
            return;
        }
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            cut();
            std::_Exit(0);
        }
        // Killed once the saved queue says the copy is under way.
        const bool underWay = YieldUntil(
            [&] {
                const auto jobs = SavedJobs();
                return jobs.size() == 1 && jobs[0].Next > 60 * Block;
            },
            20000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(underWay) << "the child never saved its progress";
        ASSERT_TRUE(WIFSIGNALED(status));
    }

    TempTree m_state;
};

// However a copy is cut short (the program ending while it copies or while
// it is paused, or the process killed outright), the saved queue keeps the
// job and its partial copy; the next run shows it paused where it stopped,
// and resumed it goes on from there to a byte-exact copy, leaving nothing
// else behind.
TEST_F(SavedQueueTest, ACopyCutShortGoesOnAfterARestartToAByteExactCopy)
{
    const std::string big = Pattern(700 * Block + 123, 4);
    m_tree.CreateFile("drive/src/big.bin", big);
    m_tree.CreateFile("drive/dst/other.txt", "other");
    for (const std::string how : {"copying", "paused", "killed"}) {
        SCOPED_TRACE(how);
        std::filesystem::remove(m_tree.Disk("drive/dst/big.bin"));
        const auto before = Snapshot();
        CutShort(how);

        const auto saved = SavedJobs();
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].Source, "C:\\src\\big.bin");
        EXPECT_EQ(saved[0].Paused, how == "paused");
        EXPECT_GT(saved[0].Next, 60 * Block);
        EXPECT_LE(saved[0].Next, big.size());
        // Nothing under the destination's name: one partial copy beside it,
        // holding the source's bytes up to where the copy stopped at least.
        const auto cutShort = Snapshot();
        const auto partials = Partials(cutShort);
        ASSERT_EQ(partials.size(), 1u);
        EXPECT_EQ(partials[0], "drive/dst/" + saved[0].Partial);
        const std::string& partial = cutShort.at(partials[0]);
        EXPECT_GE(partial.size() + 1, saved[0].Next);
        EXPECT_TRUE(big.compare(0, partial.size(), partial) == 0) << "the partial copy holds the source's bytes";
        EXPECT_EQ(cutShort.count("drive/dst/big.bin"), 0u);

        CopyMan man(Factory(), m_desktop, StateFolder());
        man.JobTimer.SetEnabled(false);
        man.Show();
        ASSERT_EQ(man.JobCount(), 1);
        Copy& job = *man.Strip(0);
        EXPECT_TRUE(job.Paused());
        EXPECT_EQ(job.Form.AccessibleName(), "Paused copying big.bin");
        EXPECT_EQ(job.CopyPos(), saved[0].Next);
        std::uint64_t firstLook = 0;
        *m_onDriveLook = [&] {
            if (firstLook == 0 && job.CopyPos() > 1)
                firstLook = job.CopyPos();
        };
        // At its turn it waits, paused, for the user, and copies nothing
        // meanwhile; resumed, the tick at work returns once it is done.
        int waits = 0;
        QTimer resume;
        resume.setInterval(30);
        QObject::connect(&resume, &QTimer::timeout, [&] {
            if (job.Status() != 1 || ++waits < 4)
                return;
            resume.stop();
            EXPECT_EQ(job.CopyPos(), saved[0].Next);
            EXPECT_EQ(job.Form.AccessibleName(), "Paused copying big.bin");
            job.Pause(false);
        });
        resume.start();
        Tick(man);
        *m_onDriveLook = {};
        EXPECT_EQ(waits, 4);
        EXPECT_EQ(man.StatusOf(0), 2);
        EXPECT_GE(firstLook, saved[0].Next) << "went on from where it stopped";
        EXPECT_TRUE(Snapshot() == With(before, {{"drive/dst/big.bin", big}})) << "byte-exact, no partial left";
        ASSERT_TRUE(YieldUntil([&] { return !man.SaveTimer.Enabled(); })) << "the saved queue written within a second";
        EXPECT_TRUE(StateFiles().empty()) << "an empty queue leaves no state file";
    }
    EXPECT_TRUE(m_desktop.Messages.empty());
}

// A source that changed since the copy was cut short (its size, or its
// content and time) is copied again from its start; a restored job the user
// stops keeps what it had copied under the destination's name, as a stop at
// work does; one whose source is gone removes its partial copy (with a
// message). Either way no partial copy is left beside the destination.
TEST_F(SavedQueueTest, AChangedSourceStartsOverAndAStoppedJobKeepsWhatItCopied)
{
    const std::string big = Pattern(700 * Block, 6);
    const std::string sameSize = Pattern(700 * Block, 7);
    const std::string shorter = Pattern(100 * Block + 5, 8);
    m_tree.CreateFile("drive/dst/other.txt", "other");
    const struct {
        const char* what;
        const std::string* changeTo; // null: unchanged
        bool stop;
        bool removed = false;
    } cases[] = {
        {"same size, new content and time", &sameSize, false},
        {"a new size", &shorter, false},
        {"unchanged, stopped", nullptr, true},
        {"the source gone", nullptr, false, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        m_tree.CreateFile("drive/src/big.bin", big);
        std::filesystem::remove(m_tree.Disk("drive/dst/big.bin"));
        CutShort("copying");
        ASSERT_EQ(Partials(Snapshot()).size(), 1u);
        const auto saved = SavedJobs();
        ASSERT_EQ(saved.size(), 1u);
        if (each.changeTo) {
            m_tree.CreateFile("drive/src/big.bin", *each.changeTo);
            const auto path = m_tree.Disk("drive/src/big.bin");
            std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
        }
        if (each.removed)
            std::filesystem::remove(m_tree.Disk("drive/src/big.bin"));
        m_desktop.Messages.clear();
        std::filesystem::remove(m_tree.Disk("drive/dst/big.bin"));
        const auto before = Snapshot();
        std::map<std::string, std::string> expected = before;
        for (const auto& name : Partials(before))
            expected.erase(name);
        if (each.changeTo)
            expected["drive/dst/big.bin"] = *each.changeTo;
        // Stopped, the job keeps what it had copied under the destination's name.
        if (each.stop)
            expected["drive/dst/big.bin"] = big.substr(0, saved[0].Next - 1);

        CopyMan man(Factory(), m_desktop, StateFolder());
        man.JobTimer.SetEnabled(false);
        man.Show();
        ASSERT_EQ(man.JobCount(), 1);
        if (each.stop)
            man.Strip(0)->StopBut_Click();
        else
            man.Strip(0)->Pause(false);
        Tick(man);
        EXPECT_EQ(man.StatusOf(0), 2);
        EXPECT_TRUE(Snapshot() == expected);
        ASSERT_TRUE(YieldUntil([&] { return !man.SaveTimer.Enabled(); })) << "the saved queue written within a second";
        EXPECT_TRUE(StateFiles().empty());
        ASSERT_EQ(m_desktop.Messages.size(), each.removed ? 1u : 0u);
        if (each.removed)
            EXPECT_NE(m_desktop.Messages[0].find("C:\\src\\big.bin"), std::string::npos) << m_desktop.Messages[0];
    }
}

// A paused job at work that the user moves down steps back into the queue:
// the job behind it is copied, then the paused one holds the queue again
// where it was, and resumed it goes on from the byte it stopped at, with or
// without a saved queue. The saved queue follows each change.
TEST_F(SavedQueueTest, APausedJobMovedDownLetsTheNextGoFirstAndGoesOnLater)
{
    const std::string big = Pattern(300 * Block + 17, 2);
    m_tree.CreateFile("drive/src/big.bin", big);
    m_tree.CreateFile("drive/src/small.bin", "small");
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "with a saved queue" : "without");
        std::filesystem::remove(m_tree.Disk("drive/dst/big.bin"));
        std::filesystem::remove(m_tree.Disk("drive/dst/small.bin"));
        const auto before = Snapshot();
        CopyMan man(Factory(), m_desktop, saved ? StateFolder() : std::string());
        man.JobTimer.SetEnabled(false);
        man.CopyJob("C:\\src\\big.bin", "C:\\dst", 0);
        man.CopyJob("C:\\src\\small.bin", "C:\\dst", 0);
        Copy& bigJob = *man.Strip(0);
        Copy& smallJob = *man.Strip(1);
        bool moved = false;
        std::uint64_t pausedAt = 0;
        *m_onDriveLook = [&] {
            if (bigJob.Status() == 1 && bigJob.CopyPos() > 1 && !bigJob.Paused() && !moved)
                bigJob.Pause(true);
        };
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (moved || !bigJob.Paused() || bigJob.Status() != 1)
                return;
            watch.stop();
            pausedAt = bigJob.CopyPos();
            EXPECT_FALSE(bigJob.MoveInQueue(Copy::Place::Up));
            moved = bigJob.MoveInQueue(Copy::Place::Down);
        });
        watch.start();
        Tick(man);
        *m_onDriveLook = {};
        ASSERT_TRUE(moved);
        EXPECT_EQ(man.Strip(0), &smallJob);
        EXPECT_EQ(man.Strip(1), &bigJob);
        EXPECT_EQ(bigJob.Status(), 0) << "back to waiting";
        EXPECT_EQ(smallJob.Form.Top(), 0);
        EXPECT_EQ(bigJob.Form.Top(), 300);
        if (saved) {
            ASSERT_TRUE(YieldUntil([&] { return !man.SaveTimer.Enabled(); })) << "the saved queue written within a second";
            const auto jobs = SavedJobs();
            ASSERT_EQ(jobs.size(), 2u);
            EXPECT_EQ(jobs[0].Source, "C:\\src\\small.bin");
            EXPECT_EQ(jobs[1].Source, "C:\\src\\big.bin");
            EXPECT_TRUE(jobs[1].Paused);
        }

        Tick(man); // the small job, now first
        EXPECT_EQ(man.StatusOf(0), 2);
        if (saved) {
            // Paused, the big job's copy goes to the disk within a second,
            // and the saved queue then goes on from exactly there.
            EXPECT_TRUE(YieldUntil([&] { return bigJob.Work().Saved().Next == pausedAt; }, 5000));
            ASSERT_TRUE(YieldUntil([&] { return !man.SaveTimer.Enabled(); })) << "the saved queue written within a second";
            const auto jobs = SavedJobs();
            ASSERT_EQ(jobs.size(), 1u);
            EXPECT_EQ(jobs[0].Source, "C:\\src\\big.bin");
        }
        EXPECT_TRUE(Snapshot().count("drive/dst/small.bin"));
        EXPECT_FALSE(Snapshot().count("drive/dst/big.bin"));
        bool resumed = false;
        QTimer resume;
        resume.setInterval(10);
        QObject::connect(&resume, &QTimer::timeout, [&] {
            if (bigJob.Status() != 1)
                return;
            resume.stop();
            EXPECT_EQ(bigJob.CopyPos(), pausedAt) << "paused where it stepped back";
            resumed = true;
            bigJob.Pause(false);
        });
        resume.start();
        Tick(man);
        EXPECT_TRUE(resumed);
        EXPECT_EQ(man.StatusOf(1), 2);
        EXPECT_TRUE(Snapshot() == With(before, {{"drive/dst/big.bin", big}, {"drive/dst/small.bin", "small"}}));
        ASSERT_TRUE(YieldUntil([&] { return !man.SaveTimer.Enabled(); })) << "the saved queue written within a second";
        EXPECT_TRUE(SavedJobs().empty());
    }
    EXPECT_TRUE(m_desktop.Messages.empty());
}

// Two programs running at once keep a queue each: the second takes over
// nothing of the first's while it runs, and once the first has ended, the
// next program takes its jobs over and its file goes.
TEST_F(SavedQueueTest, ProgramsRunningAtOnceKeepAQueueEach)
{
    m_tree.CreateFile("drive/src/a.bin", "a");
    m_tree.CreateFile("drive/src/b.bin", "b");
    auto first = std::make_unique<CopyMan>(Factory(), m_desktop, StateFolder());
    first->JobTimer.SetEnabled(false);
    first->Show();
    first->CopyJob("C:\\src\\a.bin", "C:\\dst", 0);
    CopyMan second(Factory(), m_desktop, StateFolder());
    second.JobTimer.SetEnabled(false);
    second.Show();
    EXPECT_EQ(second.JobCount(), 0) << "the first program's job stays its own";
    second.CopyJob("C:\\src\\b.bin", "C:\\dst", 0);
    // Each writes its queue within a second of the change.
    ASSERT_TRUE(YieldUntil([&] { return !first->SaveTimer.Enabled() && !second.SaveTimer.Enabled(); }));
    EXPECT_EQ(StateFiles().size(), 2u);
    EXPECT_NE(first->StateFile(), second.StateFile());

    first.reset(); // the first program ends with its job unfinished
    CopyMan third(Factory(), m_desktop, StateFolder());
    third.JobTimer.SetEnabled(false);
    third.Show();
    ASSERT_EQ(third.JobCount(), 1);
    EXPECT_EQ(third.Strip(0)->Source(), "C:\\src\\a.bin");
    EXPECT_TRUE(third.Strip(0)->Paused());
    const auto files = StateFiles();
    EXPECT_EQ(files.size(), 2u) << "the first's file went once taken over";
    EXPECT_TRUE(std::find(files.begin(), files.end(), second.StateFile()) != files.end());
    EXPECT_TRUE(std::find(files.begin(), files.end(), third.StateFile()) != files.end());
}

// The saved queue's text gives back exactly the jobs written, whatever their
// paths hold, and a damaged text gives the lines that are whole.
TEST(QueueStateTest, TheTextGivesBackEveryPathExactly)
{
    const std::vector<SavedJob> jobs = {
        {"C:\\a\\plain.txt", "C:\\b\\", false, 0, 0, 1, ""},
        {"C:\\tab\there\\new\nline\\per%cent%41\r.bin", "C:\\d\\", true, 1234567890123ull, -42, 77,
         ".tarnwick-0123456789abcdef.tmp"},
        {std::string("C:\\bytes\xff\xfe\x01\\n.bin"), "C:\\e\\", true, 5, 1700000000123456789ll, 6, ""},
    };
    EXPECT_EQ(ParseQueue(FormatQueue(jobs)), jobs);

    const std::string text = FormatQueue(jobs);
    const struct {
        const char* what;
        std::string damaged;
        std::size_t whole;
    } cases[] = {
        {"no heading", text.substr(text.find('\n') + 1), 0},
        {"cut in the last line", text.substr(0, text.size() - 10), 2},
        {"a line of rubbish", text + "job\tpaused\tonly three\n", 3},
        {"a bad escape", text + "job\twaiting\tC:\\x%G1\tC:\\y\\\t0\t0\t1\t\n", 3},
        {"a position of 0", text + "job\twaiting\tC:\\x\tC:\\y\\\t0\t0\t0\t\n", 3},
        {"empty", "", 0},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        EXPECT_EQ(ParseQueue(each.damaged).size(), each.whole);
    }
}

} // namespace
} // namespace tarnwick::test
