#include "copyqueue/QueueState.h"
#include "fs/StateFile.h"
#include "tests/copyqueue/QueueFixture.h"

#include <QTimer>

#include <chrono>
#include <filesystem>

namespace tarnwick::test {
namespace {

constexpr std::size_t Block = Copy::BlockSize;
constexpr const char* PartialName = ".tarnwick-00000000000000ab.tmp";

// A stopped job follows one rule wherever it stood (at work, paused, or
// restored from a saved queue, before its turn or at it): it keeps the bytes
// it had copied under the destination's name; one that copied nothing
// leaves nothing there, and a file that was there stays as it was. No
// partial copy is left beside the destination either way.
class StopRuleTest : public QueueTest {
protected:
    std::string StateFolder() const { return m_state.Disk("tarnwick"); }

    // A saved queue of an ended run holding `job`, as a run killed while
    // copying leaves it.
    void LeaveSavedQueue(const SavedJob& job)
    {
        m_state.CreateFile("tarnwick/queue-00000000000000cd", FormatQueue({job}));
        m_state.CreateFile("tarnwick/queue-00000000000000cd.lock");
    }

    // The source's size and time as a saved job records them.
    SavedJob SavedFor(const std::string& dest)
    {
        const auto file = Factory()()->GetFile("C:\\src\\big.bin");
        SavedJob job;
        job.Source = "C:\\src\\big.bin";
        job.Dest = dest;
        job.Paused = true;
        job.Size = file->Size();
        job.Modified = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           file->DateLastModified().time_since_epoch())
                           .count();
        return job;
    }

    TempTree m_state;
};

TEST_F(StopRuleTest, AStoppedJobKeepsWhatItCopiedWhereverItStood)
{
    const std::string big = Pattern(300 * Block, 4);
    m_tree.CreateFile("drive/src/big.bin", big);
    m_tree.CreateDir("drive/fresh");
    m_tree.CreateFile("drive/dst/big.bin", "was here");
    constexpr std::uint64_t Copied = 40 * Block;
    enum class When { BeforeItsTurn, PausedAtWork };
    const struct {
        const char* what;
        const char* dest;
        bool partial;         // a partial copy lies beside the destination
        std::uint64_t next;   // where the saved queue says the copy stopped
        When when;
        bool keeps;           // the bytes before `next` take the destination's name
    } cases[] = {
        {"restored with a partial copy, stopped before its turn", "C:\\fresh\\", true, Copied + 1,
         When::BeforeItsTurn, true},
        {"restored with a partial copy, stopped paused at work", "C:\\fresh\\", true, Copied + 1, When::PausedAtWork,
         true},
        {"restored, its partial copy gone, stopped paused at work", "C:\\fresh\\", false, Copied + 1,
         When::PausedAtWork, false},
        {"restored before its first byte, stopped before its turn", "C:\\fresh\\", false, 1, When::BeforeItsTurn,
         false},
        {"restored before its first byte, stopped paused at work", "C:\\fresh\\", false, 1, When::PausedAtWork, false},
        {"restored onto a name that was there, stopped before its turn", "C:\\dst\\", true, Copied + 1,
         When::BeforeItsTurn, false},
        {"restored onto a name that was there, stopped paused at work", "C:\\dst\\", true, Copied + 1,
         When::PausedAtWork, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const std::string folder = std::string(each.dest) == "C:\\fresh\\" ? "drive/fresh/" : "drive/dst/";
        SavedJob job = SavedFor(std::string(each.dest) + "\\");
        job.Next = each.next;
        if (each.next > 1)
            job.Partial = PartialName;
        // The partial copy holds more than the saved queue knows of, as
        // after a crash: only the bytes before Next count as copied.
        if (each.partial)
            m_tree.CreateFile(folder + PartialName, big.substr(0, Copied + 5 * Block));
        LeaveSavedQueue(job);
        const auto before = Snapshot();
        auto expected = before;
        expected.erase(folder + PartialName);
        if (each.keeps)
            expected[folder + "big.bin"] = big.substr(0, each.next - 1);

        {
            CopyMan man(Factory(), m_desktop, StateFolder());
            man.JobTimer.SetEnabled(false);
            man.Show();
            ASSERT_EQ(man.JobCount(), 1);
            Copy& strip = *man.Strip(0);
            ASSERT_TRUE(strip.Paused());
            QTimer watch;
            if (each.when == When::BeforeItsTurn) {
                strip.StopBut_Click();
            } else {
                watch.setInterval(10);
                QObject::connect(&watch, &QTimer::timeout, [&] {
                    if (strip.Status() == 1 && strip.StopFlag() == 0)
                        strip.StopBut_Click();
                });
                watch.start();
            }
            Tick(man);
            EXPECT_EQ(man.StatusOf(0), 2);
            EXPECT_EQ(man.CurrentJob(), 1);
        }
        EXPECT_TRUE(Snapshot() == expected);
        EXPECT_TRUE(m_desktop.Messages.empty());
        std::filesystem::remove(m_tree.Disk("drive/fresh/big.bin"));
    }
}

} // namespace
} // namespace tarnwick::test
