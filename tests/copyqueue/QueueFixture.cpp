/*
 * Shared fixture behind the copy-queue tests. SetUp lays out drive C: with "src" and "dst" plus a
 * file outside the drive. Factory hands each service a drive table built afresh on every read, so
 * a test can switch readiness or act mid-copy. Tick and RunCopy start work and then serve events
 * until it ends. Snapshot and With give a whole-tree state and an expected one to compare.
 */
#include "tests/copyqueue/QueueFixture.h"


namespace tarnwick::test {

void QueueTest::SetUp()
{
    EnsureQtApplication();
    m_tree.CreateDir("drive/src");
    m_tree.CreateDir("drive/dst");
    m_tree.CreateFile("outside/keep.bin", "outside the drive");
}

FileSystemFactory QueueTest::Factory()
{
    const std::string root = m_tree.Disk("drive");
    // The lambda captures the shared pointers by value, so it sees every later change the test
    // makes to m_ready or m_onDriveLook.
    return LocalFileSystem::Factory([ready = m_ready, look = m_onDriveLook, root] {
        if (*look)
            (*look)();
        DriveEntry drive;
        drive.Letter = 'C';
        drive.Root = root;
        drive.Label = "System";
        drive.Mounted = *ready;
        return DriveTable{drive};
    });
}

void QueueTest::RunCopy(Copy& job)
{
    job.CopyFile();
    EXPECT_TRUE(YieldUntil([&] { return !job.Work().Working(); }, 60000)) << "the copy never ended";
}

void QueueTest::Tick(CopyMan& man)
{
    man.JobTimer_Timer();
    EXPECT_TRUE(YieldUntil([&] { return !man.Copying(); }, 60000)) << "the copy never ended";
}

std::string QueueTest::Pattern(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        // Each byte is the top eight bits of the state after one step, so different seeds give
        // different streams.
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::map<std::string, std::string> QueueTest::Snapshot() const
{
    return SnapshotOf(m_tree.Root());
}

std::map<std::string, std::string> QueueTest::With(std::map<std::string, std::string> before,
                                                   const Changes& changes)
{
    for (const auto& [name, contents] : changes) {
        // A key with no value stands for a file that should be gone.
        if (contents)
            before[name] = *contents;
        else
            before.erase(name);
    }
    return before;
}

} // namespace tarnwick::test
