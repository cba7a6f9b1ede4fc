#include "tests/copyqueue/QueueFixture.h"

#include "tests/copyqueue/SlowService.h"

#include <filesystem>

namespace tarnwick::test {
namespace {

constexpr std::size_t Block = Copy::BlockSize;

using CopyJobTest = QueueTest;

// CopyFile starts the copy and returns at once, the copy at work; however
// the copy then ends (to its end, stopped at work, stopped while paused),
// its end is told once, on the window's thread, and only after it is done.
TEST_F(CopyJobTest, CopyFileReturnsAtOnceAndTheEndIsToldOnce)
{
    enum class How { ToItsEnd, StoppedAtWork, StoppedWhilePaused };
    const struct {
        const char* what;
        How how;
    } cases[] = {
        {"run to its end", How::ToItsEnd},
        {"stopped at work", How::StoppedAtWork},
        {"stopped while paused", How::StoppedWhilePaused},
    };
    const std::string data = Pattern(64 * Block + 9, 5);
    m_tree.CreateFile("drive/src/f.bin", data);
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        std::filesystem::remove(m_tree.Disk("drive/dst/f.bin"));
        // Held to 1 MiB/s, the copy is still at work when CopyFile returns.
        Copy job(SlowService::Factory(Factory(), 1024.0 * 1024), m_desktop);
        job.SourcePath("C:\\src\\f.bin");
        job.DestPath("C:\\dst\\\\");
        int ended = 0;
        std::int16_t statusWhenTold = -1;
        job.Finished = [&] {
            ++ended;
            statusWhenTold = job.Status();
        };
        job.CopyFile();
        EXPECT_EQ(job.Status(), 1) << "CopyFile returned with the copy at work";
        EXPECT_EQ(ended, 0);
        if (each.how == How::StoppedWhilePaused) {
            ASSERT_TRUE(YieldUntil([&] { return job.CopyPos() > 1; }));
            job.Pause(true);
        }
        if (each.how != How::ToItsEnd)
            job.StopBut_Click();
        ASSERT_TRUE(YieldUntil([&] { return ended > 0; }, 60000));
        // Events run a while longer: nothing is told again.
        YieldUntil([] { return false; }, 100);
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(statusWhenTold, 2);
        EXPECT_FALSE(job.WatchTimer.Enabled()) << "a finished strip is no longer watched";
        const bool there = std::filesystem::exists(m_tree.Disk("drive/dst/f.bin"));
        const std::string copied = there ? m_tree.ReadFile("drive/dst/f.bin") : std::string();
        if (each.how == How::ToItsEnd)
            EXPECT_TRUE(copied == data);
        else
            EXPECT_TRUE(copied.size() < data.size() && data.compare(0, copied.size(), copied) == 0)
                << copied.size() << " bytes kept of a stopped copy";
        EXPECT_TRUE(m_desktop.Messages.empty());
    }
}

// A strip destroyed while its copy runs (the program ending without a
// word) stops the copy and waits for its thread: neither the destination
// nor a partial copy is left, and no end is told afterwards.
TEST_F(CopyJobTest, AStripDestroyedWhileItCopiesLeavesNothingBehind)
{
    const std::string data = Pattern(200 * Block, 6);
    m_tree.CreateFile("drive/src/f.bin", data);
    m_tree.CreateFile("drive/dst/kept.bin", "there before");
    const auto before = Snapshot();
    int ended = 0;
    {
        Copy job(SlowService::Factory(Factory(), 1024.0 * 1024), m_desktop);
        job.SourcePath("C:\\src\\f.bin");
        job.DestPath("C:\\dst\\\\");
        job.Finished = [&] { ++ended; };
        job.CopyFile();
        ASSERT_TRUE(YieldUntil([&] { return job.CopyPos() > Block + 1; }));
    }
    YieldUntil([] { return false; }, 100);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(Snapshot(), before);
}

} // namespace
} // namespace tarnwick::test
