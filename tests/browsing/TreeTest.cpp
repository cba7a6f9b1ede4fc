// The folder tree: expansion, placeholders, the listing a click makes, and
// the failures of drives and folders that are not there or cannot be read.
#include "tests/browsing/BrowsingFixture.h"

#include "fs/FaultSeam.h"
#include "fs/LocalFileSystem.h"
#include "tests/support/QtTestApp.h"

#include <QTimer>

#include <filesystem>

namespace tarnwick::test {
namespace {

class TreeTest : public BrowsingTest {
protected:
    // The window on the machine's own service, whose listings stream.
    void StartStreaming()
    {
        const DriveTable drives = files.Drives();
        main = std::make_unique<Main>(LocalFileSystem::Factory([drives] { return drives; }), desktop);
    }
};

// Every look at an entry of the folder `disk` waits at the gate, as on a
// share far away; the folder itself answers.
struct EntriesHeld {
    // Gate is declared before Hook, so it is built first and Hook's initializer can read
    // Gate.Hook(); members are destroyed in reverse order, so the hook is removed before the gate
    // goes.
    explicit EntriesHeld(const std::string& disk)
        : Gate(disk)
        , Hook([held = Gate.Hook(), disk](FaultPoint point, std::string_view name) {
            // The folder's own name gets 0 without asking the gate, so only its entries wait,
            // while the folder itself can still be listed.
            return name == disk ? 0 : held(point, name);
        })
    {
    }
    LookGate Gate;
    ScopedFaultHook Hook;
};

TEST_F(TreeTest, ExpandingTwiceGivesTheSameChildrenAndOnePlaceholderPerFolderWithSubfolders)
{
    files.CreateDir("Docs/Deep/x");
    files.CreateDir("Docs/Deep/y");
    files.CreateDir("Docs/Deep/z");
    files.CreateDir("Docs/Flat");
    files.CreateFile("Docs/Flat/only-a-file.txt", "x");
    files.CreateFile("Docs/f.txt", "hello");
    main = Start();
    TreeNode* docs = Open("C:\\Docs");
    ASSERT_NE(docs, nullptr);

    // Expanding a second time must rebuild the same children; an equal node count shows that the
    // old children and placeholders were removed, not doubled.
    const std::vector<std::string> first = Children(docs);
    const int count = main->Tree.Nodes.Count();
    main->Tree_Expand(docs);
    Settle(*main);
    EXPECT_EQ(Children(docs), first);
    EXPECT_EQ(main->Tree.Nodes.Count(), count) << "the old children and placeholders are gone";

    // A folder with three subfolders gets one placeholder; one with none gets none.
    std::vector<std::string> sorted = first;
    std::sort(sorted.begin(), sorted.end());
    // Sorted because this test does not depend on the order of the children; Deep's three
    // subfolders still give a single placeholder, and Flat, which holds only a file, gets none.
    EXPECT_EQ(sorted, (std::vector<std::string>{"C:\\Docs\\Deep|Deep|1", "C:\\Docs\\Flat|Flat|0"}));
    // Indexes stay contiguous after the removals.
    for (int index = 1; index <= main->Tree.Nodes.Count(); ++index)
        EXPECT_EQ(main->Tree.Nodes(index)->Index(), index);

    // Opening Deep replaces its placeholder with its real children.
    TreeNode* deep = Node("C:\\Docs\\Deep");
    main->Tree_NodeClick(deep);
    Settle(*main);
    EXPECT_EQ(deep->Children(), 3);
    for (TreeNode* child = deep->Child(); child; child = child->Next())
        EXPECT_FALSE(child->Key().empty());
}

TEST_F(TreeTest, AClickMakesTheFolderCurrentAndListsItsFiles)
{
    // The sizes add up as 1536 + 4000 = 5536 bytes, and 5536 / 1024 = 5.406, which the label shows
    // as "5.4 KB".
    files.CreateFile("Docs/a.txt", std::string(1536, 'a'));
    files.CreateFile("Docs/b.dat", std::string(4000, 'b'));
    files.CreateDir("Docs/Sub");
    main = Start();
    TreeNode* docs = Open("C:\\Docs");

    EXPECT_EQ(main->State.FolderPath, "C:\\Docs\\");
    EXPECT_EQ(main->State.PasteTarget, "C:\\Docs\\");
    EXPECT_TRUE(main->CreateFol.Enabled());
    EXPECT_TRUE(main->FolCopyBut.Enabled());
    EXPECT_TRUE(main->FolDelBut.Enabled());
    EXPECT_FALSE(main->PasteBut.Enabled());
    EXPECT_TRUE(docs->Expanded());
    // The click records its node's index and arms editing, so a second click on the same node can
    // start a rename.
    EXPECT_EQ(main->State.LastNodeIndex, docs->Index());
    EXPECT_EQ(main->State.EditArmed, 1);
    EXPECT_EQ(main->Form.MousePointer(), DefaultPointer);
    ASSERT_NE(main->State.CurFolder, nullptr);
    EXPECT_EQ(main->State.CurFolder->Path(), "C:\\Docs");
    EXPECT_EQ(main->State.SelFile, nullptr);

    std::vector<std::string> listed;
    for (const auto& item : main->FileList.ListItems)
        listed.push_back(item->Key() + "|" + item->Text());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"C:\\Docs\\a.txt|a.txt", "C:\\Docs\\b.dat|b.dat"}));
    EXPECT_EQ(main->Sizelbl.Caption(), "2 Files: 5.4 KB");
    EXPECT_EQ(main->Sizelbl.Tag(), "5.4 KB");
    EXPECT_TRUE(desktop.Messages.empty());
    EXPECT_EQ(desktop.Beeps, 0);
}

TEST_F(TreeTest, TheNamesShowInOrderWhileTheFilesAreLookedUpAndTheCountFollows)
{
    files.CreateFile("Docs/b.dat", std::string(4000, 'b'));
    files.CreateFile("Docs/a.txt", std::string(1536, 'a'));
    files.CreateFile("Docs/c10.txt", "c");
    files.CreateFile("Docs/c9.txt", "c");
    StartStreaming();
    Open("C:\\Docs");
    Open("C:\\");

    // The gate is set only after both opens, so the earlier listings are not held.
    EntriesHeld held(files.Disk("Docs"));
    LookGate& gate = held.Gate;
    main->Tree_NodeClick(Node("C:\\Docs"));
    ASSERT_TRUE(YieldUntil([&] { return main->FileList.ListItems.Count() == 4; }));
    std::vector<std::string> shown;
    for (const auto& item : main->FileList.ListItems)
        shown.push_back(item->Text());
    // Numbers inside names sort by value, so c9.txt comes before c10.txt; the names show while
    // every size is still held.
    EXPECT_EQ(shown, (std::vector<std::string>{"a.txt", "b.dat", "c9.txt", "c10.txt"}));
    EXPECT_EQ(main->Sizelbl.Caption(), "") << "no count before every file is looked up";
    EXPECT_EQ(main->FileList.MousePointer(), ArrowHourglass);
    EXPECT_GT(gate.Held(), 0);

    gate.Release();
    Settle(*main);
    // The four sizes add up as 4000 + 1536 + 1 + 1 = 5538 bytes, shown as 5.4 KB once the held
    // look-ups are answered.
    EXPECT_EQ(main->Sizelbl.Caption(), "4 Files: 5.4 KB");
    EXPECT_EQ(main->FileList.ListItems.Count(), 4);
    EXPECT_EQ(main->FileList.MousePointer(), DefaultPointer);
}

TEST_F(TreeTest, ABigFoldersNamesShowWholeAndInOrderBeforeItsFilesAreLookedUp)
{
    // More names than a screenful, which goes ahead of the rest.
    for (int i = 599; i >= 0; --i)
        files.CreateFile("Many/f" + std::to_string(i) + ".txt", "x");
    StartStreaming();
    Open("C:\\");
    EntriesHeld held(files.Disk("Many"));
    LookGate& gate = held.Gate;
    main->Tree_NodeClick(Node("C:\\Many"));
    ASSERT_TRUE(YieldUntil([&] { return main->FileList.ListItems.Count() == 600; }));
    for (int i = 0; i < 600; ++i) {
        ListItem* item = main->FileList.ListItems(i + 1);
        ASSERT_EQ(item->Text(), "f" + std::to_string(i) + ".txt");
        // Each item's key must find that same item, so lookup by key agrees with the list's
        // positions.
        ASSERT_EQ(main->FileList.ListItems.Find(item->Key()), item);
    }
    EXPECT_EQ(main->Sizelbl.Caption(), "");
    gate.Release();
    Settle(*main);
    // 600 one-byte files give 600 bytes.
    EXPECT_EQ(main->Sizelbl.Caption(), "600 Files: 600 Bytes");
    EXPECT_EQ(main->FileList.ListItems.Count(), 600);
}

TEST_F(TreeTest, AnEmptyFolderListsNoFiles)
{
    files.CreateDir("Empty");
    main = Start();
    Open("C:\\Empty");
    EXPECT_EQ(main->FileList.ListItems.Count(), 0);
    EXPECT_EQ(main->Sizelbl.Caption(), "0 Files: 0 Bytes");
    EXPECT_EQ(Node("C:\\Empty")->Children(), 0);
}

TEST_F(TreeTest, ADriveThatIsNotReadyIsMarkedAndEmptiesTheList)
{
    main = Start();
    TreeNode* floppy = Node("A:");
    main->Tree_NodeClick(floppy);
    Settle(*main);
    EXPECT_EQ(floppy->Text(), "A: (Not Ready)");
    EXPECT_EQ(floppy->Children(), 0);
    // The list is emptied entirely, About item included, and EditArmed is still set although
    // nothing opened.
    EXPECT_EQ(main->FileList.ListItems.Count(), 0) << "the About item went with the list";
    EXPECT_EQ(main->State.FolderPath, "");
    EXPECT_FALSE(main->CreateFol.Enabled());
    EXPECT_EQ(main->State.EditArmed, 1);
    EXPECT_TRUE(desktop.Messages.empty());

    // A ready drive's node takes its volume name again.
    TreeNode* c = Node("C:");
    main->Tree_NodeClick(c);
    Settle(*main);
    EXPECT_EQ(c->Text(), "C: System");
    EXPECT_EQ(main->State.FolderPath, "C:\\");
}

TEST_F(TreeTest, AFolderThatCannotBeReadShowsNoChildrenOrFilesAndNoMessage)
{
    files.CreateDir("Docs/Locked/Inside");
    files.CreateFile("Docs/Locked/secret.txt", "s");
    files.CreateDir("Docs/Open/Inside");
    // Set before Start(), so the folder is already unreadable when Docs' children are first made:
    // Locked then gets no placeholder, while Open, whose contents are the same, does.
    Unreadable = {"C:\\Docs\\Locked"};
    main = Start();
    Open("C:\\Docs");
    EXPECT_EQ(Node("C:\\Docs\\Locked")->Children(), 0) << "no placeholder for a folder that cannot be read";
    EXPECT_EQ(Node("C:\\Docs\\Open")->Children(), 1);

    TreeNode* locked = Node("C:\\Docs\\Locked");
    main->Tree_NodeClick(locked);
    Settle(*main);
    EXPECT_EQ(locked->Children(), 0);
    EXPECT_EQ(main->FileList.ListItems.Count(), 0);
    EXPECT_EQ(main->State.FolderPath, "C:\\Docs\\Locked\\");
    EXPECT_EQ(main->Form.MousePointer(), DefaultPointer);
    EXPECT_TRUE(desktop.Messages.empty());
    EXPECT_EQ(desktop.Beeps, 0);
}

TEST_F(TreeTest, AFolderDeletedAfterItsNodeWasMadeEndsNothing)
{
    files.CreateDir("Docs/Gone/Below");
    files.CreateFile("Docs/keep.txt", "k");
    main = Start();
    Open("C:\\Docs");
    // The folder vanishes after its node and placeholder were made, so the click meets a path that
    // is no longer there.
    std::filesystem::remove_all(files.Disk("Docs/Gone"));

    TreeNode* gone = Node("C:\\Docs\\Gone");
    main->Tree_NodeClick(gone);
    Settle(*main);
    EXPECT_EQ(gone->Children(), 0) << "its placeholder went";
    EXPECT_EQ(main->FileList.ListItems.Count(), 0) << "no files of another folder stay listed";
    EXPECT_EQ(main->Sizelbl.Caption(), "");
    // The loss gives one beep and no message, and the list and size label are cleared instead of
    // keeping another folder's files.
    EXPECT_EQ(desktop.Beeps, 1);
    EXPECT_TRUE(desktop.Messages.empty());
    EXPECT_EQ(main->Form.MousePointer(), DefaultPointer);

    // The window goes on: its parent still opens.
    main->Tree_NodeClick(Node("C:\\Docs"));
    Settle(*main);
    EXPECT_EQ(main->FileList.ListItems.Count(), 1);
}

TEST_F(TreeTest, ARefreshDuringTheExpansionsYieldLeavesTheTreeWhole)
{
    files.CreateDir("Docs/A/B");
    main = Start();
    main->Tree_NodeClick(Node("C:"));
    Settle(*main);
    TreeNode* docs = Node("C:\\Docs");
    // F5 arrives while the expansion yields; its nodes are gone when it resumes.
    bool refreshed = false;
    // singleShot(0) runs at the next pass of the event loop, which here falls inside
    // Tree_NodeClick's expansion while it yields, so the refresh removes the nodes that expansion
    // is working on.
    QTimer::singleShot(0, [&] { main->RefreshTree(); refreshed = true; });
    main->Tree_NodeClick(docs);
    Settle(*main);
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(main->Tree.Nodes.Count(), 2);
    EXPECT_EQ(main->Form.MousePointer(), DefaultPointer);
    // The refresh kept the armed index, so C: (the same index) needs a fresh first click.
    main->State.EditArmed = 0;
    main->Tree_NodeClick(Node("C:"));
    Settle(*main);
    // The fresh click on C: must rebuild its children, which shows the tree still works after the
    // refresh.
    EXPECT_NE(main->Tree.Nodes.Find("C:\\Docs"), nullptr);
}

TEST_F(TreeTest, AListingResetsTheFileButtonsAndLabels)
{
    files.CreateFile("Docs/run.bat", "@echo off");
    main = Start();
    Open("C:\\Docs");
    main->FileList_ItemClick(Item("C:\\Docs\\run.bat"));
    Settle(*main);
    ASSERT_TRUE(main->RunBut.Visible());
    ASSERT_TRUE(main->CopyBut.Enabled());

    // Listing again directly must undo what selecting run.bat set up: the Run and View buttons are
    // hidden, the file buttons are off and no file is selected.
    main->PopulateFileList("C:\\Docs\\");
    Settle(*main);
    EXPECT_FALSE(main->RunBut.Visible());
    EXPECT_FALSE(main->ViewBut.Visible());
    EXPECT_FALSE(main->CopyBut.Enabled());
    EXPECT_FALSE(main->DelBut.Enabled());
    EXPECT_EQ(main->State.SelFile, nullptr);
    // "@echo off" is 9 characters, so the one file gives 9 bytes.
    EXPECT_EQ(main->Sizelbl.Caption(), "1 Files: 9 Bytes");
}

} // namespace
} // namespace tarnwick::test
