/*
 * Implements the long-text box control. It owns the text store, the caret, anchor, lock, font and
 * border state, and drives a LongTextView widget. Each change is made in the store first, then the
 * view is told which lines changed. After that, and only when a reader may be listening, caret,
 * selection, insert and remove events are announced through Qt accessibility and the Announced
 * callback. Change is the shared path for Replace, Undo and Redo, and it works out the removed and
 * inserted line counts around the splice.
 */
#include "toolkit/longtext/LongTextBox.h"

#include "toolkit/longtext/LongTextAccessible.h"
#include "toolkit/longtext/LongTextView.h"

#include <QAccessible>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace tarnwick {

LongTextBox::LongTextBox(Container& parent, std::string text)
    : Control(new LongTextView(parent.Widget(), *this))
{
    InstallLongTextAccessible();
    // SetText runs TextReplaced, which tells the view the base class was built with and, when a
    // reader is present, announces the caret at offset 0.
    SetText(std::move(text));
    Widget()->setFont(ToQFont(m_font));
    View()->FontChanged();
}

LongTextView* LongTextBox::View() const
{
    return static_cast<LongTextView*>(Widget());
}

namespace {

// An offset as the platform's accessibility events carry it: a text past
// their reach is told at the end of it, never at a wrapped-around offset.
int EventOffset(std::int64_t offset)
{
    // For example, -5 gives 0, and 3,000,000,000 gives 2,147,483,647.
    return static_cast<int>(std::clamp<std::int64_t>(offset, 0, INT_MAX));
}

} // namespace

LongTextBox::Place LongTextBox::Told(std::int64_t start, Place end) const
{
    // A change of gigabytes is told by its first million characters: the
    // reader hears that much of it, and nothing holds the whole.
    constexpr std::int64_t Most = 1 << 20;
    // For example, with a start of 0 and an end 5,000,000 characters in, only the text up to the
    // place 1,048,576 characters in is reported.
    if (m_store.OffsetOf(end) - start <= Most)
        return end;
    return m_store.PlaceAt(start + Most);
}

bool LongTextBox::Announcing() const
{
    // Offsets cost a pass over the text; they are worked out only for a
    // reader, which either is known to the platform or has asked for them.
    return QAccessible::isActive() || m_store.OffsetsAsked() || Announced;
}

void LongTextBox::Announce(QAccessibleEvent& event) const
{
    QAccessible::updateAccessibility(&event);
    if (Announced)
        Announced(event);
}

void LongTextBox::SetText(std::string text)
{
    m_store.SetText(std::move(text));
    TextReplaced();
}

void LongTextBox::SetSource(std::unique_ptr<LongTextSource> source)
{
    m_store.SetSource(std::move(source));
    TextReplaced();
}

void LongTextBox::TextReplaced()
{
    // A new text or source moves the caret and anchor to the default place and counts as
    // unmodified.
    m_caret = m_anchor = {};
    m_modified = false;
    if (LongTextView* view = View()) {
        view->TextSet();
        if (Announcing()) {
            QAccessibleTextCursorEvent moved(view, 0);
            Announce(moved);
        }
    }
}

bool LongTextBox::TakeNewLines()
{
    const std::size_t before = m_store.LineCount();
    // A source that has delivered no lines yet still shows as one empty line. When its first lines
    // arrive, that placeholder line is replaced rather than having the new lines appended after
    // it.
    const bool stoodIn = m_store.Source() && before == 1 && m_store.Source()->LineCount() == 0;
    const std::size_t added = m_store.TakeNewLines();
    LongTextView* view = View();
    if (added > 0 && view) {
        if (stoodIn)
            view->LinesReplaced(0, 1, m_store.LineCount());
        else
            view->LinesReplaced(before, 0, added);
        if (Announcing()) {
            // The insert event carries no text, only the offset where the new lines begin.
            QAccessibleTextInsertEvent inserted(view, EventOffset(m_store.OffsetOf({before, 0})), QString());
            Announce(inserted);
        }
    }
    // A request to go to the end waits until the source is complete. The SetCaret call here then
    // clears it.
    if (m_endWanted && m_store.Source() && m_store.Source()->Complete()) {
        SetCaret(m_store.End(), m_endKeepsAnchor);
        if (view)
            view->ShowCaret();
    }
    return added > 0;
}

void LongTextBox::SetLocked(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    if (LongTextView* view = View()) {
        // Both flags are marked as changed, because a lock change flips readOnly and editable
        // together.
        QAccessible::State changed;
        changed.readOnly = true;
        changed.editable = true;
        QAccessibleStateChangeEvent event(view, changed);
        Announce(event);
    }
}

void LongTextBox::SetFont(const tarnwick::Font& font)
{
    if (font == m_font)
        return;
    m_font = font;
    if (LongTextView* view = View()) {
        view->setFont(ToQFont(font));
        view->FontChanged();
    }
}

void LongTextBox::SetBordered(bool bordered)
{
    if (bordered == m_bordered)
        return;
    m_bordered = bordered;
    if (LongTextView* view = View())
        view->setFrameShape(bordered ? QFrame::StyledPanel : QFrame::NoFrame);
}

void LongTextBox::SetCaret(Place caret, bool keepAnchor)
{
    // Any caret move, whether by the user or the program, cancels a pending move to the end.
    m_endWanted = false;
    const Place before = m_caret;
    const Place anchorBefore = m_anchor;
    m_caret = m_store.Clamp(caret);
    if (!keepAnchor)
        m_anchor = m_caret;
    LongTextView* view = View();
    if (!view)
        return;
    view->viewport()->update();
    if (!Announcing())
        return;
    if (m_caret != before) {
        QAccessibleTextCursorEvent moved(view, EventOffset(m_store.OffsetOf(m_caret)));
        Announce(moved);
    }
    // This fires when there is a selection now or there was one before, so a selection that
    // collapses is also reported.
    if (m_anchor != m_caret || anchorBefore != before) {
        const auto [from, to] = std::minmax(m_anchor, m_caret);
        QAccessibleTextSelectionEvent selected(view, EventOffset(m_store.OffsetOf(from)),
                                               EventOffset(m_store.OffsetOf(to)));
        Announce(selected);
    }
}

LongTextBox::Place LongTextBox::Replace(Place from, Place to, std::string_view text)
{
    return Change(from, to, [&] { return m_store.Replace(from, to, text); });
}

void LongTextBox::Undo()
{
    if (!CanUndo())
        return;
    // The range is read before undoing, because Change needs it in the text as it stands now to
    // read the removed text and count removed lines.
    const auto [from, to] = m_store.UndoRange();
    SetCaret(Change(from, to, [&] { return m_store.Undo(); }));
}

void LongTextBox::Redo()
{
    if (!CanRedo())
        return;
    const auto [from, to] = m_store.RedoRange();
    SetCaret(Change(from, to, [&] { return m_store.Redo(); }));
}

LongTextBox::Place LongTextBox::Change(Place from, Place to, const std::function<Place()>& splice)
{
    from = m_store.Clamp(from);
    to = m_store.Clamp(to);
    // Callers may pass the ends in either order; the rest of Change assumes that from comes first.
    if (to < from)
        std::swap(from, to);
    const std::size_t linesBefore = m_store.LineCount();
    LongTextView* view = View();
    const bool tell = view && Announcing();
    int offset = 0;
    QString removed;
    if (tell) {
        const std::int64_t start = m_store.OffsetOf(from);
        offset = EventOffset(start);
        // The removed text must be read before the splice, while it still exists. Only its first
        // Most characters are kept.
        removed = QString::fromStdString(m_store.Between(from, Told(start, to)));
    }
    const Place after = splice();
    const std::size_t removedLines = to.Line - from.Line + 1;
    const std::size_t insertedLines = m_store.LineCount() + removedLines - linesBefore;
    m_modified = true;
    // The caret and the anchor stay on the text they were on.
    m_caret = m_store.Clamp(m_caret);
    m_anchor = m_store.Clamp(m_anchor);
    if (view)
        view->LinesReplaced(from.Line, removedLines, insertedLines);
    if (tell) {
        if (!removed.isEmpty()) {
            QAccessibleTextRemoveEvent event(view, offset, removed);
            Announce(event);
        }
        // The inserted text runs from the start place to the place the splice returned, capped by
        // Told like the removed text.
        const QString inserted =
            QString::fromStdString(m_store.Between(from, Told(m_store.OffsetOf(from), after)));
        if (!inserted.isEmpty()) {
            QAccessibleTextInsertEvent event(view, offset, inserted);
            Announce(event);
        }
    }
    return after;
}

} // namespace tarnwick
