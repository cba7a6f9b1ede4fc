// A file that reads shorter than it was when its paste began (a share that
// lists it longer than it reads) or that grows while it is pasted gives no
// copy: the paste fails with 62, nothing stands under the copy's name, and a
// file the user agreed to replace stays as it was.
#include "tests/fileops/FileOpsFixture.h"

#include "fs/FaultSeam.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>

namespace tarnwick::test {
namespace {

using ChangingSourcePasteTest = FileOpsTest;

enum class Source { ReadsShort, Grows };

const std::string Grown = "appended by another program";

// Through the fault seam, the source of the copy named `name` misbehaves
// under the paste's reads (blocks of 1 MiB): one that reads short ends after
// its first read; one that grows has another program append to it (at
// `path`) at its first read. The hook runs on the paste's own thread.
class MisbehavingSource {
public:
    MisbehavingSource(Source how, std::string name, std::string path)
        : m_hook([this, how, name = std::move(name), path = std::move(path)](FaultPoint point,
                                                                            std::string_view diskName) {
              if (point != FaultPoint::SourceEnds || diskName != name)
                  return 0;
              const int read = ++m_reads;
              if (how == Source::ReadsShort)
                  return read > 1 ? ENODATA : 0;
              if (read == 1)
                  std::ofstream(path, std::ios::binary | std::ios::app) << Grown;
              return 0;
          })
    {
    }
    int Reads() const { return m_reads.load(); }

private:
    std::atomic<int> m_reads{0};
    ScopedFaultHook m_hook;
};

TEST_F(ChangingSourcePasteTest, ASourceThatReadsShortOrGrowsLeavesNothing)
{
    struct Case {
        const char* what;
        Source how;
        bool thereBefore; // a file the user agreed to replace
    };
    const Case cases[] = {
        {"reads short, onto a free name", Source::ReadsShort, false},
        {"reads short, over a file agreed to replace", Source::ReadsShort, true},
        {"grows, onto a free name", Source::Grows, false},
        {"grows, over a file agreed to replace", Source::Grows, true},
    };
    const std::string contents(3 << 20, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files.CreateFile("Src/big.bin", contents);
        std::filesystem::remove_all(files.Disk("Dst"));
        files.CreateDir("Dst");
        if (c.thereBefore)
            files.CreateFile("Dst/big.bin", "old contents the user agreed to lose");
        Start();
        CopyFileOf("C:\\Src", "C:\\Src\\big.bin");
        Open("C:\\Dst");
        desktop.Messages.clear();
        desktop.MsgAnswers = {MsgResult::Yes};
        TakeSnapshots();

        MisbehavingSource source(c.how, "big.bin", files.Disk("Src/big.bin"));
        main->PasteBut_MouseUp(1, 0);
        FinishJobs(*main);
        ASSERT_GT(source.Reads(), 0);
        ASSERT_FALSE(desktop.Messages.empty());
        EXPECT_EQ(desktop.Messages.back().Prompt,
                  "Tarnwick couldn't paste there. Here's ther error: Input past end of file: C:\\Src\\big.bin (62)");
        // Nothing of the copy: the target folder as it was, the source as
        // the other program left it.
        auto expected = driveBefore;
        if (c.how == Source::Grows)
            expected["Src/big.bin"] = contents + Grown;
        EXPECT_EQ(DriveNow(), expected);
        ExpectOutsideUnchanged();
    }
}

} // namespace
} // namespace tarnwick::test
