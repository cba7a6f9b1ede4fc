// The machine's drive book against real mounts, made in the test program's
// own mount namespace (see ScratchMount) under a /media of its own: a volume
// mounted or unmounted is seen at the next question, read once, and never
// served stale.
#include "fs/DriveBook.h"
#include "fs/LocalFileSystem.h"
#include "tests/support/ScratchMount.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace tarnwick::test {
namespace {

// The letter of the drive at `root` in the book's table, or 0.
char LetterAt(DriveBook& book, const std::string& root, bool* mounted = nullptr)
{
    for (const DriveEntry& drive : *book.Current()) {
        if (drive.Root == root) {
            if (mounted)
                *mounted = drive.Mounted;
            return drive.Letter;
        }
    }
    return 0;
}

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TEST(DriveBookMountTest, AVolumeMountedOrUnmountedIsSeenAtTheNextQuestionAndReadOnce)
{
    ScratchMount media("/media", "tmpfs", "size=1m");
    if (!media.Mounted())
        GTEST_SKIP() << media.Why();
    // Made in the namespace, so it watches the test's own mount table.
    auto book = std::make_shared<DriveBook>();
    auto fs = LocalFileSystem::Factory(book)();
    fs->Drives();

    auto stick = std::make_unique<ScratchMount>("/media/tarnwick-stick", "tmpfs", "size=1m");
    ASSERT_TRUE(stick->Mounted()) << stick->Why();
    const unsigned reads = book->Reads();
    const char letter = LetterAt(*book, "/media/tarnwick-stick");
    ASSERT_NE(letter, 0);
    const std::string drive(1, letter);
    EXPECT_EQ(book->Reads(), reads + 1);
    // Every question of this moment is answered from that one read.
    EXPECT_TRUE(fs->GetDrive(drive)->IsReady());
    EXPECT_TRUE(fs->VolumeOf(drive + ":\\").Known());
    fs->CreateFolder(drive + ":\\made");
    EXPECT_TRUE(IsFolder("/media/tarnwick-stick/made"));
    EXPECT_TRUE(fs->FolderExists(drive + ":\\made"));
    EXPECT_EQ(LetterAt(*book, "/media/tarnwick-stick"), letter);
    EXPECT_EQ(book->Reads(), reads + 1);

    // Unmounted while the window still refers to it: the letter is held,
    // not ready, at the very next question.
    fs->KeepLetters(drive);
    stick.reset();
    bool mounted = true;
    EXPECT_EQ(LetterAt(*book, "/media/tarnwick-stick", &mounted), letter);
    EXPECT_FALSE(mounted);
    EXPECT_FALSE(fs->GetDrive(drive)->IsReady());
    EXPECT_FALSE(fs->FolderExists(drive + ":\\made"));
    EXPECT_EQ(book->Reads(), reads + 2);

    // Let go of, the letter is free again without another read; a volume
    // mounted now takes it.
    fs->KeepLetters("");
    EXPECT_EQ(LetterAt(*book, "/media/tarnwick-stick"), 0);
    EXPECT_EQ(book->Reads(), reads + 2);
    ScratchMount other("/media/tarnwick-other", "tmpfs", "size=1m");
    ASSERT_TRUE(other.Mounted()) << other.Why();
    EXPECT_EQ(LetterAt(*book, "/media/tarnwick-other"), letter);
    EXPECT_TRUE(fs->GetDrive(drive)->IsReady());
    EXPECT_FALSE(fs->FolderExists(drive + ":\\made"));
}

} // namespace
} // namespace tarnwick::test
