#include "tests/fswrite/WriteFixture.h"

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace tarnwick::test {
namespace {

// A File or Folder object stands for the entry it was made for. Once another
// entry has taken its name, a change through the object fails (53 for a
// file, 76 for a folder) and changes nothing, and the file's attributes are
// not reported from the newcomer.
using StaleObjectTest = AreaTest;

// The ways another entry takes a name. The original is moved aside first
// (outside the drive), as a save or a move elsewhere would, so its inode
// stays in use and the newcomer cannot be given the same number.
struct Replacement {
    const char* what;
    std::function<void(TempTree&, const std::string&)> replace; // the name, relative to the tree
};

void MoveAside(TempTree& tree, const std::string& name)
{
    std::filesystem::rename(tree.Disk(name), tree.Disk("outside/moved-aside"));
}

std::vector<Replacement> Replacements()
{
    return {
        {"a folder with contents",
         [](TempTree& tree, const std::string& name) {
             MoveAside(tree, name);
             tree.CreateFile(name + "/inner.txt", "inner");
         }},
        {"another file",
         [](TempTree& tree, const std::string& name) {
             MoveAside(tree, name);
             tree.CreateFile(name, "newcomer");
         }},
        {"a link to a folder",
         [](TempTree& tree, const std::string& name) {
             MoveAside(tree, name);
             tree.CreateFile("drive/elsewhere/e.txt", "e");
             tree.CreateLink(name, "elsewhere");
         }},
        {"nothing", [](TempTree& tree, const std::string& name) { MoveAside(tree, name); }},
    };
}

TEST_F(StaleObjectTest, AStaleFileChangesNothing)
{
    using Acquire = std::function<std::shared_ptr<File>(LocalFileSystem&)>;
    const struct {
        const char* how;
        Acquire acquire;
    } sources[] = {
        {"by GetFile", [](LocalFileSystem& fs) { return fs.GetFile("C:\\x.txt"); }},
        {"from a listing", [](LocalFileSystem& fs) { return fs.GetFolder("C:\\")->Files().front(); }},
    };
    const struct {
        const char* what;
        std::function<void(File&)> act;
    } actions[] = {
        {"SetName", [](File& file) { file.SetName("renamed.txt"); }},
        {"SetAttributes", [](File& file) { file.SetAttributes(ReadOnly | Hidden); }},
        {"Attributes", [](File& file) { file.Attributes(); }},
    };
    for (const auto& source : sources) {
        for (const Replacement& replacement : Replacements()) {
            for (const auto& action : actions) {
                SCOPED_TRACE(std::string(source.how) + ", replaced by " + replacement.what + ", " + action.what);
                std::filesystem::remove_all(m_tree.Disk("drive"));
                std::filesystem::remove_all(m_tree.Disk("outside"));
                m_tree.CreateFile("drive/x.txt", "original");
                m_tree.CreateFile("outside/o.txt", "o");
                const std::shared_ptr<File> file = source.acquire(m_fs);
                replacement.replace(m_tree, "drive/x.txt");
                const Snapshot before = Take();

                std::string description;
                EXPECT_EQ(ErrorOf([&] { action.act(*file); }, &description), FileNotFound);
                EXPECT_EQ(description, "File not found: C:\\x.txt");
                EXPECT_EQ(Changes(before, Take()), std::vector<std::string>{});
            }
        }
    }
}

TEST_F(StaleObjectTest, AStaleFolderIsNotRenamed)
{
    using Acquire = std::function<std::shared_ptr<Folder>(LocalFileSystem&)>;
    const struct {
        const char* how;
        Acquire acquire;
    } sources[] = {
        {"by GetFolder", [](LocalFileSystem& fs) { return fs.GetFolder("C:\\d"); }},
        {"from a listing", [](LocalFileSystem& fs) { return fs.GetFolder("C:\\")->SubFolders().front(); }},
        {"by CreateFolder", [](LocalFileSystem& fs) {
             std::filesystem::remove_all(fs.LocalPath("C:\\d"));
             return fs.CreateFolder("C:\\d");
         }},
    };
    for (const auto& source : sources) {
        for (const Replacement& replacement : Replacements()) {
            SCOPED_TRACE(std::string(source.how) + ", replaced by " + replacement.what);
            std::filesystem::remove_all(m_tree.Disk("drive"));
            std::filesystem::remove_all(m_tree.Disk("outside"));
            m_tree.CreateFile("drive/d/inside.txt", "inside");
            m_tree.CreateFile("outside/o.txt", "o");
            const std::shared_ptr<Folder> folder = source.acquire(m_fs);
            replacement.replace(m_tree, "drive/d");
            const Snapshot before = Take();

            std::string description;
            EXPECT_EQ(ErrorOf([&] { folder->SetName("renamed"); }, &description), PathNotFound);
            EXPECT_EQ(description, "Path not found: C:\\d");
            EXPECT_EQ(Changes(before, Take()), std::vector<std::string>{});
        }
    }
}

// Objects whose entries are still theirs go on working, links included: a
// rename moves the link, attributes land on the file it reaches.
TEST_F(StaleObjectTest, ObjectsStillTheirOwnKeepWorking)
{
    m_tree.CreateFile("drive/x.txt", "x");
    m_tree.CreateFile("drive/target.txt", "t");
    m_tree.CreateLink("drive/link.txt", "target.txt");
    m_tree.CreateDir("drive/d");
    auto file = m_fs.GetFile("C:\\x.txt");
    auto link = m_fs.GetFile("C:\\link.txt");
    auto folder = m_fs.GetFolder("C:\\d");

    file->SetName("y.txt");
    file->SetName("z.txt"); // the object follows its own rename
    link->SetAttributes(ReadOnly);
    link->SetName("alias.txt");
    folder->SetName("e");
    EXPECT_EQ(file->Attributes() & ReadOnly, 0);
    EXPECT_EQ(link->Attributes() & (ReadOnly | Shortcut), ReadOnly | Shortcut);
    EXPECT_EQ(Names("drive"), (std::vector<std::string>{"alias.txt", "e", "target.txt", "z.txt"}));
    EXPECT_EQ(Stat("drive/target.txt").st_mode & 0222, 0u);
}

} // namespace
} // namespace tarnwick::test
