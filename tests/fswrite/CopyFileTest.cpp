/*
 * Tests CopyFile on a temporary tree by making files with m_tree, copying them with m_fs.CopyFile
 * through Windows-style paths from Win, and checking the disk with ReadFile, Stat and Names. A
 * copy keeps the contents, mode, modified time and the user.DOSATTRIB attribute. Errors cover
 * read-only, existing, missing, self-copy and pipe cases. Failures injected with ScopedFaultHook
 * at named points, and a small tmpfs that really fills, must each leave the old destination and no
 * temporary file. ErrorOf turns a throwing call into its error number and, on request, its
 * description.
 */
#include "tests/fswrite/WriteFixture.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>

namespace tarnwick::test {
namespace {

using CopyFileTest = WriteTest;

// Each char takes the low 8 bits of a 32-bit mt19937 draw, so one seed always gives the same bytes
// and a failing run can be repeated.
std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

// lgetxattr reads the link itself, not what it points to. A missing attribute, any read error, or
// a value over 64 bytes (ERANGE) gives an empty string.
std::string DosAttrib(const std::string& diskPath)
{
    char value[64];
    const ssize_t length = lgetxattr(diskPath.c_str(), "user.DOSATTRIB", value, sizeof value);
    return length < 0 ? std::string() : std::string(value, static_cast<std::size_t>(length));
}

TEST_F(CopyFileTest, CopyKeepsContentsModifiedTimePermissionsAndStoredFlags)
{
    // 3 MiB, so the copy goes through more than one small read and write.
    const std::string contents = RandomBytes(3 << 20, 1);
    const std::string source = m_tree.CreateFile("a/src.bin", contents);
    m_tree.CreateDir("b");
    ASSERT_EQ(chmod(source.c_str(), 0640), 0);
    // times[0] is the access time and times[1] the modified time; only the modified time is
    // checked, down to the nanosecond.
    const struct timespec times[2] = {{1000000000, 123456789}, {1000000001, 987654321}};
    ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    // The value is stored as 4 bytes with no terminating null. It is compared byte for byte on the
    // copy, and Attributes must also report all three flags.
    ASSERT_EQ(lsetxattr(source.c_str(), "user.DOSATTRIB", "0x26", 4, 0), 0);

    m_fs.CopyFile(Win("a/src.bin"), Win("b/"));

    EXPECT_EQ(m_tree.ReadFile("b/src.bin"), contents);
    const struct stat copy = Stat("b/src.bin");
    EXPECT_EQ(copy.st_mode & 07777, 0640u);
    EXPECT_EQ(copy.st_mtim.tv_sec, 1000000001);
    EXPECT_EQ(copy.st_mtim.tv_nsec, 987654321);
    EXPECT_EQ(DosAttrib(m_tree.Disk("b/src.bin")), "0x26");
    EXPECT_EQ(m_fs.GetFile(Win("b/src.bin"))->Attributes() & (Hidden | System | Archive), Hidden | System | Archive);
    // Names lists the whole folder, so a leftover temporary file of any name would fail this.
    EXPECT_EQ(Names("b"), std::vector<std::string>{"src.bin"}) << "no temporary file is left behind";
    EXPECT_EQ(m_tree.ReadFile("a/src.bin"), contents);
}

TEST_F(CopyFileTest, ReadOnlyDestinationIsKept)
{
    m_tree.CreateFile("a/f.txt", "new");
    const std::string kept = m_tree.CreateFile("b/f.txt", "read-only and precious");
    // With overwrite on by default, the copy must fail with PermissionDenied, name the file in its
    // description and leave the read-only text as it was.
    ASSERT_EQ(chmod(kept.c_str(), 0444), 0);

    std::string description;
    EXPECT_EQ(ErrorOf([&] { m_fs.CopyFile(Win("a/f.txt"), Win("b/")); }, &description), PermissionDenied);
    EXPECT_NE(description.find("f.txt"), std::string::npos) << description;
    EXPECT_EQ(m_tree.ReadFile("b/f.txt"), "read-only and precious");
    EXPECT_EQ(Names("b"), std::vector<std::string>{"f.txt"});
}

TEST_F(CopyFileTest, OverwriteReplacesTheWholeDestinationAndOverwriteOffRefuses)
{
    m_tree.CreateFile("a/f.txt", "new");
    m_tree.CreateFile("b/f.txt", "an older and longer text");

    // Overwrite off refuses an existing file. The old text is longer than the new one, so reading
    // exactly "new" afterwards shows the file was replaced whole rather than written over at its
    // start.
    EXPECT_EQ(ErrorOf([&] { m_fs.CopyFile(Win("a/f.txt"), Win("b/"), false); }), FileAlreadyExists);
    EXPECT_EQ(m_tree.ReadFile("b/f.txt"), "an older and longer text");

    m_fs.CopyFile(Win("a/f.txt"), Win("b/"));
    EXPECT_EQ(m_tree.ReadFile("b/f.txt"), "new");
    EXPECT_EQ(Names("b"), std::vector<std::string>{"f.txt"});
}

TEST_F(CopyFileTest, MissingSourceOrDestinationFolder)
{
    m_tree.CreateFile("a/f.txt", "x");
    std::string description;
    EXPECT_EQ(ErrorOf([&] { m_fs.CopyFile(Win("a/none.txt"), Win("a/x/")); }, &description), FileNotFound);
    EXPECT_EQ(description, "File not found: C:\\a\\none.txt");
    EXPECT_EQ(ErrorOf([&] { m_fs.CopyFile(Win("a/f.txt"), Win("nowhere/")); }), PathNotFound);
    // Win("") names the drive's root. A folder given as the source is reported as not found, not
    // copied.
    EXPECT_EQ(ErrorOf([&] { m_fs.CopyFile(Win("a"), Win("")); }), FileNotFound) << "a folder is not a file";
    ASSERT_EQ(mkfifo(m_tree.Disk("a/pipe").c_str(), 0644), 0);
    EXPECT_EQ(ErrorOf([&] { m_fs.CopyFile(Win("a/pipe"), Win(""), true); }, &description), PathFileAccessError)
        << "a pipe is no file to copy";
    EXPECT_EQ(description, "Cannot copy a pipe, socket or device: C:\\a\\pipe");
}

// The destination is the source itself, reached by another way: the copy
// must fail and leave the source whole.
TEST_F(CopyFileTest, RefusesToCopyAFileOntoItself)
{
    struct Case {
        const char* what;
        std::function<void(TempTree&)> setUp;
        std::string source;
        std::string destination;
    };
    // Each case reaches a/f.txt a second way: case of the drive letter, a hard link, a symbolic
    // link at either end, a linked folder, or a second drive letter.
    const std::vector<Case> cases = {
        {"same folder, drive letter in other case", [](TempTree&) {}, "C:\\a\\f.txt", "c:\\a\\"},
        {"a hard link", [](TempTree& t) { link(t.Disk("a/f.txt").c_str(), t.Disk("b/f.txt").c_str()); },
         "C:\\a\\f.txt", "C:\\b\\"},
        {"a symbolic link at the destination", [](TempTree& t) { t.CreateLink("b/f.txt", "../a/f.txt"); },
         "C:\\a\\f.txt", "C:\\b\\"},
        {"a symbolic link as the source", [](TempTree& t) { t.CreateLink("b/f.txt", "../a/f.txt"); },
         "C:\\b\\f.txt", "C:\\a\\"},
        {"a linked folder", [](TempTree& t) { t.CreateLink("c", "a"); }, "C:\\a\\f.txt", "C:\\c\\"},
        {"two drive letters over one folder", [](TempTree&) {}, "C:\\a\\f.txt", "D:\\"},
    };
    AddDriveD("a");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // b and the link c are removed before each case so links made by an earlier case cannot
        // change a later one.
        std::filesystem::remove_all(m_tree.Disk("b"));
        std::filesystem::remove(m_tree.Disk("c"));
        m_tree.CreateFile("a/f.txt", "precious contents");
        m_tree.CreateDir("b");
        c.setUp(m_tree);

        EXPECT_EQ(ErrorOf([&] { m_fs.CopyFile(c.source, c.destination); }), InvalidCall);
        EXPECT_EQ(m_tree.ReadFile("a/f.txt"), "precious contents");
        EXPECT_EQ(Names("a"), std::vector<std::string>{"f.txt"});
    }
}

// An overwrite that fails part way leaves the old destination and no
// temporary file; the failures come from the test seam.
TEST_F(CopyFileTest, FailedOverwriteKeepsTheOldDestination)
{
    struct Case {
        FaultPoint point;
        int code;
        int number;
    };
    // Each case fails one point with an errno and expects it mapped to that error number. For
    // example, ENOSPC at WriteData is reported as DiskFull.
    const Case cases[] = {
        {FaultPoint::CreateCopy, EACCES, PermissionDenied},
        {FaultPoint::WriteData, ENOSPC, DiskFull},
        {FaultPoint::PutInPlace, EACCES, PermissionDenied},
    };
    m_tree.CreateFile("a/f.txt", RandomBytes(1 << 20, 2));
    m_tree.CreateFile("b/f.txt", "old");
    // With a copy that has no name until done (O_TMPFILE), and with a named
    // temporary file where the file system lacks it.
    for (bool anonymous : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "point " << static_cast<int>(c.point) << ", anonymous " << anonymous);
            ScopedFaultHook hook([&](FaultPoint point, std::string_view) {
                // Refusing AnonymousFile makes the copy fall back to a named temporary file, so
                // both ways of building the copy meet every failure.
                if (point == FaultPoint::AnonymousFile && !anonymous)
                    return EOPNOTSUPP;
                return point == c.point ? c.code : 0;
            });
            std::string description;
            EXPECT_EQ(ErrorOf([&] { m_fs.CopyFile(Win("a/f.txt"), Win("b/")); }, &description), c.number);
            EXPECT_NE(description.find("C:\\b\\f.txt"), std::string::npos) << description;
            EXPECT_EQ(m_tree.ReadFile("b/f.txt"), "old");
            EXPECT_EQ(Names("b"), std::vector<std::string>{"f.txt"});
        }
        // Only the anonymous choice is hooked here, so the copy succeeds. b/f.txt is then set back
        // to "old" for the next pass.
        ScopedFaultHook hook([&](FaultPoint point, std::string_view) {
            return point == FaultPoint::AnonymousFile && !anonymous ? EOPNOTSUPP : 0;
        });
        m_fs.CopyFile(Win("a/f.txt"), Win("b/"));
        EXPECT_EQ(m_tree.ReadFile("b/f.txt"), m_tree.ReadFile("a/f.txt"));
        EXPECT_EQ(Names("b"), std::vector<std::string>{"f.txt"});
        m_tree.CreateFile("b/f.txt", "old");
    }
}

// A real full disk: a small tmpfs that cannot hold the copy.
TEST_F(CopyFileTest, FullDiskKeepsTheOldDestination)
{
    // 256 KiB cannot hold the 2 MiB source. The test is skipped when the mount cannot be made.
    ScratchMount small(m_tree.Disk("small"), "tmpfs", "size=256k");
    if (!small.Mounted())
        GTEST_SKIP() << small.Why();
    const std::string contents = RandomBytes(2 << 20, 3);
    m_tree.CreateFile("a/f.txt", contents);
    m_tree.CreateFile("small/f.txt", "old");
    struct statvfs before {};
    ASSERT_EQ(statvfs(m_tree.Disk("small").c_str(), &before), 0);

    EXPECT_EQ(ErrorOf([&] { m_fs.CopyFile(Win("a/f.txt"), Win("small/")); }), DiskFull);
    EXPECT_EQ(m_tree.ReadFile("small/f.txt"), "old");
    EXPECT_EQ(Names("small"), std::vector<std::string>{"f.txt"});
    struct statvfs after {};
    ASSERT_EQ(statvfs(m_tree.Disk("small").c_str(), &after), 0);
    // Equal free block counts show that blocks written into the failed copy were released.
    EXPECT_EQ(after.f_bfree, before.f_bfree) << "the partial copy's space is given back";

    // Across volumes the kernel's copy may not apply: the plain copy takes over.
    m_tree.CreateFile("a/g.txt", contents.substr(0, 100000));
    m_fs.CopyFile(Win("a/g.txt"), Win("small/"));
    EXPECT_EQ(m_tree.ReadFile("small/g.txt"), contents.substr(0, 100000));
}

// A file whose size the kernel reports as 0 but that has contents: the
// kernel's copy sees nothing to copy, and the plain reads take over.
TEST_F(CopyFileTest, CopiesAFileOfUnknownSize)
{
    // P: is rooted at /proc/self, whose status file reports size 0 yet reads as text.
    DriveEntry proc;
    proc.Letter = 'P';
    proc.Root = "/proc/self";
    m_drives.push_back(proc);
    m_fs.Drives();
    m_tree.CreateDir("b");

    m_fs.CopyFile("P:\\status", Win("b/"));
    // rfind from position 0 returning 0 means the copy begins with "Name:", so the contents were
    // actually read.
    EXPECT_EQ(m_tree.ReadFile("b/status").rfind("Name:", 0), 0u) << m_tree.ReadFile("b/status");
}

TEST_F(CopyFileTest, DestinationWithoutSeparatorIsTheNewFilesPath)
{
    m_tree.CreateFile("a/f.txt", "text");
    m_tree.CreateDir("b");
    m_fs.CopyFile(Win("a/f.txt"), Win("b/g.txt"));
    EXPECT_EQ(m_tree.ReadFile("b/g.txt"), "text");
    // Without a trailing separator, b names the existing folder itself, which a file copy refuses
    // even with overwrite on.
    EXPECT_EQ(ErrorOf([&] { m_fs.CopyFile(Win("a/f.txt"), Win("b")); }), FileAlreadyExists)
        << "an existing folder is never replaced by a file";
}

} // namespace
} // namespace tarnwick::test
