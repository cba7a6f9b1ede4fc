// The window following the disk: files and folders made, removed, renamed
// and grown by other programs show without a refresh, in batches, keeping the
// selection and an edit in progress.
#include "tests/browsing/BrowsingFixture.h"

#include "tests/support/QtTestApp.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLineEdit>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tarnwick::test {
namespace {

// Counts the paints a widget receives.
class PaintCounter final : public QObject {
public:
    // Each QEvent::Paint that reaches the filtered object adds one here; the test reads it after
    // the burst of new files to put a limit on repaints.
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        // Returning false passes every event on, so counting never stops the viewport from
        // drawing.
        return false;
    }
};

class WatchTest : public BrowsingTest {
protected:
    void SetUp() override
    {
        BrowsingTest::SetUp();
        files.CreateFile("Docs/b.txt", "bb");
        files.CreateFile("Docs/d.txt", "dddd");
        files.CreateDir("Docs/Sub/Inner");
        // The files are made before Start, so the first listing already holds them; every later
        // change must arrive through the watch.
        main = Start();
    }
    // Runs a shell command as another program would.
    static void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
    // Single quotes make the shell read the disk path as one word when it is spliced into a
    // command.
    std::string Quoted(const std::string& relative) const { return "'" + files.Disk(relative) + "'"; }
    // Keeps the list's order, so comparing against an expected vector also checks sorting.
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> texts;
        for (const auto& item : main->FileList.ListItems)
            texts.push_back(item->Text());
        return texts;
    }
    bool ListedAre(const std::vector<std::string>& texts) const { return Listed() == texts; }
    // The in-place editor and the paints being counted both live on the list's scroll-area
    // viewport, found here by its Qt object name.
    QWidget* ListViewport() const { return main->FileList.Widget()->findChild<QWidget*>("qt_scrollarea_viewport"); }
};

TEST_F(WatchTest, FilesMadeRemovedRenamedAndGrownElsewhereShowWithTheSelectionKept)
{
    Open("C:\\Docs");
    ListItem* d = Item("C:\\Docs\\d.txt");
    main->FileList_ItemClick(d);
    Settle(*main);
    // d.txt's 4 bytes, selected, over the folder total of b.txt 2 plus d.txt 4.
    ASSERT_EQ(main->Sizelbl.Caption(), "4 Bytes / 6 Bytes");

    Shell("printf 'a' > " + Quoted("Docs/a.txt"));
    // The watch delivers changes through the event loop, so YieldUntil keeps processing events
    // until the list matches.
    ASSERT_TRUE(YieldUntil([&] { return ListedAre({"a.txt", "b.txt", "d.txt"}); }));
    EXPECT_EQ(main->FileList.SelectedItem(), d);
    EXPECT_EQ(main->State.LastItemIndex, d->Index()) << "a second click on d.txt still renames it";
    // The new a.txt adds one byte to the total: 6 + 1 = 7, while the selection still shows d.txt's
    // 4.
    ASSERT_TRUE(YieldUntil([&] { return main->Sizelbl.Caption() == "4 Bytes / 7 Bytes"; })) << main->Sizelbl.Caption();

    Shell("mv " + Quoted("Docs/b.txt") + " " + Quoted("Docs/e.txt"));
    ASSERT_TRUE(YieldUntil([&] { return ListedAre({"a.txt", "d.txt", "e.txt"}); }));
    EXPECT_EQ(Item("C:\\Docs\\e.txt")->Text(), "e.txt");
    EXPECT_EQ(main->FileList.SelectedItem(), d);

    // The selected file grows: its size and the total follow.
    Shell("printf '123456' >> " + Quoted("Docs/d.txt"));
    // d.txt grows from 4 to 10 bytes; the total is a.txt 1 + e.txt 2 + d.txt 10 = 13.
    ASSERT_TRUE(YieldUntil([&] { return main->Sizelbl.Caption() == "10 Bytes / 13 Bytes"; })) << main->Sizelbl.Caption();

    Shell("rm " + Quoted("Docs/a.txt"));
    ASSERT_TRUE(YieldUntil([&] { return ListedAre({"d.txt", "e.txt"}); }));
    EXPECT_EQ(main->FileList.SelectedItem(), d);

    // The selected file itself goes: its buttons go with it, the count shows.
    Shell("rm " + Quoted("Docs/d.txt"));
    ASSERT_TRUE(YieldUntil([&] { return ListedAre({"e.txt"}); }));
    // With no selection left, the label switches to the count form: one file, e.txt's 2 bytes.
    EXPECT_EQ(main->Sizelbl.Caption(), "1 Files: 2 Bytes");
    EXPECT_FALSE(main->CopyBut.Enabled());
    EXPECT_FALSE(main->DelBut.Enabled());
    EXPECT_EQ(desktop.Beeps, 0);
}

TEST_F(WatchTest, AnEditInProgressSurvivesAFileMadeBeforeIt)
{
    main->Show();
    ASSERT_TRUE(YieldUntil([&] { return main->Form.IsShown(); }));
    Open("C:\\Docs");
    ListItem* d = Item("C:\\Docs\\d.txt");
    main->FileList.SetSelectedItem(d);
    main->FileList.StartLabelEdit();
    // The edit must already be open (its QLineEdit present) before the file is made, so the batch
    // lands during the edit.
    ASSERT_TRUE(YieldUntil([&] { return ListViewport()->findChild<QLineEdit*>() != nullptr; }));
    Shell("printf 'a' > " + Quoted("Docs/a.txt"));
    ASSERT_TRUE(YieldUntil([&] { return ListedAre({"a.txt", "b.txt", "d.txt"}); }));
    QLineEdit* editor = ListViewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "the edit went on";
    EXPECT_TRUE(editor->isVisible());
    // The editor still holds the old name, so the batch neither restarted nor cancelled the edit.
    EXPECT_EQ(editor->text(), "d.txt");
    EXPECT_EQ(main->FileList.SelectedItem(), d);
}

TEST_F(WatchTest, ThousandsOfFilesMadeAtOnceArriveInAFewUpdates)
{
    main->Show();
    ASSERT_TRUE(YieldUntil([&] { return main->Form.IsShown(); }));
    Open("C:\\Docs");
    PaintCounter paints;
    ListViewport()->installEventFilter(&paints);
    for (int i = 0; i < 5000; ++i)
        std::ofstream(files.Disk("Docs/many" + std::to_string(i) + ".dat")) << "x";
    // 5002 is the 5000 new files plus b.txt and d.txt; the 20000 ms limit allows for the flood of
    // events.
    ASSERT_TRUE(YieldUntil([&] { return main->FileList.ListItems.Count() == 5002; }, 20000));
    // 5000 one-byte files plus 2 + 4 bytes makes 5006 bytes, which is about 4.89 KB, shown as 4.9
    // KB.
    EXPECT_EQ(main->Sizelbl.Caption(), "5002 Files: 4.9 KB");
    // Items are numbered from 1. many2.dat at 5 and many4999.dat last mean numbers in names sort
    // by value; in plain text order many10.dat would come before many2.dat.
    EXPECT_EQ(main->FileList.ListItems(1)->Text(), "b.txt");
    EXPECT_EQ(main->FileList.ListItems(2)->Text(), "d.txt");
    EXPECT_EQ(main->FileList.ListItems(3)->Text(), "many0.dat");
    EXPECT_EQ(main->FileList.ListItems(4)->Text(), "many1.dat");
    EXPECT_EQ(main->FileList.ListItems(5)->Text(), "many2.dat");
    EXPECT_EQ(main->FileList.ListItems(5002)->Text(), "many4999.dat");
    // A limit of 30 viewport paints for 5000 files only holds if updates are grouped into batches.
    EXPECT_LE(paints.Paints, 30) << "a handful of updates, not one per file";
}

TEST_F(WatchTest, FoldersMadeAndRemovedElsewhereShowUnderTheirOpenNode)
{
    Open("C:\\Docs");
    TreeNode* docs = Node("C:\\Docs");
    // Each entry reads key|text|flag, where the flag is 1 for a folder with a subfolder (Sub holds
    // Inner) and 0 for one without.
    ASSERT_EQ(Children(docs), (std::vector<std::string>{"C:\\Docs\\Sub|Sub|1"}));
    // Made elsewhere with a folder inside and moved in whole, as a copy or
    // an unpacked archive arrives.
    Shell("mkdir -p " + Quoted("Staged/Alpha/Inside") + " && mv " + Quoted("Staged/Alpha") + " " + Quoted("Docs/Alpha"));
    Shell("mkdir " + Quoted("Docs/Zed"));
    ASSERT_TRUE(YieldUntil([&] {
        return Children(docs) == std::vector<std::string>{"C:\\Docs\\Alpha|Alpha|1", "C:\\Docs\\Sub|Sub|1", "C:\\Docs\\Zed|Zed|0"};
    })) << ::testing::PrintToString(Children(docs));

    // A folder shown but not open gains and loses its expander.
    Shell("mkdir " + Quoted("Docs/Zed/Deep"));
    ASSERT_TRUE(YieldUntil([&] {
        return Children(docs) == std::vector<std::string>{"C:\\Docs\\Alpha|Alpha|1", "C:\\Docs\\Sub|Sub|1", "C:\\Docs\\Zed|Zed|1"};
    })) << ::testing::PrintToString(Children(docs));
    // Removing Inner leaves Sub empty, so its flag drops to 0 while the node stays.
    Shell("rmdir " + Quoted("Docs/Sub/Inner"));
    ASSERT_TRUE(YieldUntil([&] {
        return Children(docs) == std::vector<std::string>{"C:\\Docs\\Alpha|Alpha|1", "C:\\Docs\\Sub|Sub|0", "C:\\Docs\\Zed|Zed|1"};
    })) << ::testing::PrintToString(Children(docs));

    Shell("rm -r " + Quoted("Docs/Zed") + " " + Quoted("Docs/Sub"));
    ASSERT_TRUE(YieldUntil([&] { return Children(docs) == std::vector<std::string>{"C:\\Docs\\Alpha|Alpha|1"}; }));
    EXPECT_EQ(main->Tree.Nodes.Find("C:\\Docs\\Sub"), nullptr);
    EXPECT_EQ(main->State.FolderPath, "C:\\Docs\\");
}

TEST_F(WatchTest, AListedFolderDeletedElsewhereLeavesTheListOnTheFolderHighlighted)
{
    files.CreateFile("Docs/Sub/x.txt", "x");
    Open("C:\\Docs\\Sub");
    ASSERT_TRUE(ListedAre({"x.txt"}));
    main->FileList_ItemClick(Item("C:\\Docs\\Sub\\x.txt"));
    Settle(*main);
    // The listed folder goes with the selected file in it.
    Shell("rm -r " + Quoted("Docs/Sub"));
    // Nothing of the folder stays listed: the list, the highlight and the
    // folder commands are on the nearest folder still there.
    ASSERT_TRUE(YieldUntil([&] { return ListedAre({"b.txt", "d.txt"}); }));
    ASSERT_TRUE(YieldUntil([&] { return main->Tree.Nodes.Find("C:\\Docs\\Sub") == nullptr; }));
    EXPECT_EQ(main->Tree.SelectedItem(), Node("C:\\Docs"));
    EXPECT_EQ(main->State.FolderPath, "C:\\Docs\\");
    EXPECT_FALSE(main->CopyBut.Enabled());
    // No file is selected on the new folder, so the file commands are off.
    EXPECT_FALSE(main->ViewBut.Visible());
    // Made again, it is an ordinary folder to open.
    files.CreateFile("Docs/Sub/y.txt", "y");
    // The recreated folder has to reappear in the tree before Node can find it to click.
    ASSERT_TRUE(YieldUntil([&] { return main->Tree.Nodes.Find("C:\\Docs\\Sub") != nullptr; }));
    main->Tree_NodeClick(Node("C:\\Docs\\Sub"));
    Settle(*main);
    EXPECT_TRUE(ListedAre({"y.txt"}));
}

TEST_F(WatchTest, OurOwnRenameIsNotListedTwice)
{
    Open("C:\\Docs");
    ListItem* b = Item("C:\\Docs\\b.txt");
    main->FileList_ItemClick(b);
    Settle(*main);
    // Renaming through the window's own handler means the watch later reports the same rename from
    // disk.
    main->FileList_AfterLabelEdit(b, "c.txt");
    Settle(*main);
    ASSERT_TRUE(ListedAre({"c.txt", "d.txt"}));
    // A file made afterwards shows once the batch holding the rename is in.
    Shell("printf 'z' > " + Quoted("Docs/z.txt"));
    // The wait only needs three entries, so a second c.txt from the echoed rename would make four
    // and fail the exact check below.
    ASSERT_TRUE(YieldUntil([&] { return Listed().size() >= 3; }));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"c.txt", "d.txt", "z.txt"}));
    EXPECT_EQ(main->FileList.SelectedItem(), b);
    // The same ListItem object b survives, with its key moved to the new name.
    EXPECT_EQ(b->Key(), "C:\\Docs\\c.txt");
}

} // namespace
} // namespace tarnwick::test
