#include "tests/fswrite/WriteFixture.h"

#include "fs/OperationWatch.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>

namespace tarnwick::test {
namespace {

// A source that reads fewer bytes than it had when its copy began (a share
// that lists a file longer than it reads) or that grows while it is copied
// gives no copy: the copy fails with 62 naming the source, nothing of it
// stands under its name, and a file it was to replace stays as it was; in
// a folder copy, the other files are copied.
using ChangingSourceCopyTest = AreaTest;

enum class Source { ReadsShort, Grows };
enum class Operation { CopyFile, CopyFolder };

const std::string Grown = "appended by another program";

TEST_F(ChangingSourceCopyTest, ASourceThatReadsShortOrGrowsIsNotCopied)
{
    struct Case {
        const char* what;
        Operation operation;
        Source how;
        bool watched; // copied in blocks of 1 MiB, as the window's Paste does
        bool over;    // a file of that name is there, to be replaced
    };
    const Case cases[] = {
        {"file, reads short", Operation::CopyFile, Source::ReadsShort, false, false},
        {"file, reads short after its first block, over a file", Operation::CopyFile, Source::ReadsShort, true, true},
        {"file, grows", Operation::CopyFile, Source::Grows, false, true},
        {"folder, reads short", Operation::CopyFolder, Source::ReadsShort, false, false},
        {"folder, reads short after its first block", Operation::CopyFolder, Source::ReadsShort, true, false},
        {"folder, reads short, merged over a file", Operation::CopyFolder, Source::ReadsShort, true, true},
        {"folder, grows", Operation::CopyFolder, Source::Grows, true, false},
        {"folder, grows, merged over a file", Operation::CopyFolder, Source::Grows, false, true},
    };
    const std::string contents(3 << 20, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_tree.CreateFile(OnDrive("src/big.bin"), contents);
        m_tree.CreateFile(OnDrive("src/a.txt"), "a");
        m_tree.CreateFile("outside/keep.txt", "outside the drive");
        const std::string folder = c.operation == Operation::CopyFolder ? "dst/src" : "dst";
        if (c.over)
            m_tree.CreateFile(OnDrive(folder + "/big.bin"), "old contents, to be replaced");
        else
            m_tree.CreateDir(OnDrive("dst"));
        const Snapshot before = Take();

        // A source that reads short ends at its first read, or after the
        // first block where the copy goes in blocks; one that grows has
        // another program append to it at its first read.
        const int endsAtRead = c.watched ? 2 : 1;
        const std::string source = m_tree.Disk(OnDrive("src/big.bin"));
        std::atomic<int> reads{0};
        ScopedFaultHook hook([&](FaultPoint point, std::string_view name) {
            if (point != FaultPoint::SourceEnds || name != "big.bin")
                return 0;
            const int read = ++reads;
            if (c.how == Source::ReadsShort)
                return read >= endsAtRead ? ENODATA : 0;
            if (read == 1)
                std::ofstream(source, std::ios::binary | std::ios::app) << Grown;
            return 0;
        });
        OperationWatch watch;
        std::string description;
        const int error = ErrorOf(
            [&] {
                if (c.operation == Operation::CopyFile && c.watched)
                    m_fs.CopyFileWatched(Win("src/big.bin"), Win("dst/"), true, watch);
                else if (c.operation == Operation::CopyFile)
                    m_fs.CopyFile(Win("src/big.bin"), Win("dst/"), true);
                else if (c.watched)
                    m_fs.CopyFolderWatched(Win("src"), Win("dst/"), true, watch);
                else
                    m_fs.CopyFolder(Win("src"), Win("dst/"), true);
            },
            &description);
        EXPECT_GT(reads.load(), 0);
        EXPECT_EQ(error, InputPastEndOfFile);
        EXPECT_EQ(description, "Input past end of file: C:\\src\\big.bin");

        // The file's copy left nothing; a folder copy copied the rest.
        std::vector<std::string> changed;
        if (c.operation == Operation::CopyFolder) {
            if (!c.over)
                changed.push_back(OnDrive("dst/src"));
            changed.push_back(OnDrive("dst/src/a.txt"));
        }
        if (c.how == Source::Grows)
            changed.push_back(OnDrive("src/big.bin"));
        std::sort(changed.begin(), changed.end());
        const Snapshot after = Take();
        EXPECT_EQ(Changes(before, after), changed);
        if (c.over) {
            EXPECT_EQ(m_tree.ReadFile(OnDrive(folder + "/big.bin")), "old contents, to be replaced");
        }
        if (c.operation == Operation::CopyFolder) {
            EXPECT_EQ(m_tree.ReadFile(OnDrive("dst/src/a.txt")), "a");
        }
        std::filesystem::remove_all(m_tree.Disk(OnDrive("dst")));
    }
}

} // namespace
} // namespace tarnwick::test
