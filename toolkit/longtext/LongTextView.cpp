/*
 * Paints and scrolls the wrapped rows of a LongTextBox's text, and maps between text places and
 * view coordinates. The top row in sight, m_top, is the state the scroll bar, painting, caret
 * display and hit testing all start from: each walks rows from it through the layout with Next and
 * Previous, which return the same row at either end of the text. The scroll bar holds m_top's row
 * index, rewritten with its signals blocked, and scrollContentsBy turns the bar's value back into
 * m_top when the bar moves. Mouse input goes through Move, which sets the box's caret and then
 * scrolls it into sight.
 */
#include "toolkit/longtext/LongTextView.h"

#include "toolkit/longtext/LongTextBox.h"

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
    , m_layout(box.m_store)
{
    // Lines wrap to the viewport's width, so there is no horizontal bar; with the vertical bar
    // always shown, the width to wrap at does not change when the text grows past one page.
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
    // At least one pixel, so VisibleRows and PlaceAtPoint never divide by zero.
    return std::max<qreal>(1, QFontMetricsF(font()).lineSpacing());
}

int LongTextView::VisibleRows() const
{
    // Only whole rows count: a viewport 95 pixels high with 20-pixel lines holds 4.
    return static_cast<int>(viewport()->height() / LineHeight());
}

LongTextView::RowPlace LongTextView::RowOf(Place place)
{
    return {place.Line, m_layout.RowOfColumn(place.Line, place.Column)};
}

void LongTextView::TextSet()
{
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
    // The column that starts the top row is taken before rewrapping, so the same text stays at the
    // top once rows break elsewhere.
    const std::size_t topColumn = m_layout.RowColumns(m_top.Line, m_top.Row).Start;
    m_layout.SetFont(font());
    ApplyWidth();
    m_top.Row = m_layout.RowOfColumn(m_top.Line, topColumn);
    SyncScrollBar();
    viewport()->update();
}

void LongTextView::ApplyWidth()
{
    // Margin is left on both sides of the text.
    m_layout.SetWidth(viewport()->width() - 2 * Margin);
}

void LongTextView::SyncScrollBar()
{
    QScrollBar* bar = verticalScrollBar();
    // Blocked so that setting the value does not reach scrollContentsBy, which would replace m_top
    // with the row at the bar's value.
    const QSignalBlocker quiet(bar);
    const int rows = std::max(1, VisibleRows());
    const std::int64_t total = m_layout.TotalRows();
    // The range ends where the last page starts: 100 rows with 30 in sight give 0 to 70; fewer
    // rows than fit give 0 to 0, and counts past INT_MAX are capped.
    bar->setRange(0, static_cast<int>(std::clamp<std::int64_t>(total - rows, 0, INT_MAX)));
    bar->setPageStep(rows);
    bar->setSingleStep(1);
    bar->setValue(static_cast<int>(std::min<std::int64_t>(m_layout.RowIndex(m_top), INT_MAX)));
}

void LongTextView::scrollContentsBy(int, int)
{
    QScrollBar* bar = verticalScrollBar();
    if (bar->value() == bar->maximum() && bar->maximum() > 0) {
        // The bottom of the bar shows the last rows, however the rows above
        // them were estimated.
        const std::size_t last = m_box.Store().LineCount() - 1;
        RowPlace place{last, m_layout.RowCount(last) - 1};
        // Walks back one row fewer than fit, so the last row lands at the bottom of the view.
        for (int i = 1; i < std::max(1, VisibleRows()); ++i)
            place = m_layout.Previous(place);
        m_top = place;
    } else {
        // Anywhere else, the bar's value is taken as a row index.
        m_top = m_layout.RowAt(bar->value());
    }
    viewport()->update();
    if (m_box.Scrolled)
        m_box.Scrolled();
}

void LongTextView::ShowCaret()
{
    ShowPlace(m_box.Caret());
}

void LongTextView::ShowPlace(Place place)
{
    const RowPlace caret = RowOf(m_box.Store().Clamp(place));
    const int rows = std::max(1, VisibleRows());
    const RowPlace before = m_top;
    // A row above the top becomes the new top.
    if (caret < m_top) {
        m_top = caret;
    } else {
        bool inSight = false;
        // The walk is tried only when the caret's line is at most `rows` lines below the top's;
        // past that, the caret is taken as out of sight.
        if (caret.Line <= m_top.Line + static_cast<std::size_t>(rows)) {
            RowPlace place = m_top;
            for (int i = 0; i < rows && !inSight; ++i) {
                inSight = place == caret;
                const RowPlace next = m_layout.Next(place);
                // Next returning its own row means the text has ended.
                if (next == place)
                    break;
                place = next;
            }
        }
        if (!inSight) {
            // Out of sight below: the caret's row goes to the bottom of the view, rows - 1 rows
            // under the new top.
            RowPlace place = caret;
            for (int i = 1; i < rows; ++i)
                place = m_layout.Previous(place);
            m_top = place;
        }
    }
    SyncScrollBar();
    viewport()->update();
    // Scrolled is told only when the top row changed.
    if (!(m_top == before) && m_box.Scrolled)
        m_box.Scrolled();
}

void LongTextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Until TextSet the box has no text, so there is nothing to rewrap.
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
    // Draws the row as runs of text between tabs. x adds each character's advance; a tab ends the
    // run and moves x to the next tab stop, where the next run starts, and the tab itself is never
    // drawn. For "ab\tc", "ab" is drawn at 0 and "c" at the stop after ab's width.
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
    // The row is drawn in the text colour, then again inside the selection band in the highlight
    // colour, clipped to the band, so a character cut by the band's edge shows both colours.
    draw();
    if (from != to && row.Line >= from.Line && row.Line <= to.Line) {
        const bool lastRow = columns.End == static_cast<std::size_t>(text.size());
        const std::size_t start = std::max(row.Line == from.Line ? from.Column : 0, columns.Start);
        const bool throughBreak = row.Line != to.Line && lastRow;
        const std::size_t end = std::min(row.Line == to.Line ? to.Column : columns.End, columns.End);
        if (start < end || (throughBreak && start <= end)) {
            const qreal left = m_layout.XOf(row.Line, row.Row, start);
            const qreal right = m_layout.XOf(row.Line, row.Row, end) + (throughBreak ? metrics.averageCharWidth() : 0);
            const QRectF band(Margin + left, top, right - left, height);
            painter.fillRect(band, colours.color(QPalette::Highlight));
            painter.save();
            painter.setClipRect(band);
            painter.setPen(colours.color(QPalette::HighlightedText));
            draw();
            painter.restore();
        }
    }
    const Place caret = m_box.Caret();
    // The caret is a one-pixel bar, drawn only with focus, on the row where RowOfColumn puts its
    // column.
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
    // Anchor and caret in either order give the same selection, ordered by line, then column.
    const auto [from, to] = std::minmax(anchor, caret);
    const qreal height = LineHeight();
    // One row more than fits, so a partly shown row at the bottom is painted too.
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
    // Rows above the top, or more than VisibleRows() + 1 rows below it, are out of sight and give
    // an empty rect.
    if (row < m_top)
        return {};
    const int rows = VisibleRows() + 1;
    RowPlace walk = m_top;
    int index = 0;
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
    // The width runs to the next column, or is an average character's width at the line end, and
    // is at least one pixel.
    const qreal width = place.Column < static_cast<std::size_t>(text.size())
                            ? m_layout.XOf(row.Line, row.Row, place.Column + 1) - left
                            : QFontMetricsF(font()).averageCharWidth();
    const QRectF inViewport(Margin + left, index * LineHeight(), std::max<qreal>(1, width), LineHeight());
    // The viewport's offset inside the frame turns viewport coordinates into the view's.
    return inViewport.toAlignedRect().translated(viewport()->pos());
}

LongTextView::Place LongTextView::PlaceAtPoint(QPoint point)
{
    const QPointF inViewport = point - viewport()->pos();
    // A point above the viewport counts as the first row, and Next stops at the last row, so a
    // point below the text falls on it.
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
    // PlaceAtPoint takes the view's coordinates, so the viewport's offset is added back to the
    // event's position; Shift keeps the anchor and extends the selection.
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
    // Repainted because the caret is drawn only while the view has focus.
    viewport()->update();
}

void LongTextView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void LongTextView::Move(Place place, bool keepAnchor, bool keepGoal)
{
    // Unless keepGoal is set, the x that Up and Down aim at is forgotten, so the next vertical
    // move aims from the new caret.
    if (!keepGoal)
        m_goalX = -1;
    m_box.SetCaret(place, keepAnchor);
    ShowCaret();
}

} // namespace tarnwick
