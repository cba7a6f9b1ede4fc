/*
 * Checks that a save, whether a committed text output or a binary Replace, changes only a file's
 * content and keeps its DOS flags, extended attributes, permissions, other hard links and owner.
 * The first test crosses each writer with each setup case, with a short text and a 200000-byte
 * one, and with the fault hook either allowing the anonymous new file or refusing it with
 * EOPNOTSUPP. It rebuilds the tree every time and compares snapshots. The second test saves
 * another user's world-writable file from a child without root and expects the same inode. The
 * third test saves a linked file on a small tmpfs and expects an error with nothing changed.
 */
#include "tests/fswrite/WriteFixture.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>

namespace tarnwick::test {
namespace {

// A save replaces a file's content, never what makes it that file: its DOS
// flags and other extended attributes, its owner and group, its permissions
// and its other names. Text saves and binary replaces share the one routine;
// each case runs through both.
using SaveIdentityTest = AreaTest;

struct Writer {
    const char* what;
    std::function<void(LocalFileSystem&, const std::string&, const std::string&)> save;
};

// Every test below loops over these two, so both save routes meet the same checks.
const Writer Writers[] = {
    {"a text save",
     [](LocalFileSystem& fs, const std::string& path, const std::string& text) {
         auto output = fs.OpenTextOutput(path);
         output->Write(text);
         output->Commit();
     }},
    {"a binary replace",
     [](LocalFileSystem& fs, const std::string& path, const std::string& text) {
         auto file = fs.OpenBinary(path, BinaryAccess::Replace);
         file->Write(1, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
         file->Close();
     }},
};

// lgetxattr does not follow a link, so the attribute read is the file's own; a missing attribute,
// or one longer than the 4096-byte buffer, gives "(none)".
std::string Xattr(const std::string& diskPath, const char* name)
{
    std::string value(4096, '\0');
    const ssize_t length = lgetxattr(diskPath.c_str(), name, value.data(), value.size());
    if (length < 0)
        return "(none)";
    value.resize(static_cast<std::size_t>(length));
    return value;
}

TEST_F(SaveIdentityTest, ASaveKeepsTheFilesIdentity)
{
    struct Case {
        const char* what;
        // When prepare returns false the loop prints a note and moves on to the next case, so the
        // other cases still run.
        std::function<bool()> prepare; // false: the machine cannot, skip
        std::function<void()> check;
        std::vector<std::string> changed; // besides drive/f.txt
    };
    const Case cases[] = {
        {"a Hidden file stays Hidden",
         [this] {
             m_fs.GetFile("C:\\f.txt")->SetAttributes(Hidden | Archive);
             // Returns false where Hidden did not stick, so the case is skipped instead of
             // failing.
             return m_fs.GetFile("C:\\f.txt")->Attributes() & Hidden;
         },
         [this] {
             EXPECT_EQ(m_fs.GetFile("C:\\f.txt")->Attributes() & (Hidden | Archive), Hidden | Archive);
         },
         {}},
        {"user attributes stay",
         [this] {
             const std::string path = m_tree.Disk("drive/f.txt");
             // The lengths 7 and 20 are the exact byte counts of the values, with no terminating
             // NUL stored.
             return setxattr(path.c_str(), "user.comment", "keep me", 7, 0) == 0
                 && setxattr(path.c_str(), "user.xdg.origin.url", "https://example.org/", 20, 0) == 0;
         },
         [this] {
             EXPECT_EQ(Xattr(m_tree.Disk("drive/f.txt"), "user.comment"), "keep me");
             EXPECT_EQ(Xattr(m_tree.Disk("drive/f.txt"), "user.xdg.origin.url"), "https://example.org/");
         },
         {}},
        {"the permissions stay",
         [this] { return chmod(m_tree.Disk("drive/f.txt").c_str(), 0604) == 0; },
         [this] { EXPECT_EQ(Stat("drive/f.txt").st_mode & 07777, 0604u); }, {}},
        {"another name of the file sees the new text",
         [this] {
             // The second name lies outside the drive, and the mode 0640 is checked afterwards
             // along with the link.
             return link(m_tree.Disk("drive/f.txt").c_str(), m_tree.Disk("outside/other.txt").c_str()) == 0
                 && chmod(m_tree.Disk("drive/f.txt").c_str(), 0640) == 0;
         },
         [this] {
             EXPECT_EQ(m_tree.ReadFile("outside/other.txt"), m_tree.ReadFile("drive/f.txt"));
             // The same inode and a link count of 2 show the new content went into the existing
             // file; a new file renamed over f.txt would leave other.txt on the old inode with the
             // old text.
             EXPECT_EQ(Stat("outside/other.txt").st_ino, Stat("drive/f.txt").st_ino);
             EXPECT_EQ(Stat("drive/f.txt").st_nlink, 2u);
             EXPECT_EQ(Stat("drive/f.txt").st_mode & 07777, 0640u);
         },
         {"outside/other.txt"}},
        {"a file of another user keeps its owner when root saves it",
         [this] {
             // Only root can give the file to another uid and gid, so anyone else skips this case.
             return geteuid() == 0 && chown(m_tree.Disk("drive/f.txt").c_str(), 4321, 8765) == 0;
         },
         [this] {
             EXPECT_EQ(Stat("drive/f.txt").st_uid, 4321u);
             EXPECT_EQ(Stat("drive/f.txt").st_gid, 8765u);
         },
         {}},
    };
    // With a new content that has no name until it is in place (O_TMPFILE),
    // and with a named one where the file system lacks it: no leftover either way.
    for (const bool anonymous : {true, false}) {
        ScopedFaultHook hook([&](FaultPoint point, std::string_view) {
            // Refusing AnonymousFile with EOPNOTSUPP makes the service fall back to a named new
            // file, whose leftover would show up in the snapshot.
            return point == FaultPoint::AnonymousFile && !anonymous ? EOPNOTSUPP : 0;
        });
        for (const Writer& writer : Writers) {
            for (const Case& c : cases) {
                // "short" is shorter than the old text, so a stale tail would show; the long text
                // is far larger than the old file.
                for (const std::string& text : {std::string("short"), std::string(200000, 'n') + "\n"}) {
                    SCOPED_TRACE(std::string(writer.what) + ": " + c.what + ", " + std::to_string(text.size()) + " bytes"
                                 + (anonymous ? "" : ", named"));
                    std::filesystem::remove_all(m_tree.Disk("drive"));
                    std::filesystem::remove_all(m_tree.Disk("outside"));
                    m_tree.CreateFile("drive/f.txt", "the old text, longer than the short new one");
                    m_tree.CreateFile("drive/g.txt", "a neighbour");
                    m_tree.CreateFile("outside/o.txt", "outside");
                    if (!c.prepare()) {
                        std::printf("skipped %s: this machine cannot set it up\n", c.what);
                        continue;
                    }
                    const Snapshot before = Take();

                    writer.save(m_fs, "C:\\f.txt", text);

                    // EXPECT_TRUE on == keeps a failure from printing 200000 bytes.
                    EXPECT_TRUE(m_tree.ReadFile("drive/f.txt") == text);
                    c.check();
                    std::vector<std::string> expected = c.changed;
                    expected.push_back("drive/f.txt");
                    // drive/f.txt always changes, so it is appended to the case's list, which is
                    // then sorted before the comparison.
                    std::sort(expected.begin(), expected.end());
                    EXPECT_EQ(Changes(before, Take()), expected);
                }
            }
        }
    }
}

// A user saving another user's file that they may write cannot give a new
// file its owner: the new content is written over the file instead, which
// keeps owner, group and inode.
TEST_F(SaveIdentityTest, AUserSavingAnotherUsersFileKeepsItsOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file of another user and give up root after";
    for (const Writer& writer : Writers) {
        SCOPED_TRACE(writer.what);
        std::filesystem::remove_all(m_tree.Disk("drive"));
        m_tree.CreateFile("drive/f.txt", "root's old text");
        m_tree.CreateFile("outside/o.txt", "outside");
        // Another user's ids with mode 0666, so the child without root may write the file but
        // cannot create a replacement owned by that user.
        ASSERT_EQ(chown(m_tree.Disk("drive/f.txt").c_str(), 4321, 8765), 0);
        ASSERT_EQ(chmod(m_tree.Disk("drive/f.txt").c_str(), 0666), 0);
        OpenFoldersToAll();
        // Kept to compare the inode and mode after the save.
        const struct stat was = Stat("drive/f.txt");
        const Snapshot before = Take();

        const int number = ErrorInChildWithoutRoot([&] { writer.save(m_fs, "C:\\f.txt", "the user's text"); });
        if (number == -1)
            GTEST_SKIP() << "root could not be given up";

        EXPECT_EQ(number, 0);
        EXPECT_EQ(m_tree.ReadFile("drive/f.txt"), "the user's text");
        const struct stat now = Stat("drive/f.txt");
        EXPECT_EQ(now.st_uid, 4321u);
        EXPECT_EQ(now.st_gid, 8765u);
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(now.st_mode & 07777, 0666u);
        EXPECT_EQ(Changes(before, Take()), std::vector<std::string>{"drive/f.txt"});
    }
}

// A save onto a file with two names that cannot fit on the disk fails before
// the file changes: the room is taken first.
TEST_F(SaveIdentityTest, ASaveOfALinkedFileOntoAFullDiskChangesNothing)
{
    m_tree.CreateDir("drive/small");
    ScratchMount small(m_tree.Disk("drive/small"), "tmpfs", "size=256k");
    if (!small.Mounted())
        GTEST_SKIP() << small.Why();
    m_tree.CreateFile("drive/small/f.txt", "old text");
    ASSERT_EQ(link(m_tree.Disk("drive/small/f.txt").c_str(), m_tree.Disk("drive/small/g.txt").c_str()), 0);
    for (const Writer& writer : Writers) {
        SCOPED_TRACE(writer.what);
        const Snapshot before = Take();
        // Any nonzero error is accepted; what matters is that neither name of the file changes.
        EXPECT_NE(ErrorOf([&] { writer.save(m_fs, "C:\\small\\f.txt", std::string(200000, 'x')); }), 0);
        EXPECT_EQ(Changes(before, Take()), std::vector<std::string>{});
    }
}

} // namespace
} // namespace tarnwick::test
