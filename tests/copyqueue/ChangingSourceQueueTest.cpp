// A queued copy whose source reads fewer bytes than it had when the copy
// began (a share that lists a file longer than it reads), reads on past
// that size, or grows while it is copied fails its job with 62 and leaves
// nothing: no copy under the name, no partial copy beside it, and a file it
// was to replace as it was.
#include "tests/copyqueue/QueueFixture.h"

#include "copyqueue/CopyEngine.h"
#include "fs/FaultSeam.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

namespace tarnwick::test {
namespace {

constexpr std::size_t Block = Copy::BlockSize;

using ChangingSourceQueueTest = QueueTest;

enum class Source { ReadsShort, Grows };

const std::string Grown = "appended by another program";

TEST_F(ChangingSourceQueueTest, ASourceThatReadsShortOrGrowsFailsTheJobAndLeavesNothing)
{
    struct Case {
        const char* what;
        Source how;
        bool over; // a file of that name is there, to be replaced
        const char* says;
    };
    const Case cases[] = {
        {"reads short", Source::ReadsShort, false, ": Input past end of file (62)"},
        {"reads short, over a file", Source::ReadsShort, true, ": Input past end of file (62)"},
        {"grows", Source::Grows, false, ": C:\\src\\f.bin changed while it was copied, so no copy was kept."},
        {"grows, over a file", Source::Grows, true, ": C:\\src\\f.bin changed while it was copied, so no copy was kept."},
    };
    const std::string data = Pattern(200 * Block, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(m_tree.Disk("drive/dst/f.bin"));
        const std::string source = m_tree.CreateFile("drive/src/f.bin", data);
        if (c.over)
            m_tree.CreateFile("drive/dst/f.bin", "the old one");
        m_desktop.Messages.clear();
        const auto before = Snapshot();

        // The copy's reads run on its job's thread. A source that reads
        // short ends after its first block; one that grows has another
        // program append to it at its first read.
        std::atomic<int> reads{0};
        ScopedSharedFaultHook hook([&](FaultPoint point, std::string_view name) {
            if (point != FaultPoint::SourceEnds || name != "f.bin")
                return 0;
            const int read = ++reads;
            if (c.how == Source::ReadsShort)
                return read > 1 ? ENODATA : 0;
            if (read == 1)
                std::ofstream(source, std::ios::binary | std::ios::app) << Grown;
            return 0;
        });
        Copy job(Factory(), m_desktop);
        job.SourcePath("C:\\src\\f.bin");
        job.DestPath("C:\\dst\\\\");
        RunCopy(job);

        EXPECT_GT(reads.load(), 1);
        EXPECT_EQ(job.Status(), 2);
        ASSERT_EQ(m_desktop.Messages.size(), 1u);
        EXPECT_EQ(m_desktop.Messages[0], std::string("Could not copy C:\\src\\f.bin to C:\\dst\\f.bin") + c.says);
        const auto grown = c.how == Source::Grows ? std::optional<std::string>(data + Grown) : std::nullopt;
        EXPECT_TRUE(Snapshot() == (grown ? With(before, {{"drive/src/f.bin", grown}}) : before));
    }
}

// A file on a share that lists it shorter than it reads: its size and time
// stay as they were, but bytes go on past that size.
class ListedShorter final : public BinaryFile {
public:
    ListedShorter(std::unique_ptr<BinaryFile> inner, std::uint64_t listed)
        : m_inner(std::move(inner))
        , m_listed(listed)
    {
    }
    std::size_t Read(std::uint64_t position, std::uint8_t* buffer, std::size_t count) override
    {
        return m_inner->Read(position, buffer, count);
    }
    bool ReadByte(std::uint64_t position, std::uint8_t& byte) override { return m_inner->ReadByte(position, byte); }
    void Write(std::uint64_t position, const std::uint8_t* buffer, std::size_t count) override
    {
        m_inner->Write(position, buffer, count);
    }
    void WriteByte(std::uint64_t position, std::uint8_t byte) override { m_inner->WriteByte(position, byte); }
    bool Eof() const override { return m_inner->Eof(); }
    std::uint64_t Length() override { return m_listed; }
    void Close() override { m_inner->Close(); }
    std::size_t CopyTo(BinaryFile& target, std::uint64_t position, std::size_t count) override
    {
        return m_inner->CopyTo(target, position, count);
    }
    void GiveIdentityTo(BinaryFile& target) override { m_inner->GiveIdentityTo(target); }
    bool ChangedSinceOpened() override { return false; }

private:
    std::unique_ptr<BinaryFile> m_inner;
    std::uint64_t m_listed;
};

TEST_F(ChangingSourceQueueTest, ASourceThatReadsOnPastItsListedSizeIsNotCopied)
{
    const std::string data = Pattern(20 * Block, 5);
    m_tree.CreateFile("drive/src/f.bin", data);
    const auto before = Snapshot();
    const std::unique_ptr<FileSystemService> service = Factory()();
    {
        CopyEngine engine(std::make_unique<ListedShorter>(service->OpenBinary("C:\\src\\f.bin", BinaryAccess::Read),
                                                          12 * Block),
                          service->OpenBinary("C:\\dst\\f.bin", BinaryAccess::ReplaceResumable), 12 * Block, true);
        engine.Run(false);
        EXPECT_EQ(engine.Result(), CopyEngine::Outcome::Failed);
        EXPECT_TRUE(engine.SourceChanged());
        EXPECT_EQ(engine.FailureText(), "Input past end of file (62)");
    }
    EXPECT_TRUE(Snapshot() == before);
}

} // namespace
} // namespace tarnwick::test
