// Starting the window: on a folder named on the command line, on a path that
// is no folder, with the drives' expanders shown, and with a tree deep
// enough to need scrolling sideways.
#include "tests/browsing/BrowsingFixture.h"

#include "fs/StartPath.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/WidgetEvents.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTreeWidget>

namespace tarnwick::test {
namespace {

class StartTest : public BrowsingTest {
protected:
    // The static_cast does no check, so this holds only while the tree control's widget is a
    // QTreeWidget; the sideways-scroll and keyboard tests below reach Qt's own calls through it.
    QTreeWidget* Widget() const { return static_cast<QTreeWidget*>(main->Tree.Widget()); }
    // Collects each item's key, its full path, in list order; the listing's order is part of what
    // these tests check.
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> keys;
        for (const auto& item : main->FileList.ListItems)
            keys.push_back(item->Key());
        return keys;
    }
};

// OpenAt on a nested path must leave the same state that clicking C:, Work and Project in turn
// would: each folder on the way is expanded, and Project is selected and listed.
TEST_F(StartTest, StartsOnAFolderAsIfEachFolderOnTheWayWasClicked)
{
    files.CreateFile("Work/Project/b.txt", "bb");
    files.CreateFile("Work/Project/a.txt", "a");
    files.CreateDir("Work/Project/Sub/Deeper");
    files.CreateDir("Work/Other");
    // Taken before start-up and compared at the end, so a click that renamed or changed anything
    // on disk would show.
    const auto before = SnapshotOf(files.Root());
    main = Start();
    main->OpenAt("C:\\Work\\Project");
    Settle(*main);

    EXPECT_TRUE(desktop.Messages.empty());
    TreeNode* project = Node("C:\\Work\\Project");
    ASSERT_NE(project, nullptr);
    EXPECT_TRUE(Node("C:")->Expanded());
    EXPECT_TRUE(Node("C:\\Work")->Expanded());
    EXPECT_TRUE(project->Expanded());
    EXPECT_EQ(main->Tree.SelectedItem(), project);
    // Sub holds Deeper, so its node ends in 1; Project's files are not tree nodes, so Sub is its
    // only child.
    EXPECT_EQ(Children(project), (std::vector<std::string>{"C:\\Work\\Project\\Sub|Sub|1"}));
    // a.txt lists before b.txt although b.txt was made first, so the list follows the names and
    // not the order of creation.
    EXPECT_EQ(Listed(), (std::vector<std::string>{"C:\\Work\\Project\\a.txt", "C:\\Work\\Project\\b.txt"}));
    // The two sizes add up as 2 ("bb") + 1 ("a") = 3 bytes.
    EXPECT_EQ(main->Sizelbl.Caption(), "2 Files: 3 Bytes");
    EXPECT_EQ(main->State.FolderPath, "C:\\Work\\Project\\");
    EXPECT_EQ(main->State.PasteTarget, "C:\\Work\\Project\\");
    EXPECT_TRUE(main->CreateFol.Enabled());
    // The user has clicked nothing yet: a first click opens, never renames.
    main->Tree_NodeClick(project);
    Settle(*main);
    // No QLineEdit inside the tree's viewport means no in-place name editor was opened by the
    // click.
    EXPECT_FALSE(main->Tree.Widget()->findChild<QWidget*>("qt_scrollarea_viewport")->findChild<QLineEdit*>());
    EXPECT_EQ(SnapshotOf(files.Root()), before);
}

// Each bad path gives exactly one OK-only message carrying its reason and the caller's text, and
// leaves the window as it is right after start.
TEST_F(StartTest, APathThatIsNoFolderStartsAsWithoutOneWithAMessage)
{
    files.CreateFile("Docs/note.txt", "x");
    struct Case {
        const char* Path;
        const char* Says;
    };
    // Q: is in no drive table and A: is a drive that is not ready, so both read as no such folder;
    // text without a drive is no path at all.
    const Case cases[] = {
        {"C:\\Missing", "there is no such folder"},
        {"C:\\Docs\\Missing\\Deeper", "there is no such folder"},
        {"C:\\Docs\\note.txt", "it is a file, not a folder"},
        {"Q:\\Docs", "there is no such folder"},
        {"A:\\", "there is no such folder"},
        {"no drive at all", "that is not a path"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.Path);
        desktop.Messages.clear();
        // A fresh window for each case, so nothing one case opened can make the next one pass.
        main = Start();
        // The second argument is the text shown to the user, and the prompt must quote it.
        main->OpenAt(each.Path, std::string("given ") + each.Path);
        Settle(*main);
        ASSERT_EQ(desktop.Messages.size(), 1u);
        EXPECT_NE(desktop.Messages[0].Prompt.find(each.Says), std::string::npos) << desktop.Messages[0].Prompt;
        EXPECT_NE(desktop.Messages[0].Prompt.find(std::string("given ") + each.Path), std::string::npos);
        EXPECT_EQ(desktop.Messages[0].Buttons, MsgButtons::OkOnly);
        // The window stands as at start-up: the roots, the About item, nothing chosen.
        EXPECT_EQ(main->Tree.Nodes.Count(), 2); // A: and C:
        ASSERT_EQ(main->FileList.ListItems.Count(), 1);
        EXPECT_EQ(main->FileList.ListItems(1)->Key(), "ABOUT");
        EXPECT_EQ(main->State.FolderPath, "");
        EXPECT_FALSE(main->CreateFol.Enabled());
    }
}

// StartPathFor puts the argument on the ready drive whose folder holds it, and resolves a relative
// argument against "/home/user" first.
TEST(StartPathTest, APathOfThisMachineBecomesThePathOfTheDriveHoldingIt)
{
    const DriveTable drives{{'C', "/", true, "System"},
                            {'D', "/media/stick", true, "Stick"},
                            {'E', "/media/gone", false, ""}};
    struct Case {
        const char* Argument;
        const char* Expected;
    };
    // For example, "/media/stick/Music" lies under D:'s folder, so D: and the rest "Music" give
    // "D:\Music"; "../other" first becomes "/home/other", which only C: holds. An argument that
    // already names a drive comes back as given, and so does a name that already holds the byte
    // sequence a backslash is mapped to.
    const Case cases[] = {
        {"/home/user/Photos", "C:\\home\\user\\Photos"},
        {"/home/user/Photos/", "C:\\home\\user\\Photos"},
        {"/", "C:\\"},
        {"/media/stick/Music", "D:\\Music"},
        {"/media/stick", "D:\\"},
        {"/media/sticky", "C:\\media\\sticky"},     // a name that merely starts like a drive's folder
        {"/media/gone/x", "C:\\media\\gone\\x"},    // a drive not ready holds nothing
        {"Photos/2024", "C:\\home\\user\\Photos\\2024"},
        {"../other", "C:\\home\\other"},
        {"/home/user/a\\b", "C:\\home\\user\\a\xEF\x81\x9C" "b"},
        {"/home/user/has\xEF\x81\x9Cstand-in", "/home/user/has\xEF\x81\x9Cstand-in"},
        {"D:\\Music", "D:\\Music"},
        {"c:/music", "c:/music"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.Argument);
        EXPECT_EQ(StartPathFor(each.Argument, drives, "/home/user"), each.Expected);
    }
}

// A ready drive shows its expander before any child node exists, and the Right key both expands it
// and fills it.
TEST_F(StartTest, AReadyDriveShowsItsExpanderAndTheKeyboardOpensIt)
{
    files.CreateDir("Docs");
    main = Start();
    EXPECT_TRUE(Node("C:")->ShowsExpander());
    EXPECT_FALSE(Node("A:")->ShowsExpander());
    EXPECT_EQ(Node("C:")->Children(), 0) << "no node made before the drive is opened";
    main->Show();
    // Focus and key events reach the tree only once the window is really shown, so the test waits
    // for that before pressing a key.
    ASSERT_TRUE(YieldUntil([&] { return main->Form.IsShown(); }));
    Widget()->setFocus();
    main->Tree.SetSelectedItem(Node("C:"));
    ASSERT_FALSE(Node("C:")->Expanded());
    PressKey(Widget(), Qt::Key_Right);
    ASSERT_TRUE(YieldUntil([&] { return main->Tree.Nodes.Find("C:\\Docs") != nullptr; }));
    EXPECT_TRUE(Node("C:")->Expanded());
}

TEST_F(StartTest, AFolderFortyLevelsDeepIsReachedByScrollingSideways)
{
    std::string relative = "Level01";
    std::string windows = "C:\\Level01";
    for (int level = 2; level <= 40; ++level) {
        // Names are padded to two digits, so level 2 is "Level02" and all forty names have the
        // same length.
        const std::string name = std::string("Level") + (level < 10 ? "0" : "") + std::to_string(level);
        relative += "/" + name;
        windows += "\\" + name;
    }
    files.CreateFile(relative + "/bottom.txt", "x");
    main = Start();
    main->Show();
    ASSERT_TRUE(YieldUntil([&] { return main->Form.IsShown(); }));
    main->OpenAt(windows);
    Settle(*main);
    ASSERT_TRUE(desktop.Messages.empty());
    EXPECT_EQ(main->FileList.ListItems.Count(), 1);

    QTreeWidget* tree = Widget();
    QTreeWidgetItem* deepest = tree->currentItem();
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(deepest->text(0), "Level40");
    QScrollBar* sideways = tree->horizontalScrollBar();
    // The scroll bar gets its range only after Qt lays the tree out, so the test waits for it
    // instead of reading it at once.
    ASSERT_TRUE(YieldUntil([&] { return sideways->maximum() > 0; }));
    const int width = tree->viewport()->width();
    sideways->setValue(0);
    // With the bar at 0 the deepest item starts past the viewport's right edge, which proves that
    // sideways scrolling is needed to reach it.
    ASSERT_TRUE(YieldUntil([&] { return tree->visualItemRect(deepest).left() >= width; }));
    sideways->setValue(sideways->maximum());
    ASSERT_TRUE(YieldUntil([&] { return tree->visualItemRect(deepest).left() < width; }));
    // The whole name is in sight, and a click on it reaches its node.
    const QRect shown = tree->visualItemRect(deepest);
    EXPECT_GE(shown.left(), 0);
    EXPECT_LE(shown.right(), width);
    // Clearing EditArmed makes the next click count as a first click, which opens the folder
    // instead of starting a rename.
    main->State.EditArmed = 0;
    Click(tree->viewport(), shown.center());
    ASSERT_TRUE(YieldUntil([&] { return main->State.FolderPath == windows + "\\"; }));
}

} // namespace
} // namespace tarnwick::test
