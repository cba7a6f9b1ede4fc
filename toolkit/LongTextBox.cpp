/*
 * Holds a long text as one byte buffer split into line spans, plus a view that paints and edits
 * only the lines in sight. The box keeps the given text (line ends made LF), a second store that
 * only grows, where every edited line is appended, and a list of spans that each point into one of
 * the two stores. LongTextView reads those spans, the caret and the anchor directly to paint,
 * hit-test and handle keys. Every edit goes through Replace, then SetCaret, Relayout and
 * ShowCaret. Columns are UTF-16 positions as QString counts them, and an accessibility factory,
 * installed once, exposes the view.
 */
#include "toolkit/LongTextBox.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstring>

namespace tarnwick {

namespace {

// Tab stops fall every 8 display cells; Expanded, ColumnAtX and XOf all use this same rule.
constexpr int TabWidth = 8;
// Lines longer than this are measured as if every character were as wide as
// the font's average, so that a file of one enormous line is drawn and hit
// by the part in sight rather than shaped whole on every paint.
constexpr qsizetype LongLine = 4096;

// The explicit size means the view need not be NUL-terminated, so a line taken from the middle of
// a store converts as it is.
QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The line as drawn: tabs widened to the next tab stop.
QString Expanded(const QString& line)
{
    // A line without tabs is returned as it is, which saves building a copy on every paint and
    // every measurement.
    if (!line.contains(QLatin1Char('\t')))
        return line;
    QString shown;
    // The reservation is only a guess: the line's size plus the widening of one tab.
    shown.reserve(line.size() + TabWidth);
    for (const QChar c : line) {
        // A tab pads to the next multiple of TabWidth in the output built so far: for "ab\t" the
        // size is 2, so 6 spaces are added and the text reaches 8.
        if (c == QLatin1Char('\t'))
            shown.append(QString(TabWidth - shown.size() % TabWidth, QLatin1Char(' ')));
        else
            shown.append(c);
    }
    return shown;
}

} // namespace

// The widget behind a LongTextBox: paints the lines in sight, moves the caret
// and turns keys, mouse and clipboard into edits of the box's lines.
class LongTextView final : public QAbstractScrollArea {
public:
    // Only the vertical scroll bar exists; horizontal scrolling is done by m_xOffset, which
    // ShowCaret moves.
    LongTextView(QWidget* parent, LongTextBox& box) : QAbstractScrollArea(parent), m_box(box)
    {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::StrongFocus);
        viewport()->setCursor(Qt::IBeamCursor);
        viewport()->setBackgroundRole(QPalette::Base);
        viewport()->setAutoFillBackground(true);
    }

    // The line count or the font changed: the scroll range follows.
    void Relayout()
    {
        // The scroll value is the first visible line, and its maximum leaves a full page in sight:
        // 100 lines and 30 rows give the range 0 to 70. The size_t count is clamped to fit the int
        // scroll bar.
        const int rows = VisibleRows();
        const auto lines = static_cast<qsizetype>(m_box.m_lines.size());
        const int last = static_cast<int>(std::min<qsizetype>(std::max<qsizetype>(0, lines - rows), INT_MAX));
        verticalScrollBar()->setRange(0, last);
        verticalScrollBar()->setPageStep(std::max(1, rows));
        verticalScrollBar()->setSingleStep(1);
        viewport()->update();
    }

    // Scrolls vertically just far enough to bring the caret's line into sight. Horizontally it
    // jumps by thirds: with a width of 300 and a caret at x 500 past the right edge, the offset
    // becomes 300, so the caret lands two thirds across.
    void ShowCaret()
    {
        const int first = verticalScrollBar()->value();
        const int rows = std::max(1, VisibleRows());
        const auto line = static_cast<int>(std::min<std::size_t>(m_box.m_caret.Line, INT_MAX));
        if (line < first)
            verticalScrollBar()->setValue(line);
        else if (line >= first + rows)
            verticalScrollBar()->setValue(line - rows + 1);
        const qreal x = XOf(LineText(m_box.m_caret.Line), m_box.m_caret.Column);
        const qreal width = viewport()->width();
        if (x < m_xOffset)
            m_xOffset = std::max<qreal>(0, x - width / 3);
        else if (x > m_xOffset + width - 4)
            m_xOffset = x - width * 2 / 3;
        viewport()->update();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        Relayout();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(viewport());
        painter.setFont(font());
        const QFontMetricsF metrics(font());
        const qreal height = LineHeight();
        // One extra row is painted so that a partly visible line at the bottom is drawn too.
        const std::size_t first = static_cast<std::size_t>(verticalScrollBar()->value());
        const int rows = VisibleRows() + 1;
        // The selection runs from the lesser to the greater of anchor and caret, whichever of the
        // two came first.
        const LongTextBox::Place from = std::min(m_box.m_anchor, m_box.m_caret);
        const LongTextBox::Place to = std::max(m_box.m_anchor, m_box.m_caret);
        const QPalette& colours = palette();
        for (int row = 0; row < rows; ++row) {
            const std::size_t line = first + static_cast<std::size_t>(row);
            if (line >= m_box.m_lines.size())
                break;
            const QString text = LineText(line);
            QString shown;
            qreal shownAt = 0;
            // Only the slice in sight is shaped: 64 columns before the left edge, plus the width
            // in average characters and 128 more. The slice is drawn at the x of its first column,
            // so it lands where the whole line would.
            if (text.size() > LongLine) {
                // Only the columns in sight, with a margin either side.
                const qreal width = CharWidth();
                const qsizetype first = std::max<qsizetype>(0, ColumnAtX(text, m_xOffset) - 64);
                const qsizetype count = static_cast<qsizetype>(viewport()->width() / width) + 128;
                shownAt = XOf(text, static_cast<std::size_t>(first));
                shown = Expanded(text.mid(first, count));
            } else {
                shown = Expanded(text);
            }
            const qreal top = row * height;
            const qreal baseline = top + metrics.ascent();
            painter.setPen(colours.color(QPalette::Text));
            // The 2 pixel left margin used here is also added to the caret's x and taken off again
            // in PlaceAt.
            painter.drawText(QPointF(2 - m_xOffset + shownAt, baseline), shown);
            // The selected part is filled, then the text is drawn again clipped to the band in the
            // highlight colour. On every selected line but the last, the band reaches one average
            // character past the end to show that the line break is selected.
            if (from != to && line >= from.Line && line <= to.Line) {
                const std::size_t start = line == from.Line ? from.Column : 0;
                const qreal left = XOf(text, start);
                qreal right = line == to.Line ? XOf(text, to.Column) : XOf(text, text.size()) + metrics.averageCharWidth();
                const QRectF band(2 - m_xOffset + left, top, right - left, height);
                painter.fillRect(band, colours.color(QPalette::Highlight));
                painter.save();
                painter.setClipRect(band);
                painter.setPen(colours.color(QPalette::HighlightedText));
                painter.drawText(QPointF(2 - m_xOffset + shownAt, baseline), shown);
                painter.restore();
            }
            // The caret is drawn only with focus, which is why focus in and focus out repaint.
            if (line == m_box.m_caret.Line && hasFocus()) {
                const qreal x = 2 - m_xOffset + XOf(text, m_box.m_caret.Column);
                painter.fillRect(QRectF(x, top, 1, height), colours.color(QPalette::Text));
            }
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QAbstractScrollArea::mousePressEvent(event);
        // A shift-click keeps the anchor, so it extends the selection; a plain click collapses the
        // selection to the clicked place.
        m_box.SetCaret(PlaceAt(event->position()), (event->modifiers() & Qt::ShiftModifier) != 0);
        ShowCaret();
    }

    // Dragging with the left button keeps the anchor, so the selection follows the pointer.
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        m_box.SetCaret(PlaceAt(event->position()), true);
        ShowCaret();
    }

    void focusInEvent(QFocusEvent* event) override
    {
        QAbstractScrollArea::focusInEvent(event);
        viewport()->update();
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        QAbstractScrollArea::focusOutEvent(event);
        viewport()->update();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        using Place = LongTextBox::Place;
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        const bool control = event->modifiers() & Qt::ControlModifier;
        const Place caret = m_box.m_caret;
        const std::size_t lines = m_box.m_lines.size();
        // Every movement key goes through here: with Shift the anchor stays and the selection
        // grows; without it the selection collapses.
        const auto move = [&](Place place) {
            m_box.SetCaret(place, shift);
            ShowCaret();
        };
        // Select-all relies on there always being at least one line. SetText pushes a span even
        // for empty text, and Replace always puts back at least one span.
        if (event->matches(QKeySequence::SelectAll)) {
            m_box.SetCaret({0, 0});
            m_box.SetCaret({lines - 1, m_box.ColumnCount(lines - 1)}, true);
            return ShowCaret();
        }
        // Cut copies first, then replaces the selection with nothing. Type does nothing in a
        // locked box, so a cut there only copies.
        if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
            CopySelection();
            if (event->matches(QKeySequence::Cut))
                Type("");
            return;
        }
        // The clipboard text is pasted as UTF-8 bytes; Replace splits it at any CR, LF or CRLF.
        if (event->matches(QKeySequence::Paste)) {
            const QString text = QApplication::clipboard()->text();
            return Type(text.toStdString());
        }
        switch (event->key()) {
        // At column 0 the caret wraps to the end of the previous line. At the very start it stays
        // put, but the move still collapses the selection.
        case Qt::Key_Left:
            if (caret.Column > 0)
                return move({caret.Line, caret.Column - 1});
            if (caret.Line > 0)
                return move({caret.Line - 1, m_box.ColumnCount(caret.Line - 1)});
            return move(caret);
        case Qt::Key_Right:
            if (caret.Column < m_box.ColumnCount(caret.Line))
                return move({caret.Line, caret.Column + 1});
            if (caret.Line + 1 < lines)
                return move({caret.Line + 1, 0});
            return move(caret);
        // Up and Down keep the column; Clamp in SetCaret cuts it down to the length of the target
        // line.
        case Qt::Key_Up: return move({caret.Line > 0 ? caret.Line - 1 : 0, caret.Column});
        case Qt::Key_Down: return move({std::min(caret.Line + 1, lines - 1), caret.Column});
        case Qt::Key_PageUp: {
            // A page is the visible rows less one, so one line of context stays in sight, and
            // never less than one line.
            const std::size_t page = static_cast<std::size_t>(std::max(1, VisibleRows() - 1));
            return move({caret.Line > page ? caret.Line - page : 0, caret.Column});
        }
        case Qt::Key_PageDown: {
            const std::size_t page = static_cast<std::size_t>(std::max(1, VisibleRows() - 1));
            return move({std::min(caret.Line + page, lines - 1), caret.Column});
        }
        case Qt::Key_Home: return move(control ? Place{0, 0} : Place{caret.Line, 0});
        case Qt::Key_End:
            return move(control ? Place{lines - 1, m_box.ColumnCount(lines - 1)}
                                : Place{caret.Line, m_box.ColumnCount(caret.Line)});
        // With no selection, the anchor first takes one column to the left, or the previous line's
        // break at column 0, so that Type("") deletes that range. At the very start nothing is
        // widened, and Replace returns without change.
        case Qt::Key_Backspace:
            if (m_box.m_locked)
                return;
            if (m_box.m_anchor == caret && caret != Place{}) {
                m_box.m_anchor = caret.Column > 0 ? Place{caret.Line, caret.Column - 1}
                                                  : Place{caret.Line - 1, m_box.ColumnCount(caret.Line - 1)};
            }
            return Type("");
        // The same as Backspace but forwards; at the end of the last line the anchor stays and
        // nothing is deleted.
        case Qt::Key_Delete:
            if (m_box.m_locked)
                return;
            if (m_box.m_anchor == caret) {
                if (caret.Column < m_box.ColumnCount(caret.Line))
                    m_box.m_anchor = {caret.Line, caret.Column + 1};
                else if (caret.Line + 1 < lines)
                    m_box.m_anchor = {caret.Line + 1, 0};
            }
            return Type("");
        case Qt::Key_Return:
        case Qt::Key_Enter: return Type("\n");
        default: break;
        }
        // Text is typed only when it starts with a printable character or a tab and Control is not
        // held; any other key goes to the base class.
        const QString text = event->text();
        if (!text.isEmpty() && !control && (text.at(0).isPrint() || text.at(0) == QLatin1Char('\t')))
            return Type(text.toStdString());
        QAbstractScrollArea::keyPressEvent(event);
    }

    // paintEvent reads the scroll value itself, so a scroll needs only a repaint and no moving of
    // pixels.
    void scrollContentsBy(int, int) override { viewport()->update(); }

public:
    bool Locked() const { return m_box.m_locked; }

    // The lines in sight, for assistive technology: what the user sees.
    QString VisibleText() const
    {
        const std::size_t first = static_cast<std::size_t>(verticalScrollBar()->value());
        const std::size_t last = std::min(m_box.m_lines.size(), first + static_cast<std::size_t>(VisibleRows() + 1));
        QString text;
        for (std::size_t line = first; line < last; ++line) {
            if (line > first)
                text += QLatin1Char('\n');
            text += LineText(line);
        }
        return text;
    }

private:
    // The height is at least 1 so that VisibleRows and PlaceAt never divide by zero.
    qreal LineHeight() const { return std::max<qreal>(1, QFontMetricsF(font()).lineSpacing()); }
    int VisibleRows() const { return static_cast<int>(viewport()->height() / LineHeight()); }
    QString LineText(std::size_t line) const { return FromUtf8(m_box.Line(line)); }

    qreal CharWidth() const { return std::max<qreal>(1, QFontMetricsF(font()).averageCharWidth()); }

    // The column of a long line whose left edge is at or just before `x`.
    qsizetype ColumnAtX(const QString& text, qreal x) const
    {
        const qreal width = CharWidth();
        qsizetype shown = 0;
        // Each character counts as one cell, or as the cells up to the next tab stop for a tab,
        // each of average width. The first column whose cell midpoint lies past x is returned:
        // with width 10 and x 14, column 0 has midpoint 5 and column 1 has midpoint 15, so the
        // result is 1.
        for (qsizetype column = 0; column < text.size(); ++column) {
            const qsizetype next = text.at(column) == QLatin1Char('\t') ? (shown / TabWidth + 1) * TabWidth : shown + 1;
            if ((shown + next) / 2.0 * width > x)
                return column;
            shown = next;
        }
        return text.size();
    }

    qreal XOf(const QString& text, std::size_t column) const
    {
        // Long lines use the same averaged cells as ColumnAtX, so hit-testing and drawing agree.
        // Other lines measure the real advance of the expanded prefix with the font.
        if (text.size() > LongLine) {
            qsizetype shown = 0;
            const qsizetype end = std::min<qsizetype>(static_cast<qsizetype>(column), text.size());
            for (qsizetype i = 0; i < end; ++i)
                shown = text.at(i) == QLatin1Char('\t') ? (shown / TabWidth + 1) * TabWidth : shown + 1;
            return shown * CharWidth();
        }
        const QFontMetricsF metrics(font());
        return metrics.horizontalAdvance(Expanded(text.left(static_cast<qsizetype>(column))));
    }

    LongTextBox::Place PlaceAt(QPointF point) const
    {
        const std::size_t first = static_cast<std::size_t>(verticalScrollBar()->value());
        // A negative y counts as the first row, and a point below the text falls on the last line.
        const double row = std::max(0.0, point.y() / LineHeight());
        const std::size_t line = std::min(first + static_cast<std::size_t>(row), m_box.m_lines.size() - 1);
        const QString text = LineText(line);
        const qreal x = point.x() - 2 + m_xOffset;
        if (text.size() > LongLine)
            return {line, static_cast<std::size_t>(ColumnAtX(text, x))};
        // Each step measures a longer prefix anew, which is why only lines up to LongLine take
        // this path. The column is the one whose boundary is nearest to x.
        std::size_t column = 0;
        qreal previous = 0;
        while (column < static_cast<std::size_t>(text.size())) {
            const qreal next = XOf(text, column + 1);
            if (x < (previous + next) / 2)
                break;
            previous = next;
            ++column;
        }
        return {line, column};
    }

    void CopySelection()
    {
        const LongTextBox::Place from = std::min(m_box.m_anchor, m_box.m_caret);
        const LongTextBox::Place to = std::max(m_box.m_anchor, m_box.m_caret);
        if (from == to)
            return;
        QString text;
        // Columns are UTF-16 positions, so mid cuts the converted line directly. Lines are joined
        // with LF whatever the original line ends were.
        for (std::size_t line = from.Line; line <= to.Line; ++line) {
            const QString whole = LineText(line);
            const qsizetype start = line == from.Line ? static_cast<qsizetype>(from.Column) : 0;
            const qsizetype end = line == to.Line ? static_cast<qsizetype>(to.Column) : whole.size();
            text += whole.mid(start, end - start);
            if (line != to.Line)
                text += QLatin1Char('\n');
        }
        QApplication::clipboard()->setText(text);
    }

    // Puts typed or pasted text in place of the selection, when the box is not locked.
    void Type(const std::string& text)
    {
        if (m_box.m_locked)
            return;
        // Replace returns the place just after the new text, and the caret collapses there.
        // Relayout follows because the line count may have changed.
        const LongTextBox::Place after = m_box.Replace(m_box.m_anchor, m_box.m_caret, text);
        m_box.SetCaret(after);
        Relayout();
        ShowCaret();
    }

    LongTextBox& m_box;
    qreal m_xOffset = 0;
};

namespace {

// What assistive technology sees of the box: an editable multi-line text,
// read-only when locked, whose value is the lines in sight.
class LongTextAccessible final : public QAccessibleWidget {
public:
    explicit LongTextAccessible(LongTextView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return View()->VisibleText();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiLine = true;
        state.readOnly = View()->Locked();
        state.editable = !View()->Locked();
        return state;
    }

private:
    // The factory makes this interface only for a LongTextView, so the cast holds.
    LongTextView* View() const { return static_cast<LongTextView*>(widget()); }
};

// Returning null for any other object lets Qt ask its other factories.
QAccessibleInterface* LongTextAccessibleFactory(const QString&, QObject* object)
{
    if (auto* view = dynamic_cast<LongTextView*>(object))
        return new LongTextAccessible(view);
    return nullptr;
}

} // namespace

LongTextBox::LongTextBox(Container& parent, std::string text)
    : Control(new LongTextView(parent.Widget(), *this))
{
    // The static's initialiser runs once, on the first box constructed, so the factory is
    // installed only once.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(LongTextAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    Widget()->setFont(ToQFont(m_font));
    SetText(std::move(text));
}

std::string LongTextBox::Text() const
{
    // The size is the sum of the span lengths plus one LF between each pair of lines, so the
    // result needs one allocation.
    std::size_t size = m_lines.empty() ? 0 : m_lines.size() - 1;
    for (const Span& span : m_lines)
        size += span.Length;
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += Line(i);
    }
    return text;
}

void LongTextBox::SetText(std::string text)
{
    // Line ends become LF in place, so the text is held once, as given.
    if (text.find('\r') != std::string::npos) {
        std::size_t out = 0;
        for (std::size_t in = 0; in < text.size(); ++in) {
            if (text[in] == '\r') {
                text[out++] = '\n';
                if (in + 1 < text.size() && text[in + 1] == '\n')
                    ++in;
            } else {
                text[out++] = text[in];
            }
        }
        text.resize(out);
    }
    m_text = std::move(text);
    // Every span will point into the new text, so the edits store is emptied and its memory given
    // back.
    m_edits.clear();
    m_edits.shrink_to_fit();
    m_lines.clear();
    // The LFs are counted first so that m_lines is allocated once: n LFs give n + 1 lines, and
    // empty text gives one empty line.
    std::size_t count = 1;
    for (const char* at = m_text.data(), *end = at + m_text.size();
         (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))); ++at)
        ++count;
    m_lines.reserve(count);
    std::size_t start = 0;
    while (true) {
        const std::size_t stop = m_text.find('\n', start);
        const std::size_t end = stop == std::string::npos ? m_text.size() : stop;
        // A span holds its start, whether it points into the edits store (0 here, meaning m_text),
        // and its length.
        m_lines.push_back({start, 0, end - start});
        if (stop == std::string::npos)
            break;
        start = stop + 1;
    }
    // A new text resets the caret and anchor to the start, clears the modified flag and scrolls to
    // the top.
    m_caret = m_anchor = {};
    m_modified = false;
    if (auto* view = static_cast<LongTextView*>(Widget())) {
        view->verticalScrollBar()->setValue(0);
        view->Relayout();
    }
}

std::string_view LongTextBox::Line(std::size_t index) const
{
    // at() throws std::out_of_range for a line that does not exist.
    const Span& span = m_lines.at(index);
    const std::string& store = span.Edited ? m_edits : m_text;
    return std::string_view(store).substr(span.Start, span.Length);
}

void LongTextBox::SetLocked(bool locked)
{
    // Only the flag changes; the view reads it on each key press, and the accessibility interface
    // reads it on each state query.
    m_locked = locked;
}

void LongTextBox::SetFont(const tarnwick::Font& font)
{
    // Setting the same font does nothing; a new font changes the line height, so the scroll range
    // is rebuilt.
    if (font == m_font)
        return;
    m_font = font;
    if (auto* view = static_cast<LongTextView*>(Widget())) {
        view->setFont(ToQFont(font));
        view->Relayout();
    }
}

void LongTextBox::SetBordered(bool bordered)
{
    if (bordered == m_bordered)
        return;
    m_bordered = bordered;
    if (auto* view = static_cast<LongTextView*>(Widget()))
        view->setFrameShape(bordered ? QFrame::StyledPanel : QFrame::NoFrame);
}

std::size_t LongTextBox::ColumnCount(std::size_t line) const
{
    // For example, "é" is two bytes and one column, and a four-byte UTF-8 character is two
    // columns.
    const std::string_view text = Line(line);
    // Plain ASCII counts one unit a byte; anything else is measured as UTF-16.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return text.size();
    return static_cast<std::size_t>(FromUtf8(text).size());
}

LongTextBox::Place LongTextBox::Clamp(Place place) const
{
    // This expects at least one line; m_lines always keeps one, since SetText and Replace both
    // leave one.
    place.Line = std::min(place.Line, m_lines.size() - 1);
    place.Column = std::min(place.Column, ColumnCount(place.Line));
    return place;
}

void LongTextBox::SetCaret(Place caret, bool keepAnchor)
{
    // Without keepAnchor the selection collapses to the caret.
    m_caret = Clamp(caret);
    if (!keepAnchor)
        m_anchor = m_caret;
    if (Widget())
        Widget()->update();
    if (auto* view = static_cast<LongTextView*>(Widget()))
        view->viewport()->update();
}

LongTextBox::Place LongTextBox::Replace(Place from, Place to, std::string_view text)
{
    // The ends are clamped and put in order, and an empty replacement of an empty range changes
    // nothing, not even the modified flag.
    from = Clamp(from);
    to = Clamp(to);
    if (to < from)
        std::swap(from, to);
    if (from == to && text.empty())
        return from;
    // The joined text is the part of the first line before `from`, then the new text, then the
    // part of the last line after `to`. For "hello", with from {0,2}, to {0,3} and text "X\nY",
    // joined becomes "heX\nYlo" with caretAt 5.
    const QString first = FromUtf8(Line(from.Line));
    const QString last = from.Line == to.Line ? first : FromUtf8(Line(to.Line));
    std::string joined = first.left(static_cast<qsizetype>(from.Column)).toStdString();
    joined.append(text);
    const std::size_t caretAt = joined.size();
    joined += last.mid(static_cast<qsizetype>(to.Column)).toStdString();

    // The joined text may hold line breaks of any kind; each line goes to the
    // edits store and replaces the lines from `from` to `to`.
    std::vector<Span> spans;
    Place after{from.Line, 0};
    bool placed = false;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= joined.size(); ++at) {
        const bool end = at == joined.size();
        if (!end && joined[at] != '\n' && joined[at] != '\r')
            continue;
        // The caret goes on the first piece that ends at or after caretAt, with its column given
        // in UTF-16 units. In the example the pieces are "heX" and "Ylo", and the caret lands at
        // {1,1}.
        if (!placed && caretAt <= at) {
            placed = true;
            after.Line = from.Line + spans.size();
            after.Column = static_cast<std::size_t>(
                FromUtf8(std::string_view(joined).substr(start, caretAt - start)).size());
        }
        // Every new line is appended to the edits store, which only grows until SetText, and its
        // span is marked edited.
        spans.push_back({m_edits.size(), 1, at - start});
        m_edits.append(joined, start, at - start);
        // A CRLF counts as one break, so it makes no empty line.
        if (!end && joined[at] == '\r' && at + 1 < joined.size() && joined[at + 1] == '\n')
            ++at;
        start = at + 1;
    }
    // The old lines from `from` to `to` inclusive give way to the new spans, so the line count
    // changes by the number of breaks added or removed.
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(from.Line),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(to.Line) + 1);
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(from.Line), spans.begin(), spans.end());
    Changed();
    return after;
}

void LongTextBox::Changed()
{
    // Every edit marks the text modified and rebuilds the scroll range for the new line count.
    m_modified = true;
    if (auto* view = static_cast<LongTextView*>(Widget()))
        view->Relayout();
}

} // namespace tarnwick
