/*
 * Copies with CopyFile and CopyFolder and then checks attributes, link counts and owners on disk.
 * Each test runs in the AreaTest fixture, where the C: drive's root lies at the tree's drive
 * folder: m_fs is given paths through Win while checks read paths under drive/. Where the whole
 * tree is compared, a snapshot is taken with Take before the copy, and Changes against a second
 * snapshot is expected to list exactly the entries the copy created, in sorted order. Tests that
 * need attribute support, mounts or root skip themselves when the system lacks it.
 */
#include "tests/fswrite/WriteFixture.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>

namespace tarnwick::test {
namespace {

// What a copy keeps besides the bytes: extended attributes on files and
// folders, the names of one file as names of one copy, and, for root, the
// owner and group.
using IdentityCopyTest = AreaTest;

// lgetxattr reads the attribute of a link itself, not its target; the 8192-byte buffer holds the
// 3000-byte attribute below, and "(none)" for a failure keeps a missing attribute apart from one
// whose value is empty.
std::string Xattr(const std::string& diskPath, const char* name)
{
    std::string value(8192, '\0');
    const ssize_t length = lgetxattr(diskPath.c_str(), name, value.data(), value.size());
    if (length < 0)
        return "(none)";
    value.resize(static_cast<std::size_t>(length));
    return value;
}

bool SetXattr(const std::string& diskPath, const char* name, const std::string& value)
{
    // Flags 0 create the attribute or replace its value; the result is false when the file system
    // refuses it.
    return lsetxattr(diskPath.c_str(), name, value.data(), value.size(), 0) == 0;
}

// Attributes a user sets (a comment, a download's origin, one longer than a
// small buffer) and one only root may set.
const std::pair<const char*, std::string> UserAttributes[] = {
    {"user.comment", "a note"},
    {"user.xdg.origin.url", "https://example.org/file"},
    {"user.long", std::string(3000, 'x')},
    {"user.empty", ""},
};

TEST_F(IdentityCopyTest, ExtendedAttributesTravelWithFilesAndFolders)
{
    struct Case {
        const char* what;
        std::function<void(LocalFileSystem&)> copy;
        std::vector<std::pair<std::string, std::string>> arrivals; // source and copy, relative to drive/
    };
    const Case cases[] = {
        {"CopyFile", [](LocalFileSystem& fs) { fs.CopyFile("C:\\src\\f.txt", "C:\\dst\\"); }, {{"src/f.txt", "dst/f.txt"}}},
        {"CopyFolder", [](LocalFileSystem& fs) { fs.CopyFolder("C:\\src", "C:\\dst\\"); },
         {{"src", "dst/src"}, {"src/f.txt", "dst/src/f.txt"}, {"src/sub", "dst/src/sub"},
          {"src/sub/g.txt", "dst/src/sub/g.txt"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh drive folder, so the second case does not find the first
        // one's copies.
        std::filesystem::remove_all(m_tree.Disk("drive"));
        m_tree.CreateFile("outside/o.txt", "outside");
        m_tree.CreateFile("drive/src/f.txt", "f");
        m_tree.CreateFile("drive/src/sub/g.txt", "g");
        m_tree.CreateDir("drive/dst");
        for (const auto& [from, to] : c.arrivals) {
            for (const auto& [name, value] : UserAttributes) {
                // A refused user attribute skips the whole test, as the file system cannot hold
                // what is to be checked.
                if (!SetXattr(m_tree.Disk(OnDrive(from)), name, value)) {
                    GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
                }
            }
            // The trusted namespace is open only to a process with CAP_SYS_ADMIN, so it is set and
            // checked only as root, and the result of setting it is not looked at.
            if (geteuid() == 0)
                SetXattr(m_tree.Disk(OnDrive(from)), "trusted.tag", "root's own");
        }
        const Snapshot before = Take();

        c.copy(m_fs);

        std::vector<std::string> expected;
        for (const auto& [from, to] : c.arrivals) {
            expected.push_back(OnDrive(to));
            for (const auto& [name, value] : UserAttributes)
                EXPECT_EQ(Xattr(m_tree.Disk(OnDrive(to)), name), value) << to << " " << name;
            if (geteuid() == 0) {
                EXPECT_EQ(Xattr(m_tree.Disk(OnDrive(to)), "trusted.tag"), "root's own") << to;
            }
        }
        // The arrivals are sorted before the comparison, so Changes is expected to report in
        // sorted order.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Changes(before, Take()), expected);
    }
}

// Three names of one file inside the copied folder arrive as one file with
// three names; a fourth name outside the folder is not part of the copy.
TEST_F(IdentityCopyTest, HardLinksInsideTheFolderStayOneFile)
{
    m_tree.CreateFile("drive/src/a.txt", "shared");
    m_tree.CreateFile("drive/src/single.txt", "alone");
    m_tree.CreateDir("drive/src/sub/deeper");
    ASSERT_EQ(link(m_tree.Disk("drive/src/a.txt").c_str(), m_tree.Disk("drive/src/sub/b.txt").c_str()), 0);
    ASSERT_EQ(link(m_tree.Disk("drive/src/a.txt").c_str(), m_tree.Disk("drive/src/sub/deeper/c.txt").c_str()), 0);
    ASSERT_EQ(link(m_tree.Disk("drive/src/a.txt").c_str(), m_tree.Disk("outside/d.txt").c_str()), 0);
    m_tree.CreateDir("drive/dst");
    const Snapshot before = Take();

    m_fs.CopyFolder(Win("src"), Win("dst/"));

    const std::vector<std::string> expected = {
        "drive/dst/src", "drive/dst/src/a.txt", "drive/dst/src/single.txt", "drive/dst/src/sub",
        "drive/dst/src/sub/b.txt", "drive/dst/src/sub/deeper", "drive/dst/src/sub/deeper/c.txt"};
    EXPECT_EQ(Changes(before, Take()), expected);
    const struct stat a = Stat("drive/dst/src/a.txt");
    // Three names, not four: only the names inside the source folder join the copy's file.
    EXPECT_EQ(a.st_nlink, 3u);
    EXPECT_EQ(Stat("drive/dst/src/sub/b.txt").st_ino, a.st_ino);
    EXPECT_EQ(Stat("drive/dst/src/sub/deeper/c.txt").st_ino, a.st_ino);
    EXPECT_NE(a.st_ino, Stat("drive/src/a.txt").st_ino) << "a copy, not a name of the source";
    EXPECT_EQ(m_tree.ReadFile("drive/dst/src/sub/deeper/c.txt"), "shared");
    EXPECT_EQ(Stat("drive/dst/src/single.txt").st_nlink, 1u);
    // The source file keeps its four names: a.txt, sub/b.txt, sub/deeper/c.txt and outside/d.txt.
    EXPECT_EQ(Stat("drive/src/a.txt").st_nlink, 4u) << "the source's names are untouched";

    // Copied again onto itself as a merge: the names stay one file.
    m_fs.CopyFolder(Win("src"), Win("dst/"));
    // After the merge the count is still 3, so the second copy neither adds names to the file nor
    // splits them into separate files.
    EXPECT_EQ(Stat("drive/dst/src/a.txt").st_nlink, 3u);
    EXPECT_EQ(Stat("drive/dst/src/sub/b.txt").st_ino, Stat("drive/dst/src/a.txt").st_ino);
}

// As root a copy keeps owner and group, on files, folders and links alike.
TEST_F(IdentityCopyTest, RootKeepsOwnerAndGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give files to another user";
    m_tree.CreateFile("drive/src/f.txt", "f");
    m_tree.CreateLink("drive/src/link", "f.txt");
    m_tree.CreateDir("drive/dst");
    // lchown changes the link itself; chown would follow it to f.txt.
    for (const char* name : {"drive/src", "drive/src/f.txt", "drive/src/link"})
        ASSERT_EQ(lchown(m_tree.Disk(name).c_str(), 4321, 8765), 0);
    ASSERT_EQ(chmod(m_tree.Disk("drive/src/f.txt").c_str(), 04755), 0);
    m_tree.CreateFile("drive/single.txt", "s");
    ASSERT_EQ(chown(m_tree.Disk("drive/single.txt").c_str(), 4321, 8765), 0);

    m_fs.CopyFolder(Win("src"), Win("dst/"));
    // CopyFile is checked too, with a lone file copied next to the folder.
    m_fs.CopyFile(Win("single.txt"), Win("dst/"));

    for (const char* name : {"drive/dst/src", "drive/dst/src/f.txt", "drive/dst/src/link", "drive/dst/single.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Stat(name).st_uid, 4321u);
        EXPECT_EQ(Stat(name).st_gid, 8765u);
    }
    EXPECT_EQ(Stat("drive/dst/src/f.txt").st_mode & 07777, 04755u) << "set after the owner, so it stays";
}

// A volume without extended attributes (FAT, or ramfs where the kernel has
// no FAT) takes the copy all the same.
TEST_F(IdentityCopyTest, AVolumeWithoutAttributesStillTakesTheCopy)
{
    m_tree.CreateFile("drive/src/f.txt", "f");
    m_tree.CreateFile("drive/src/sub/g.txt", "g");
    for (const char* name : {"drive/src", "drive/src/f.txt", "drive/src/sub"}) {
        if (!SetXattr(m_tree.Disk(name), "user.comment", "dropped there")) {
            GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
        }
    }
    // Records whether either volume type could be mounted, so the test is only skipped when
    // neither could.
    bool tried = false;
    for (const char* type : {"vfat", "ramfs"}) {
        SCOPED_TRACE(type);
        std::filesystem::remove_all(m_tree.Disk("drive/plain"));
        m_tree.CreateDir("drive/plain");
        // Empty options: each type is mounted with its defaults.
        ScratchMount plain(m_tree.Disk("drive/plain"), type, "");
        if (!plain.Mounted()) {
            // A note and continue, since GTEST_SKIP would end the whole test before the other type
            // is tried.
            std::printf("skipped %s: %s\n", type, plain.Why().c_str());
            continue;
        }
        tried = true;
        const Snapshot before = Take();

        m_fs.CopyFile(Win("src/f.txt"), Win("plain/"));
        m_fs.CopyFolder(Win("src"), Win("plain/"));

        const std::vector<std::string> expected = {"drive/plain/f.txt", "drive/plain/src", "drive/plain/src/f.txt",
                                                   "drive/plain/src/sub", "drive/plain/src/sub/g.txt"};
        // Exactly the five entries arrive, so attributes the volume cannot hold are dropped
        // without losing any file or folder.
        EXPECT_EQ(Changes(before, Take()), expected);
        EXPECT_EQ(m_tree.ReadFile("drive/plain/src/sub/g.txt"), "g");
    }
    if (!tried)
        GTEST_SKIP() << "neither a FAT image nor a ramfs could be mounted here";
}

} // namespace
} // namespace tarnwick::test
