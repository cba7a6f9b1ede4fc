// Renames typed into the real editor of the tree and the list: however the
// edit ends, and whatever the tree does while it is open, the folder or file
// renamed is the one whose label was edited, and bytes the user did not touch
// stay as they were.
#include "tests/browsing/BrowsingFixture.h"

#include "tests/support/QtTestApp.h"
#include "tests/support/WidgetEvents.h"

#include <QLineEdit>
#include <QWidget>

#include <filesystem>
#include <functional>

namespace tarnwick::test {
namespace {

class EditEndTest : public BrowsingTest {
protected:
    void Show()
    {
        main->Show();
        ASSERT_TRUE(YieldUntil([&] { return main->Form.IsShown(); }));
    }

    static QLineEdit* Editor(const Control& control)
    {
        QLineEdit* editor = nullptr;
        YieldUntil([&] {
            editor = control.Widget()->findChild<QLineEdit*>();
            return editor && editor->isVisible();
        });
        return editor;
    }

    // Waits until the edit's report has been handled (the report comes on a
    // later turn of the event loop than the end of the edit).
    void Settle() { YieldUntil([] { return false; }, 150); }
};

// In a list of b.txt, c.txt, a.txt the user clicks b.txt twice, types a new
// name and ends the edit; only b.txt is renamed, whatever key ended it. (The
// arrow keys, which end an edit only where there is a row to move to, are
// tried on a list in a known order with the toolkit's own tests.)
TEST_F(EditEndTest, AFileRenameEndedByAnyKeyRenamesTheEditedFile)
{
    const struct {
        const char* how;
        int key;
        Qt::KeyboardModifiers modifiers;
    } ends[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier},
        {"Tab", Qt::Key_Tab, Qt::NoModifier},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier},
    };
    int round = 0;
    for (const auto& each : ends) {
        SCOPED_TRACE(each.how);
        const std::string folder = "Docs" + std::to_string(++round);
        for (const char* name : {"b.txt", "c.txt", "a.txt"})
            files.CreateFile(folder + "/" + name, name);
        main = Start();
        Show();
        Open("C:\\" + folder);
        const auto before = SnapshotOf(files.Root());
        const auto besideBefore = SnapshotOf(outside.Root());

        ListItem* b = Item("C:\\" + folder + "\\b.txt");
        ASSERT_NE(b, nullptr);
        main->FileList_ItemClick(b);
        test::Settle(*main);
        main->FileList_ItemClick(b);
        test::Settle(*main);
        QLineEdit* editor = Editor(main->FileList);
        ASSERT_NE(editor, nullptr);
        editor->setText("renamed.txt");
        PressKey(editor, each.key, each.modifiers);
        Settle();

        EXPECT_TRUE(desktop.Messages.empty());
        auto expected = before;
        expected[folder + "/renamed.txt"] = expected[folder + "/b.txt"];
        expected.erase(folder + "/b.txt");
        EXPECT_EQ(SnapshotOf(files.Root()), expected);
        EXPECT_EQ(SnapshotOf(outside.Root()), besideBefore);
        EXPECT_EQ(b->Text(), "renamed.txt");
        EXPECT_EQ(b->Key(), "C:\\" + folder + "\\renamed.txt");
        main.reset();
    }
}

TEST_F(EditEndTest, AFolderRenameEndedByTabRenamesTheEditedFolder)
{
    for (const char* name : {"b", "c", "a"})
        files.CreateFile(std::string("Docs/") + name + "/inside.txt", name);
    main = Start();
    Show();
    Open("C:\\Docs");
    TreeNode* b = Node("C:\\Docs\\b");
    main->State.EditArmed = 0;
    main->Tree_NodeClick(b);
    test::Settle(*main);
    main->Tree_NodeClick(b);
    test::Settle(*main);
    const auto before = SnapshotOf(files.Root());
    QLineEdit* editor = Editor(main->Tree);
    ASSERT_NE(editor, nullptr);
    editor->setText("renamed");
    PressKey(editor, Qt::Key_Tab);
    Settle();

    EXPECT_TRUE(desktop.Messages.empty());
    auto expected = before;
    expected["Docs/renamed/inside.txt"] = expected["Docs/b/inside.txt"];
    expected["Docs/renamed"] = "<folder>";
    expected.erase("Docs/b/inside.txt");
    expected.erase("Docs/b");
    EXPECT_EQ(SnapshotOf(files.Root()), expected);
    EXPECT_EQ(b->Text(), "renamed");
    EXPECT_EQ(b->Key(), "C:\\Docs\\renamed");
}

// The tree renumbers its nodes when an expansion removes children that came
// before the edited node; the rename still reaches the edited folder.
TEST_F(EditEndTest, AFolderRenamePendingAcrossAnExpansionRenamesTheEditedFolder)
{
    files.CreateDir("Aaa/One/x");
    files.CreateDir("Aaa/Two/y");
    files.CreateDir("Docs/Edited");
    files.CreateDir("Docs/Other");
    main = Start();
    Show();
    Open("C:\\Aaa");   // Aaa's children come first in the tree's order
    Open("C:\\Docs");
    TreeNode* edited = Node("C:\\Docs\\Edited");
    main->State.EditArmed = 0;
    main->Tree_NodeClick(edited);
    test::Settle(*main);
    main->Tree_NodeClick(edited);
    test::Settle(*main);
    QLineEdit* editor = Editor(main->Tree);
    ASSERT_NE(editor, nullptr);
    const int indexBefore = edited->Index();
    const auto before = SnapshotOf(files.Root());
    const auto besideBefore = SnapshotOf(outside.Root());

    // The new name is typed, then Aaa is expanded again before the rename
    // is carried out: its old children go, and the nodes are renumbered.
    editor->setText("Renamed");
    main->Tree_Expand(Node("C:\\Aaa"));
    test::Settle(*main);
    ASSERT_NE(edited->Index(), indexBefore) << "the expansion renumbered the nodes";
    if (editor->isVisible())
        PressKey(editor, Qt::Key_Return);
    Settle();

    EXPECT_TRUE(desktop.Messages.empty());
    auto expected = before;
    expected.erase("Docs/Edited");
    expected["Docs/Renamed"] = "<folder>";
    EXPECT_EQ(SnapshotOf(files.Root()), expected);
    EXPECT_EQ(SnapshotOf(outside.Root()), besideBefore);
}

// A name that is not valid UTF-8 keeps its bytes through a rename that adds
// a letter.
TEST_F(EditEndTest, ARenameKeepsTheBytesOfANameThatIsNotUtf8)
{
    files.CreateFile("Docs/bad\xFF\xFE.txt", "contents");
    main = Start();
    Show();
    Open("C:\\Docs");
    ListItem* item = Item("C:\\Docs\\bad\xFF\xFE.txt");
    ASSERT_NE(item, nullptr);
    const auto before = SnapshotOf(files.Root());
    main->FileList_ItemClick(item);
    test::Settle(*main);
    main->FileList_ItemClick(item);
    test::Settle(*main);
    QLineEdit* editor = Editor(main->FileList);
    ASSERT_NE(editor, nullptr);
    QString text = editor->text();
    text.insert(text.lastIndexOf('.'), QChar('X'));
    editor->setText(text);
    PressKey(editor, Qt::Key_Return);
    Settle();

    EXPECT_TRUE(desktop.Messages.empty());
    auto expected = before;
    expected.erase("Docs/bad\xFF\xFE.txt");
    expected["Docs/bad\xFF\xFEX.txt"] = "contents";
    EXPECT_EQ(SnapshotOf(files.Root()), expected);
    EXPECT_EQ(item->Text(), "bad\xFF\xFEX.txt");
}

} // namespace
} // namespace tarnwick::test
