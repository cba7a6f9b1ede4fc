/*
 * Checks that every writing path of the file service (text saves, binary writes in each access
 * mode, file copies and folder merges) fails with PermissionDenied on a file marked read-only, and
 * leaves the protected files as they were. Each case runs twice: once in this process, which may
 * be root, and once through ErrorInChildWithoutRoot. The tree is rebuilt before each run, so no
 * case sees another's leftovers. A snapshot taken before the write is compared with one taken
 * after, against the case's own list of changes.
 */
#include "tests/fswrite/WriteFixture.h"

#include <unistd.h>

#include <filesystem>
#include <functional>

namespace tarnwick::test {
namespace {

// Every writer refuses with 70 a file that the service reports read-only, and
// changes nothing: as root, whom permissions do not stop, and as a user.
using ReadOnlyWriterTest = AreaTest;

// Open, write and commit run in one go, so a refusal at any of the three steps reaches ErrorOf as
// the error number.
void SaveText(FileSystemService& fs, const std::string& path)
{
    auto output = fs.OpenTextOutput(path);
    output->Write("replaced");
    output->Commit();
}

// Position 1 is the file's first byte, so the two bytes overwrite the start.
void WriteBinary(FileSystemService& fs, const std::string& path, BinaryAccess access)
{
    auto file = fs.OpenBinary(path, access);
    const std::uint8_t bytes[] = {'X', 'Y'};
    file->Write(1, bytes, 2);
    file->Close();
}

TEST_F(ReadOnlyWriterTest, EveryWriterRefusesAReadOnlyFile)
{
    struct Case {
        const char* what;
        std::function<void(LocalFileSystem&)> write;
        // Making drive/rw.txt read-only changes its mode, so that case lists it here even though
        // its bytes must stay.
        std::vector<std::string> changed; // besides nothing: what the case itself changes first
    };
    const Case cases[] = {
        {"a text save", [](LocalFileSystem& fs) { SaveText(fs, "C:\\ro.txt"); }, {}},
        {"a text save through a link", [](LocalFileSystem& fs) { SaveText(fs, "C:\\link.txt"); }, {}},
        {"a text save made read-only before its commit",
         [](LocalFileSystem& fs) {
             auto output = fs.OpenTextOutput("C:\\rw.txt");
             output->Write("replaced");
             // Setting ReadOnly between Write and Commit shows that the commit checks the flag
             // again, not only the open.
             fs.GetFile("C:\\rw.txt")->SetAttributes(ReadOnly);
             output->Commit();
         },
         {"drive/rw.txt"}},
        {"a binary write replacing", [](LocalFileSystem& fs) { WriteBinary(fs, "C:\\ro.txt", BinaryAccess::WriteNew); },
         {}},
        {"a binary write in place", [](LocalFileSystem& fs) { WriteBinary(fs, "C:\\ro.txt", BinaryAccess::ReadWrite); },
         {}},
        {"a binary write through a link",
         [](LocalFileSystem& fs) { WriteBinary(fs, "C:\\link.txt", BinaryAccess::WriteNew); }, {}},
        {"a binary replace", [](LocalFileSystem& fs) { WriteBinary(fs, "C:\\ro.txt", BinaryAccess::Replace); }, {}},
        {"a binary replace through a link",
         [](LocalFileSystem& fs) { WriteBinary(fs, "C:\\link.txt", BinaryAccess::Replace); }, {}},
        {"a binary replace made read-only before it closes",
         [](LocalFileSystem& fs) {
             auto file = fs.OpenBinary("C:\\rw.txt", BinaryAccess::Replace);
             const std::uint8_t bytes[] = {'X', 'Y'};
             file->Write(1, bytes, 2);
             fs.GetFile("C:\\rw.txt")->SetAttributes(ReadOnly);
             file->Close();
         },
         {"drive/rw.txt"}},
        {"a file copy onto it", [](LocalFileSystem& fs) { fs.CopyFile("C:\\src\\ro.txt", "C:\\"); }, {}},
        {"a file copy onto a link to it", [](LocalFileSystem& fs) { fs.CopyFile("C:\\src\\link.txt", "C:\\"); }, {}},
        {"a folder copy merging onto it", [](LocalFileSystem& fs) { fs.CopyFolder("C:\\one", "C:\\dst\\"); }, {}},
    };
    for (const Case& c : cases) {
        for (const bool asRoot : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (asRoot ? ", as root" : ", without root"));
            // Both areas are wiped so each case and each root setting starts from the same tree.
            std::filesystem::remove_all(m_tree.Disk("drive"));
            std::filesystem::remove_all(m_tree.Disk("outside"));
            m_tree.CreateFile("outside/o.txt", "o");
            for (const char* name : {"drive/ro.txt", "drive/rw.txt", "drive/dst/one/ro.txt"})
                m_tree.CreateFile(name, "precious");
            // The link is relative, so writes through it must reach the read-only ro.txt beside
            // it.
            m_tree.CreateLink("drive/link.txt", "ro.txt");
            m_tree.CreateFile("drive/src/ro.txt", "new");
            // A regular file named link.txt, copied into C:\, lands on the link whose target is
            // read-only.
            m_tree.CreateFile("drive/src/link.txt", "new");
            m_tree.CreateFile("drive/one/ro.txt", "new");
            // With 0444 no one may write; root would pass the permission check, so only the
            // service's own check can stop it.
            ASSERT_EQ(chmod(m_tree.Disk("drive/ro.txt").c_str(), 0444), 0);
            ASSERT_EQ(chmod(m_tree.Disk("drive/dst/one/ro.txt").c_str(), 0444), 0);
            OpenFoldersToAll();
            if (getuid() == 0) {
                ASSERT_EQ(chown(m_tree.Disk("drive/rw.txt").c_str(), 65534, 65534), 0);
            }
            const Snapshot before = Take();

            int number = 0;
            if (asRoot) {
                number = ErrorOf([&] { c.write(m_fs); });
            } else {
                number = ErrorInChildWithoutRoot([&] { c.write(m_fs); });
                // A negative number means the child could not give up root, which skips the rest
                // of the test.
                if (number < 0)
                    GTEST_SKIP() << "cannot give up root in a child process";
            }
            EXPECT_EQ(number, PermissionDenied);
            EXPECT_EQ(Changes(before, Take()), c.changed);
            // The contents are read as well because Changes lists drive/rw.txt for its mode alone.
            for (const char* name : {"drive/ro.txt", "drive/rw.txt", "drive/dst/one/ro.txt"})
                EXPECT_EQ(m_tree.ReadFile(name), "precious") << name;
        }
    }
}

} // namespace
} // namespace tarnwick::test
