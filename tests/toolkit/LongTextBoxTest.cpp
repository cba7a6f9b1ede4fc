// The long-text box: its lines as set, edits of every shape, keys and the
// clipboard through real Qt input, the lock, and painting only what is seen.
#include "tests/support/QtTestApp.h"
#include "tests/support/WidgetEvents.h"
#include "toolkit/WindowToolkit.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPixmap>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using Place = LongTextBox::Place;

// Fixture for the box tests: each test gets a fresh form, and Type stands in for the keyboard.
class LongTextBoxTest : public ::testing::Test {
protected:

    // Sends one KeyPress and no release through sendEvent, which delivers it synchronously, so the
    // box has acted on it when Type returns; text is what a printable key inserts and stays empty
    // for movement, editing and shortcut keys.
    static void Type(QWidget* widget, int key, const QString& text = {}, Qt::KeyboardModifiers modifiers = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(widget, &press);
    }

    // The application comes before the form that needs it.
    bool m_application = (test::EnsureQtApplication(), true);
    Form form;
};

// Each line end, whether LF, CR LF or a lone CR, ends a line and reads back as LF, so "a\rb\r\rc"
// gives a, b, an empty line and c: four lines. Empty text is still one line, and a NUL inside a
// line is kept.
TEST_F(LongTextBoxTest, SetTextSplitsAtEveryKindOfLineEnd)
{
    LongTextBox box(form);
    const struct {
        std::string text;
        std::string back;
        std::size_t lines;
    } cases[] = {
        {"", "", 1},
        {"one", "one", 1},
        {"a\nb", "a\nb", 2},
        {"a\r\nb\r\n", "a\nb\n", 3},
        {"a\rb\r\rc", "a\nb\n\nc", 4},
        {"\n", "\n", 2},
        {std::string("nul\0inside", 10), std::string("nul\0inside", 10), 1},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.back);
        // One box is reused, so each SetText must also clear Modified and put the caret back at
        // the start, whatever the case before left behind.
        box.SetText(each.text);
        EXPECT_EQ(box.Text(), each.back);
        EXPECT_EQ(box.LineCount(), each.lines);
        EXPECT_FALSE(box.Modified());
        EXPECT_EQ(box.Caret(), (Place{0, 0}));
    }
}

// Replace returns where the caret ends, just after the inserted text. Replacing {0,3}..{2,2} with
// "1\n2" keeps "alp" and "mma", giving "alp1" and "2mma" with the end at {1,1}. A backwards range
// acts as its ordered form, and {9,9} is clamped to {2,5}, so inserting "!" ends at {2,6}.
TEST_F(LongTextBoxTest, ReplaceHandlesEveryShapeOfEdit)
{
    const struct {
        const char* name;
        Place from, to;
        std::string text;
        std::string result;
        Place after;
    } cases[] = {
        {"insert", {1, 2}, {1, 2}, "XY", "alpha\nbeXYta\ngamma", {1, 4}},
        {"delete within a line", {0, 1}, {0, 4}, "", "aa\nbeta\ngamma", {0, 1}},
        {"join two lines", {0, 5}, {1, 0}, "", "alphabeta\ngamma", {0, 5}},
        {"split a line", {1, 2}, {1, 2}, "\n", "alpha\nbe\nta\ngamma", {2, 0}},
        {"replace across lines", {0, 3}, {2, 2}, "1\n2", "alp1\n2mma", {1, 1}},
        {"backwards range", {2, 2}, {0, 3}, "", "alpmma", {0, 3}},
        {"paste with CR LF", {2, 5}, {2, 5}, "\r\nx\r\ny", "alpha\nbeta\ngamma\nx\ny", {4, 1}},
        {"past the end is clamped", {9, 9}, {9, 9}, "!", "alpha\nbeta\ngamma!", {2, 6}},
        {"whole text", {0, 0}, {2, 5}, "", "", {0, 0}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        LongTextBox box(form, "alpha\nbeta\ngamma");
        const Place after = box.Replace(each.from, each.to, each.text);
        EXPECT_EQ(box.Text(), each.result);
        EXPECT_EQ(after, each.after);
        EXPECT_TRUE(box.Modified());
    }
    // Columns count UTF-16 units, so an edit after a non-ASCII letter lands right.
    LongTextBox box(form, "caf\xC3\xA9!");
    // The letter before '!' takes two bytes but one column, so column 4 falls between it and '!';
    // counted in bytes, the insert would land inside the letter.
    box.Replace({0, 4}, {0, 4}, "\xE2\x82\xAC");
    EXPECT_EQ(box.Text(), "caf\xC3\xA9\xE2\x82\xAC!");
}

// The caret starts at {0,0}; Down and End put it at {1,6}, after "second", where "!" is typed.
// Shift+Home then selects the whole line from {1,7} back to {1,0}.
TEST_F(LongTextBoxTest, KeysMoveTypeAndUseTheClipboard)
{
    LongTextBox box(form, "first\nsecond\nthird");
    box.Move(0, 0, 4000, 2000);
    form.Show();
    QWidget* widget = box.Widget();
    widget->setFocus();
    Type(widget, Qt::Key_Down);
    Type(widget, Qt::Key_End);
    Type(widget, Qt::Key_Exclam, "!");
    EXPECT_EQ(box.Text(), "first\nsecond!\nthird");
    Type(widget, Qt::Key_Home, {}, Qt::ShiftModifier);
    EXPECT_EQ(box.Anchor(), (Place{1, 7}));
    EXPECT_EQ(box.Caret(), (Place{1, 0}));
    Type(widget, Qt::Key_C, {}, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "second!");
    Type(widget, Qt::Key_Delete);
    EXPECT_EQ(box.Text(), "first\n\nthird");
    // Backspace at the start of the empty line joins it onto the line before.
    Type(widget, Qt::Key_Backspace);
    EXPECT_EQ(box.Text(), "first\nthird");
    Type(widget, Qt::Key_End, {}, Qt::ControlModifier);
    Type(widget, Qt::Key_V, {}, Qt::ControlModifier);
    EXPECT_EQ(box.Text(), "first\nthirdsecond!");
    Type(widget, Qt::Key_A, {}, Qt::ControlModifier);
    Type(widget, Qt::Key_X, {}, Qt::ControlModifier);
    EXPECT_EQ(box.Text(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "first\nthirdsecond!");
    // On empty text, Backspace and Left have nothing to act on and must leave it as it is.
    Type(widget, Qt::Key_Backspace);
    Type(widget, Qt::Key_Left);
    EXPECT_EQ(box.Text(), "");
}

// The box is never shown or focused here; keys go straight to its widget, and only the caret may
// change.
TEST_F(LongTextBoxTest, ALockedBoxMovesAndCopiesButNeverChanges)
{
    LongTextBox box(form, "read\nonly");
    box.Move(0, 0, 4000, 2000);
    box.SetLocked(true);
    QWidget* widget = box.Widget();
    for (const auto& [key, text] : std::initializer_list<std::pair<int, QString>>{
             {Qt::Key_X, "x"}, {Qt::Key_Return, "\r"}, {Qt::Key_Backspace, {}}, {Qt::Key_Delete, {}}})
        Type(widget, key, text);
    Type(widget, Qt::Key_V, {}, Qt::ControlModifier);
    Type(widget, Qt::Key_X, {}, Qt::ControlModifier);
    EXPECT_EQ(box.Text(), "read\nonly");
    EXPECT_FALSE(box.Modified());
    Type(widget, Qt::Key_Down);
    EXPECT_EQ(box.Caret(), (Place{1, 0}));
}

// A million lines, each ending in LF, make 1,000,001 lines, the last one empty after the final
// line end.
TEST_F(LongTextBoxTest, AMillionLinesScrollAndPaintOnlyWhatIsSeen)
{
    std::string text;
    for (int i = 0; i < 1000000; ++i)
        text += "line " + std::to_string(i) + "\n";
    LongTextBox box(form);
    box.Move(0, 0, 6000, 4000);
    box.SetText(std::move(text));
    EXPECT_EQ(box.LineCount(), 1000001u);
    auto* view = static_cast<QAbstractScrollArea*>(box.Widget());
    EXPECT_GT(view->verticalScrollBar()->maximum(), 999000);
    box.SetCaret({765432, 3});
    QWidget* widget = box.Widget();
    Type(widget, Qt::Key_PageDown);
    EXPECT_GT(box.Caret().Line, 765432u);
    const int first = view->verticalScrollBar()->value();
    EXPECT_LE(static_cast<std::size_t>(first), box.Caret().Line);
    EXPECT_GT(static_cast<std::size_t>(first) + 100, box.Caret().Line) << "the caret's line is in sight";
    const QPixmap shot = view->viewport()->grab();
    EXPECT_FALSE(shot.isNull());

    // Named for assistive technology, which reads the lines in sight.
    box.SetAccessibleName("Text");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Text");
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_TRUE(accessible->text(QAccessible::Value).startsWith("line " + QString::number(first) + "\n"));
    EXPECT_FALSE(accessible->state().readOnly);
    box.SetLocked(true);
    EXPECT_TRUE(accessible->state().readOnly);
}

TEST_F(LongTextBoxTest, OneEnormousLineIsDrawnAndHitByThePartInSight)
{
    const std::size_t length = 3'000'000;
    LongTextBox box(form, std::string(length, 'w') + "\nnext");
    box.Move(0, 0, 6000, 3000);
    form.Show();
    QWidget* widget = box.Widget();
    // Ctrl+End reaches {1,4}, the end of "next"; Home then Left crosses the line end back to
    // column 3,000,000, the end of the long line.
    Type(widget, Qt::Key_End, {}, Qt::ControlModifier);
    EXPECT_EQ(box.Caret(), (Place{1, 4}));
    Type(widget, Qt::Key_Home);
    Type(widget, Qt::Key_Left);
    EXPECT_EQ(box.Caret(), (Place{0, length}));
    auto* view = static_cast<QAbstractScrollArea*>(widget);
    EXPECT_FALSE(view->viewport()->grab().isNull());
    // The line wraps into rows; the caret's row is in sight at the bottom,
    // so a click on the first row in sight lands among the last columns.
    test::Click(view->viewport(), QPoint(view->viewport()->width() / 2, 3));
    EXPECT_EQ(box.Caret().Line, 0u);
    EXPECT_GT(box.Caret().Column, length - 1000);
    EXPECT_LT(box.Caret().Column, length);
    Type(widget, Qt::Key_Exclam, "!");
    EXPECT_EQ(box.Line(0).size(), length + 1);
}

} // namespace
} // namespace tarnwick
