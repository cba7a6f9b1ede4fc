// Assistive technology reads the long-text box through Qt's text interface:
// the whole text, a row at an offset, characters and where they are drawn,
// the caret as it moves; and edits it through the editable interface unless
// the box is locked.
#include "tests/support/QtTestApp.h"
#include "toolkit/WindowToolkit.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QWidget>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

// The lines of a text, given out as a big text's reader gives them.
class LinesSource final : public LongTextSource {
public:
    explicit LinesSource(const std::string& text)
    {
        std::size_t start = 0;
        for (std::size_t stop; (stop = text.find('\n', start)) != std::string::npos; start = stop + 1)
            m_lines.push_back(text.substr(start, stop - start));
        m_lines.push_back(text.substr(start));
    }
    std::size_t LineCount() const override { return m_lines.size(); }
    bool Complete() const override { return true; }
    std::string_view Line(std::size_t index) const override { return m_lines.at(index); }

private:
    std::vector<std::string> m_lines;
};

class LongTextAccessibleTest : public ::testing::Test {
protected:
    // A raw dump as the viewer makes it: each byte as two hex digits and a blank.
    static std::string Dump(int bytes)
    {
        std::string text;
        char digits[4];
        for (int i = 0; i < bytes; ++i) {
            std::snprintf(digits, sizeof digits, "%02X ", i % 256);
            text += digits;
        }
        return text;
    }

    static QAccessibleTextInterface* TextOf(LongTextBox& box)
    {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box.Widget());
        return accessible ? accessible->textInterface() : nullptr;
    }

    bool m_application = (test::EnsureQtApplication(), true);
    Form form;
};

TEST_F(LongTextAccessibleTest, TheTextIsReadWholeByRowAndByCharacterWhereItIsDrawn)
{
    const struct {
        const char* name;
        std::string text;
        bool edit;
        bool fromSource;    // read as a big text is, line by line
        int offset;         // a character in the first screen
        QString character;  // what stands there
        QString rowHolds;   // text of the row around it
    } cases[] = {
        {"a raw dump", Dump(5125), false, false, 3 * 99, "6", "63 "},
        {"a text", "first line\nsecond line\n\nlast", false, false, 11, "s", "second line\n"},
        {"an edited text", "first line\nsecond line\n\nlast", true, false, 11, "s", "sXecond line\n"},
        {"a text read line by line", "first line\nsecond line\n\nlast", false, true, 11, "s", "second line\n"},
        {"an edited text read line by line", "first line\nsecond line\n\nlast", true, true, 11, "s",
         "sXecond line\n"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        LongTextBox box(form, each.fromSource ? "" : each.text);
        if (each.fromSource)
            box.SetSource(std::make_unique<LinesSource>(each.text));
        box.Move(0, 0, 5000, 4000);
        form.Show();
        QString whole = QString::fromStdString(each.text);
        if (each.edit) {
            box.Replace({1, 1}, {1, 1}, "X");
            whole.insert(12, QLatin1Char('X'));
        }
        QAccessibleTextInterface* text = TextOf(box);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->characterCount(), whole.size());
        EXPECT_EQ(text->text(0, text->characterCount()), whole);
        EXPECT_EQ(text->text(each.offset, each.offset + 1), each.character);
        int start = -1, end = -1;
        EXPECT_EQ(text->textAtOffset(each.offset, QAccessible::CharBoundary, &start, &end), each.character);
        EXPECT_EQ(start, each.offset);
        const QString row = text->textAtOffset(each.offset, QAccessible::LineBoundary, &start, &end);
        EXPECT_TRUE(row.contains(each.rowHolds)) << row.toStdString();
        EXPECT_LE(start, each.offset);
        EXPECT_GT(end, each.offset);
        EXPECT_EQ(whole.mid(start, end - start), row);
        // The row is one the box draws: shorter than the box is wide.
        const int perRow = box.Widget()->width() / QFontMetrics(box.Widget()->font()).averageCharWidth();
        EXPECT_LE(row.size(), perRow + 1);
        // Rows before and after join up with it.
        int beforeStart = -1, beforeEnd = -1;
        text->textBeforeOffset(end, QAccessible::LineBoundary, &beforeStart, &beforeEnd);
        EXPECT_EQ(beforeStart, start);
        // Where the character is drawn: inside the box on screen, and found again there.
        const QRect character = text->characterRect(each.offset);
        const QRect boxOnScreen(box.Widget()->mapToGlobal(QPoint(0, 0)), box.Widget()->size());
        EXPECT_FALSE(character.isEmpty());
        EXPECT_TRUE(boxOnScreen.contains(character)) << character.x() << "," << character.y();
        EXPECT_EQ(text->offsetAtPoint(character.center()), each.offset);
    }
}

TEST_F(LongTextAccessibleTest, CaretMovesAndSelectionsAreAnnouncedAndFollowed)
{
    LongTextBox box(form, "one\ntwo\nthree");
    box.Move(0, 0, 5000, 4000);
    form.Show();
    QAccessibleTextInterface* text = TextOf(box);
    ASSERT_NE(text, nullptr);
    // What the box tells a reader: here where the caret goes.
    std::vector<int> moves;
    box.Announced = [&moves](QAccessibleEvent& event) {
        if (event.type() == QAccessible::TextCaretMoved)
            moves.push_back(static_cast<QAccessibleTextCursorEvent&>(event).cursorPosition());
    };
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(box.Widget(), &down);
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ShiftModifier);
    QApplication::sendEvent(box.Widget(), &end);
    EXPECT_EQ(box.Caret(), (LongTextBox::Place{1, 3}));
    EXPECT_EQ(text->characterCount(), 13);
    EXPECT_EQ(moves, (std::vector<int>{4, 7}));
    EXPECT_EQ(text->cursorPosition(), 7);
    ASSERT_EQ(text->selectionCount(), 1);
    int start = -1, stop = -1;
    text->selection(0, &start, &stop);
    EXPECT_EQ(start, 4);
    EXPECT_EQ(stop, 7);
    // And the reader moves the caret itself.
    text->setCursorPosition(9);
    EXPECT_EQ(box.Caret(), (LongTextBox::Place{2, 1}));
}

TEST_F(LongTextAccessibleTest, OnlyABoxThatIsNotLockedCanBeEditedThroughIt)
{
    LongTextBox box(form, "alpha\nbeta");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box.Widget());
    ASSERT_NE(accessible, nullptr);
    box.SetLocked(true);
    EXPECT_EQ(accessible->editableTextInterface(), nullptr);
    EXPECT_TRUE(accessible->state().readOnly);
    box.SetLocked(false);
    QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
    ASSERT_NE(editable, nullptr);
    editable->insertText(6, "new ");
    EXPECT_EQ(box.Text(), "alpha\nnew beta");
    editable->replaceText(0, 5, "gamma");
    EXPECT_EQ(box.Text(), "gamma\nnew beta");
    editable->deleteText(5, 10);
    EXPECT_EQ(box.Text(), "gammabeta");
    EXPECT_TRUE(box.Modified());
}

} // namespace
} // namespace tarnwick
