// What the folder commands act on is what the user sees: the highlighted
// folder, named in the question; Paste asks before it replaces anything; the
// clipboard follows a file's rename.
#include "tests/fileops/FileOpsFixture.h"

#include "tests/support/QtTestApp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTreeWidget>

#include <filesystem>

namespace tarnwick::test {
namespace {

using NothingLostTest = FileOpsTest;

// Expands a node as its expander arrow does.
void ExpandByArrow(TreeNode* node, TreeView& tree)
{
    // The view is assumed to be a QTreeWidget; itemBelow walks only the visible rows, so a node
    // inside a collapsed folder is never reached.
    auto* widget = static_cast<QTreeWidget*>(tree.Widget());
    for (QTreeWidgetItem* item = widget->topLevelItem(0); item; item = widget->itemBelow(item))
        if (item->text(0) == QString::fromStdString(node->Text())) {
            // Expanding raises no node click, so any move of the highlight comes from the
            // expansion itself.
            widget->expandItem(item);
            return;
        }
    // FAIL returns from this function, so the test goes on with nothing expanded.
    FAIL() << "no item for " << node->Text();
}

TEST_F(NothingLostTest, ExpandingAFolderByItsArrowMovesTheHighlightAndTheQuestionNamesIt)
{
    files.CreateFile("delme/d.txt", "d");
    files.CreateFile("keepme/inner/k.txt", "k");
    Start();
    // The highlight starts on delme, so the check below shows the expansion moved it away from
    // there.
    Open("C:\\delme");
    ASSERT_EQ(main->Tree.SelectedItem(), Node("C:\\delme"));
    TakeSnapshots();

    ExpandByArrow(Node("C:\\keepme"), main->Tree);
    Settle(*main);
    // The folder that became current is the one highlighted.
    EXPECT_EQ(main->Tree.SelectedItem(), Node("C:\\keepme"));
    // The current folder path keeps a trailing separator, while the question below names the
    // folder without one.
    EXPECT_EQ(main->State.FolderPath, "C:\\keepme\\");

    // Answering No keeps the disk as it was; only the wording of the question is checked.
    desktop.MsgAnswers = {MsgResult::No};
    main->FolDelBut_Click();
    FinishJobs(*main);
    ASSERT_EQ(desktop.Messages.size(), 1u);
    EXPECT_TRUE(desktop.Messages[0].Prompt.ends_with("\n\nC:\\keepme")) << desktop.Messages[0].Prompt;
    EXPECT_EQ(DriveNow(), driveBefore);
    ExpectOutsideUnchanged();
}

TEST_F(NothingLostTest, ADriveThatIsNotReadyLeavesNoFolderForTheFolderCommands)
{
    files.CreateFile("Docs/a.txt", "a");
    Start();
    // The clipboard holds a file, so Paste has something to paste once A: is current.
    CopyFileOf("C:\\Docs", "C:\\Docs\\a.txt");
    TakeSnapshots();
    main->Tree_NodeClick(Node("A:"));
    Settle(*main);
    EXPECT_EQ(main->Tree.SelectedItem(), Node("A:"));
    EXPECT_FALSE(main->FolDelBut.Enabled());
    EXPECT_FALSE(main->FolCopyBut.Enabled());
    EXPECT_FALSE(main->CreateFol.Enabled());
    // On the drive that is not ready, Paste gives one beep, shows no message and writes nothing.
    main->PasteBut_MouseUp(LeftButton, 0);
    FinishJobs(*main);
    EXPECT_EQ(desktop.Beeps, 1);
    EXPECT_TRUE(desktop.Messages.empty());
    EXPECT_EQ(DriveNow(), driveBefore);
}

// Paste onto a name that is taken asks first, naming the file; No leaves
// everything as it was, Yes replaces (at once, or when the queued job runs).
TEST_F(NothingLostTest, PasteAsksBeforeReplacingAFile)
{
    const struct {
        const char* what;
        // ShiftMask queues the copy as a job, while 0 pastes it at once.
        int shift;
        MsgResult answer;
    } cases[] = {
        {"at once, No", 0, MsgResult::No},
        {"at once, Yes", 0, MsgResult::Yes},
        {"queued, No", ShiftMask, MsgResult::No},
        {"queued, Yes", ShiftMask, MsgResult::Yes},
    };
    files.CreateFile("Docs/data.txt", "the new text");
    files.CreateFile("Into/data.txt", "the old text");
    files.CreateFile("Into/other.txt", "other");
    Start();
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        // Written again on every round, because a Yes round replaced it with the new text.
        files.CreateFile("Into/data.txt", "the old text");
        desktop.Messages.clear();
        // Copied again each round so the clipboard holds the source whatever the last round did.
        CopyFileOf("C:\\Docs", "C:\\Docs\\data.txt");
        Open("C:\\Into");
        TakeSnapshots();
        // The job count before the paste, so that only a job this round added is counted.
        const int queued = main->CopyMan.JobCount();

        desktop.MsgAnswers = {each.answer};
        main->PasteBut_MouseUp(LeftButton, each.shift);
        FinishJobs(*main);
        ASSERT_EQ(desktop.Messages.size(), 1u);
        EXPECT_EQ(desktop.Messages[0].Buttons, MsgButtons::YesNo);
        EXPECT_EQ(desktop.Messages[0].Title, "Replace File?");
        EXPECT_NE(desktop.Messages[0].Prompt.find("C:\\Into\\data.txt"), std::string::npos);
        if (each.shift != 0) {
            // A queued job is added only on Yes; after No the queue is as it was.
            EXPECT_EQ(main->CopyMan.JobCount(), queued + (each.answer == MsgResult::Yes ? 1 : 0));
            EXPECT_EQ(DriveNow(), driveBefore) << "nothing is written before the job's turn";
            // The timer is fired by hand so the queued job runs now; the wait lets the copy finish
            // before the disk is compared.
            main->CopyMan.JobTimer_Timer();
            YieldUntil([&] { return !main->CopyMan.Copying(); });
        }
        auto expected = driveBefore;
        if (each.answer == MsgResult::Yes)
            expected["Into/data.txt"] = "the new text";
        EXPECT_EQ(DriveNow(), expected);
        // The question is the only message: no error follows either answer.
        EXPECT_EQ(desktop.Messages.size(), 1u) << "no other message";
        ExpectOutsideUnchanged();
    }
}

TEST_F(NothingLostTest, AFolderPastedOntoOneOfTheSameNameAsksOnceNamingHowManyFilesItReplaces)
{
    // The source has a.jpg, b.jpg and Sub/c.jpg; the target has a.jpg and Sub/c.jpg, so 2 files
    // are replaced and b.jpg is new.
    files.CreateFile("Src/Album/a.jpg", "new a");
    files.CreateFile("Src/Album/b.jpg", "new b");
    files.CreateFile("Src/Album/Sub/c.jpg", "new c");
    files.CreateFile("Dest/Album/a.jpg", "old a");
    files.CreateFile("Dest/Album/Sub/c.jpg", "old c");
    // mine.txt has no counterpart in the source, so it stays as it is after either answer.
    files.CreateFile("Dest/Album/mine.txt", "mine");
    Start();
    // No comes first and changes nothing, so the Yes round starts from the same tree.
    for (const MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
        SCOPED_TRACE(answer == MsgResult::Yes ? "Yes" : "No");
        desktop.Messages.clear();
        Open("C:\\Src\\Album");
        main->FolCopyBut_Click();
        Open("C:\\Dest");
        TakeSnapshots();
        desktop.MsgAnswers = {answer};
        main->PasteBut_MouseUp(LeftButton, 0);
        FinishJobs(*main);

        ASSERT_EQ(desktop.Messages.size(), 1u);
        EXPECT_EQ(desktop.Messages[0].Title, "Merge Folders?");
        EXPECT_NE(desktop.Messages[0].Prompt.find("replaces 2 files"), std::string::npos)
            << desktop.Messages[0].Prompt;
        EXPECT_NE(desktop.Messages[0].Prompt.find("C:\\Dest\\Album"), std::string::npos);
        auto expected = driveBefore;
        if (answer == MsgResult::Yes) {
            expected["Dest/Album/a.jpg"] = "new a";
            expected["Dest/Album/b.jpg"] = "new b";
            expected["Dest/Album/Sub/c.jpg"] = "new c";
        }
        EXPECT_EQ(DriveNow(), expected);
        ExpectOutsideUnchanged();
    }
}

// Copy File, then a rename of that file, then Paste: the renamed file is pasted.
TEST_F(NothingLostTest, TheClipboardFollowsAFilesRename)
{
    files.CreateFile("Docs/a.txt", "contents");
    files.CreateDir("Into");
    Start();
    CopyFileOf("C:\\Docs", "C:\\Docs\\a.txt");
    ListItem* item = Item("C:\\Docs\\a.txt");
    // The file is renamed through the list's label edit, after it was copied.
    main->FileList_AfterLabelEdit(item, "b.txt");
    Settle(*main);
    // The clipboard now names the new path, and Paste below copies the file under that name.
    EXPECT_EQ(main->State.ClipItem, (ClipboardItem{ClipKind::File, "C:\\Docs\\b.txt"}));
    Open("C:\\Into");
    TakeSnapshots();
    main->PasteBut_MouseUp(LeftButton, 0);
    FinishJobs(*main);
    EXPECT_TRUE(desktop.Messages.empty()) << desktop.Messages[0].Prompt;
    auto expected = driveBefore;
    expected["Into/b.txt"] = "contents";
    EXPECT_EQ(DriveNow(), expected);
    ExpectOutsideUnchanged();
}

// Closing the main window ends the program and the viewer with it: text
// edited there and not saved is asked about first.
TEST_F(NothingLostTest, ClosingTheMainWindowAsksAboutTextEditedInTheViewer)
{
    const struct {
        const char* what;
        MsgResult answer;
        bool ends;
        const char* saved;
    } cases[] = {
        {"Cancel keeps the program", MsgResult::Cancel, false, "first line\n"},
        {"No ends it, the file as it was", MsgResult::No, true, "first line\n"},
        {"Yes saves, then ends it", MsgResult::Yes, true, "!first line\n"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        // Made again on every round, because the Yes round saved an edited text over it.
        files.CreateFile("Docs/notes.txt", "first line\n");
        // Each round gets a new main window, which is destroyed at the end of the round.
        Start();
        main->Show();
        Open("C:\\Docs");
        Select("C:\\Docs\\notes.txt");
        main->ViewBut_Click();
        AwaitDrives(*main);
        ASSERT_NE(main->ViewerWindow, nullptr);
        FinishJobs(*main->ViewerWindow);
        QWidget* text = main->ViewerWindow->Text.Widget();
        // A key event carrying the text "!", typed at the start of the text, so a save writes
        // "!first line\n".
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("!"));
        QApplication::sendEvent(text, &press);
        TakeSnapshots();
        desktop.Messages.clear();
        // Reset so that only the end request from this round's close is counted.
        desktop.EndRequests = 0;

        desktop.MsgAnswers = {each.answer};
        // Closing the main window asks about the unsaved viewer text; Cancel makes no end request.
        main->Form.Close();
        // A save after Yes runs beside the window, which closes once it is written.
        FinishJobs(*main->ViewerWindow);
        ASSERT_EQ(desktop.Messages.size(), 1u);
        EXPECT_EQ(desktop.Messages[0].Buttons, MsgButtons::YesNoCancel);
        EXPECT_NE(desktop.Messages[0].Prompt.find("notes.txt"), std::string::npos);
        EXPECT_EQ(desktop.EndRequests, each.ends ? 1 : 0);
        auto expected = driveBefore;
        expected["Docs/notes.txt"] = each.saved;
        EXPECT_EQ(DriveNow(), expected);
        ExpectOutsideUnchanged();
        main.reset();
    }
}

} // namespace
} // namespace tarnwick::test
