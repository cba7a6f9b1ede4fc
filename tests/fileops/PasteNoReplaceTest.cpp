// A paste replaces only what the user agreed to have replaced: a file that
// another program saves at a copy's name while the paste runs stays, and
// that file's copy fails with 58, the rest of a folder going on.
#include "tests/fileops/FileOpsFixture.h"

#include "fs/FaultSeam.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace tarnwick::test {
namespace {

using PasteNoReplaceTest = FileOpsTest;

// Another program saving `contents` at `path` (on disk) the way editors do:
// written beside it and renamed over it, so it is a new file.
void SaveAsAnotherProgram(const std::string& path, const std::string& contents)
{
    const std::string temporary = path + ".other-program";
    std::ofstream(temporary, std::ios::binary) << contents;
    std::filesystem::rename(temporary, path);
}

// A fault seam hook that, at the first block written for the copy named
// `name`, has another program save its own file at `path`. It runs on the
// paste's own thread.
class SavedMidPaste {
public:
    SavedMidPaste(std::string name, std::string path)
        : m_hook([this, name = std::move(name), path = std::move(path)](FaultPoint point, std::string_view diskName) {
              if (point == FaultPoint::WriteData && diskName == name && !m_done.exchange(true))
                  SaveAsAnotherProgram(path, "saved by another program");
              return 0;
          })
    {
    }
    bool Done() const { return m_done.load(); }

private:
    std::atomic<bool> m_done{false};
    ScopedFaultHook m_hook;
};

TEST_F(PasteNoReplaceTest, AFileSavedAtTheTargetDuringTheFilePasteStays)
{
    struct Case {
        const char* what;
        bool thereBefore; // the target existed, and the user answered Replace
    };
    for (const Case& c : {Case{"a name that was free", false}, Case{"the file the user agreed to replace", true}}) {
        SCOPED_TRACE(c.what);
        files.CreateFile("Src/big.bin", std::string(3 << 20, 'x'));
        std::filesystem::remove_all(files.Disk("Dst"));
        files.CreateDir("Dst");
        if (c.thereBefore)
            files.CreateFile("Dst/big.bin", "old contents the user agreed to lose");
        Start();
        CopyFileOf("C:\\Src", "C:\\Src\\big.bin");
        Open("C:\\Dst");
        desktop.Messages.clear();
        desktop.MsgAnswers = {MsgResult::Yes};
        TakeSnapshots();

        SavedMidPaste other("big.bin", files.Disk("Dst/big.bin"));
        main->PasteBut_MouseUp(1, 0);
        FinishJobs(*main);
        ASSERT_TRUE(other.Done());
        ASSERT_FALSE(desktop.Messages.empty());
        EXPECT_EQ(desktop.Messages.back().Prompt,
                  "Tarnwick couldn't paste there. Here's ther error: File already exists: C:\\Dst\\big.bin (58)");
        // The other program's file and nothing else: no copy, no leftover.
        auto expected = driveBefore;
        expected.erase("Dst/big.bin");
        auto now = DriveNow();
        EXPECT_EQ(files.ReadFile("Dst/big.bin"), "saved by another program");
        now.erase("Dst/big.bin");
        EXPECT_EQ(now, expected);
        ExpectOutsideUnchanged();
    }
}

TEST_F(PasteNoReplaceTest, AFileSavedAtTheTargetWhileTheQuestionIsOpenStays)
{
    files.CreateFile("Src/data.txt", "the copied text");
    files.CreateFile("Dst/data.txt", "the text the user agreed to lose");
    Start();
    CopyFileOf("C:\\Src", "C:\\Src\\data.txt");
    Open("C:\\Dst");
    desktop.Messages.clear();
    TakeSnapshots();
    // The user answers Replace about the file they were told of; meanwhile
    // another program saved its own file under that name.
    desktop.MsgAnswers = {MsgResult::Yes};
    desktop.WhileAsking = [this] { SaveAsAnotherProgram(files.Disk("Dst/data.txt"), "saved by another program"); };
    main->PasteBut_MouseUp(1, 0);
    FinishJobs(*main);
    ASSERT_EQ(desktop.Messages.size(), 2u);
    EXPECT_EQ(desktop.Messages[0].Title, "Replace File?");
    EXPECT_EQ(desktop.Messages[1].Prompt,
              "Tarnwick couldn't paste there. Here's ther error: File already exists: C:\\Dst\\data.txt (58)");
    EXPECT_EQ(files.ReadFile("Dst/data.txt"), "saved by another program");
    auto expected = driveBefore;
    expected["Dst/data.txt"] = "saved by another program";
    EXPECT_EQ(DriveNow(), expected);
    ExpectOutsideUnchanged();
}

// Whatever another program puts at the name while the question is open (a
// link, to a file or a folder outside or to nothing, a file or a folder),
// removing the file first so that the new entry may take its inode number,
// stays as it is, and so does what a link leads to: the paste replaces only
// the file its question was about.
TEST_F(PasteNoReplaceTest, AnythingPutAtTheTargetWhileTheQuestionIsOpenStays)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> put;
    };
    const Case cases[] = {
        {"a link to a file outside",
         [this](const std::string& path) { std::filesystem::create_symlink(outside.Disk("keep.txt"), path); }},
        {"a link to a folder outside",
         [this](const std::string& path) { std::filesystem::create_directory_symlink(outside.Disk("Sub"), path); }},
        {"a dangling link",
         [this](const std::string& path) { std::filesystem::create_symlink(outside.Disk("none.txt"), path); }},
        {"a file made anew", [](const std::string& path) { std::ofstream(path, std::ios::binary) << "made anew"; }},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files.CreateFile("Src/data.txt", "the copied text");
        std::filesystem::remove_all(files.Disk("Dst"));
        files.CreateFile("Dst/data.txt", "the text the user agreed to lose");
        Start();
        CopyFileOf("C:\\Src", "C:\\Src\\data.txt");
        Open("C:\\Dst");
        desktop.Messages.clear();
        TakeSnapshots();
        std::map<std::string, std::string> put;
        desktop.MsgAnswers = {MsgResult::Yes};
        desktop.WhileAsking = [&] {
            const std::string target = files.Disk("Dst/data.txt");
            std::filesystem::remove(target);
            c.put(target);
            put = DriveNow();
        };
        main->PasteBut_MouseUp(1, 0);
        FinishJobs(*main);
        ASSERT_EQ(desktop.Messages.size(), 2u);
        EXPECT_EQ(desktop.Messages[0].Title, "Replace File?");
        EXPECT_EQ(desktop.Messages[1].Prompt,
                  "Tarnwick couldn't paste there. Here's ther error: File already exists: C:\\Dst\\data.txt (58)");
        ASSERT_FALSE(put.empty());
        EXPECT_NE(put, driveBefore);
        EXPECT_EQ(DriveNow(), put);
        ExpectOutsideUnchanged();
    }
}

TEST_F(PasteNoReplaceTest, AnsweredReplaceWithNothingInTheWayTheFileIsReplaced)
{
    files.CreateFile("Src/a.txt", "new");
    files.CreateFile("Dst/a.txt", "old");
    Start();
    CopyFileOf("C:\\Src", "C:\\Src\\a.txt");
    Open("C:\\Dst");
    desktop.MsgAnswers = {MsgResult::Yes};
    main->PasteBut_MouseUp(1, 0);
    FinishJobs(*main);
    EXPECT_EQ(files.ReadFile("Dst/a.txt"), "new");
    EXPECT_EQ(desktop.Messages.size(), 1u); // the question alone
}

// In a folder paste the file whose name was taken fails; the others are
// copied, and the files the merge question counted are replaced.
TEST_F(PasteNoReplaceTest, AFileSavedInsideAFolderPasteFailsThatFileAlone)
{
    files.CreateFile("Src/a.bin", std::string(1 << 20, 'a'));
    files.CreateFile("Src/b.txt", "b");
    files.CreateFile("Src/sub/c.txt", "c");
    files.CreateFile("Dst/Src/b.txt", "old b, to be replaced");
    Start();
    Open("C:\\Src");
    main->FolCopyBut_Click();
    Open("C:\\Dst");
    desktop.MsgAnswers = {MsgResult::Yes}; // merge, replacing 1 file
    TakeSnapshots();

    SavedMidPaste other("a.bin", files.Disk("Dst/Src/a.bin"));
    main->PasteBut_MouseUp(1, 0);
    FinishJobs(*main);
    ASSERT_TRUE(other.Done());
    ASSERT_EQ(desktop.Messages.size(), 2u);
    EXPECT_EQ(desktop.Messages[0].Title, "Merge Folders?");
    EXPECT_EQ(desktop.Messages[1].Prompt,
              "Tarnwick couldn't paste there. Here's ther error: File already exists: C:\\Src\\a.bin (58)");
    EXPECT_EQ(files.ReadFile("Dst/Src/a.bin"), "saved by another program");
    EXPECT_EQ(files.ReadFile("Dst/Src/b.txt"), "b");
    EXPECT_EQ(files.ReadFile("Dst/Src/sub/c.txt"), "c");
    auto now = DriveNow();
    for (const char* changed : {"Dst/Src/a.bin", "Dst/Src/b.txt", "Dst/Src/sub", "Dst/Src/sub/c.txt", "Dst/Src"})
        now.erase(changed), driveBefore.erase(changed);
    EXPECT_EQ(now, driveBefore);
    ExpectOutsideUnchanged();
}

} // namespace
} // namespace tarnwick::test
