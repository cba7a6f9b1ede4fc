// Undo and redo in the long-text box, and its context menu: each action,
// enabled as it applies, and none that edits while the box is locked.
#include "tests/support/QtTestApp.h"
#include "toolkit/WindowToolkit.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

#include <map>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using Place = LongTextBox::Place;

// Fixture with helpers that send keys and that open the context menu and read its actions by name.
class LongTextEditTest : public ::testing::Test {
protected:
    static void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(widget, &press);
    }

    // The context menu as a right click opens it: each action by its name.
    static std::map<QString, QAction*> Menu(LongTextBox& box)
    {
        // Menus left by earlier calls are deleted first, so findChild below can only find the one
        // this event opens.
        for (QMenu* old : box.Widget()->findChildren<QMenu*>())
            delete old;
        QWidget* viewport = static_cast<QAbstractScrollArea*>(box.Widget())->viewport();
        // A mouse-reason context event at viewport point (5,5), with its global point mapped from
        // the same spot.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(viewport, &event);
        std::map<QString, QAction*> actions;
        // If no menu is left as a child of the box's widget, an empty map comes back and the state
        // comparisons fail.
        auto* menu = box.Widget()->findChild<QMenu*>();
        if (!menu)
            return actions;
        // Separators are skipped and '&' mnemonic marks removed, so "&Copy" is keyed as "Copy"; a
        // repeated name keeps the last action.
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                actions[action->text().remove(QLatin1Char('&'))] = action;
        return actions;
    }

    // Mapping names to enabled states compares a whole menu in one EXPECT_EQ, so a missing or
    // extra action also fails.
    static std::map<QString, bool> Enabled(const std::map<QString, QAction*>& actions)
    {
        std::map<QString, bool> enabled;
        for (const auto& [name, action] : actions)
            enabled[name] = action->isEnabled();
        return enabled;
    }

    bool m_application = (test::EnsureQtApplication(), true);
    Form form;
};

// One Replace must be one undo step: a single Undo restores the original exactly and leaves
// nothing to undo, and a single Redo restores the edit. The last case puts a two-byte and a
// three-byte character in place of columns 1 to 3 of "gamma".
TEST_F(LongTextEditTest, EveryShapeOfEditIsUndoneAndRedoneExactly)
{
    const std::string original = "alpha\nbeta\ngamma";
    const struct {
        const char* name;
        Place from, to;
        std::string text;
    } cases[] = {
        {"insert", {1, 2}, {1, 2}, "XY"},
        {"join lines", {0, 5}, {1, 0}, ""},
        {"split a line", {1, 2}, {1, 2}, "\n"},
        {"replace across lines", {0, 3}, {2, 2}, "1\n2\n3"},
        {"whole text", {0, 0}, {2, 5}, ""},
        {"non-ASCII", {2, 1}, {2, 3}, "\xC3\xA9\xE2\x82\xAC"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        LongTextBox box(form, original);
        EXPECT_FALSE(box.CanUndo());
        box.Replace(each.from, each.to, each.text);
        const std::string edited = box.Text();
        ASSERT_TRUE(box.CanUndo());
        box.Undo();
        EXPECT_EQ(box.Text(), original);
        EXPECT_FALSE(box.CanUndo());
        ASSERT_TRUE(box.CanRedo());
        box.Redo();
        EXPECT_EQ(box.Text(), edited);
        EXPECT_FALSE(box.CanRedo());
    }
}

TEST_F(LongTextEditTest, UndoAndRedoKeysStepThroughSeveralEdits)
{
    LongTextBox box(form, "text");
    box.Move(0, 0, 4000, 2000);
    QWidget* widget = box.Widget();
    Key(widget, Qt::Key_End);
    // From the end of "text", typing a, b, Return and c gives "textab\nc". One Ctrl+Z removes only
    // "c", and two more remove the line break and "b", so each key is its own step and the caret
    // returns to {0,5}.
    Key(widget, Qt::Key_A, {}, "a");
    Key(widget, Qt::Key_B, {}, "b");
    Key(widget, Qt::Key_Return, {}, "\r");
    Key(widget, Qt::Key_C, {}, "c");
    EXPECT_EQ(box.Text(), "textab\nc");
    Key(widget, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(box.Text(), "textab\n");
    Key(widget, Qt::Key_Z, Qt::ControlModifier);
    Key(widget, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(box.Text(), "texta");
    EXPECT_EQ(box.Caret(), (Place{0, 5}));
    // Ctrl+Y and Ctrl+Shift+Z each redo one step.
    Key(widget, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(box.Text(), "textab");
    Key(widget, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(box.Text(), "textab\n");
    // A new edit drops what could have been redone.
    Key(widget, Qt::Key_X, {}, "x");
    EXPECT_FALSE(box.CanRedo());
    // Setting the text anew forgets every edit.
    box.SetText("fresh");
    EXPECT_FALSE(box.CanUndo());
    Key(widget, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(box.Text(), "fresh");
}

TEST_F(LongTextEditTest, TheContextMenuOffersEachActionAsItApplies)
{
    LongTextBox box(form, "alpha beta");
    box.Move(0, 0, 4000, 2000);
    // The clipboard already holds text before the first menu is read.
    QApplication::clipboard()->setText("pasted");
    using States = std::map<QString, bool>;
    // Nothing selected, nothing done.
    EXPECT_EQ(Enabled(Menu(box)), (States{{"Undo", false}, {"Cut", false}, {"Copy", false}, {"Paste", true},
                                          {"Delete", false}, {"Select All", true}}));
    box.SetCaret({0, 0});
    // Passing true as the second argument keeps the anchor at {0,0}, selecting "alpha", which
    // enables Cut, Copy and Delete.
    box.SetCaret({0, 5}, true);
    EXPECT_EQ(Enabled(Menu(box)), (States{{"Undo", false}, {"Cut", true}, {"Copy", true}, {"Paste", true},
                                          {"Delete", true}, {"Select All", true}}));
    Menu(box)["Copy"]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "alpha");
    Menu(box)["Delete"]->trigger();
    EXPECT_EQ(box.Text(), " beta");
    EXPECT_TRUE(Enabled(Menu(box))["Undo"]);
    Menu(box)["Undo"]->trigger();
    EXPECT_EQ(box.Text(), "alpha beta");
    Menu(box)["Select All"]->trigger();
    EXPECT_EQ(box.Anchor(), (Place{0, 0}));
    // "alpha beta" is ten columns, so Select All puts the caret at {0,10}.
    EXPECT_EQ(box.Caret(), (Place{0, 10}));
    Menu(box)["Cut"]->trigger();
    EXPECT_EQ(box.Text(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "alpha beta");
    // Cut just put "alpha beta" on the clipboard, so it is set again to check what Paste inserts.
    QApplication::clipboard()->setText("pasted");
    Menu(box)["Paste"]->trigger();
    EXPECT_EQ(box.Text(), "pasted");

    // Locked: copying and selecting stay, nothing that edits is offered.
    box.SetLocked(true);
    box.SetCaret({0, 0});
    box.SetCaret({0, 3}, true);
    // Undo stays off while locked even though edits were made, and Copy stays on because "alp" is
    // selected.
    EXPECT_EQ(Enabled(Menu(box)), (States{{"Undo", false}, {"Cut", false}, {"Copy", true}, {"Paste", false},
                                          {"Delete", false}, {"Select All", true}}));
}

} // namespace
} // namespace tarnwick
