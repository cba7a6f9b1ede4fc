// What the tree highlights is what the window lists and the folder commands
// act on, when other programs remove the listed folder (and make one again
// under its name) or rename the selected file.
#include "tests/browsing/BrowsingFixture.h"

#include "tests/support/Jobs.h"
#include "tests/support/QtTestApp.h"

#include <filesystem>

namespace tarnwick::test {
namespace {

class GoneFolderTest : public BrowsingTest {
protected:
    // The window's folder, its list and its highlight all the same folder.
    bool Agrees(const std::string& key)
    {
        const TreeNode* highlighted = main->Tree.SelectedItem();
        return highlighted && highlighted->Key() == key && main->State.FolderPath == key + "\\"
            && main->State.PasteTarget == key + "\\";
    }
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> texts;
        for (const auto& item : main->FileList.ListItems)
            texts.push_back(item->Text());
        return texts;
    }
};

TEST_F(GoneFolderTest, TheListedFolderRemovedAndMadeAgainLeavesTheWindowOnWhatItHighlights)
{
    files.CreateFile("Top/a/in-a.txt", "a");
    files.CreateFile("Top/b/in-b.txt", "b");
    files.CreateFile("Top/top.txt", "t");
    main = Start();
    Open("C:\\Top\\a");
    ASSERT_TRUE(Agrees("C:\\Top\\a"));

    // Another program removes the folder and makes one of the same name.
    std::filesystem::remove_all(files.Disk("Top/a"));
    files.CreateFile("Top/a/new-a.txt", "made again");
    ASSERT_TRUE(YieldUntil([&] { return main->State.FolderPath != "C:\\Top\\a\\"; }));
    Settle(*main);

    // The window is on a folder that exists, the one highlighted, and lists it.
    const TreeNode* highlighted = main->Tree.SelectedItem();
    ASSERT_NE(highlighted, nullptr);
    EXPECT_TRUE(Agrees(highlighted->Key()));
    EXPECT_NE(highlighted->Key(), "C:\\Top\\a");
    EXPECT_EQ(main->FileList.ListItems.Count() > 0, true);
    const auto snapshot = SnapshotOf(files.Root());

    // The folder Delete asks about that folder, never about the one made again.
    desktop.MsgAnswers = {MsgResult::No};
    main->FolDelBut_Click();
    FinishJobs(*main);
    ASSERT_EQ(desktop.Messages.size(), 1u);
    EXPECT_TRUE(desktop.Messages[0].Prompt.ends_with("\n\n" + highlighted->Key())) << desktop.Messages[0].Prompt;
    EXPECT_EQ(SnapshotOf(files.Root()), snapshot);
}

TEST_F(GoneFolderTest, TheListedFolderRemovedBesideASiblingLeavesTheWindowOnTheHighlight)
{
    files.CreateFile("Top/a/in-a.txt", "a");
    files.CreateFile("Top/b/in-b.txt", "b");
    main = Start();
    Open("C:\\Top\\a");
    std::filesystem::remove_all(files.Disk("Top/a"));
    ASSERT_TRUE(YieldUntil([&] { return main->State.FolderPath != "C:\\Top\\a\\"; }));
    Settle(*main);
    const TreeNode* highlighted = main->Tree.SelectedItem();
    ASSERT_NE(highlighted, nullptr);
    EXPECT_TRUE(Agrees(highlighted->Key())) << highlighted->Key() << " / " << main->State.FolderPath;
    // What is listed is the highlighted folder's.
    if (highlighted->Key() == "C:\\Top\\b")
        EXPECT_EQ(Listed(), std::vector<std::string>{"in-b.txt"});
    else
        EXPECT_EQ(highlighted->Key(), "C:\\Top");
    EXPECT_EQ(main->Tree.Nodes.Find("C:\\Top\\a"), nullptr);
}

TEST_F(GoneFolderTest, AFolderRemovedWhileTheQuestionIsOpenIsNotDeletedAgainUnderItsName)
{
    files.CreateFile("Top/a/in-a.txt", "a");
    main = Start();
    Open("C:\\Top\\a");
    desktop.MsgAnswers = {MsgResult::Yes};
    desktop.WhileAsking = [this] {
        std::filesystem::remove_all(files.Disk("Top/a"));
        files.CreateFile("Top/a/new-a.txt", "made again");
    };
    const auto outsideBefore = SnapshotOf(outside.Root());
    main->FolDelBut_Click();
    FinishJobs(*main);
    ASSERT_EQ(desktop.Messages.size(), 2u);
    EXPECT_EQ(desktop.Messages[1].Prompt,
              "The folder couldn't be fully deleted, but may be half deleted. Here's the error: "
              "Path not found: C:\\Top\\a (76)");
    EXPECT_EQ(files.ReadFile("Top/a/new-a.txt"), "made again");
    EXPECT_EQ(SnapshotOf(outside.Root()), outsideBefore);
}

TEST_F(GoneFolderTest, AFileRenamedElsewhereKeepsItsSelectionAndF2RenamesIt)
{
    files.CreateFile("Docs/a.txt", "a");
    files.CreateFile("Docs/m.txt", "mmm");
    files.CreateFile("Docs/z.txt", "z");
    main = Start();
    Open("C:\\Docs");
    ListItem* m = Item("C:\\Docs\\m.txt");
    main->FileList_ItemClick(m);
    Settle(*main);

    std::filesystem::rename(files.Disk("Docs/m.txt"), files.Disk("Docs/n.txt"));
    ASSERT_TRUE(YieldUntil([&] { return Listed() == std::vector<std::string>{"a.txt", "n.txt", "z.txt"}; }));
    EXPECT_EQ(main->FileList.SelectedItem(), m);
    EXPECT_EQ(m->Key(), "C:\\Docs\\n.txt");
    EXPECT_EQ(main->State.SelFilePath, "C:\\Docs\\n.txt");
    EXPECT_TRUE(main->CopyBut.Enabled());
    EXPECT_TRUE(main->DelBut.Enabled());
    EXPECT_EQ(main->Sizelbl.Caption(), "3 Bytes / 5 Bytes");

    // F2 edits the renamed file's item, and the rename goes to that file.
    main->Form_KeyDown(KeyF2, 0);
    ASSERT_TRUE(main->FileList.Editing());
    main->FileList_AfterLabelEdit(m, "o.txt");
    Settle(*main);
    EXPECT_EQ(files.ReadFile("Docs/o.txt"), "mmm");
    EXPECT_EQ(files.ReadFile("Docs/a.txt"), "a");
    EXPECT_EQ(files.ReadFile("Docs/z.txt"), "z");
}

} // namespace
} // namespace tarnwick::test
