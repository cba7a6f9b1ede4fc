#include "copyqueue/QueueState.h"
#include "fs/StateFile.h"
#include "tests/copyqueue/QueueFixture.h"
#include "tests/support/ScratchMount.h"
#include "toolkit/Twips.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace tarnwick::test {
namespace {

// Saved queues that cannot be read whole are never dropped: what can be
// read is restored, the file is kept beside under a name that says so, and
// one message at start-up says what was lost. A state folder that cannot be
// written is said once, and the copies go on.
class DamagedQueueTest : public QueueTest {
protected:
    std::string StateFolder() const { return m_state.Disk("tarnwick"); }

    // The names in the state folder.
    std::vector<std::string> StateNames() const
    {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(StateFolder(), ignored))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static SavedJob Waiting(const std::string& name)
    {
        return SavedJob{"C:\\src\\" + name, "C:\\dst\\\\", false, 0, 0, 1, ""};
    }

    // A manager started on the state folder, as the program starts.
    std::unique_ptr<CopyMan> Start()
    {
        auto man = std::make_unique<CopyMan>(Factory(), m_desktop, StateFolder());
        man->JobTimer.SetEnabled(false);
        man->Show();
        return man;
    }

    TempTree m_state;
};

TEST_F(DamagedQueueTest, AQueueThatCannotBeReadWholeIsKeptAndSaidOnce)
{
    m_tree.CreateFile("drive/src/a.bin", "a");
    m_tree.CreateFile("drive/src/b.bin", "b");
    const std::string two = FormatQueue({Waiting("a.bin"), Waiting("b.bin")});
    const std::string third = FormatQueue({Waiting("c.bin")});
    const std::string thirdLine = third.substr(third.find('\n') + 1);
    std::string random(4096, '\0');
    for (std::size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 7919 + 13) % 251);
    std::string withNul = thirdLine;
    withNul.insert(withNul.find("c.bin"), 1, '\0');
    const struct {
        const char* what;
        std::string text;
        bool known;         // the message counts the jobs lost
        int restored;
        std::size_t unread;
    } cases[] = {
        {"cut mid-line", two + thirdLine.substr(0, 12), true, 2, 1},
        {"random bytes", random, false, 0, 0},
        {"an unknown version", "tarnwick copy queue 9\n" + two.substr(two.find('\n') + 1), false, 0, 0},
        {"a negative size", two + "job\twaiting\tC:\\src\\c.bin\tC:\\dst\\\\\t-5\t0\t1\t\t\t\n", true, 2, 1},
        {"a negative position", two + "job\twaiting\tC:\\src\\c.bin\tC:\\dst\\\\\t0\t0\t-1\t\t\t\n", true, 2, 1},
        {"a NUL in a path", two + withNul, true, 2, 1},
        {"empty", "", false, 0, 0},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        std::filesystem::remove_all(StateFolder());
        const std::string name = "queue-00000000000000aa";
        m_state.CreateFile("tarnwick/" + name, each.text);
        m_state.CreateFile("tarnwick/" + name + ".lock");
        const auto before = Snapshot();
        m_desktop.Messages.clear();

        const auto man = Start();
        EXPECT_EQ(man->JobCount(), each.restored);
        ASSERT_EQ(m_desktop.Messages.size(), 1u);
        const std::string& message = m_desktop.Messages[0];
        const std::string path = StateFolder() + "/" + name;
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find("kept as " + path + ".unreadable."), std::string::npos) << message;
        if (each.known)
            EXPECT_NE(message.find(std::to_string(each.unread) + " job"), std::string::npos) << message;
        // The file kept as it was, under a name no later start takes over.
        EXPECT_TRUE(m_state.ReadFile("tarnwick/" + name + ".unreadable") == each.text);
        const auto names = StateNames();
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 0);
        EXPECT_EQ(std::count(names.begin(), names.end(), name + ".lock"), 0);
        EXPECT_TRUE(Snapshot() == before) << "restoring touches no file of the drive or outside it";

        // A later start restores nothing more from it, and says nothing.
        m_desktop.Messages.clear();
        const auto again = std::make_unique<CopyMan>(Factory(), m_desktop, StateFolder());
        again->JobTimer.SetEnabled(false);
        again->Show();
        EXPECT_EQ(again->JobCount(), 0);
        EXPECT_TRUE(m_desktop.Messages.empty());
        EXPECT_TRUE(m_state.ReadFile("tarnwick/" + name + ".unreadable") == each.text);
    }
}

// A saved queue whose lock file is gone is taken over all the same.
TEST_F(DamagedQueueTest, AQueueWithoutItsLockIsTakenOver)
{
    m_tree.CreateFile("drive/src/a.bin", "a");
    m_state.CreateFile("tarnwick/queue-00000000000000bb", FormatQueue({Waiting("a.bin")}));
    const auto man = Start();
    ASSERT_EQ(man->JobCount(), 1);
    EXPECT_EQ(man->Strip(0)->Source(), "C:\\src\\a.bin");
    EXPECT_TRUE(man->Strip(0)->Paused());
    EXPECT_TRUE(m_desktop.Messages.empty());
    const auto names = StateNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "queue-00000000000000bb"), 0) << "taken over, then gone";
}

// Any number of valid jobs is read: 100,000 jobs with paths of a real tree's
// length make a file far larger than a few megabytes.
TEST_F(DamagedQueueTest, AHundredThousandSavedJobsAreReadWhole)
{
    std::vector<SavedJob> jobs;
    jobs.reserve(100000);
    const std::string deep = "C:\\usr\\share\\locale\\" + std::string(80, 'x') + "\\LC_MESSAGES\\";
    for (int i = 0; i < 100000; ++i)
        jobs.push_back(SavedJob{deep + "file" + std::to_string(i) + ".mo", "C:\\dst\\\\", true, 0, 0, 1, ""});
    const std::string text = FormatQueue(jobs);
    ASSERT_GT(text.size(), 10u << 20);
    m_state.CreateFile("tarnwick/queue-00000000000000cc", text);
    const auto read = ReadStateFile(m_state.Disk("tarnwick/queue-00000000000000cc"));
    ASSERT_TRUE(read.has_value());
    const QueueRead queue = ReadQueue(*read);
    EXPECT_TRUE(queue.Whole());
    EXPECT_TRUE(queue.Jobs == jobs);
}

// A long saved queue costs no windows at start-up: only the jobs whose
// places are in sight get strips, the others get theirs as the queue moves
// up or as one is moved into sight, and the saved queue keeps every job.
TEST_F(DamagedQueueTest, ALongSavedQueueMakesStripsOnlyForThePlacesInSight)
{
    const int fit = std::max(2, ScreenHeightTwips() / CopyMan::SlotHeight);
    const int count = fit + 20;
    std::vector<SavedJob> jobs;
    for (int i = 0; i < count; ++i) {
        m_tree.CreateFile("drive/src/f" + std::to_string(i), std::to_string(i));
        jobs.push_back(Waiting("f" + std::to_string(i)));
    }
    m_state.CreateFile("tarnwick/queue-00000000000000dd", FormatQueue(jobs));
    const auto before = Snapshot();
    auto man = Start();
    ASSERT_EQ(man->JobCount(), count);
    const auto strips = [&] {
        int made = 0;
        for (int i = 0; i < man->JobCount(); ++i)
            made += man->Strip(i) ? 1 : 0;
        return made;
    };
    EXPECT_EQ(strips(), fit - 1);
    EXPECT_EQ(man->MoreLbl.Caption(), std::to_string(count - fit + 1) + " more copies waiting");
    EXPECT_EQ(man->StatusOf(count - 1), 0);
    // Saved again whole, every job paused, and nothing on the drive touched.
    // (A job saved without its volumes is bound to them when its strip is made.)
    const auto order = [](const std::vector<SavedJob>& queue) {
        std::vector<std::string> sources;
        for (const SavedJob& job : queue)
            sources.push_back(job.Source + (job.Paused ? " paused" : " waiting"));
        return sources;
    };
    for (SavedJob& job : jobs)
        job.Paused = true;
    const auto saved = ReadStateFile(man->StateFile());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(order(ReadQueue(*saved).Jobs), order(jobs));
    EXPECT_TRUE(Snapshot() == before);

    // The last job moved to the top gets its strip, in the first slot.
    const int last = count - 1;
    ASSERT_TRUE(man->MoveJob(last, CopyMan::Place::Top));
    ASSERT_TRUE(man->Strip(0));
    EXPECT_EQ(man->Strip(0)->Source(), "C:\\src\\f" + std::to_string(last));
    EXPECT_EQ(man->Strip(0)->Form.Top(), 0);
    EXPECT_TRUE(man->Strip(0)->Form.IsShown());
    EXPECT_EQ(man->Strip(1)->Source(), "C:\\src\\f0");
    // The queue keeps its order with the job moved, strips made or not.
    std::rotate(jobs.begin(), jobs.end() - 1, jobs.end());
    EXPECT_TRUE(YieldUntil([&] {
        const auto text = ReadStateFile(man->StateFile());
        return text && order(ReadQueue(*text).Jobs) == order(jobs);
    }));

    // Resumed and run to the end, every job is copied, strips made on the way.
    for (int i = 0; i < count; ++i) {
        man->JobAt(i).Pause(false);
        Tick(*man);
    }
    EXPECT_EQ(man->CurrentJob(), count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(m_tree.ReadFile("drive/dst/f" + std::to_string(i)), std::to_string(i));
    EXPECT_TRUE(m_desktop.Messages.empty());
}

// A state folder that cannot be written (a file stands where it should be,
// or its disk is full) is said once, in words, and the copies go on.
TEST_F(DamagedQueueTest, AStateFolderThatCannotBeWrittenIsSaidOnceAndCopiesGoOn)
{
    m_tree.CreateFile("drive/src/a.bin", "aaa");
    m_tree.CreateFile("drive/src/b.bin", "bbb");
    const struct {
        const char* what;
        const char* words;
    } cases[] = {
        {"a file in the folder's place", "Not a directory"},
        {"a full disk", "No space left on device"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        std::filesystem::remove_all(StateFolder());
        std::unique_ptr<ScratchMount> full;
        if (std::string(each.what) == "a file in the folder's place") {
            m_state.CreateFile("tarnwick", "not a folder");
        } else {
            m_state.CreateDir("tarnwick");
            full = std::make_unique<ScratchMount>(StateFolder(), "tmpfs", "size=64k");
            if (!full->Mounted()) {
                std::cout << "skipped: " << full->Why() << "\n";
                continue;
            }
            std::ofstream filler(StateFolder() + "/filler", std::ios::binary);
            const std::string block(4096, 'f');
            while (filler.write(block.data(), block.size()) && filler.flush()) {
            }
        }
        std::filesystem::remove(m_tree.Disk("drive/dst/a.bin"));
        std::filesystem::remove(m_tree.Disk("drive/dst/b.bin"));
        m_desktop.Messages.clear();

        auto man = Start();
        man->CopyJob("C:\\src\\a.bin", "C:\\dst", 0);
        man->CopyJob("C:\\src\\b.bin", "C:\\dst", 0);
        // Said when the queue is first to be written: within a second.
        ASSERT_TRUE(YieldUntil([&] { return !m_desktop.Messages.empty(); }));
        ASSERT_EQ(m_desktop.Messages.size(), 1u);
        EXPECT_NE(m_desktop.Messages[0].find(StateFolder()), std::string::npos) << m_desktop.Messages[0];
        EXPECT_NE(m_desktop.Messages[0].find(each.words), std::string::npos) << m_desktop.Messages[0];
        Tick(*man);
        Tick(*man);
        EXPECT_EQ(man->CurrentJob(), 2);
        EXPECT_EQ(m_tree.ReadFile("drive/dst/a.bin"), "aaa");
        EXPECT_EQ(m_tree.ReadFile("drive/dst/b.bin"), "bbb");
        EXPECT_EQ(m_desktop.Messages.size(), 1u) << "said once";
        man.reset();
        full.reset();
    }
}

} // namespace
} // namespace tarnwick::test
