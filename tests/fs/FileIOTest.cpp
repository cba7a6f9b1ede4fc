/*
 * Tests the local file system's binary and text file handles, opened by drive-letter paths in a
 * temporary tree. Binary handles take positions counted from 1, read up to the file's current end,
 * and show written bytes before Close. Failed opens raise a PlatformError with a set number, and
 * pipes and device links are refused. Text input accepts LF, CR LF or CR as a line end. Text
 * output leaves the old file in place until Commit, then keeps its mode and any link to it.
 */
#include "common/PlatformError.h"
#include "fs/LocalFileSystem.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace tarnwick {
namespace {

using test::TempTree;

class FileIO : public ::testing::Test {
protected:
    TempTree tree;
    // Members are built in order of declaration, so tree exists before this lambda can ask it for
    // drives.
    LocalFileSystem fs{[this] { return tree.Drives(); }};
};

TEST_F(FileIO, BinaryReadsStopAtTheRealEndOfTheFile)
{
    std::string bytes;
    // 70000 bytes is more than 65536, so position 65537 lies in the second read window; the cast
    // wraps i * 7 into a repeating byte pattern.
    for (int i = 0; i < 70000; ++i)
        bytes += static_cast<char>(i * 7);
    tree.CreateFile("data.bin", bytes);
    auto file = fs.OpenBinary("C:\\data.bin", BinaryAccess::Read);

    std::uint8_t byte = 0;
    // Positions start at 1: position 1 is bytes[0] and position 65537 is bytes[65536].
    ASSERT_TRUE(file->ReadByte(1, byte));
    EXPECT_EQ(byte, static_cast<std::uint8_t>(bytes[0]));
    ASSERT_TRUE(file->ReadByte(65537, byte)); // across the read window
    EXPECT_EQ(byte, static_cast<std::uint8_t>(bytes[65536]));

    // The file grows after it was opened: reads follow the real end, not a size taken earlier.
    tree.CreateFile("data.bin", bytes + "tail");
    std::vector<std::uint8_t> buffer(100);
    // Position 70001 is the first byte after the original 70000, so only the 4 bytes of "tail"
    // come back out of the 100 asked for, and the length becomes 70004.
    EXPECT_EQ(file->Read(70001, buffer.data(), buffer.size()), 4u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), "tail");
    EXPECT_TRUE(file->Eof());
    // 70005 is one past the new end, so nothing is read.
    EXPECT_FALSE(file->ReadByte(70005, byte));
    EXPECT_EQ(file->Length(), 70004u);
    file->Close();
}

TEST_F(FileIO, BinaryWritesLandAtTheirPositions)
{
    tree.CreateFile("out.bin", "old contents that must go");
    auto out = fs.OpenBinary("C:\\out.bin", BinaryAccess::WriteNew);
    // Byte n is 'a' + n % 26, so positions 1 and 2 hold 'b' and 'c', and 5 and 6 hold 'f' and 'g'.
    // The patch at 3 gives "bcXYfg", and WriteNew leaves no trace of the old 25 bytes.
    for (std::uint64_t position = 1; position <= 5000; ++position)
        out->WriteByte(position, static_cast<std::uint8_t>('a' + position % 26));
    const std::uint8_t patch[] = {'X', 'Y'};
    out->Write(3, patch, 2);
    std::uint8_t byte = 0;
    ASSERT_TRUE(out->ReadByte(4, byte)); // reads see what was written
    EXPECT_EQ(byte, 'Y');
    out->Close();

    const std::string written = tree.ReadFile("out.bin");
    ASSERT_EQ(written.size(), 5000u);
    EXPECT_EQ(written.substr(0, 6), "bcXYfg");
    EXPECT_EQ(written.back(), static_cast<char>('a' + 5000 % 26));
}

TEST_F(FileIO, OpeningFailsWithTheRightNumbers)
{
    tree.CreateDir("Folder");
    const struct {
        const char* path;
        BinaryAccess access;
        int number;
    } cases[] = {
        {"C:\\missing.bin", BinaryAccess::Read, FileNotFound},
        {"C:\\NoFolder\\new.bin", BinaryAccess::WriteNew, FileNotFound},
        {"C:\\Folder", BinaryAccess::Read, PathFileAccessError},
        {"C:\\", BinaryAccess::Read, BadFileName},
        {"A:\\x.bin", BinaryAccess::Read, DiskNotReady},
    };
    // Each path must throw; reaching ADD_FAILURE means the open succeeded.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            fs.OpenBinary(c.path, c.access);
            ADD_FAILURE() << "no error";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.Number(), c.number);
        }
    }
}

TEST_F(FileIO, PipesAndDevicesAreNeverOpened)
{
    // A FIFO with no writer would block a reader, and /dev/zero never ends, so the only passing
    // result is a refusal.
    ASSERT_EQ(mkfifo(tree.Disk("pipe").c_str(), 0644), 0);
    tree.CreateLink("zero", "/dev/zero");
    for (const char* path : {"C:\\pipe", "C:\\zero"}) {
        SCOPED_TRACE(path);
        try {
            fs.OpenBinary(path, BinaryAccess::Read); // must not block or read forever
            ADD_FAILURE() << "opened";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.Number(), PathFileAccessError);
        }
    }
}

TEST_F(FileIO, TextLinesEndInLfCrLfOrCr)
{
    tree.CreateFile("mixed.txt", "one\ntwo\r\nthree\rfour\r\n\r\nlast");
    auto input = fs.OpenTextInput("C:\\mixed.txt");
    std::vector<std::string> lines;
    while (!input->Eof())
        lines.push_back(input->ReadLine());
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four", "", "last"}));
    // Reading again once Eof is true throws instead of returning an empty line.
    EXPECT_THROW(input->ReadLine(), PlatformError);

    tree.CreateFile("empty.txt");
    EXPECT_TRUE(fs.OpenTextInput("C:\\empty.txt")->Eof());

    // A CR LF split across the read buffer is still one line end.
    std::string big(64 * 1024 - 1, 'x');
    // The 65535 x's put the CR in the last byte of a 64 KiB block and the LF in the first byte of
    // the next.
    tree.CreateFile("split.txt", big + "\r\nnext");
    auto split = fs.OpenTextInput("C:\\split.txt");
    EXPECT_EQ(split->ReadLine(), big);
    EXPECT_EQ(split->ReadLine(), "next");
    EXPECT_TRUE(split->Eof());
}

TEST_F(FileIO, TextOutputReplacesTheFileOnlyOnCommit)
{
    const std::string disk = tree.CreateFile("notes.txt", "old");
    chmod(disk.c_str(), 0640);
    {
        auto output = fs.OpenTextOutput("C:\\notes.txt");
        output->Write("new text\r\n");
        EXPECT_EQ(tree.ReadFile("notes.txt"), "old");
        // Abandoned without a commit: the old file stays and no temporary is left.
    }
    EXPECT_EQ(tree.ReadFile("notes.txt"), "old");

    auto output = fs.OpenTextOutput("C:\\notes.txt");
    output->Write("new text\r\n");
    output->Commit();
    EXPECT_EQ(tree.ReadFile("notes.txt"), "new text\r\n");
    struct stat info {};
    ASSERT_EQ(stat(disk.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // Saving through a link writes the file it points to and keeps the link.
    tree.CreateLink("alias.txt", "notes.txt");
    auto viaLink = fs.OpenTextOutput("C:\\alias.txt");
    viaLink->Write("through the link");
    viaLink->Commit();
    EXPECT_EQ(tree.ReadFile("notes.txt"), "through the link");
    ASSERT_EQ(lstat(tree.Disk("alias.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));

    int entries = 0;
    // The folder should hold exactly two entries, which shows that no temporary file was left
    // behind.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(tree.Root()))
        ++entries;
    EXPECT_EQ(entries, 2); // notes.txt and alias.txt, no temporary left behind
}

} // namespace
} // namespace tarnwick
