// Renaming folders from the tree and files from the list: the two clicks that
// start it, the click after it, a refused rename, and the paths that follow
// the new name.
#include "tests/browsing/BrowsingFixture.h"

#include "tests/support/QtTestApp.h"

#include <QLineEdit>
#include <QWidget>

namespace tarnwick::test {
namespace {

class RenameTest : public BrowsingTest {
protected:
    void Show()
    {
        main->Show();
        ASSERT_TRUE(YieldUntil([&] { return main->Form.IsShown(); }));
    }

    // Counts only a visible line editor inside the control, so an editor left hidden after an edit
    // ends does not count as editing.
    static bool Editing(const Control& control)
    {
        const auto* editor = control.Widget()->findChild<QLineEdit*>();
        return editor && editor->isVisible();
    }
};

TEST_F(RenameTest, TheSecondClickOnAFolderRenamesItAndEverythingFollowsTheNewPath)
{
    files.CreateFile("Docs/Old/inner.txt", "i");
    files.CreateDir("Docs/Old/Sub/Deeper");
    main = Start();
    Show();
    TreeNode* old = Open("C:\\Docs\\Old");
    // Expanding Sub gives Deeper a node too, so the rename must rekey two levels below Old.
    main->Tree_Expand(Node("C:\\Docs\\Old\\Sub")); // Sub's own children are keyed too
    Settle(*main);
    // Puts Old's files in the list so inner.txt has an item to click.
    main->PopulateFileList("C:\\Docs\\Old\\");
    Settle(*main);
    main->FileList_ItemClick(Item("C:\\Docs\\Old\\inner.txt"));
    Settle(*main);
    // The clipboard is set straight to a path under Old so the rename has to rewrite it as well.
    main->State.ClipItem = (ClipboardItem{ClipKind::File, "C:\\Docs\\Old\\inner.txt"});
    ASSERT_EQ(main->State.EditArmed, 1);
    // These two make the next click on old count as a second click on the same node, which opens
    // the editor instead of opening the folder.
    ASSERT_EQ(main->State.LastNodeIndex, old->Index());

    main->Tree_NodeClick(old); // the second click
    Settle(*main);
    EXPECT_EQ(main->State.EditArmed, 0);
    EXPECT_TRUE(Editing(main->Tree));
    main->Tree_AfterLabelEdit(old, "New");
    Settle(*main);

    EXPECT_TRUE(desktop.Messages.empty());
    // Every kept path starting with C:\Docs\Old is rewritten, e.g. C:\Docs\Old\inner.txt becomes
    // C:\Docs\New\inner.txt in the clipboard, the selection and the viewer request.
    EXPECT_FALSE(std::filesystem::exists(files.Disk("Docs/Old")));
    EXPECT_EQ(files.ReadFile("Docs/New/inner.txt"), "i");
    EXPECT_EQ(old->Text(), "New");
    EXPECT_EQ(old->Key(), "C:\\Docs\\New");
    EXPECT_EQ(main->Tree.Nodes.Find("C:\\Docs\\Old"), nullptr);
    EXPECT_NE(main->Tree.Nodes.Find("C:\\Docs\\New\\Sub"), nullptr);
    EXPECT_NE(main->Tree.Nodes.Find("C:\\Docs\\New\\Sub\\Deeper"), nullptr);
    // The folder last opened was Sub, below the renamed one.
    EXPECT_EQ(main->State.FolderPath, "C:\\Docs\\New\\Sub\\");
    EXPECT_EQ(main->State.PasteTarget, "C:\\Docs\\New\\Sub\\");
    EXPECT_EQ(main->State.ClipItem, (ClipboardItem{ClipKind::File, "C:\\Docs\\New\\inner.txt"}));
    EXPECT_EQ(main->State.SelFilePath, "C:\\Docs\\New\\inner.txt");
    EXPECT_EQ(main->State.View, RequestFor("TXT ", "C:\\Docs\\New\\inner.txt"));

    // The listed file still works, and the third click on the folder opens it again.
    main->FileList_ItemClick(Item("C:\\Docs\\New\\inner.txt"));
    Settle(*main);
    EXPECT_EQ(desktop.Beeps, 0);
    // Cleared by hand so this click counts as a first click and opens the folder instead of
    // starting another rename.
    main->State.EditArmed = 0;
    main->Tree_NodeClick(old);
    Settle(*main);
    EXPECT_EQ(main->State.EditArmed, 1);
    // Sub is the one child shown again, and inner.txt the one file listed.
    EXPECT_EQ(old->Children(), 1);
    EXPECT_EQ(main->FileList.ListItems.Count(), 1);
    EXPECT_EQ(desktop.Beeps, 0);
}

TEST_F(RenameTest, TheSecondClickOnAFileRenamesItAndTheNextClickWorks)
{
    files.CreateFile("Docs/a.txt", "contents");
    main = Start();
    Show();
    Open("C:\\Docs");
    ListItem* item = Item("C:\\Docs\\a.txt");
    main->FileList_ItemClick(item);
    Settle(*main);
    // After the first click the rename is armed; the second click below starts the edit.
    EXPECT_EQ(main->State.EditArmed, 1);
    main->FileList_ItemClick(item);
    Settle(*main);
    EXPECT_EQ(main->State.EditArmed, 0);
    EXPECT_TRUE(Editing(main->FileList));
    main->FileList_AfterLabelEdit(item, "b.log");
    Settle(*main);

    EXPECT_TRUE(desktop.Messages.empty());
    EXPECT_EQ(files.ReadFile("Docs/b.log"), "contents");
    EXPECT_FALSE(std::filesystem::exists(files.Disk("Docs/a.txt")));
    EXPECT_EQ(item->Text(), "b.log");
    EXPECT_EQ(item->Key(), "C:\\Docs\\b.log");
    EXPECT_EQ(main->State.SelFilePath, "C:\\Docs\\b.log");
    // Both the selected path and the selected file object follow the new name.
    EXPECT_EQ(main->State.SelFile->Path(), "C:\\Docs\\b.log");
    EXPECT_EQ(main->State.View, RequestFor("TXT ", "C:\\Docs\\b.log"));

    // The third click arms again and finds the renamed file.
    main->FileList_ItemClick(item);
    Settle(*main);
    EXPECT_EQ(main->State.EditArmed, 1);
    EXPECT_EQ(desktop.Beeps, 0);
    // 8 bytes is the length of "contents", read through the renamed file.
    EXPECT_EQ(main->Sizelbl.Caption(), "8 Bytes / 8 Bytes");
    EXPECT_EQ(main->State.View, RequestFor("TXT ", "C:\\Docs\\b.log"));
}

TEST_F(RenameTest, ARenameToANameInUseIsRefusedWithAMessageAndChangesNothing)
{
    files.CreateFile("Docs/a.txt", "a");
    files.CreateFile("Docs/c.txt", "c");
    files.CreateDir("Docs/Taken");
    files.CreateDir("Docs/Mine/x");
    outside.CreateFile("beside.txt", "b");
    main = Start();
    Open("C:\\Docs");
    const auto before = SnapshotOf(files.Root());
    const auto besideBefore = SnapshotOf(outside.Root());
    // The service's description names the file in the way.
    const auto refused = [](const std::string& prompt, const std::string& path) {
        // The message must match exactly and names the existing file that is in the way.
        return prompt == "Sorry. The file couldn't be renamed. Here's why: File already exists: " + path + " (58)";
    };

    // A file.
    ListItem* item = Item("C:\\Docs\\a.txt");
    main->FileList_ItemClick(item);
    Settle(*main);
    main->FileList_ItemClick(item);
    Settle(*main);
    main->FileList_AfterLabelEdit(item, "c.txt");
    Settle(*main);
    // Exactly one message, so the refusal raised nothing else on top of it.
    ASSERT_EQ(desktop.Messages.size(), 1u);
    EXPECT_TRUE(refused(desktop.Messages[0].Prompt, "C:\\Docs\\c.txt")) << desktop.Messages[0].Prompt;
    EXPECT_EQ(desktop.Messages[0].Title, "Unable to Rename");
    EXPECT_EQ(desktop.Messages[0].Buttons, MsgButtons::OkOnly);
    EXPECT_EQ(item->Text(), "a.txt");
    // A refused rename leaves the item's text and key at the old name.
    EXPECT_EQ(item->Key(), "C:\\Docs\\a.txt");

    // A folder.
    TreeNode* mine = Node("C:\\Docs\\Mine");
    main->Tree_NodeClick(mine);
    Settle(*main);
    main->Tree_NodeClick(mine);
    Settle(*main);
    // The same two clicks on a folder, then a name that an existing sibling folder already has.
    main->Tree_AfterLabelEdit(mine, "Taken");
    Settle(*main);
    ASSERT_EQ(desktop.Messages.size(), 2u);
    EXPECT_TRUE(refused(desktop.Messages[1].Prompt, "C:\\Docs\\Taken")) << desktop.Messages[1].Prompt;
    EXPECT_EQ(desktop.Messages[1].Title, "Unable to Rename");
    EXPECT_EQ(mine->Text(), "Mine");
    EXPECT_EQ(mine->Key(), "C:\\Docs\\Mine");
    // The refused folder stays the open one.
    EXPECT_EQ(main->State.FolderPath, "C:\\Docs\\Mine\\");

    EXPECT_EQ(SnapshotOf(files.Root()), before);
    // Neither tree on disk changed, including the folder beside the test tree.
    EXPECT_EQ(SnapshotOf(outside.Root()), besideBefore);
}

TEST_F(RenameTest, ADriveRootCannotBeRenamedAndKeepsItsText)
{
    main = Start();
    TreeNode* c = Node("C:");
    main->Tree_NodeClick(c);
    Settle(*main);
    main->Tree_NodeClick(c);
    Settle(*main);
    const auto before = SnapshotOf(files.Root());
    // A drive root is refused with a message and its node keeps the volume label in its text.
    main->Tree_AfterLabelEdit(c, "Other");
    Settle(*main);
    ASSERT_EQ(desktop.Messages.size(), 1u);
    EXPECT_EQ(desktop.Messages[0].Title, "Unable to Rename");
    EXPECT_EQ(c->Text(), "C: System");
    EXPECT_EQ(c->Key(), "C:");
    EXPECT_EQ(SnapshotOf(files.Root()), before);
}

TEST_F(RenameTest, TheFolderRenamedIsTheEditedNodesEvenAfterAnotherFolderWasOpened)
{
    files.CreateDir("Docs/Edited");
    files.CreateDir("Docs/Other");
    main = Start();
    Open("C:\\Docs");
    TreeNode* edited = Node("C:\\Docs\\Edited");
    main->Tree_NodeClick(edited);
    Settle(*main);
    main->Tree_NodeClick(edited);
    Settle(*main);
    // Another folder opened through its expander while the edit is open.
    main->Tree_Expand(Node("C:\\Docs\\Other"));
    Settle(*main);
    main->Tree_AfterLabelEdit(edited, "Renamed");
    Settle(*main);
    EXPECT_TRUE(std::filesystem::exists(files.Disk("Docs/Renamed")));
    EXPECT_TRUE(std::filesystem::exists(files.Disk("Docs/Other")));
    EXPECT_FALSE(std::filesystem::exists(files.Disk("Docs/Edited")));
}

} // namespace
} // namespace tarnwick::test
