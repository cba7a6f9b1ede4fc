#pragma once

#include "toolkit/Control.h"
#include "toolkit/Font.h"
#include "toolkit/longtext/LongTextStore.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class QAccessibleEvent;

namespace tarnwick {

class LongTextView;

// A multi-line text box with a vertical scroll bar, built for long texts (tens
// of megabytes, a million lines, a line of megabytes): the text is kept once
// (LongTextStore), lines wrap at the box's width and only the rows in sight
// are laid out and painted (LongTextLayout). Edits can be undone; assistive
// technology reads and edits it as text (LongTextAccessible).
class LongTextBox : public Control {
public:
    using Place = TextPlace;

    explicit LongTextBox(Container& parent, std::string text = "");

    // The text with its lines ending in LF; the last line has none.
    std::string Text() const { return m_store.Text(); }
    // Takes the text (UTF-8) and splits it into lines at LF, CR LF and lone CR.
    void SetText(std::string text);
    // Shows the lines of a source, those found so far (see LongTextStore).
    void SetSource(std::unique_ptr<LongTextSource> source);
    // Shows the lines the source found since; false when there were none.
    // Once all are found, a Ctrl+End pressed meanwhile takes the caret to
    // the end, unless the caret was moved since.
    bool TakeNewLines();
    std::size_t LineCount() const { return m_store.LineCount(); }
    std::string_view Line(std::size_t index) const { return m_store.Line(index); }
    const LongTextStore& Store() const { return m_store; }
    // True once the user changed the text since it was last set.
    bool Modified() const { return m_modified; }
    // The text as it stands was saved: not modified until the next change.
    void MarkSaved() { m_modified = false; }

    bool Locked() const { return m_locked; }
    void SetLocked(bool locked);
    const tarnwick::Font& GetFont() const { return m_font; }
    void SetFont(const tarnwick::Font& font);
    bool Bordered() const { return m_bordered; }
    void SetBordered(bool bordered);

    // Replaces the text between two places with `text` (UTF-8, lines
    // separated by LF), as typing or pasting does; returns the place after it.
    Place Replace(Place from, Place to, std::string_view text);
    // Undoes or redoes the last edits, one at a time; the caret goes after them.
    bool CanUndo() const { return m_store.CanUndo(); }
    bool CanRedo() const { return m_store.CanRedo(); }
    void Undo();
    void Redo();
    // Where the caret is and where the selection starts.
    Place Caret() const { return m_caret; }
    Place Anchor() const { return m_anchor; }
    void SetCaret(Place caret, bool keepAnchor = false);

    // Told after the rows in sight changed by a scroll or a move of the
    // caret, before they are painted.
    std::function<void()> Scrolled;

    // Hears everything the box tells assistive technology (caret moves,
    // selections, insertions, removals), whether or not a reader is running.
    std::function<void(QAccessibleEvent& event)> Announced;

private:
    // The whole text was replaced: caret at the start, unmodified, the view and a reader told.
    void TextReplaced();
    // The view is made before the box's own members, and keeps a reference
    // to the store without calling into the box that is still being made.
    friend class LongTextView;
    void Announce(QAccessibleEvent& event) const;
    LongTextView* View() const;
    // Whether caret moves and changes are told to assistive technology.
    bool Announcing() const;
    // Where the text of a change told to a reader ends: `end`, or a bounded
    // part of it from `start` (an offset).
    Place Told(std::int64_t start, Place end) const;
    // Runs one change of the text and tells the view and assistive technology.
    Place Change(Place from, Place to, const std::function<Place()>& splice);

    LongTextStore m_store;
    Place m_caret;
    Place m_anchor;
    bool m_modified = false;
    // Ctrl+End was pressed while the source's lines were still being found.
    bool m_endWanted = false;
    bool m_endKeepsAnchor = false;
    bool m_locked = false;
    bool m_bordered = true;
    tarnwick::Font m_font{"Courier New", 9.75, false};
};

} // namespace tarnwick
