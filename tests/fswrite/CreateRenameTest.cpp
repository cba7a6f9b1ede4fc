/*
 * Checks CreateFolder and the SetName rename of files and folders on a real temporary tree.
 * CreateFolder runs over a table of paths and expected error numbers, 0 meaning success, and the
 * folder's entries are then compared. The rename tests expect the renamed object to follow its new
 * place, a change of letter case alone to be allowed, names to reach the disk byte for byte, and
 * every refused rename, with or without the no-replace rename flag, to leave both disk and object
 * untouched.
 */
#include "tests/fswrite/WriteFixture.h"

#include <unistd.h>

namespace tarnwick::test {
namespace {

using CreateFolderTest = WriteTest;
using RenameTest = WriteTest;

TEST_F(CreateFolderTest, CreatesAndReportsWhatStopsIt)
{
    m_tree.CreateDir("a/exists");
    m_tree.CreateFile("a/file.txt", "x");
    struct Case {
        std::string path;
        int number;
    };
    // A doubled separator and a trailing backslash are still accepted and create double; the
    // drive's root and an existing file both count as already there; the nul case is built with an
    // explicit length of nine so its zero byte stays inside the path instead of ending the
    // literal.
    const Case cases[] = {
        {"C:\\a\\new", 0},
        {"C:\\a\\\\double\\", 0},
        {"C:\\a\\exists", FileAlreadyExists},
        {"C:\\a\\file.txt", FileAlreadyExists},
        {"C:\\", FileAlreadyExists},
        {"C:\\a\\missing\\new", PathNotFound},
        {"C:\\a\\" + std::string(300, 'n'), BadFileName},
        {std::string("C:\\a\\nu\0l", 9), BadFileName},
        {"a\\relative", BadFileName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ErrorOf([&] { m_fs.CreateFolder(c.path); }), c.number);
    }
    EXPECT_EQ(Names("a"), (std::vector<std::string>{"double", "exists", "file.txt", "new"}));
    // CreateFolder also returns an object for the folder it made, whose path is the one given.
    EXPECT_EQ(m_fs.CreateFolder("C:\\a\\new2")->Path(), "C:\\a\\new2");
}

TEST_F(RenameTest, RenamesAFileInPlace)
{
    m_tree.CreateFile("a/old.txt", "contents");
    auto file = m_fs.GetFile(Win("a/old.txt"));
    file->SetName("new.txt");
    EXPECT_EQ(file->Name(), "new.txt");
    EXPECT_EQ(file->Path(), "C:\\a\\new.txt");
    // Eight bytes, the length of "contents", so the object still reads the same file after the
    // rename.
    EXPECT_EQ(file->Size(), 8u);
    EXPECT_EQ(Names("a"), std::vector<std::string>{"new.txt"});

    // The object stands for the renamed file: a second rename works from it.
    file->SetName("Again.txt");
    EXPECT_EQ(m_tree.ReadFile("a/Again.txt"), "contents");
}

TEST_F(RenameTest, RenameOnlyChangingLetterCase)
{
    m_tree.CreateFile("a/name.txt", "x");
    m_tree.CreateDir("a/folder");
    // On a disk that tells letter case apart these must move each entry, so only the new spellings
    // remain.
    m_fs.GetFile(Win("a/name.txt"))->SetName("NAME.txt");
    m_fs.GetFolder(Win("a/folder"))->SetName("Folder");
    EXPECT_EQ(Names("a"), (std::vector<std::string>{"Folder", "NAME.txt"}));
}

// Another name of the same file (a hard link) looks like a change of letter
// case on a volume that ignores case; it is still a clash, and the rename
// through a temporary name is undone.
TEST_F(RenameTest, RenameOntoAnotherNameOfTheSameFileChangesNothing)
{
    m_tree.CreateFile("a/x.txt", "one file");
    ASSERT_EQ(link(m_tree.Disk("a/x.txt").c_str(), m_tree.Disk("a/y.txt").c_str()), 0);
    auto file = m_fs.GetFile(Win("a/x.txt"));
    // Runs twice, once with the flag and once with the hook making it look unsupported; each pass
    // gets a fresh hook that ends with its scope.
    for (bool noReplaceFlag : {true, false}) {
        SCOPED_TRACE(noReplaceFlag ? "with RENAME_NOREPLACE" : "without RENAME_NOREPLACE");
        ScopedFaultHook hook([&](FaultPoint point, std::string_view) {
            return point == FaultPoint::NoReplaceFlag && !noReplaceFlag ? EINVAL : 0;
        });
        EXPECT_EQ(ErrorOf([&] { file->SetName("y.txt"); }), FileAlreadyExists);
        EXPECT_EQ(file->Path(), "C:\\a\\x.txt");
        EXPECT_EQ(Names("a"), (std::vector<std::string>{"x.txt", "y.txt"}));
    }
}

TEST_F(RenameTest, NamesMapToDiskByteForByte)
{
    m_tree.CreateFile("a/\xff\xfe.bin", "raw");
    // The raw bytes are passed straight to GetFile rather than through Win.
    auto file = m_fs.GetFile("C:\\a\\\xff\xfe.bin");
    file->SetName("\xc3.bin"); // not valid UTF-8, kept as it is
    EXPECT_EQ(m_tree.ReadFile("a/\xc3.bin"), "raw");
    file->SetName("x\xef\x81\x9cy"); // the stand-in for "\" in a name
    // On disk the entry holds a real backslash byte, while the object keeps reporting the name in
    // the form it was given.
    EXPECT_EQ(Names("a"), std::vector<std::string>{"x\\y"});
    EXPECT_EQ(file->Name(), "x\xef\x81\x9cy");
}

// A refused rename changes nothing, for files and folders alike.
TEST_F(RenameTest, RefusedRenamesChangeNothing)
{
    struct Case {
        std::string name;
        int number;
    };
    const Case cases[] = {
        {"", BadFileName},
        {".", BadFileName},
        {"..", BadFileName},
        {"a\\b", BadFileName},
        {"a/b", BadFileName},
        {std::string("a\0b", 3), BadFileName},
        {"other.txt", FileAlreadyExists},
        {"dir", FileAlreadyExists},
        {"otherdir", FileAlreadyExists},
    };
    m_tree.CreateFile("a/f.txt", "mine");
    m_tree.CreateFile("a/other.txt", "theirs");
    m_tree.CreateDir("a/dir/inside");
    m_tree.CreateDir("a/otherdir");
    // Taken once, so every case is checked against the layout before any rename was tried.
    const std::vector<std::string> before = Names("a");
    auto file = m_fs.GetFile(Win("a/f.txt"));
    auto folder = m_fs.GetFolder(Win("a/dir"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf([&] { file->SetName(c.name); }), c.number);
        // The folder is itself named dir, so that case would rename it onto its own name and is
        // left out for it.
        if (c.name != "dir") {
            EXPECT_EQ(ErrorOf([&] { folder->SetName(c.name); }), c.number);
        }
        EXPECT_EQ(file->Path(), "C:\\a\\f.txt");
        EXPECT_EQ(folder->Path(), "C:\\a\\dir");
        EXPECT_EQ(Names("a"), before);
        EXPECT_EQ(m_tree.ReadFile("a/f.txt"), "mine");
        EXPECT_EQ(m_tree.ReadFile("a/other.txt"), "theirs");
    }
}

// Where a file system lacks RENAME_NOREPLACE (the seam says so), the rename
// still never replaces an existing file.
TEST_F(RenameTest, WithoutTheNoReplaceFlagNothingIsReplaced)
{
    ScopedFaultHook hook([](FaultPoint point, std::string_view) {
        return point == FaultPoint::NoReplaceFlag ? EINVAL : 0;
    });
    m_tree.CreateFile("a/f.txt", "mine");
    m_tree.CreateFile("a/other.txt", "theirs");
    m_tree.CreateDir("a/dir");
    auto file = m_fs.GetFile(Win("a/f.txt"));
    auto folder = m_fs.GetFolder(Win("a/dir"));

    EXPECT_EQ(ErrorOf([&] { file->SetName("other.txt"); }), FileAlreadyExists);
    EXPECT_EQ(ErrorOf([&] { folder->SetName("f.txt"); }), FileAlreadyExists);
    EXPECT_EQ(m_tree.ReadFile("a/other.txt"), "theirs");
    EXPECT_EQ(m_tree.ReadFile("a/f.txt"), "mine");

    // Renames to free names still go through without the flag.
    file->SetName("g.txt");
    folder->SetName("dir2");
    EXPECT_EQ(Names("a"), (std::vector<std::string>{"dir2", "g.txt", "other.txt"}));
}

TEST_F(RenameTest, RenamedFolderStandsForItsNewPlace)
{
    m_tree.CreateFile("a/dir/inner.txt", "x");
    auto folder = m_fs.GetFolder(Win("a/dir"));
    folder->SetName("renamed");
    EXPECT_EQ(folder->Path(), "C:\\a\\renamed");
    EXPECT_EQ(folder->Name(), "renamed");
    const auto files = folder->Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]->Path(), "C:\\a\\renamed\\inner.txt");
    EXPECT_EQ(Names("a"), std::vector<std::string>{"renamed"});

    auto root = m_fs.GetFolder("C:\\");
    EXPECT_EQ(ErrorOf([&] { root->SetName("x"); }), InvalidCall);
}

} // namespace
} // namespace tarnwick::test
