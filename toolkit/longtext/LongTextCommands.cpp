/*
 * Turns key presses, clipboard commands, undo and the context menu into calls on the box. Each
 * edit goes through Type, which replaces what lies between the box's anchor and caret and then
 * moves the caret after the new text. Every command that could change the text first checks that
 * the box is not locked. The deleting keys first widen an empty selection by one character with
 * two SetCaret calls, so that Type("") removes it.
 */
#include "toolkit/longtext/LongTextView.h"

#include "toolkit/longtext/LongTextBox.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>
#include <cstdlib>

// The long-text view's commands: keys, the clipboard, undo and the context menu.
namespace tarnwick {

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
    // Ctrl+Y and Ctrl+Shift+Z redo as well, besides the platform's own redo sequence.
    if (event->matches(QKeySequence::Redo) || (control && event->key() == Qt::Key_Y)
        || (control && shift && event->key() == Qt::Key_Z))
        return Redo();
    // Up and Down keep to the column where they started, row after row.
    const auto vertical = [&](int rows) {
        const RowPlace start = RowOf(caret);
        // A goal below zero means none is kept yet; it is then taken from the caret's pixel offset
        // on its row, not from its column, so rows with tabs or wide characters line up by x.
        if (m_goalX < 0)
            m_goalX = m_layout.XOf(start.Line, start.Row, caret.Column);
        RowPlace row = start;
        // Previous and Next return the same row at either end of the text, so a page move near the
        // top or bottom stops there.
        for (int i = 0; i < std::abs(rows); ++i)
            row = rows < 0 ? m_layout.Previous(row) : m_layout.Next(row);
        Move({row.Line, m_layout.ColumnAt(row.Line, row.Row, m_goalX)}, shift, true);
    };
    // A page is the rows in sight less one, so one row stays in view across the move: with 30 rows
    // in sight PageDown moves 29, and never fewer than 1.
    const int page = std::max(1, VisibleRows() - 1);
    switch (event->key()) {
    case Qt::Key_Left:
        if (caret.Column > 0)
            return Move({caret.Line, caret.Column - 1}, shift);
        // At column 0 Left crosses the line break to the end of the line above, as a single step.
        if (caret.Line > 0)
            return Move({caret.Line - 1, store.ColumnCount(caret.Line - 1)}, shift);
        // At the very start of the text the caret stays where it is.
        return Move(caret, shift);
    case Qt::Key_Right:
        if (caret.Column < store.ColumnCount(caret.Line))
            return Move({caret.Line, caret.Column + 1}, shift);
        // At a line's end Right crosses the break to the start of the next line; at the text's end
        // the caret stays.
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
        // Home goes to the start of the caret's row, not of its line, so on a wrapped line it
        // stops at the wrap.
        return Move({caret.Line, m_layout.RowColumns(row.Line, row.Row).Start}, shift);
    }
    case Qt::Key_End: {
        if (control) {
            Move(store.End(), shift);
            // Lines still being found: the caret goes on to the end once it is found.
            m_box.m_endWanted = store.Source() && !store.Source()->Complete();
            // Whether that later move extends the selection, as this press did.
            m_box.m_endKeepsAnchor = shift;
            return;
        }
        const RowPlace row = RowOf(caret);
        // An x of 1e12 lies past any row's right edge, so ColumnAt gives the row's last place: the
        // line's end on its last row, and before the last character on a row that wraps.
        return Move({caret.Line, m_layout.ColumnAt(row.Line, row.Row, 1e12)}, shift);
    }
    case Qt::Key_Backspace:
        if (m_box.Locked())
            return;
        // With no selection and not at the text's start, the character before the caret is
        // selected: the first SetCaret puts caret and anchor one place back (at a line start, at
        // the end of the line above), the second brings the caret back keeping that anchor, and
        // Type("") removes it, joining lines when it spans a break.
        if (m_box.Anchor() == caret && caret != Place{}) {
            m_box.SetCaret(caret.Column > 0 ? Place{caret.Line, caret.Column - 1}
                                            : Place{caret.Line - 1, store.ColumnCount(caret.Line - 1)});
            m_box.SetCaret(caret, true);
        }
        return Type("");
    case Qt::Key_Delete:
        if (m_box.Locked())
            return;
        // Delete selects one character forward from the caret, or the break to the next line at a
        // line's end; at the text's end nothing is selected.
        if (m_box.Anchor() == caret) {
            if (caret.Column < store.ColumnCount(caret.Line))
                m_box.SetCaret({caret.Line, caret.Column + 1}, true);
            else if (caret.Line + 1 < store.LineCount())
                m_box.SetCaret({caret.Line + 1, 0}, true);
        }
        return Type("");
    case Qt::Key_Return:
    // Return types LF, where Replace splits the line in two.
    case Qt::Key_Enter: return Type("\n");
    default: break;
    }
    const QString text = event->text();
    // Only printable text or a tab is typed, and nothing while Control is held; every other key
    // goes to the scroll area's own handling.
    if (!text.isEmpty() && !control && (text.at(0).isPrint() || text.at(0) == QLatin1Char('\t')))
        return Type(text.toStdString());
    QAbstractScrollArea::keyPressEvent(event);
}

void LongTextView::Type(const std::string& text)
{
    if (m_box.Locked())
        return;
    // Whatever is selected is replaced; the place returned lies after the new text, and Move with
    // false leaves no selection.
    const Place after = m_box.Replace(m_box.Anchor(), m_box.Caret(), text);
    Move(after, false);
}

void LongTextView::Undo()
{
    if (m_box.Locked())
        return;
    m_box.Undo();
    // The box's undo puts the caret after the undone edit; ShowCaret scrolls it into sight.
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
    // An empty selection leaves the clipboard as it was.
    if (m_box.Anchor() == m_box.Caret())
        return;
    QApplication::clipboard()->setText(QString::fromStdString(m_box.Store().Between(m_box.Anchor(), m_box.Caret())));
}

void LongTextView::CutSelection()
{
    // A locked box copies nothing on cut, although Copy alone still works.
    if (m_box.Locked())
        return;
    CopySelection();
    DeleteSelection();
}

void LongTextView::Paste()
{
    if (m_box.Locked())
        return;
    // An empty clipboard types nothing, and so deletes any selection.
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
    // The first SetCaret moves the anchor to the start as well; the second keeps it there and
    // takes the caret to the end.
    m_box.SetCaret({0, 0});
    m_box.SetCaret(m_box.Store().End(), true);
    ShowCaret();
}

QMenu* LongTextView::CreateContextMenu()
{
    auto* menu = new QMenu(this);
    // Items are enabled by the same checks their commands make, and Paste also needs text on the
    // clipboard.
    const bool editable = !m_box.Locked();
    const bool selected = m_box.Anchor() != m_box.Caret();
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
    // Select All is disabled only for a text that is one empty line.
    add(QStringLiteral("Select &All"), store.LineCount() > 1 || store.ColumnCount(0) > 0, &LongTextView::SelectAll);
    return menu;
}

void LongTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = CreateContextMenu();
    // A new menu is made for each request; popup returns at once, and deleting the menu on close
    // frees it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace tarnwick
