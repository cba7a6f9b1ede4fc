// The tree and the list driven as a user and as assistive technology drive
// them: names and roles, a click through the accessibility interface, and a
// rename made with two real mouse clicks and the keyboard.
#include "tests/browsing/BrowsingFixture.h"

#include "tests/support/QtTestApp.h"
#include "tests/support/WidgetEvents.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QLineEdit>
#include <QTreeWidget>
#include <QWidget>

#include <functional>

namespace tarnwick::test {
namespace {

class RealWidgetTest : public BrowsingTest {
protected:
    void Show()
    {
        main->Show();
        // Show dereferences main, so each test assigns main before calling it; the wait keeps
        // clicks and accessibility queries from reaching a window that is not shown yet, and a
        // failed ASSERT here only leaves this helper, not the test.
        ASSERT_TRUE(YieldUntil([&] { return main->Form.IsShown(); }));
    }

    // The accessible descendant of `widget` with this name, looked for a few levels deep.
    static QAccessibleInterface* Accessible(QWidget* widget, const QString& name)
    {
        // Held in a std::function so the lambda can call itself; a lambda cannot name itself.
        std::function<QAccessibleInterface*(QAccessibleInterface*, int)> find =
            [&](QAccessibleInterface* node, int depth) -> QAccessibleInterface* {
            // A null child is skipped, and the search stops five levels below the widget, so a
            // deeper match is never found.
            if (!node || depth > 5)
                return nullptr;
            // Depth 0 is the widget itself, so asking for "Folders" inside the tree never returns
            // the tree.
            if (depth > 0 && node->text(QAccessible::Name) == name)
                return node;
            // Depth first in child order, so with duplicate names the earliest one reached is
            // returned.
            for (int i = 0; i < node->childCount(); ++i)
                if (QAccessibleInterface* found = find(node->child(i), depth + 1))
                    return found;
            return nullptr;
        };
        return find(QAccessible::queryAccessibleInterface(widget), 0);
    }

    // Carries out the action a screen reader offers to activate the element.
    static void Activate(QAccessibleInterface* element)
    {
        ASSERT_NE(element, nullptr);
        // An element with no actions has no action interface, and the test fails here.
        QAccessibleActionInterface* actions = element->actionInterface();
        ASSERT_NE(actions, nullptr);
        const QStringList names = actions->actionNames();
        // The first of press, toggle and set-focus that the element lists is used; a tree entry
        // listing toggle and set-focus gets toggle.
        for (const QString& name : {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction(),
                                    QAccessibleActionInterface::setFocusAction()}) {
            if (names.contains(name)) {
                actions->doAction(name);
                return;
            }
        }
        FAIL() << "no action to activate: " << names.join(',').toStdString();
    }
};

TEST_F(RealWidgetTest, TheWindowTreeAndListAreNamedAndTheirEntriesReachable)
{
    files.CreateFile("Docs/a.txt", "a");
    main = Start();
    Show();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(main->Form.Widget());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window) << "a frame, not a filler";
    EXPECT_EQ(window->text(QAccessible::Name), "Tarnwick");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(main->Tree.Widget())->text(QAccessible::Name), "Folders");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(main->FileList.Widget())->text(QAccessible::Name), "Files");
    EXPECT_NE(Accessible(main->Tree.Widget(), "C: System"), nullptr);
    // The list fills after the window starts, so its entries are waited for, not read at once.
    EXPECT_TRUE(YieldUntil([&] { return Accessible(main->FileList.Widget(), "About this software") != nullptr; }));

    // The About box, shown modally, announces itself as a dialog.
    QAccessible::Role aboutRole = QAccessible::NoRole;
    // Registered before ShowAbout so the callback sees the dialog; closing it from the callback
    // lets the modal show end.
    const auto seen = WhenModalShown([&](QWidget* modal) {
        aboutRole = QAccessible::queryAccessibleInterface(modal)->role();
        modal->close();
    });
    main->ShowAbout();
    // seen reports whether the callback ran at all, so a dialog that never showed fails here, not
    // as a wrong role.
    EXPECT_TRUE(*seen);
    EXPECT_EQ(aboutRole, QAccessible::Dialog);
}

TEST_F(RealWidgetTest, AClickThroughTheAccessibilityInterfaceDoesWhatAClickDoes)
{
    files.CreateFile("Docs/a.txt", "a");
    main = Start();
    Show();
    Activate(Accessible(main->Tree.Widget(), "C: System"));
    ASSERT_TRUE(YieldUntil([&] { return main->Tree.Nodes.Find("C:\\Docs") != nullptr; }));
    // Activating the drive lists its folders and makes the root the open folder, kept with a
    // trailing backslash.
    EXPECT_EQ(main->State.FolderPath, "C:\\");

    Activate(Accessible(main->Tree.Widget(), "Docs"));
    ASSERT_TRUE(YieldUntil([&] { return main->State.FolderPath == "C:\\Docs\\"; }));
    ASSERT_TRUE(YieldUntil([&] { return Accessible(main->FileList.Widget(), "a.txt") != nullptr; }));

    Activate(Accessible(main->FileList.Widget(), "a.txt"));
    ASSERT_TRUE(YieldUntil([&] { return main->State.SelFilePath == "C:\\Docs\\a.txt"; }));
    Settle(*main);
    // The selected file must also be handed to the viewer as a text request for the same path.
    EXPECT_EQ(main->State.View, RequestFor("TXT ", "C:\\Docs\\a.txt"));
    EXPECT_EQ(main->Sizelbl.Caption(), "1 Bytes / 1 Bytes");
    EXPECT_EQ(desktop.Beeps, 0);
}

TEST_F(RealWidgetTest, TwoMouseClicksOnAFileAndTypingRenameIt)
{
    files.CreateFile("Docs/a.txt", "contents");
    main = Start();
    Show();
    Open("C:\\Docs");
    auto* view = static_cast<QAbstractItemView*>(main->FileList.Widget());
    ASSERT_TRUE(YieldUntil([&] { return view->model()->rowCount() == 1; }));
    // The wait for one row makes sure index(0, 0) exists before its rectangle's centre is taken as
    // the click point.
    const QPoint at = view->visualRect(view->model()->index(0, 0)).center();

    Click(view->viewport(), at);
    Settle(*main);
    EXPECT_EQ(main->State.SelFilePath, "C:\\Docs\\a.txt");
    // The first click selects the file and arms the rename; the second click on the same spot uses
    // it up.
    EXPECT_EQ(main->State.EditArmed, 1);
    Click(view->viewport(), at);
    EXPECT_EQ(main->State.EditArmed, 0);

    QLineEdit* editor = nullptr;
    ASSERT_TRUE(YieldUntil([&] {
        editor = view->findChild<QLineEdit*>();
        return editor && editor->isVisible();
    }));
    editor->setText("renamed.txt");
    PressKey(editor, Qt::Key_Return);
    // ListItems counts from 1, so entry 1 is model row 0, checked in the model below.
    ASSERT_TRUE(YieldUntil([&] { return main->FileList.ListItems(1)->Text() == "renamed.txt"; }));
    EXPECT_EQ(files.ReadFile("Docs/renamed.txt"), "contents");
    EXPECT_EQ(main->FileList.ListItems(1)->Key(), "C:\\Docs\\renamed.txt");
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), QString("renamed.txt"));

    // The next click works on the renamed file.
    Click(view->viewport(), at);
    // The next click arms again on the renamed item, and 8 bytes is the length of "contents".
    EXPECT_EQ(main->State.EditArmed, 1);
    EXPECT_EQ(desktop.Beeps, 0);
    EXPECT_EQ(main->Sizelbl.Caption(), "8 Bytes / 8 Bytes");
}

} // namespace
} // namespace tarnwick::test
