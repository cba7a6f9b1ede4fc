/*
 * Exercises CopyFolder on a real temporary tree: each test lays out entries through m_tree, copies
 * with Windows-style paths through m_fs, and checks the result on disk. The cases cover a whole
 * tree with its links and folder modes, a merge into an existing folder, every way a destination
 * can lie inside the source, and one unreadable file that is skipped while the rest is copied and
 * the error still names it.
 */
#include "tests/fswrite/WriteFixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace tarnwick::test {
namespace {

using CopyFolderTest = WriteTest;

// readlink writes no terminating zero, so the string is built from the byte count it returns; a
// failure yields an empty string.
std::string LinkTarget(const std::string& diskPath)
{
    char target[4096];
    const ssize_t length = readlink(diskPath.c_str(), target, sizeof target);
    return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

TEST_F(CopyFolderTest, CopiesTheTreeWithLinksAsLinks)
{
    m_tree.CreateFile("src/a.txt", "a");
    m_tree.CreateFile("src/sub/b.txt", "b");
    m_tree.CreateDir("src/empty");
    m_tree.CreateFile("src/\xff\xfe-raw.bin", "raw name");
    // Links to themselves, to the parent, to the root and to nothing must each arrive as a link
    // with the same target text; following the parent or root link would reach outside the source.
    m_tree.CreateLink("src/loop", "loop");
    m_tree.CreateLink("src/sub/up", "..");
    m_tree.CreateLink("src/root", "/");
    m_tree.CreateLink("src/dangling", "nowhere");
    m_tree.CreateDir("dst");
    // A non-default folder mode shows that the copy carries permissions, not only contents.
    ASSERT_EQ(chmod(m_tree.Disk("src/sub").c_str(), 0750), 0);

    // The trailing backslash makes dst the folder to copy into, which is why every check below
    // reads under dst/src.
    m_fs.CopyFolder(Win("src"), Win("dst/"));

    EXPECT_EQ(Names("dst/src"), Names("src"));
    EXPECT_EQ(m_tree.ReadFile("dst/src/a.txt"), "a");
    EXPECT_EQ(m_tree.ReadFile("dst/src/sub/b.txt"), "b");
    EXPECT_EQ(m_tree.ReadFile("dst/src/\xff\xfe-raw.bin"), "raw name");
    EXPECT_TRUE(Names("dst/src/empty").empty());
    EXPECT_EQ(Stat("dst/src/sub").st_mode & 07777, 0750u);
    for (const char* link : {"loop", "sub/up", "root", "dangling"}) {
        SCOPED_TRACE(link);
        EXPECT_TRUE(S_ISLNK(Stat(std::string("dst/src/") + link).st_mode));
        EXPECT_EQ(LinkTarget(m_tree.Disk(std::string("dst/src/") + link)),
                  LinkTarget(m_tree.Disk(std::string("src/") + link)));
    }
    // The temporary folder's own clean-up cannot name these.
    unlink(m_tree.Disk("src/\xff\xfe-raw.bin").c_str());
    unlink(m_tree.Disk("dst/src/\xff\xfe-raw.bin").c_str());
}

TEST_F(CopyFolderTest, MergesIntoAnExistingFolder)
{
    m_tree.CreateFile("src/a.txt", "new a");
    m_tree.CreateFile("src/sub/b.txt", "new b");
    // This a.txt starts longer than the new one, 13 bytes against 5, so reading back exactly "new
    // a" shows the old file is truncated, not written over from its start.
    m_tree.CreateFile("dst/src/a.txt", "old a, longer");
    m_tree.CreateFile("dst/src/extra.txt", "only here");
    m_tree.CreateFile("dst/src/sub/c.txt", "only here too");

    m_fs.CopyFolder(Win("src"), Win("dst/"));

    EXPECT_EQ(m_tree.ReadFile("dst/src/a.txt"), "new a");
    EXPECT_EQ(m_tree.ReadFile("dst/src/sub/b.txt"), "new b");
    EXPECT_EQ(m_tree.ReadFile("dst/src/extra.txt"), "only here");
    EXPECT_EQ(m_tree.ReadFile("dst/src/sub/c.txt"), "only here too");
    EXPECT_EQ(Names("dst/src"), (std::vector<std::string>{"a.txt", "extra.txt", "sub"}));
}

// However the destination is spelled, a folder never goes into itself.
TEST_F(CopyFolderTest, RefusesToCopyAFolderIntoItself)
{
    struct Case {
        const char* what;
        std::string destination;
    };
    m_tree.CreateFile("src/sub/b.txt", "b");
    m_tree.CreateLink("alias", "src");
    AddDriveD("src/sub");
    const Case cases[] = {
        {"into itself", "C:\\src\\"},
        {"into its subfolder", "C:\\src\\sub\\"},
        {"through a linked folder", "C:\\alias\\sub\\"},
        {"through another drive letter", "D:\\"},
        {"onto itself", "C:\\"},
        {"onto itself by its own path", "C:\\src"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorOf([&] { m_fs.CopyFolder(Win("src"), c.destination); }), InvalidCall);
        EXPECT_EQ(Names("src"), std::vector<std::string>{"sub"});
        EXPECT_EQ(Names("src/sub"), std::vector<std::string>{"b.txt"});
    }
}

// A bind mount shows a subfolder of the source elsewhere; the destination's
// path then never passes through the source, yet the copy is refused before
// anything is created.
TEST_F(CopyFolderTest, RefusesABindMountAliasOfItsOwnSubfolder)
{
    m_tree.CreateFile("src/a.txt", "a");
    m_tree.CreateFile("src/sub/b.txt", "b");
    // The bind mount shows src/sub again at mnt, so the copy would land in D:\src, which is inside
    // src/sub.
    ScratchMount alias(m_tree.Disk("mnt"), "bind", m_tree.Disk("src/sub"));
    if (!alias.Mounted())
        GTEST_SKIP() << alias.Why();
    AddDriveD("mnt");

    std::string description;
    EXPECT_EQ(ErrorOf([&] { m_fs.CopyFolder(Win("src"), "D:\\"); }, &description), InvalidCall);
    EXPECT_EQ(description, "Invalid procedure call or argument: D:\\src (a folder cannot be copied into itself)");
    EXPECT_EQ(Names("src"), (std::vector<std::string>{"a.txt", "sub"}));
    EXPECT_EQ(Names("src/sub"), std::vector<std::string>{"b.txt"});
}

// A file that cannot be read (the seam stands in for permissions, which root
// ignores) is skipped; the rest is copied and the error names the file.
TEST_F(CopyFolderTest, KeepsGoingPastAnUnreadableFile)
{
    m_tree.CreateFile("src/a.txt", "a");
    m_tree.CreateFile("src/bad.txt", "secret");
    m_tree.CreateFile("src/z/c.txt", "c");
    m_tree.CreateDir("dst");
    // The hook answers EACCES only for opening bad.txt as a source and 0 for every other call, so
    // just that one file fails.
    ScopedFaultHook hook([](FaultPoint point, std::string_view name) {
        return point == FaultPoint::OpenSource && name == "bad.txt" ? EACCES : 0;
    });

    std::string description;
    EXPECT_EQ(ErrorOf([&] { m_fs.CopyFolder(Win("src"), Win("dst/")); }, &description), PermissionDenied);
    EXPECT_EQ(description, "Permission denied: C:\\src\\bad.txt");
    EXPECT_EQ(m_tree.ReadFile("dst/src/a.txt"), "a");
    EXPECT_EQ(m_tree.ReadFile("dst/src/z/c.txt"), "c");
    EXPECT_EQ(Names("dst/src"), (std::vector<std::string>{"a.txt", "z"}));
}

// The same with real permissions, in a child that gave up root.
TEST_F(CopyFolderTest, KeepsGoingPastAFileWithoutReadPermission)
{
    m_tree.CreateFile("src/a.txt", "a");
    m_tree.CreateFile("src/bad.txt", "secret");
    m_tree.CreateDir("dst");
    ASSERT_EQ(chmod(m_tree.Disk("src/bad.txt").c_str(), 0), 0);
    // As root the child will drop to another user, so the top folder, src, dst and a.txt are
    // opened up for it while bad.txt keeps mode 0.
    if (geteuid() == 0) {
        for (const char* path : {"", "src", "dst", "src/a.txt"})
            chmod(m_tree.Disk(path).c_str(), 0777);
        chmod(m_tree.Disk("src/a.txt").c_str(), 0644);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, because once the user is no longer root the group can no longer be
        // changed; exit code 2 tells the parent the drop failed.
        if (getuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
            _exit(2);
        int number = 0;
        std::string description;
        try {
            m_fs.CopyFolder(Win("src"), Win("dst/"));
        } catch (const PlatformError& error) {
            number = error.Number();
            description = error.Description();
        }
        // Everything is folded into the exit code, since expectations recorded in the child never
        // reach the parent's results.
        const bool ok = number == PermissionDenied && description == "Permission denied: C:\\src\\bad.txt"
            && m_tree.ReadFile("dst/src/a.txt") == "a" && !Exists("dst/src/bad.txt");
        // _exit skips atexit handlers and static destructors, so the child does not run the
        // parent's clean-up.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "cannot give up root in a child process";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace tarnwick::test
