/*
 * Tests DeleteFile and DeleteFolder on a real temporary tree. Each test lays out entries, deletes
 * through m_fs with Windows-style paths, and checks what is left along with the error number and,
 * where it matters, the full description naming the entry that stopped the deletion. Failures come
 * from file modes, a fault hook that makes one removal fail, and scratch mounts inside the folder,
 * which are skipped when the process cannot mount.
 */
#include "tests/fswrite/WriteFixture.h"

#include <unistd.h>

namespace tarnwick::test {
namespace {

using DeleteTest = WriteTest;

TEST_F(DeleteTest, DeleteFileRefusesAReadOnlyFileUnlessForced)
{
    m_tree.CreateFile("a/ro.txt", "keep");
    m_tree.CreateFile("a/rw.txt", "go");
    ASSERT_EQ(chmod(m_tree.Disk("a/ro.txt").c_str(), 0444), 0);

    std::string description;
    EXPECT_EQ(ErrorOf([&] { m_fs.DeleteFile(Win("a/ro.txt")); }, &description), PermissionDenied);
    EXPECT_EQ(description, "Permission denied: C:\\a\\ro.txt");
    EXPECT_TRUE(Exists("a/ro.txt"));

    m_fs.DeleteFile(Win("a/rw.txt"));
    // The second argument forces the deletion of a read-only file.
    m_fs.DeleteFile(Win("a/ro.txt"), true);
    EXPECT_TRUE(Names("a").empty());
}

TEST_F(DeleteTest, DeleteFileOfWhatIsNoFile)
{
    m_tree.CreateDir("a/folder");
    m_tree.CreateLink("a/link", "folder");
    // A missing file, a folder and a link to a folder all count as no file, and nothing is
    // removed.
    for (const char* path : {"a/none.txt", "a/folder", "a/link"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ErrorOf([&] { m_fs.DeleteFile(Win(path)); }), FileNotFound);
    }
    EXPECT_EQ(Names("a"), (std::vector<std::string>{"folder", "link"}));
}

TEST_F(DeleteTest, DeleteFolderRemovesEverythingReadOnlyIncluded)
{
    m_tree.CreateFile("f/a.txt", "a");
    m_tree.CreateFile("f/ro.txt", "ro");
    m_tree.CreateFile("f/locked/b.txt", "b");
    m_tree.CreateDir("f/empty");
    ASSERT_EQ(chmod(m_tree.Disk("f/ro.txt").c_str(), 0444), 0);
    ASSERT_EQ(chmod(m_tree.Disk("f/locked/b.txt").c_str(), 0444), 0);
    // Without write permission on locked, b.txt cannot be unlinked by a user other than root until
    // that folder's mode changes, so passing needs the deletion to get past a folder's mode as
    // well as a file's.
    ASSERT_EQ(chmod(m_tree.Disk("f/locked").c_str(), 0555), 0);

    m_fs.DeleteFolder(Win("f"));
    EXPECT_FALSE(Exists("f"));
}

TEST_F(DeleteTest, DeleteFolderWithoutForceLeavesReadOnlyFiles)
{
    m_tree.CreateFile("f/a.txt", "a");
    m_tree.CreateFile("f/ro.txt", "ro");
    ASSERT_EQ(chmod(m_tree.Disk("f/ro.txt").c_str(), 0444), 0);

    std::string description;
    EXPECT_EQ(ErrorOf([&] { m_fs.DeleteFolder(Win("f"), false); }, &description), PermissionDenied);
    EXPECT_EQ(description, "Permission denied: C:\\f\\ro.txt");
    // Without force only the read-only file stays, and so does f, since it is not empty.
    EXPECT_EQ(Names("f"), std::vector<std::string>{"ro.txt"});
}

// Links inside the tree, and the folder given itself being a link, are
// removed as links: nothing they point to is touched.
TEST_F(DeleteTest, DeleteFolderNeverFollowsALinkOutOfTheTree)
{
    m_tree.CreateFile("outside/keep.txt", "keep");
    m_tree.CreateFile("outside/deeper/keep2.txt", "keep");
    m_tree.CreateFile("f/a.txt", "a");
    m_tree.CreateLink("f/folderlink", "../outside");
    m_tree.CreateLink("f/sub/filelink", "../../outside/keep.txt");
    m_tree.CreateLink("f/rootlink", "/");
    // toplink is itself a link to a folder; deleting it removes just the link.
    m_tree.CreateLink("toplink", "outside");

    m_fs.DeleteFolder(Win("f"));
    EXPECT_FALSE(Exists("f"));
    m_fs.DeleteFolder(Win("toplink"));
    EXPECT_FALSE(Exists("toplink"));

    EXPECT_EQ(m_tree.ReadFile("outside/keep.txt"), "keep");
    EXPECT_EQ(m_tree.ReadFile("outside/deeper/keep2.txt"), "keep");
}

TEST_F(DeleteTest, DeleteFolderRefusesADrivesRoot)
{
    m_tree.CreateFile("d/keep.txt", "keep");
    AddDriveD("d");
    // C:\d is D's root under another name, and C:\d\.. comes back to C's root.
    for (const char* path : {"C:\\", "D:\\", "C:\\d", "C:\\d\\.."}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ErrorOf([&] { m_fs.DeleteFolder(path); }), InvalidCall);
    }
    EXPECT_EQ(m_tree.ReadFile("d/keep.txt"), "keep");
}

// What cannot be removed (the seam stands in for a busy or protected file)
// stays; everything else goes and the error names the file.
TEST_F(DeleteTest, DeleteFolderKeepsGoingPastWhatItCannotRemove)
{
    m_tree.CreateFile("f/a.txt", "a");
    m_tree.CreateFile("f/m/stuck.txt", "stuck");
    m_tree.CreateFile("f/m/b.txt", "b");
    m_tree.CreateFile("f/z/c.txt", "c");
    ScopedFaultHook hook([](FaultPoint point, std::string_view name) {
        return point == FaultPoint::Remove && name == "stuck.txt" ? EBUSY : 0;
    });

    std::string description;
    // Only a nonzero error number is expected here; the description carries the check.
    EXPECT_NE(ErrorOf([&] { m_fs.DeleteFolder(Win("f")); }, &description), 0);
    EXPECT_EQ(description, "Path/File access error: C:\\f\\m\\stuck.txt");
    // a.txt, m/b.txt and z are gone; m stays because stuck.txt is still in it.
    EXPECT_EQ(Names("f"), std::vector<std::string>{"m"});
    EXPECT_EQ(Names("f/m"), std::vector<std::string>{"stuck.txt"});
}

// A volume mounted inside the folder keeps its files: the deletion stops at
// the mount point and names it.
TEST_F(DeleteTest, DeleteFolderLeavesAVolumeMountedInside)
{
    m_tree.CreateFile("f/a.txt", "a");
    ScratchMount volume(m_tree.Disk("f/volume"), "tmpfs", "size=64k");
    if (!volume.Mounted())
        GTEST_SKIP() << volume.Why();
    m_tree.CreateFile("f/volume/keep.txt", "keep");

    std::string description;
    EXPECT_EQ(ErrorOf([&] { m_fs.DeleteFolder(Win("f")); }, &description), InvalidCall);
    EXPECT_EQ(description, "Invalid procedure call or argument: C:\\f\\volume");
    EXPECT_EQ(m_tree.ReadFile("f/volume/keep.txt"), "keep");
    // a.txt is gone while the mount point and the volume's file remain.
    EXPECT_EQ(Names("f"), std::vector<std::string>{"volume"});
}

// A folder mounted inside itself would lead the walk round for ever.
TEST_F(DeleteTest, DeleteFolderStopsAtAFolderMountedInsideItself)
{
    m_tree.CreateFile("f/a.txt", "a");
    // Binding f onto its own subfolder loop makes f contain itself again at every level.
    ScratchMount loop(m_tree.Disk("f/loop"), "bind", m_tree.Disk("f"));
    if (!loop.Mounted())
        GTEST_SKIP() << loop.Why();

    std::string description;
    EXPECT_NE(ErrorOf([&] { m_fs.DeleteFolder(Win("f")); }, &description), 0);
    // Only the mount point's path must appear in the message.
    EXPECT_NE(description.find("C:\\f\\loop"), std::string::npos) << description;
}

TEST_F(DeleteTest, DeleteFolderOfAMissingFolderOrAFile)
{
    m_tree.CreateFile("file.txt", "x");
    EXPECT_EQ(ErrorOf([&] { m_fs.DeleteFolder(Win("none")); }), PathNotFound);
    // A file given to DeleteFolder is reported as a missing path and left in place.
    EXPECT_EQ(ErrorOf([&] { m_fs.DeleteFolder(Win("file.txt")); }), PathNotFound);
    EXPECT_TRUE(Exists("file.txt"));
}

} // namespace
} // namespace tarnwick::test
