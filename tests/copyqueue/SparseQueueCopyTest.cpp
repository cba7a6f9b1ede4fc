#include "tests/copyqueue/QueueFixture.h"
#include "tests/copyqueue/SlowService.h"

#include <QEvent>
#include <QWidget>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <random>

namespace tarnwick::test {
namespace {

// A queued copy of a file with holes: the copy takes no more room than the
// source, the strip still counts the whole size, and a stop keeps exactly
// the bytes passed so far, a hole passed counting as copied.
using SparseQueueCopyTest = QueueTest;

constexpr std::uint64_t KiB = 1024;

std::string Bytes(std::uint64_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() | 1);
    return bytes;
}

struct stat StatOf(const std::string& diskPath)
{
    struct stat info {};
    EXPECT_EQ(stat(diskPath.c_str(), &info), 0) << diskPath;
    return info;
}

std::uint64_t Allocated(const std::string& diskPath)
{
    return static_cast<std::uint64_t>(StatOf(diskPath).st_blocks) * 512;
}

// Clicks a job's stop glyph as its progress bar grows past `position`.
class StopPast final : public QObject {
public:
    StopPast(Copy& job, std::uint64_t position) : m_job(job), m_position(position)
    {
        job.ProgressBar.Widget()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && m_job.StopFlag() == 0 && m_job.CopyPos() > m_position)
            m_job.StopBut_Click();
        return false;
    }

private:
    Copy& m_job;
    std::uint64_t m_position;
};

TEST_F(SparseQueueCopyTest, AQueuedCopyKeepsTheHoles)
{
    struct Layout {
        const char* what;
        std::uint64_t size;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
    };
    const Layout layouts[] = {
        {"a hole, data, a hole", 1536 * KiB + 5, {{512 * KiB + 3, 128 * KiB}}},
        {"all hole", 1024 * KiB + 77, {}},
        {"data, a hole, data to the end", 1024 * KiB, {{0, 8 * KiB}, {1000 * KiB, 24 * KiB}}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        std::vector<std::pair<std::uint64_t, std::string>> runs;
        for (const auto& [offset, length] : layout.runs)
            runs.emplace_back(offset, Bytes(length, static_cast<unsigned>(offset + 1)));
        const std::string source = m_tree.CreateSparseFile("drive/src/s.img", layout.size, runs);
        if (Allocated(source) >= layout.size)
            GTEST_SKIP() << "the file system of " << source << " keeps no holes";
        const auto before = Snapshot();

        Copy job(Factory(), m_desktop);
        job.SourcePath("C:\\src\\s.img");
        job.DestPath("C:\\dst\\\\");
        RunCopy(job);

        EXPECT_EQ(job.Status(), 2);
        EXPECT_TRUE(m_desktop.Messages.empty());
        EXPECT_EQ(job.CopyPos(), layout.size + 1);
        EXPECT_EQ(job.ProgressBar.AccessibleName(), "Copied 100%");
        const std::string copied = m_tree.Disk("drive/dst/s.img");
        EXPECT_TRUE(Snapshot() == With(before, {{"drive/dst/s.img", m_tree.ReadFile("drive/src/s.img")}}));
        const std::uint64_t slack = layout.runs.size() * static_cast<std::uint64_t>(StatOf(copied).st_blksize);
        EXPECT_LE(Allocated(copied), Allocated(source) + slack);
        std::filesystem::remove(copied);
    }
}

TEST_F(SparseQueueCopyTest, AStopKeepsExactlyTheBytesPassed)
{
    // Data between two holes; stopped in the first hole, in the data, and in
    // the last hole.
    const std::uint64_t size = 512 * KiB;
    const std::uint64_t dataAt = 192 * KiB;
    const std::uint64_t dataLength = 64 * KiB;
    const std::string source = m_tree.CreateSparseFile("drive/src/s.img", size, {{dataAt, Bytes(dataLength, 7)}});
    if (Allocated(source) >= size)
        GTEST_SKIP() << "the file system of " << source << " keeps no holes";
    const std::string data = m_tree.ReadFile("drive/src/s.img");
    for (const std::uint64_t stopAfter : {64 * KiB, dataAt + 30 * KiB, 384 * KiB}) {
        SCOPED_TRACE(stopAfter);
        const auto before = Snapshot();
        // Held to 2 MiB/s, the copy's worker takes long enough over each run
        // for the window to see the bar grow and stop it part way.
        Copy job(SlowService::Factory(Factory(), 2.0 * 1024 * 1024), m_desktop);
        job.SourcePath("C:\\src\\s.img");
        job.DestPath("C:\\dst\\\\");
        // The stop comes at the first growth of the shown bar past the point.
        job.Form.Show();
        StopPast stop(job, stopAfter);
        RunCopy(job);

        ASSERT_EQ(job.StopFlag(), 1);
        const std::uint64_t kept = job.CopyPos() - 1;
        ASSERT_LT(kept, size);
        const std::string copied = m_tree.Disk("drive/dst/s.img");
        EXPECT_TRUE(Snapshot() == With(before, {{"drive/dst/s.img", data.substr(0, kept)}}));
        // The data passed takes room, the holes passed take none.
        const std::uint64_t dataKept = kept <= dataAt ? 0 : std::min(kept, dataAt + dataLength) - dataAt;
        EXPECT_LE(Allocated(copied), dataKept + 2 * static_cast<std::uint64_t>(StatOf(copied).st_blksize));
        std::filesystem::remove(copied);
    }
}

} // namespace
} // namespace tarnwick::test
