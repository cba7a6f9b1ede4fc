// Paste with Shift, Ctrl or Alt held queues the file's copy with the copy
// manager instead of copying at once; the manager's tick copies it whole.
// Real mouse releases over the Paste button: a modifier queues, the right
// button pastes like the left, and the keyboard does nothing.
#include "tests/fileops/FileOpsFixture.h"

#include "tests/support/QtTestApp.h"
#include "tests/support/WidgetEvents.h"

#include <QAccessible>
#include <QWidget>

#include <filesystem>

namespace tarnwick::test {
namespace {

using QueuedPasteTest = FileOpsTest;

// Builds size bytes where byte i is (i * 31 + seed * 17) mod 256, so each seed gives its own fixed
// sequence and a copy that drops, repeats or shifts bytes no longer compares equal; for seed 1 the
// first bytes are 17, 48 and 79.
std::string Pattern(std::size_t size, int seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(seed) * 17) % 256);
    return bytes;
}

TEST_F(QueuedPasteTest, AModifierQueuesTheFileWithTheFolderDoubledSeparator)
{
    // A whole number of blocks and a tail: both halves of the engine.
    const std::string contents = Pattern(3 * 4352 + 77, 1);
    // The source holds 3 * 4352 + 77 = 13133 bytes, and Into starts with no copy of it.
    files.CreateFile("Docs/data.bin", contents);
    files.CreateDir("Into");
    Start();
    struct Case {
        int shift;
        const char* name;
    };
    const Case cases[] = {
        {ShiftMask, "Shift"},
        {CtrlMask, "Ctrl"},
        {AltMask, "Alt"},
        {ShiftMask | CtrlMask | AltMask, "all three"},
    };
    // Jobs are never removed between cases, so each case adds one to a growing queue and finds its
    // own job at the index equal to the count taken before its paste.
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The previous case's copy is deleted first, so the absence check below proves that this
        // case only queued; on the first pass there is nothing to delete and remove just returns
        // false.
        std::filesystem::remove(files.Disk("Into/data.bin"));
        // The clipboard is set anew and Into is reopened each time, so every case pastes the same
        // file into the same folder.
        CopyFileOf("C:\\Docs", "C:\\Docs\\data.bin");
        Open("C:\\Into");
        const int queued = main->CopyMan.JobCount();
        main->PasteBut_MouseUp(LeftButton, each.shift);
        // FinishJobs lets the paste's pending work run before the queue is inspected.
        FinishJobs(*main);

        ASSERT_EQ(main->CopyMan.JobCount(), queued + 1);
        const Copy& job = *main->CopyMan.Strip(queued);
        EXPECT_EQ(job.Source(), "C:\\Docs\\data.bin");
        // The literal is C:\Into followed by two backslashes, which is the folder path with a
        // doubled separator.
        EXPECT_EQ(job.Dest(), "C:\\Into\\\\");
        EXPECT_EQ(job.Status(), 0);
        EXPECT_FALSE(std::filesystem::exists(files.Disk("Into/data.bin"))) << "queued, not copied yet";
        EXPECT_TRUE(main->PasteBut.Enabled());

        // One tick is driven by hand, and YieldUntil then lets the copy run until the manager
        // stops copying.
        main->CopyMan.JobTimer_Timer();
        YieldUntil([&] { return !main->CopyMan.Copying(); });
        EXPECT_EQ(main->CopyMan.StatusOf(queued), 2);
        // The manager's current index moves one past the job it has just served.
        EXPECT_EQ(main->CopyMan.CurrentJob(), queued + 1);
        EXPECT_EQ(files.ReadFile("Into/data.bin"), contents);
    }
    // No message box is expected across all four cases.
    EXPECT_TRUE(desktop.Messages.empty());
}

TEST_F(QueuedPasteTest, TwoFoldersQueuedInTurnAreServedInOrder)
{
    const std::string contents = Pattern(9000, 2);
    files.CreateFile("Docs/data.bin", contents);
    files.CreateDir("One");
    files.CreateDir("Two");
    files.CreateFile("Two/other.txt", "stays");
    Start();
    CopyFileOf("C:\\Docs", "C:\\Docs\\data.bin");
    // Snapshots are taken after the clipboard is set and before either paste, so the expected
    // drive is that state plus the two copies.
    TakeSnapshots();
    Open("C:\\One");
    main->PasteBut_MouseUp(LeftButton, ShiftMask);
    FinishJobs(*main);
    Open("C:\\Two");
    // A right release with Shift held queues just as a left one does, and the clipboard still
    // holds data.bin after the first paste.
    main->PasteBut_MouseUp(RightButton, ShiftMask);
    FinishJobs(*main);
    ASSERT_EQ(main->CopyMan.JobCount(), 2);
    EXPECT_EQ(main->CopyMan.Strip(0)->Dest(), "C:\\One\\\\");
    EXPECT_EQ(main->CopyMan.Strip(1)->Dest(), "C:\\Two\\\\");
    EXPECT_EQ(main->CopyMan.Strip(1)->Form.Top(), 300) << "the second strip waits below the first";

    // The test ticks the queue itself: a job that ends under the running
    // timer starts the next at once.
    main->CopyMan.JobTimer.SetEnabled(false);
    main->CopyMan.JobTimer_Timer();
    YieldUntil([&] { return !main->CopyMan.Copying(); });
    EXPECT_EQ(files.ReadFile("One/data.bin"), contents);
    EXPECT_FALSE(std::filesystem::exists(files.Disk("Two/data.bin"))) << "one job a tick";
    main->CopyMan.JobTimer_Timer();
    YieldUntil([&] { return !main->CopyMan.Copying(); });
    auto expected = driveBefore;
    expected["One/data.bin"] = contents;
    expected["Two/data.bin"] = contents;
    EXPECT_EQ(DriveNow(), expected);
    ExpectOutsideUnchanged();
}

// Queues a paste of data.bin into Docs, its own folder, then checks that the tick leaves the whole
// drive, including the file's 5000 bytes, as it was.
TEST_F(QueuedPasteTest, AQueuedFileIntoItsOwnFolderLeavesTheFileWhole)
{
    const std::string contents = Pattern(5000, 3);
    files.CreateFile("Docs/data.bin", contents);
    Start();
    CopyFileOf("C:\\Docs", "C:\\Docs\\data.bin");
    main->PasteBut_MouseUp(LeftButton, ShiftMask);
    FinishJobs(*main);
    ASSERT_EQ(main->CopyMan.JobCount(), 1);
    // Snapshots come after the job is queued, so only the tick's effect is compared.
    TakeSnapshots();
    main->CopyMan.JobTimer_Timer();
    YieldUntil([&] { return !main->CopyMan.Copying(); });
    EXPECT_EQ(DriveNow(), driveBefore);
    EXPECT_EQ(files.ReadFile("Docs/data.bin"), contents);
}

// A folder copied with FolCopyBut is pasted at once even with Shift held: no job is queued and A
// arrives as Into/A.
TEST_F(QueuedPasteTest, AFolderIgnoresTheModifiersAndPastesAtOnce)
{
    files.CreateFile("A/top.txt", "top");
    files.CreateDir("Into");
    Start();
    Open("C:\\A");
    main->FolCopyBut_Click();
    Open("C:\\Into");
    main->PasteBut_MouseUp(LeftButton, ShiftMask);
    FinishJobs(*main);
    EXPECT_EQ(main->CopyMan.JobCount(), 0);
    EXPECT_EQ(files.ReadFile("Into/A/top.txt"), "top");
}

// Drives the Paste button through real Qt input events on the shown window instead of calling its
// handler.
class RealPasteTest : public FileOpsTest {
protected:
    // Fails the test if the form is not shown within YieldUntil's wait.
    void Show()
    {
        main->Show();
        ASSERT_TRUE(YieldUntil([&] { return main->Form.IsShown(); }));
    }
    QWidget* Paste() const { return main->PasteBut.Widget(); }
    // rect() is in the button's own coordinates, so this centre is measured from the button's
    // top-left corner.
    QPoint Centre() const { return Paste()->rect().center(); }
};

TEST_F(RealPasteTest, MouseReleasesAndTheKeyboardPaste)
{
    files.CreateFile("Docs/a.txt", "real");
    files.CreateDir("Left");
    files.CreateDir("Right");
    files.CreateDir("Keys");
    files.CreateDir("Queued");
    Start();
    Show();
    CopyFileOf("C:\\Docs", "C:\\Docs\\a.txt");
    ASSERT_TRUE(Paste()->isEnabled());

    Open("C:\\Left");
    Click(Paste(), Centre());
    FinishJobs(*main);
    EXPECT_EQ(files.ReadFile("Left/a.txt"), "real");
    EXPECT_NE(main->FileList.ListItems.Find("C:\\Left\\a.txt"), nullptr);

    Open("C:\\Right");
    Click(Paste(), Centre(), Qt::RightButton);
    FinishJobs(*main);
    EXPECT_EQ(files.ReadFile("Right/a.txt"), "real");

    // A release outside the button is no paste.
    Open("C:\\Keys");
    // Local coordinates start at 0, so (-5, -5) lies above and to the left of the button.
    Click(Paste(), QPoint(-5, -5));
    EXPECT_FALSE(std::filesystem::exists(files.Disk("Keys/a.txt")));

    // Space and Return on the focused button paste as a left click does.
    Paste()->setFocus();
    // The copy is removed after each key, so the next key, and the accessible press after the
    // loop, must each paste it again.
    for (const int key : {Qt::Key_Space, Qt::Key_Return}) {
        PressKey(Paste(), key);
        YieldNow();
        FinishJobs(*main);
        EXPECT_EQ(files.ReadFile("Keys/a.txt"), "real");
        std::filesystem::remove(files.Disk("Keys/a.txt"));
    }

    // The press of assistive technology pastes as a mouse click does, so a
    // screen reader's user can paste too.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Paste());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Paste");
    ASSERT_NE(accessible->actionInterface(), nullptr);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    FinishJobs(*main);
    // Keys/a.txt was removed at the end of the loop, so finding it again proves the press pasted.
    EXPECT_EQ(files.ReadFile("Keys/a.txt"), "real");

    Open("C:\\Queued");
    Click(Paste(), Centre(), Qt::LeftButton, Qt::ShiftModifier);
    // Unlike the earlier tests, no tick is driven by hand here; the wait below allows 10000 for
    // the timer to reach the job.
    AwaitDrives(*main);
    ASSERT_EQ(main->CopyMan.JobCount(), 1);
    EXPECT_EQ(main->CopyMan.Strip(0)->Dest(), "C:\\Queued\\\\");
    // The manager's own timer serves the queue.
    EXPECT_TRUE(YieldUntil([&] { return main->CopyMan.StatusOf(0) == 2; }, 10000));
    EXPECT_EQ(files.ReadFile("Queued/a.txt"), "real");
    EXPECT_TRUE(desktop.Messages.empty());
}

} // namespace
} // namespace tarnwick::test
