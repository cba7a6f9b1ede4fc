// A folder's Delete and a Paste act on the very folder the user confirmed:
// removed and made again (or replaced by a link to a folder elsewhere) by
// another program after the window's own check, just as the worker starts,
// it fails with "Path not found" and nothing is touched, on the drive or
// outside it.
#include "tests/fileops/FileOpsFixture.h"

#include "fs/LocalFileSystem.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <utility>

namespace tarnwick::test {
namespace {

enum class Op { FolderDelete, FilePaste, FolderPaste };
enum class Change { MadeAgain, LinkOutside };
struct Case {
    const char* name;
    Op op;
    Change change;
};
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class ConfirmedFolderTest : public FileOpsTest, public ::testing::WithParamInterface<Case> {
protected:
    // The window, whose factory runs `m_beforeWorker` (once) as it makes the
    // next service: the worker's, on its own thread, after the window's
    // checks and before the worker's first step.
    void StartWithSeam()
    {
        const DriveTable drives = files.Drives();
        FileSystemFactory make = LocalFileSystem::Factory([drives] { return drives; });
        main = std::make_unique<Main>(
            [this, make]() {
                std::function<void()> change;
                {
                    std::lock_guard lock(m_mutex);
                    change = std::exchange(m_beforeWorker, {});
                }
                if (change)
                    change();
                return make();
            },
            desktop);
    }

    void BeforeWorker(std::function<void()> change)
    {
        std::lock_guard lock(m_mutex);
        m_beforeWorker = std::move(change);
    }

    // Another program replaces the folder at `relative` as GetParam says;
    // the snapshots are then taken of the world the worker meets.
    void Replace(const std::string& relative)
    {
        std::filesystem::remove_all(files.Disk(relative));
        if (GetParam().change == Change::MadeAgain)
            files.CreateFile(relative + "/made-again.txt", "another program's");
        else
            files.CreateLink(relative, outside.Root());
        TakeSnapshots();
    }

    std::mutex m_mutex;
    std::function<void()> m_beforeWorker;
};

TEST_P(ConfirmedFolderTest, TheWorkerActsOnlyOnTheFolderConfirmed)
{
    files.CreateFile("Top/a/in-a.txt", "a");
    files.CreateFile("Top/a/Sub/deep.txt", "deep");
    files.CreateFile("Src/new.txt", "to paste");
    files.CreateFile("Src/Inner/inner.txt", "inner");
    StartWithSeam();
    std::string expected;
    switch (GetParam().op) {
    case Op::FolderDelete:
        Open("C:\\Top\\a");
        desktop.MsgAnswers = {MsgResult::Yes};
        BeforeWorker([this] { Replace("Top/a"); });
        main->FolDelBut_Click();
        FinishJobs(*main);
        expected = "The folder couldn't be fully deleted, but may be half deleted. Here's the error: "
                   "Path not found: C:\\Top\\a (76)";
        break;
    case Op::FilePaste:
    case Op::FolderPaste:
        if (GetParam().op == Op::FilePaste) {
            CopyFileOf("C:\\Src", "C:\\Src\\new.txt");
        } else {
            Open("C:\\Src");
            main->FolCopyBut_Click();
        }
        Open("C:\\Top\\a");
        BeforeWorker([this] { Replace("Top/a"); });
        main->PasteBut_MouseUp(1, 0);
        FinishJobs(*main);
        expected = "Tarnwick couldn't paste there. Here's ther error: Path not found: C:\\Top\\a (76)";
        break;
    }
    ASSERT_FALSE(desktop.Messages.empty());
    EXPECT_EQ(desktop.Messages.back().Prompt, expected);
    // The change did happen, and after the window's own check.
    ASSERT_FALSE(driveBefore.empty());
    EXPECT_EQ(DriveNow(), driveBefore);
    ExpectOutsideUnchanged();
}

INSTANTIATE_TEST_SUITE_P(
    Worker, ConfirmedFolderTest,
    ::testing::Values(Case{"DeleteMadeAgain", Op::FolderDelete, Change::MadeAgain},
                      Case{"DeleteLinkOutside", Op::FolderDelete, Change::LinkOutside},
                      Case{"FilePasteMadeAgain", Op::FilePaste, Change::MadeAgain},
                      Case{"FilePasteLinkOutside", Op::FilePaste, Change::LinkOutside},
                      Case{"FolderPasteMadeAgain", Op::FolderPaste, Change::MadeAgain},
                      Case{"FolderPasteLinkOutside", Op::FolderPaste, Change::LinkOutside}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Bound to what the user confirmed, the same operations still go through a
// folder the user reached by a link, and into the folder it leads to.
TEST_F(FileOpsTest, APasteIntoAFolderReachedByALinkStillLandsThere)
{
    files.CreateFile("Src/new.txt", "to paste");
    files.CreateDir("Real");
    files.CreateLink("Link", files.Disk("Real"));
    Start();
    CopyFileOf("C:\\Src", "C:\\Src\\new.txt");
    Open("C:\\Link");
    TakeSnapshots();
    main->PasteBut_MouseUp(1, 0);
    FinishJobs(*main);
    EXPECT_TRUE(desktop.Messages.empty()) << desktop.Messages.back().Prompt;
    auto expected = driveBefore;
    expected["Real/new.txt"] = "to paste";
    EXPECT_EQ(DriveNow(), expected);
    ExpectOutsideUnchanged();

    // Its Delete removes the link and leaves the folder it leads to.
    desktop.MsgAnswers = {MsgResult::Yes};
    main->FolDelBut_Click();
    FinishJobs(*main);
    EXPECT_EQ(desktop.Messages.size(), 1u);
    expected.erase("Link");
    EXPECT_EQ(DriveNow(), expected);
    ExpectOutsideUnchanged();
}

} // namespace
} // namespace tarnwick::test
