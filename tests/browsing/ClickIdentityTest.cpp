// The two-click rename renames only the very node or item the first click
// hit: the same index in another listing, or a node in the place of a
// removed one, is another item and only selects.
#include "tests/browsing/BrowsingFixture.h"

namespace tarnwick::test {
namespace {

using ClickIdentityTest = BrowsingTest;

TEST_F(ClickIdentityTest, TheFirstFileOfAnotherFolderIsSelectedNotRenamed)
{
    files.CreateFile("A/first-a.txt", "a");
    files.CreateFile("B/first-b.txt", "bb");
    files.CreateFile("B/second-b.txt", "b2");
    main = Start();
    Open("C:\\A");
    main->FileList_ItemClick(Item("C:\\A\\first-a.txt"));
    Settle(*main);
    ASSERT_EQ(main->State.LastItemIndex, 1);

    // A click on B's node lists B, arming the rename for that node; a
    // click on B's first file is that file's first click.
    main->Tree_NodeClick(Node("C:\\B"));
    Settle(*main);
    ASSERT_EQ(main->State.EditArmed, 1);
    ListItem* first = Item("C:\\B\\first-b.txt");
    ASSERT_EQ(first->Index(), 1);
    main->FileList_ItemClick(first);
    Settle(*main);
    EXPECT_FALSE(main->FileList.Editing());
    EXPECT_EQ(main->State.SelFilePath, "C:\\B\\first-b.txt");
    EXPECT_TRUE(main->CopyBut.Enabled());
    EXPECT_EQ(main->Sizelbl.Caption(), "2 Bytes / 4 Bytes");

    // Its second click renames it.
    main->FileList_ItemClick(first);
    Settle(*main);
    EXPECT_TRUE(main->FileList.Editing());
}

TEST_F(ClickIdentityTest, TheSameFolderListedAgainIsANewListing)
{
    files.CreateFile("A/a.txt", "a");
    main = Start();
    Open("C:\\A");
    main->FileList_ItemClick(Item("C:\\A\\a.txt"));
    Settle(*main);
    main->PopulateFileList("C:\\A\\");
    Settle(*main);
    main->FileList_ItemClick(Item("C:\\A\\a.txt"));
    Settle(*main);
    EXPECT_FALSE(main->FileList.Editing());
}

TEST_F(ClickIdentityTest, ANodeInThePlaceOfTheOneClickedIsNotRenamed)
{
    files.CreateDir("A/Sub");
    files.CreateDir("B");
    main = Start();
    TreeNode* a = Open("C:\\A");
    ASSERT_EQ(main->State.EditArmed, 1);
    const int index = a->Index();
    // F5, and C: opened by its expander: a new node for A stands at the same index.
    main->RefreshTree();
    main->Tree_Expand(Node("C:"));
    Settle(*main);
    TreeNode* again = Node("C:\\A");
    ASSERT_EQ(again->Index(), index);
    main->Tree_NodeClick(again);
    Settle(*main);
    EXPECT_FALSE(main->Tree.Editing());
    EXPECT_EQ(main->State.FolderPath, "C:\\A\\");
}

} // namespace
} // namespace tarnwick::test
