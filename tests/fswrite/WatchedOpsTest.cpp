// The watched copies and deletes: progress reported as they go, and a stop
// asked for part way that takes effect at the next block (1 MiB) of a copy
// or the next file of a folder copy or delete, leaving things as a failure
// there would: nothing under the real name, no temporary file, whole files.
#include "fs/OperationWatch.h"
#include "tests/fswrite/WriteFixture.h"

#include <cerrno>
#include <cstdint>

namespace tarnwick::test {
namespace {

using WatchedOpsTest = WriteTest;

constexpr std::size_t MiB = std::size_t{1} << 20;

// Bytes that differ from block to block, so a block out of place shows.
std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / MiB * 13) & 0xff);
    return bytes;
}

TEST_F(WatchedOpsTest, AFileCopyStopsAtTheBlockAfterTheStopAndLeavesNothingBehind)
{
    // The copy's first look at the fault seam comes before any data; each
    // later one marks a block of 1 MiB. The stop is asked at the look
    // `stopAt`, so the blocks before it are copied and no more.
    struct Case {
        const char* name;
        bool onTmpfs;   // another file system: bytes pass through the program
        bool named;     // no anonymous temporary file: a named one beside
        bool replacing; // a file of that name is there and must stay as it was
        int stopAt;
    };
    const Case cases[] = {
        {"kernel copy, new name", false, false, false, 2},
        {"kernel copy, named temporary, replacing", false, true, true, 4},
        {"read and write, new name", true, false, false, 3},
        {"read and write, named temporary, replacing", true, true, true, 1},
    };
    const std::string data = Pattern(6 * MiB + 123);
    m_tree.CreateFile("Src/big.bin", data);
    m_tree.CreateDir("Dest");
    TempTree outside;
    outside.CreateFile("keep.txt", "outside");
    const auto outsideBefore = SnapshotOf(outside.Root());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ScratchMount> mount;
        if (c.onTmpfs) {
            mount = std::make_unique<ScratchMount>(m_tree.Disk("Dest"), "tmpfs", "size=64m");
            if (!mount->Mounted()) {
                std::printf("skipped %s: %s\n", c.name, mount->Why().c_str());
                continue;
            }
        }
        if (c.replacing)
            m_tree.CreateFile("Dest/big.bin", "the old contents");
        const auto before = SnapshotOf(m_tree.Root());

        OperationWatch watch;
        int looks = 0;
        ScopedFaultHook hook([&](FaultPoint point, std::string_view) {
            if (point == FaultPoint::AnonymousFile && c.named)
                return EOPNOTSUPP;
            if (point == FaultPoint::WriteData && ++looks == c.stopAt)
                watch.Cancel();
            return 0;
        });
        EXPECT_EQ(ErrorOf([&] { m_fs.CopyFileWatched(Win("Src/big.bin"), Win("Dest/"), true, watch); }),
                  UserInterrupt);
        EXPECT_EQ(SnapshotOf(m_tree.Root()), before);
        EXPECT_EQ(watch.BytesTotal(), data.size());
        EXPECT_EQ(watch.BytesDone(), static_cast<std::uint64_t>(c.stopAt - 1) * MiB);
        EXPECT_EQ(looks, c.stopAt);
        mount.reset();
        std::remove(m_tree.Disk("Dest/big.bin").c_str());
    }
    EXPECT_EQ(SnapshotOf(outside.Root()), outsideBefore);
}

TEST_F(WatchedOpsTest, WatchedOperationsReportWhatTheyDid)
{
    m_tree.CreateFile("Src/a.bin", Pattern(3 * MiB));
    m_tree.CreateFile("Src/Sub/b.txt", "twelve bytes");
    m_tree.CreateLink("Src/link", "a.bin"); // copied as a link: no bytes of its own
    m_tree.CreateDir("Dest");

    OperationWatch file;
    m_fs.CopyFileWatched(Win("Src/a.bin"), Win("Dest/"), true, file);
    EXPECT_EQ(file.BytesTotal(), 3 * MiB);
    EXPECT_EQ(file.BytesDone(), 3 * MiB);

    OperationWatch folder;
    m_fs.CopyFolderWatched(Win("Src"), Win("Dest/"), true, folder);
    EXPECT_EQ(folder.BytesTotal(), 3 * MiB + 12);
    EXPECT_EQ(folder.BytesDone(), 3 * MiB + 12);
    EXPECT_EQ(folder.FilesDone(), 3u); // a.bin, b.txt and the link
    EXPECT_EQ(m_tree.ReadFile("Dest/Src/a.bin"), m_tree.ReadFile("Src/a.bin"));

    // a.bin, b.txt, link, Sub; the folder itself is not counted.
    OperationWatch removal;
    m_fs.DeleteFolderWatched(Win("Dest/Src"), true, removal);
    EXPECT_EQ(removal.FilesDone(), 4u);
    EXPECT_FALSE(Exists("Dest/Src"));
}

TEST_F(WatchedOpsTest, FolderCopiesAndDeletesStopBetweenFiles)
{
    // Ten files of two blocks each; the stop is asked while the third file
    // the walk reaches is being put in place (a copy) or removed (a delete):
    // that file is done whole, the walk goes no further.
    for (int i = 0; i < 10; ++i)
        m_tree.CreateFile("Src/f" + std::to_string(i) + ".bin", Pattern(2 * MiB) + std::to_string(i));
    m_tree.CreateDir("Dest");
    TempTree outside;
    outside.CreateFile("keep.txt", "outside");
    const auto outsideBefore = SnapshotOf(outside.Root());
    const auto before = SnapshotOf(m_tree.Root());

    struct Case {
        const char* name;
        FaultPoint point;
        std::function<void(OperationWatch&)> run;
        // Files of Src left, and files in the copy (the delete leaves the
        // copy made before it).
        int sourceLeft;
        int copied;
    };
    const Case cases[] = {
        {"folder copy", FaultPoint::PutInPlace,
         [this](OperationWatch& watch) { m_fs.CopyFolderWatched(Win("Src"), Win("Dest/"), true, watch); }, 10, 3},
        {"folder delete", FaultPoint::Remove,
         [this](OperationWatch& watch) { m_fs.DeleteFolderWatched(Win("Src"), true, watch); }, 7, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OperationWatch watch;
        int seen = 0;
        ScopedFaultHook hook([&](FaultPoint point, std::string_view) {
            if (point == c.point && ++seen == 3)
                watch.Cancel();
            return 0;
        });
        EXPECT_EQ(ErrorOf([&] { c.run(watch); }), UserInterrupt);
        EXPECT_EQ(seen, 3);

        // Every file left is whole, in the source and in the copy alike.
        int sourceLeft = 0;
        int copied = 0;
        for (const auto& [path, contents] : SnapshotOf(m_tree.Root())) {
            if (path.rfind("Dest/Src/", 0) == 0) {
                ++copied;
                EXPECT_EQ(contents, before.at(path.substr(5))) << path;
            } else if (path.rfind("Src/", 0) == 0) {
                ++sourceLeft;
                EXPECT_EQ(contents, before.at(path)) << path;
            } else if (path != "Dest/Src" && path != "Src") {
                EXPECT_EQ(before.count(path), 1u) << path; // nothing else came
            }
        }
        EXPECT_EQ(sourceLeft, c.sourceLeft);
        EXPECT_EQ(copied, c.copied);
        if (c.point == FaultPoint::Remove) {
            EXPECT_EQ(watch.FilesDone(), 3u);
        }
    }
    EXPECT_EQ(SnapshotOf(outside.Root()), outsideBefore);
}

} // namespace
} // namespace tarnwick::test
