#include "tests/fswrite/WriteFixture.h"

#include <filesystem>
#include <memory>

namespace tarnwick::test {
namespace {

// Bind mounts share the device number of the folder around them; the service
// must tell them by their mount identity. Every mount here is made in the
// test program's own mount namespace (see ScratchMount).
using MountIdentityTest = AreaTest;

// A deletion never enters a mount inside the folder, and never deletes a
// folder that is itself a mount point: 5 names the mount point, and what the
// mount shows stays whole. Only the folder's own files go.
TEST_F(MountIdentityTest, DeleteFolderNeverEntersABindMount)
{
    struct Case {
        const char* what;
        const char* mountAt;  // on the drive
        const char* shows;    // relative to the tree
        const char* deleted;  // on the drive
        const char* named;    // the mount point the error names
        std::vector<std::string> gone; // relative to the tree
    };
    const Case cases[] = {
        {"a folder outside the drive, bound inside", "f/m", "outside/keep", "f", "C:\\f\\m",
         {"drive/f/a.txt", "drive/f/sub", "drive/f/sub/b.txt"}},
        {"bound two levels down", "f/sub/m", "outside/keep", "f", "C:\\f\\sub\\m",
         {"drive/f/a.txt", "drive/f/sub/b.txt"}},
        {"another folder of the drive, bound inside", "f/m", "drive/other", "f", "C:\\f\\m",
         {"drive/f/a.txt", "drive/f/sub", "drive/f/sub/b.txt"}},
        {"the folder itself is a mount point", "g", "outside/keep", "g", "C:\\g", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_tree.Disk("drive"));
        m_tree.CreateFile("outside/keep/k.txt", "keep");
        m_tree.CreateFile("outside/keep/deep/k2.txt", "keep");
        m_tree.CreateFile("drive/other/o.txt", "other");
        m_tree.CreateFile("drive/f/a.txt", "a");
        m_tree.CreateFile("drive/f/sub/b.txt", "b");
        m_tree.CreateDir(OnDrive(c.mountAt));
        ScratchMount bind(m_tree.Disk(OnDrive(c.mountAt)), "bind", m_tree.Disk(c.shows));
        if (!bind.Mounted())
            GTEST_SKIP() << bind.Why();
        const Snapshot before = Take();

        std::string description;
        EXPECT_EQ(ErrorOf([&] { m_fs.DeleteFolder(Win(c.deleted)); }, &description), InvalidCall);
        EXPECT_EQ(description, std::string("Invalid procedure call or argument: ") + c.named);
        EXPECT_EQ(Changes(before, Take()), c.gone);
    }
}

// A subfolder of the source shown elsewhere by a bind mount, given as the
// destination (or a folder below it), is the source itself: refused with 5
// before anything is created, wherever the mount is.
TEST_F(MountIdentityTest, CopyFolderRefusesABindMountAliasBeforeCreatingAnything)
{
    struct Case {
        const char* what;
        const char* mountAt; // relative to the tree
        const char* shows;   // relative to the tree
        const char* destination;
    };
    const Case cases[] = {
        {"the alias on the drive", "drive/mnt", "drive/src/sub", "C:\\mnt\\"},
        {"a folder below the alias", "drive/mnt", "drive/src/sub", "C:\\mnt\\deep\\"},
        {"an alias of a deeper folder", "drive/mnt", "drive/src/sub/deep", "C:\\mnt\\"},
        {"an alias of the source itself", "drive/mnt", "drive/src", "C:\\mnt\\"},
        {"the alias as another drive's root", "outside/mnt", "drive/src/sub", "D:\\"},
        {"below an alias outside the drive", "outside/mnt", "drive/src/sub", "D:\\deep\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_tree.CreateFile("drive/src/a.txt", "a");
        m_tree.CreateFile("drive/src/sub/b.txt", "b");
        m_tree.CreateFile("drive/src/sub/deep/c.txt", "c");
        m_tree.CreateFile("outside/o.txt", "o");
        ScratchMount bind(m_tree.Disk(c.mountAt), "bind", m_tree.Disk(c.shows));
        if (!bind.Mounted())
            GTEST_SKIP() << bind.Why();
        if (std::string(c.mountAt) == "outside/mnt")
            AddDriveD("outside/mnt");
        const Snapshot before = Take();

        std::string description;
        EXPECT_EQ(ErrorOf([&] { m_fs.CopyFolder(Win("src"), c.destination); }, &description), InvalidCall);
        EXPECT_NE(description.find("(a folder cannot be copied into itself)"), std::string::npos) << description;
        EXPECT_EQ(Changes(before, Take()), std::vector<std::string>{});
        m_drives.resize(2);
        m_fs.Drives();
    }
}

// The search behind that refusal looks for the alias among the source's own
// folders; a bind mount of a folder from elsewhere still takes the copy.
TEST_F(MountIdentityTest, CopyFolderIntoABindMountOfAnotherFolder)
{
    m_tree.CreateFile("drive/src/a.txt", "a");
    m_tree.CreateFile("drive/src/sub/b.txt", "b");
    m_tree.CreateDir("outside/target");
    ScratchMount bind(m_tree.Disk("drive/mnt"), "bind", m_tree.Disk("outside/target"));
    if (!bind.Mounted())
        GTEST_SKIP() << bind.Why();
    const Snapshot before = Take();

    m_fs.CopyFolder(Win("src"), "C:\\mnt\\");

    // The copy shows both where it was written and in the folder bound there.
    EXPECT_EQ(Changes(before, Take()),
              (std::vector<std::string>{"drive/mnt/src", "drive/mnt/src/a.txt", "drive/mnt/src/sub",
                                        "drive/mnt/src/sub/b.txt", "outside/target/src", "outside/target/src/a.txt",
                                        "outside/target/src/sub", "outside/target/src/sub/b.txt"}));
    EXPECT_EQ(m_tree.ReadFile("outside/target/src/sub/b.txt"), "b");
}

} // namespace
} // namespace tarnwick::test
