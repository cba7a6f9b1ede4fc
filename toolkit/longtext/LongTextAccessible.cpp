/*
 * Gives assistive technology a view of a long-text box through Qt's accessibility interfaces. A
 * factory, installed once, builds an adapter for each LongTextView. The adapter converts the flat
 * integer offsets readers use into line-and-column places through the box's store, and back again.
 * It answers text ranges in capped windows and passes caret moves, selections and edits to the
 * box, then asks the view to show the caret. Offsets beyond INT_MAX are reported as INT_MAX.
 */
#include "toolkit/longtext/LongTextAccessible.h"

#include "toolkit/longtext/LongTextBox.h"
#include "toolkit/longtext/LongTextView.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>

namespace tarnwick {

namespace {

using Place = TextPlace;

// The most a reader is given at once: a text of gigabytes, or a line of
// one, is answered a window at a time and never read whole.
constexpr int Most = 1 << 20;
// A line longer than this reads as paragraphs of this many characters, and
// a word in it is looked for within the one it is in.
constexpr std::size_t Window = 1 << 16;

// The box as assistive technology sees it: an editable multi-line text,
// read-only when locked. Every range is answered from the box's own lines;
// the text is never copied whole unless the whole is asked for.
class LongTextAccessible final : public QAccessibleWidget,
                                 public QAccessibleTextInterface,
                                 public QAccessibleEditableTextInterface {
public:
    explicit LongTextAccessible(LongTextView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        // The editable interface is withheld while the box is locked. This is checked on every
        // request, so locking or unlocking takes effect at once.
        if (type == QAccessible::EditableTextInterface && !Box().Locked())
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Value)
            return QAccessibleWidget::text(kind);
        // The rows in sight.
        LongTextLayout& layout = View()->Layout();
        // Starting from the top row, the loop steps VisibleRows minus one rows down. The value
        // therefore runs from the first visible row's start to the last visible row's end, and
        // text(int, int) then caps it.
        LongTextView::RowPlace row = View()->Top();
        const int start = Offset({row.Line, layout.RowColumns(row.Line, row.Row).Start});
        for (int i = 1; i < View()->VisibleRows(); ++i)
            row = layout.Next(row);
        return text(start, Offset({row.Line, layout.RowColumns(row.Line, row.Row).End}));
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiLine = true;
        state.readOnly = Box().Locked();
        state.editable = !Box().Locked();
        state.selectableText = true;
        return state;
    }

    // Selection and caret.
    void selection(int index, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // There is only ever one selection, at index 0, and only while the anchor and the caret
        // differ.
        if (index != 0 || selectionCount() == 0)
            return;
        const Place anchor = Box().Anchor(), caret = Box().Caret();
        // minmax orders the two places, so a selection made backwards still gives the start before
        // the end.
        const auto [from, to] = std::minmax(anchor, caret);
        *startOffset = Offset(from);
        *endOffset = Offset(to);
    }
    int selectionCount() const override { return Box().Anchor() != Box().Caret() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int index) override
    {
        // Setting the caret without keeping the anchor collapses the selection onto the caret.
        if (index == 0)
            Box().SetCaret(Box().Caret());
    }
    void setSelection(int, int startOffset, int endOffset) override
    {
        // The first call puts both the anchor and the caret at the start. The second call keeps
        // the anchor, so the selection runs from start to end.
        Box().SetCaret(PlaceAt(startOffset));
        Box().SetCaret(PlaceAt(endOffset), true);
        View()->ShowCaret();
    }
    int cursorPosition() const override { return Offset(Box().Caret()); }
    void setCursorPosition(int position) override
    {
        Box().SetCaret(PlaceAt(position));
        View()->ShowCaret();
    }

    // Text.
    QString text(int startOffset, int endOffset) const override
    {
        if (endOffset <= startOffset)
            return {};
        // A request longer than Most is cut to the first Most characters after the start. For
        // example, 0 to 5,000,000 returns 1,048,576 characters.
        endOffset = static_cast<int>(std::min<std::int64_t>(endOffset, std::int64_t{startOffset} + Most));
        return QString::fromStdString(Box().Store().Between(PlaceAt(startOffset), PlaceAt(endOffset)));
    }
    int characterCount() const override
    {
        // A text longer than INT_MAX characters is counted as INT_MAX, the most an int offset can
        // reach.
        return static_cast<int>(std::min<std::int64_t>(Box().Store().Length(), INT_MAX));
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override
    {
        Range(offset, boundary, startOffset, endOffset);
        *endOffset = static_cast<int>(std::min<std::int64_t>(*endOffset, std::int64_t{*startOffset} + Most));
        return text(*startOffset, *endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override
    {
        int start = 0, end = 0;
        Range(offset, boundary, &start, &end);
        // There is no unit before the first one, and NoBoundary has no neighbour. Setting both
        // ends to -1 tells the reader there is nothing there.
        if (start <= 0 || boundary == QAccessible::NoBoundary) {
            *startOffset = *endOffset = -1;
            return {};
        }
        // start - 1 is the last character of the previous unit, so its range is that previous
        // unit.
        return textAtOffset(start - 1, boundary, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override
    {
        int start = 0, end = 0;
        Range(offset, boundary, &start, &end);
        if (end >= characterCount() || boundary == QAccessible::NoBoundary) {
            *startOffset = *endOffset = -1;
            return {};
        }
        // end is the first offset of the next unit.
        return textAtOffset(end, boundary, startOffset, endOffset);
    }

    QRect characterRect(int offset) const override
    {
        const QRect inView = View()->CharacterRect(PlaceAt(offset));
        // An empty rectangle is passed on as empty rather than mapped to screen coordinates.
        if (inView.isEmpty())
            return {};
        return QRect(View()->mapToGlobal(inView.topLeft()), inView.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint inView = View()->mapFromGlobal(point);
        // A point outside the widget's rectangle gives -1.
        if (!View()->rect().contains(inView))
            return -1;
        return Offset(View()->PlaceAtPoint(inView));
    }
    void scrollToSubstring(int startIndex, int) override { View()->ShowPlace(PlaceAt(startIndex)); }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        // No text attributes are offered, so every offset reports an empty attribute range at
        // itself.
        return {};
    }

    // Editing, offered only while the box is not locked.
    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, {}); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        // interface_cast withholds this interface while the box is locked, but a pointer obtained
        // before locking still reaches this method, so the lock is checked again here.
        if (Box().Locked())
            return;
        const Place after = Box().Replace(PlaceAt(startOffset), PlaceAt(endOffset), text.toStdString());
        Box().SetCaret(after);
        View()->ShowCaret();
    }

private:
    LongTextView* View() const { return static_cast<LongTextView*>(widget()); }
    LongTextBox& Box() const { return View()->Box(); }
    int Offset(Place place) const
    {
        // A place more than INT_MAX characters into the text is reported as INT_MAX, matching
        // characterCount.
        return static_cast<int>(std::min<std::int64_t>(Box().Store().OffsetOf(place), INT_MAX));
    }
    Place PlaceAt(int offset) const { return Box().Store().PlaceAt(offset); }

    // The range of the character, word, row, line or whole text at an offset.
    void Range(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const
    {
        const LongTextStore& store = Box().Store();
        const int length = characterCount();
        // Offsets outside the text are first clamped into the range 0 to length.
        offset = std::clamp(offset, 0, length);
        const Place place = PlaceAt(offset);
        const bool lastLine = place.Line + 1 == store.LineCount();
        const std::size_t columns = store.ColumnCount(place.Line);
        // A line's range takes its line break with it.
        const int lineStart = offset - static_cast<int>(place.Column);
        // Example: offset 105 at column 5 gives lineStart 100. A 20-column line that is not the
        // last then gives lineEnd 121, which includes its line break.
        const int lineEnd = lineStart + static_cast<int>(columns) + (lastLine ? 0 : 1);
        // The window of a very long line the offset is in.
        const bool longLine = columns > Window;
        // Windows are fixed slices of Window columns. Column 70,000 of a 200,000-column line falls
        // in the slice 65,536 to 131,072.
        const std::size_t windowStart = longLine ? place.Column / Window * Window : 0;
        const std::size_t windowEnd = longLine ? std::min(columns, windowStart + Window) : columns;
        switch (boundary) {
        case QAccessible::CharBoundary: {
            *start = offset;
            *end = std::min(length, offset + 1);
            LongTextLayout& layout = View()->Layout();
            // A high surrogate starts a UTF-16 pair, so this character takes two offsets.
            if (place.Column < columns && layout.Text(place.Line).at(static_cast<qsizetype>(place.Column)).isHighSurrogate())
                *end = std::min(length, offset + 2);
            return;
        }
        case QAccessible::WordBoundary: {
            // A word and the blanks after it, within the line.
            const LineText& text = View()->Layout().Text(place.Line);
            const auto size = static_cast<qsizetype>(windowEnd);
            const auto least = static_cast<qsizetype>(windowStart);
            qsizetype at = static_cast<qsizetype>(place.Column);
            // This happens only at the line's end, where the line break or the end of the text
            // stands. The unit there is that single character, which is empty at the very end of
            // the text.
            if (at >= size) {
                *start = offset;
                *end = std::min(length, offset + 1);
                return;
            }
            const auto blank = [&](qsizetype i) { return text.at(i).isSpace(); };
            qsizetype from = at;
            // Example: in "ab  cd" at column 3 (a blank), from moves back over the blank at column
            // 2 and then over "ab" to 0. to moves past the blank to 4, giving "ab  ".
            if (blank(at)) {
                while (from > least && blank(from - 1))
                    --from;
            }
            while (from > least && !blank(from - 1))
                --from;
            qsizetype to = at;
            while (to < size && !blank(to))
                ++to;
            while (to < size && blank(to))
                ++to;
            *start = lineStart + static_cast<int>(from);
            *end = lineStart + static_cast<int>(to);
            return;
        }
        case QAccessible::LineBoundary: {
            // A row as the box wraps it.
            LongTextLayout& layout = View()->Layout();
            // The unit is the wrapped row holding the column. A row that reaches the line's end is
            // widened to include the line break.
            const std::size_t row = layout.RowOfColumn(place.Line, place.Column);
            const LongTextLayout::Columns cols = layout.RowColumns(place.Line, row);
            *start = lineStart + static_cast<int>(cols.Start);
            *end = cols.End >= columns ? lineEnd : lineStart + static_cast<int>(cols.End);
            return;
        }
        // Sentences and paragraphs both map to the whole line. For a line longer than Window
        // columns, they map to the Window-sized slice the offset is in.
        case QAccessible::SentenceBoundary:
        case QAccessible::ParagraphBoundary:
            *start = lineStart + static_cast<int>(windowStart);
            *end = windowEnd >= columns ? lineEnd : lineStart + static_cast<int>(windowEnd);
            return;
        case QAccessible::NoBoundary:
            *start = 0;
            *end = length;
            return;
        }
    }
};

QAccessibleInterface* LongTextAccessibleFactory(const QString&, QObject* object)
{
    // Returning null for any other object leaves it to Qt's other accessibility factories.
    if (auto* view = dynamic_cast<LongTextView*>(object))
        return new LongTextAccessible(view);
    return nullptr;
}

} // namespace

void InstallLongTextAccessible()
{
    // The function-local static runs the installation only once, however many boxes are made.
    static const bool installed = [] {
        QAccessible::installFactory(LongTextAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace tarnwick
