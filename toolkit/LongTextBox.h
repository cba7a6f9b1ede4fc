#pragma once

#include "toolkit/Control.h"
#include "toolkit/Font.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

class LongTextView;

// A multi-line text box with a vertical scroll bar, built for long texts (tens
// of megabytes, a million lines): it keeps the text as set in one string with
// an index of its lines, lays out and paints only the lines in sight, and
// keeps edited lines apart, so setting the text costs one pass over it and
// editing one line costs that line. Lines do not wrap; the view follows the
// caret sideways.
class LongTextBox : public Control {
public:
    explicit LongTextBox(Container& parent, std::string text = "");

    // The text with its lines ending in LF; the last line has none.
    std::string Text() const;
    // Takes the text (UTF-8) and splits it into lines at LF, CR LF and lone CR.
    void SetText(std::string text);
    std::size_t LineCount() const { return m_lines.size(); }
    std::string_view Line(std::size_t index) const;
    // True once the user changed the text since it was last set.
    bool Modified() const { return m_modified; }

    bool Locked() const { return m_locked; }
    void SetLocked(bool locked);
    const tarnwick::Font& GetFont() const { return m_font; }
    void SetFont(const tarnwick::Font& font);
    bool Bordered() const { return m_bordered; }
    void SetBordered(bool bordered);

    // A place in the text: a line and a column counted in UTF-16 units of
    // that line, as the view measures it.
    struct Place {
        std::size_t Line = 0;
        std::size_t Column = 0;
        bool operator==(const Place&) const = default;
        auto operator<=>(const Place&) const = default;
    };
    // Replaces the text between two places with `text` (UTF-8, lines
    // separated by LF), as typing or pasting does; returns the place after it.
    Place Replace(Place from, Place to, std::string_view text);
    // Where the caret is and where the selection starts.
    Place Caret() const { return m_caret; }
    Place Anchor() const { return m_anchor; }
    void SetCaret(Place caret, bool keepAnchor = false);

private:
    friend class LongTextView;

    // A line is a run of either the text as set or the text of edits.
    struct Span {
        std::uint64_t Start : 63;
        std::uint64_t Edited : 1;
        std::size_t Length;
    };
    std::size_t ColumnCount(std::size_t line) const;
    Place Clamp(Place place) const;
    void Changed();

    std::string m_text;
    std::string m_edits;
    std::vector<Span> m_lines;
    Place m_caret;
    Place m_anchor;
    bool m_modified = false;
    bool m_locked = false;
    bool m_bordered = true;
    tarnwick::Font m_font{"Courier New", 9.75, false};
};

} // namespace tarnwick
