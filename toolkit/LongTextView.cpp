/*
 * Draws the box's store as wrapped rows and turns keys, mouse clicks and menu commands into caret
 * moves and replacements made through the box. Row geometry comes from m_layout, which is built
 * over the same store. Edits, font changes and resizes reach the layout through LinesReplaced,
 * FontChanged and resizeEvent; each keeps m_top on the same text and then resyncs the scroll bar.
 * The scroll bar counts rows, some of which the layout only estimates, so painting and scrolling
 * sync it again. m_goalX holds the x that Up and Down aim at, and every other move resets it to
 * -1.
 */
#include "toolkit/LongTextView.h"

#include "toolkit/LongTextBox.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <climits>

namespace tarnwick {

namespace {

// Room left of the text and right of it, in pixels.
constexpr qreal Margin = 2;

} // namespace

LongTextView::LongTextView(QWidget* parent, LongTextBox& box)
    : QAbstractScrollArea(parent)
    , m_box(box)
    , m_layout(box.Store())
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The box's text is not made yet; the box sets the font once it is.
}

qreal LongTextView::LineHeight() const
{
    // The spacing is floored at one pixel, so VisibleRows and PlaceAtPoint never divide by zero.
    return std::max<qreal>(1, QFontMetricsF(font()).lineSpacing());
}

int LongTextView::VisibleRows() const
{
    // Counts whole rows only; a row cut off at the bottom is left out, which is why paintEvent and
    // CharacterRect ask for one more.
    return static_cast<int>(viewport()->height() / LineHeight());
}

LongTextView::RowPlace LongTextView::RowOf(Place place)
{
    return {place.Line, m_layout.RowOfColumn(place.Line, place.Column)};
}

void LongTextView::TextSet()
{
    // Until this runs, paintEvent and resizeEvent do nothing. New text starts again at the first
    // row, with no goal x.
    m_ready = true;
    m_layout.Reset();
    m_top = {};
    m_goalX = -1;
    SyncScrollBar();
    viewport()->update();
}

void LongTextView::LinesReplaced(std::size_t from, std::size_t removed, std::size_t inserted)
{
    m_layout.LinesReplaced(from, removed, inserted);
    if (m_top.Line >= from + removed)
        m_top.Line = m_top.Line + inserted - removed;
    else if (m_top.Line >= from)
        m_top = {from, 0};
    SyncScrollBar();
    viewport()->update();
}

void LongTextView::FontChanged()
{
    // The top row's first column is read before the new font rewraps the line, then mapped to the
    // row that now holds it, so the same text stays at the top.
    const std::size_t topColumn = m_layout.RowColumns(m_top.Line, m_top.Row).Start;
    m_layout.SetFont(font());
    ApplyWidth();
    m_top.Row = m_layout.RowOfColumn(m_top.Line, topColumn);
    SyncScrollBar();
    viewport()->update();
}

void LongTextView::ApplyWidth()
{
    m_layout.SetWidth(viewport()->width() - 2 * Margin);
}

void LongTextView::SyncScrollBar()
{
    QScrollBar* bar = verticalScrollBar();
    // Keeps valueChanged from reaching scrollContentsBy, which would otherwise recompute m_top
    // from the value set here.
    const QSignalBlocker quiet(bar);
    const int rows = std::max(1, VisibleRows());
    const std::int64_t total = m_layout.TotalRows();
    // The last scroll value puts the final rows at the bottom: 1000 rows with 40 in sight give
    // 0..960. The 64-bit count is clamped to the int range the bar takes.
    bar->setRange(0, static_cast<int>(std::clamp<std::int64_t>(total - rows, 0, INT_MAX)));
    bar->setPageStep(rows);
    bar->setSingleStep(1);
    bar->setValue(static_cast<int>(std::min<std::int64_t>(m_layout.RowIndex(m_top), INT_MAX)));
}

// The pixel deltas are ignored; the bar's value is read as the index of the top row.
void LongTextView::scrollContentsBy(int, int)
{
    QScrollBar* bar = verticalScrollBar();
    // With a maximum of 0 everything fits, and RowAt handles value 0.
    if (bar->value() == bar->maximum() && bar->maximum() > 0) {
        // The bottom of the bar shows the last rows, however the rows above
        // them were estimated.
        const std::size_t last = m_box.Store().LineCount() - 1;
        // Walks back from the last row so that it ends up as the bottom row in sight.
        RowPlace place{last, m_layout.RowCount(last) - 1};
        for (int i = 1; i < std::max(1, VisibleRows()); ++i)
            place = m_layout.Previous(place);
        m_top = place;
    } else {
        m_top = m_layout.RowAt(bar->value());
    }
    viewport()->update();
}

void LongTextView::ShowCaret()
{
    ShowPlace(m_box.Caret());
}

void LongTextView::ShowPlace(Place place)
{
    // A place past the end is clamped first, so RowOf gets a column that exists.
    const RowPlace caret = RowOf(m_box.Store().Clamp(place));
    const int rows = std::max(1, VisibleRows());
    if (caret < m_top) {
        m_top = caret;
    } else {
        bool inSight = false;
        // Every line takes at least one row, so a caret more than `rows` lines below the top
        // cannot be in sight and the walk is skipped.
        if (caret.Line <= m_top.Line + static_cast<std::size_t>(rows)) {
            RowPlace place = m_top;
            for (int i = 0; i < rows && !inSight; ++i) {
                inSight = place == caret;
                const RowPlace next = m_layout.Next(place);
                // Next returns its argument at the last row of the text, which ends the walk.
                if (next == place)
                    break;
                place = next;
            }
        }
        if (!inSight) {
            // Out of sight below: the caret's row becomes the bottom row, `rows - 1` rows under
            // the new top.
            RowPlace place = caret;
            for (int i = 1; i < rows; ++i)
                place = m_layout.Previous(place);
            m_top = place;
        }
    }
    SyncScrollBar();
    viewport()->update();
}

void LongTextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Before TextSet there is no layout to rewrap or top to keep.
    if (!m_ready)
        return;
    // The rows wrap again; the row in sight at the top stays there.
    const std::size_t topColumn = m_layout.RowColumns(m_top.Line, m_top.Row).Start;
    ApplyWidth();
    m_top.Row = m_layout.RowOfColumn(m_top.Line, topColumn);
    SyncScrollBar();
}

void LongTextView::PaintRow(QPainter& painter, RowPlace row, qreal top, Place from, Place to)
{
    const LongTextLayout::Columns columns = m_layout.RowColumns(row.Line, row.Row);
    const LineText& text = m_layout.Text(row.Line);
    const QFontMetricsF metrics(font());
    const qreal height = LineHeight();
    const qreal baseline = top + metrics.ascent();
    // Text is drawn in runs between tabs. x adds up each column's advance, and a tab moves x to
    // the next tab stop, where the next run starts. For "ab\tc", "ab" is drawn at 0 and "c" at
    // TabStop of the width of "ab". The loop runs up to End inclusive so the last run is drawn.
    const auto draw = [&] {
        qreal x = 0;
        std::size_t runStart = columns.Start;
        qreal runX = 0;
        for (std::size_t at = columns.Start; at <= columns.End; ++at) {
            const bool end = at == columns.End;
            if (!end && text.at(static_cast<qsizetype>(at)) != QLatin1Char('\t')) {
                x += m_layout.Advance(text, static_cast<qsizetype>(at));
                continue;
            }
            if (at > runStart)
                painter.drawText(QPointF(Margin + runX, baseline),
                                 text.mid(static_cast<qsizetype>(runStart), static_cast<qsizetype>(at - runStart)));
            if (!end) {
                x = m_layout.TabStop(x);
                runStart = at + 1;
                runX = x;
            }
        }
    };
    const QPalette& colours = palette();
    painter.setPen(colours.color(QPalette::Text));
    draw();
    // Only rows of lines from `from` through `to` can hold selected text.
    if (from != to && row.Line >= from.Line && row.Line <= to.Line) {
        const bool lastRow = columns.End == static_cast<std::size_t>(text.size());
        const std::size_t start = std::max(row.Line == from.Line ? from.Column : 0, columns.Start);
        // When the selection runs past this line's end, the band grows by an average character
        // width to show the selected line break. It is drawn even when start equals end, as on an
        // empty selected line.
        const bool throughBreak = row.Line != to.Line && lastRow;
        const std::size_t end = std::min(row.Line == to.Line ? to.Column : columns.End, columns.End);
        if (start < end || (throughBreak && start <= end)) {
            const qreal left = m_layout.XOf(row.Line, row.Row, start);
            const qreal right = m_layout.XOf(row.Line, row.Row, end) + (throughBreak ? metrics.averageCharWidth() : 0);
            const QRectF band(Margin + left, top, right - left, height);
            painter.fillRect(band, colours.color(QPalette::Highlight));
            // The text is drawn again in the highlighted colour, clipped to the band, over the
            // first drawing.
            painter.save();
            painter.setClipRect(band);
            painter.setPen(colours.color(QPalette::HighlightedText));
            draw();
            painter.restore();
        }
    }
    const Place caret = m_box.Caret();
    // The caret shows only with focus. A column where two rows meet is drawn on the row that
    // RowOfColumn picks.
    if (hasFocus() && caret.Line == row.Line && m_layout.RowOfColumn(caret.Line, caret.Column) == row.Row) {
        const qreal x = Margin + m_layout.XOf(row.Line, row.Row, caret.Column);
        painter.fillRect(QRectF(x, top, 1, height), colours.color(QPalette::Text));
    }
}

void LongTextView::paintEvent(QPaintEvent*)
{
    if (!m_ready)
        return;
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setClipRect(viewport()->rect());
    const Place anchor = m_box.Anchor(), caret = m_box.Caret();
    // TextPlace compares line first, then column, so `from` is the earlier end whichever way the
    // selection was made.
    const auto [from, to] = std::minmax(anchor, caret);
    const qreal height = LineHeight();
    // One extra row covers a row cut off at the bottom.
    const int rows = VisibleRows() + 1;
    RowPlace row = m_top;
    for (int i = 0; i < rows; ++i) {
        PaintRow(painter, row, i * height, from, to);
        const RowPlace next = m_layout.Next(row);
        if (next == row)
            break;
        row = next;
    }
    // Laying the rows out corrected their estimates; the bar follows.
    SyncScrollBar();
}

QRect LongTextView::CharacterRect(Place place)
{
    place = m_box.Store().Clamp(place);
    const RowPlace row = RowOf(place);
    // Places above the top row are out of sight and give an empty rectangle.
    if (row < m_top)
        return {};
    const int rows = VisibleRows() + 1;
    RowPlace walk = m_top;
    int index = 0;
    // Walks down at most rows steps from the top; the step count is the row's y in rows.
    while (walk != row && index < rows) {
        const RowPlace next = m_layout.Next(walk);
        if (next == walk)
            return {};
        walk = next;
        ++index;
    }
    if (walk != row)
        return {};
    const qreal left = m_layout.XOf(row.Line, row.Row, place.Column);
    const LineText& text = m_layout.Text(place.Line);
    // At the end of a line there is no next column, so the width of an average character stands
    // in.
    const qreal width = place.Column < static_cast<std::size_t>(text.size())
                            ? m_layout.XOf(row.Line, row.Row, place.Column + 1) - left
                            : QFontMetricsF(font()).averageCharWidth();
    const QRectF inViewport(Margin + left, index * LineHeight(), std::max<qreal>(1, width), LineHeight());
    // Viewport coordinates are shifted into the scroll area's own coordinates.
    return inViewport.toAlignedRect().translated(viewport()->pos());
}

LongTextView::Place LongTextView::PlaceAtPoint(QPoint point)
{
    const QPointF inViewport = point - viewport()->pos();
    // Points above the viewport map to the top row. Below the text, Next stops at the last row, so
    // the point lands there.
    const int steps = static_cast<int>(std::max(0.0, inViewport.y() / LineHeight()));
    RowPlace row = m_top;
    for (int i = 0; i < steps; ++i)
        row = m_layout.Next(row);
    return {row.Line, m_layout.ColumnAt(row.Line, row.Row, inViewport.x() - Margin)};
}

void LongTextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    // Mouse positions arrive relative to the viewport; PlaceAtPoint takes area coordinates and
    // removes the offset again.
    Move(PlaceAtPoint(event->position().toPoint() + viewport()->pos()),
         (event->modifiers() & Qt::ShiftModifier) != 0);
}

void LongTextView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        Move(PlaceAtPoint(event->position().toPoint() + viewport()->pos()), true);
}

void LongTextView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Repaints so the caret, drawn only with focus, appears or disappears.
    viewport()->update();
}

void LongTextView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void LongTextView::Move(Place place, bool keepAnchor, bool keepGoal)
{
    if (!keepGoal)
        m_goalX = -1;
    m_box.SetCaret(place, keepAnchor);
    ShowCaret();
}

void LongTextView::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const Place caret = m_box.Caret();
    const LongTextStore& store = m_box.Store();
    if (event->matches(QKeySequence::SelectAll))
        return SelectAll();
    if (event->matches(QKeySequence::Copy))
        return CopySelection();
    if (event->matches(QKeySequence::Cut))
        return CutSelection();
    if (event->matches(QKeySequence::Paste))
        return Paste();
    if (event->matches(QKeySequence::Undo))
        return Undo();
    // Ctrl+Y and Ctrl+Shift+Z redo as well as the platform's own binding.
    if (event->matches(QKeySequence::Redo) || (control && event->key() == Qt::Key_Y)
        || (control && shift && event->key() == Qt::Key_Z))
        return Redo();
    // Up and Down keep to the column where they started, row after row.
    const auto vertical = [&](int rows) {
        const RowPlace start = RowOf(caret);
        // The goal x is taken from the caret only on the first vertical move. Later moves keep it,
        // so passing a short line does not pull the caret left for good.
        if (m_goalX < 0)
            m_goalX = m_layout.XOf(start.Line, start.Row, caret.Column);
        RowPlace row = start;
        for (int i = 0; i < std::abs(rows); ++i)
            row = rows < 0 ? m_layout.Previous(row) : m_layout.Next(row);
        Move({row.Line, m_layout.ColumnAt(row.Line, row.Row, m_goalX)}, shift, true);
    };
    // A page is one row less than the rows in sight, so one row stays visible across the jump.
    const int page = std::max(1, VisibleRows() - 1);
    switch (event->key()) {
    case Qt::Key_Left:
        if (caret.Column > 0)
            return Move({caret.Line, caret.Column - 1}, shift);
        if (caret.Line > 0)
            return Move({caret.Line - 1, store.ColumnCount(caret.Line - 1)}, shift);
        // At the very start the caret stays put; Move still applies shift and brings the caret
        // into sight.
        return Move(caret, shift);
    case Qt::Key_Right:
        if (caret.Column < store.ColumnCount(caret.Line))
            return Move({caret.Line, caret.Column + 1}, shift);
        if (caret.Line + 1 < store.LineCount())
            return Move({caret.Line + 1, 0}, shift);
        return Move(caret, shift);
    case Qt::Key_Up: return vertical(-1);
    case Qt::Key_Down: return vertical(1);
    case Qt::Key_PageUp: return vertical(-page);
    case Qt::Key_PageDown: return vertical(page);
    case Qt::Key_Home: {
        if (control)
            return Move({0, 0}, shift);
        const RowPlace row = RowOf(caret);
        return Move({caret.Line, m_layout.RowColumns(row.Line, row.Row).Start}, shift);
    }
    case Qt::Key_End: {
        if (control)
            return Move(store.End(), shift);
        const RowPlace row = RowOf(caret);
        // An x far past any row's width gives the row's last column.
        return Move({caret.Line, m_layout.ColumnAt(row.Line, row.Row, 1e12)}, shift);
    }
    case Qt::Key_Backspace:
        if (m_box.Locked())
            return;
        if (m_box.Anchor() == caret && caret != Place{}) {
            // With no selection, the column before the caret, or the previous line's break at
            // column 0, is selected first. Type("") then removes it. At the start of the text
            // nothing is selected and nothing is removed.
            m_box.SetCaret(caret.Column > 0 ? Place{caret.Line, caret.Column - 1}
                                            : Place{caret.Line - 1, store.ColumnCount(caret.Line - 1)});
            m_box.SetCaret(caret, true);
        }
        return Type("");
    case Qt::Key_Delete:
        if (m_box.Locked())
            return;
        if (m_box.Anchor() == caret) {
            // The same for Delete, selecting forward over one column or the line break.
            if (caret.Column < store.ColumnCount(caret.Line))
                m_box.SetCaret({caret.Line, caret.Column + 1}, true);
            else if (caret.Line + 1 < store.LineCount())
                m_box.SetCaret({caret.Line + 1, 0}, true);
        }
        return Type("");
    case Qt::Key_Return:
    case Qt::Key_Enter: return Type("\n");
    default: break;
    }
    const QString text = event->text();
    // Printable text and tab are typed when Control is not held; other keys go to the base class.
    if (!text.isEmpty() && !control && (text.at(0).isPrint() || text.at(0) == QLatin1Char('\t')))
        return Type(text.toStdString());
    QAbstractScrollArea::keyPressEvent(event);
}

void LongTextView::Type(const std::string& text)
{
    if (m_box.Locked())
        return;
    // Whatever lies between anchor and caret is replaced, and the caret moves after the new text
    // with the anchor following it.
    const Place after = m_box.Replace(m_box.Anchor(), m_box.Caret(), text);
    Move(after, false);
}

void LongTextView::Undo()
{
    if (m_box.Locked())
        return;
    m_box.Undo();
    ShowCaret();
}

void LongTextView::Redo()
{
    if (m_box.Locked())
        return;
    m_box.Redo();
    ShowCaret();
}

void LongTextView::CopySelection()
{
    if (m_box.Anchor() == m_box.Caret())
        return;
    // The selection is copied as UTF-8 with lines joined by LF.
    QApplication::clipboard()->setText(QString::fromStdString(m_box.Store().Between(m_box.Anchor(), m_box.Caret())));
}

void LongTextView::CutSelection()
{
    if (m_box.Locked())
        return;
    // Copies before deleting, since deleting empties the selection.
    CopySelection();
    DeleteSelection();
}

void LongTextView::Paste()
{
    if (m_box.Locked())
        return;
    Type(QApplication::clipboard()->text().toStdString());
}

void LongTextView::DeleteSelection()
{
    if (m_box.Locked() || m_box.Anchor() == m_box.Caret())
        return;
    Type("");
}

void LongTextView::SelectAll()
{
    m_box.SetCaret({0, 0});
    // The anchor goes to the start and the caret to the end, so the end of the text is brought
    // into sight.
    m_box.SetCaret(m_box.Store().End(), true);
    ShowCaret();
}

QMenu* LongTextView::CreateContextMenu()
{
    auto* menu = new QMenu(this);
    const bool editable = !m_box.Locked();
    const bool selected = m_box.Anchor() != m_box.Caret();
    // Each action's enabled state is fixed when the menu is built.
    const auto add = [&](const QString& text, bool enabled, void (LongTextView::*command)()) {
        QAction* action = menu->addAction(text, this, command);
        action->setEnabled(enabled);
    };
    add(QStringLiteral("&Undo"), editable && m_box.CanUndo(), &LongTextView::Undo);
    menu->addSeparator();
    add(QStringLiteral("Cu&t"), editable && selected, &LongTextView::CutSelection);
    add(QStringLiteral("&Copy"), selected, &LongTextView::CopySelection);
    add(QStringLiteral("&Paste"), editable && !QApplication::clipboard()->text().isEmpty(), &LongTextView::Paste);
    add(QStringLiteral("&Delete"), editable && selected, &LongTextView::DeleteSelection);
    menu->addSeparator();
    const LongTextStore& store = m_box.Store();
    // An empty text is one line with no columns; Select All is disabled only then.
    add(QStringLiteral("Select &All"), store.LineCount() > 1 || store.ColumnCount(0) > 0, &LongTextView::SelectAll);
    return menu;
}

void LongTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = CreateContextMenu();
    // popup returns at once, so the menu frees itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace tarnwick
