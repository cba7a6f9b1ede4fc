// The long-text box wraps its lines at its width: at blanks, inside a word
// only when the word is longer than a row; the scroll bar counts rows; a
// resize wraps again. Checked where the box says each character is drawn.
#include "tests/support/QtTestApp.h"
#include "toolkit/longtext/LongTextView.h"
#include "toolkit/WindowToolkit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>

#include <set>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using Place = LongTextBox::Place;

class LongTextWrapTest : public ::testing::Test {
protected:
    static LongTextView* View(LongTextBox& box) { return static_cast<LongTextView*>(box.Widget()); }

    // The top of the row each character of a line is drawn on; -1 out of sight.
    static std::vector<int> RowTops(LongTextBox& box, std::size_t line)
    {
        std::vector<int> tops;
        const std::size_t columns = box.Store().ColumnCount(line);
        for (std::size_t column = 0; column < columns; ++column) {
            const QRect rect = View(box)->CharacterRect({line, column});
            tops.push_back(rect.isEmpty() ? -1 : rect.top());
        }
        return tops;
    }

    static int Rows(const std::vector<int>& tops)
    {
        return static_cast<int>(std::set<int>(tops.begin(), tops.end()).size());
    }

    bool m_application = (test::EnsureQtApplication(), true);
    Form form;
};

TEST_F(LongTextWrapTest, LinesWrapAtBlanksAndBreakOnlyWordsLongerThanARow)
{
    const struct {
        const char* name;
        std::string text;
        bool breaksAWord; // a word longer than a row must be cut
    } cases[] = {
        {"words", "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho", false},
        {"blank runs and tabs", "one   two\tthree    four five\t\tsix seven eight nine ten eleven twelve", false},
        {"a word longer than a row", "short " + std::string(200, 'L') + " tail", true},
        {"no blanks at all", std::string(300, 'x'), true},
    };
    LongTextBox box(form);
    box.Move(0, 0, 2400, 6000);
    form.Show();
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        box.SetText(each.text);
        const int right = View(box)->viewport()->geometry().right();
        const std::vector<int> tops = RowTops(box, 0);
        ASSERT_EQ(tops.size(), QString::fromStdString(each.text).size());
        EXPECT_GT(Rows(tops), 1) << "a line longer than the box goes on to the next row";
        const QString text = QString::fromStdString(each.text);
        for (std::size_t column = 0; column < tops.size(); ++column) {
            SCOPED_TRACE(column);
            ASSERT_GE(tops[column], 0) << "the rows of the first screen are in sight";
            const QRect rect = View(box)->CharacterRect({0, column});
            if (!text.at(static_cast<qsizetype>(column)).isSpace()) {
                EXPECT_LE(rect.right(), right) << "never past the right edge";
            }
            if (column > 0 && tops[column] != tops[column - 1] && !each.breaksAWord) {
                // A new row starts a word, after a blank.
                EXPECT_TRUE(text.at(static_cast<qsizetype>(column - 1)).isSpace());
                EXPECT_FALSE(text.at(static_cast<qsizetype>(column)).isSpace());
            }
        }
        if (each.breaksAWord) {
            // The long word's letters stand on more than one row.
            const qsizetype first = text.indexOf(text.back() == QLatin1Char('x') ? 'x' : 'L');
            EXPECT_NE(tops[static_cast<std::size_t>(first)], tops[static_cast<std::size_t>(first + 150)]);
        }
    }
}

TEST_F(LongTextWrapTest, TheScrollBarMovesOverRowsAndAResizeWrapsAgain)
{
    std::string words;
    for (int i = 0; i < 2000; ++i)
        words += "word" + std::to_string(i) + " ";
    LongTextBox box(form, words + "\nlast line");
    box.Move(0, 0, 3000, 1500);
    form.Show();
    QScrollBar* bar = View(box)->verticalScrollBar();
    // Two lines, yet a bar as long as the rows they make.
    EXPECT_GT(bar->maximum(), 100);
    const int narrow = bar->maximum();
    // At the bottom the last line is in sight, the first line's start is not.
    bar->setValue(bar->maximum());
    EXPECT_FALSE(View(box)->CharacterRect({1, 0}).isEmpty());
    EXPECT_TRUE(View(box)->CharacterRect({0, 0}).isEmpty());
    // Halfway down, the middle of the long line is in sight.
    bar->setValue(bar->maximum() / 2);
    const QString first = QString::fromStdString(words);
    const auto middle = static_cast<std::size_t>(first.indexOf("word1000 "));
    View(box)->grab();
    const std::size_t top = View(box)->Top().Row;
    EXPECT_EQ(View(box)->Top().Line, 0u);
    EXPECT_GT(top, 0u);
    // The bar's length over lines not laid out is an estimate from the
    // font's average width, so "the middle" is near it, not at it: within an
    // eighth of the line on either side, whatever fonts the machine has.
    const std::size_t near = first.size() / 8;
    bool middleInSight = false;
    for (std::size_t c = middle - near; c <= middle + near && !middleInSight; c += 50)
        middleInSight = !View(box)->CharacterRect({0, c}).isEmpty();
    EXPECT_TRUE(middleInSight);

    // Twice as wide: about half the rows, every character still inside.
    box.Move(0, 0, 6000, 1500);
    EXPECT_LT(bar->maximum(), narrow * 2 / 3);
    EXPECT_GT(bar->maximum(), narrow / 3);
    bar->setValue(0);
    const int right = View(box)->viewport()->geometry().right();
    for (std::size_t column = 0; column < 300; ++column) {
        const QRect rect = View(box)->CharacterRect({0, column});
        ASSERT_FALSE(rect.isEmpty());
        if (first.at(static_cast<qsizetype>(column)) != QLatin1Char(' ')) {
            EXPECT_LE(rect.right(), right);
        }
    }
}

TEST_F(LongTextWrapTest, UpAndDownMoveByRowsAndTheCaretStaysInSight)
{
    LongTextBox box(form, std::string(5000, 'a') + "\nb");
    box.Move(0, 0, 3000, 1500);
    form.Show();
    QWidget* widget = box.Widget();
    widget->setFocus();
    const QRect start = View(box)->CharacterRect({0, 0});
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(widget, &down);
    // One row down, not the next line.
    EXPECT_EQ(box.Caret().Line, 0u);
    EXPECT_GT(box.Caret().Column, 10u);
    const QRect below = View(box)->CharacterRect(box.Caret());
    EXPECT_NEAR(below.top(), start.top() + start.height(), 1);
    EXPECT_NEAR(below.left(), start.left(), start.width());
    for (int i = 0; i < 200; ++i)
        QApplication::sendEvent(widget, &down);
    EXPECT_FALSE(View(box)->CharacterRect(box.Caret()).isEmpty()) << "the caret's row is in sight";
}

} // namespace
} // namespace tarnwick
