#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {

// A place in a text: a line and a column counted in UTF-16 units of that
// line, as the view measures it.
struct TextPlace {
    std::size_t Line = 0;
    std::size_t Column = 0;
    bool operator==(const TextPlace&) const = default;
    auto operator<=>(const TextPlace&) const = default;
};

// The lines of a long text: the text as set is kept once, in one string with
// an index of its lines, and edited lines are kept apart, so setting the text
// costs one pass over it and editing one line costs that line. Keeps the
// edits that can be undone and, on demand, the UTF-16 offset of every line
// for readers that address the text as one string.
class LongTextStore {
public:
    using Place = TextPlace;

    LongTextStore() { SetText({}); }

    // Takes the text (UTF-8) and splits it into lines at LF, CR LF and lone CR.
    void SetText(std::string text);
    // The text with its lines ending in LF; the last line has none.
    std::string Text() const;
    std::size_t LineCount() const { return m_lines.size(); }
    std::string_view Line(std::size_t index) const;
    std::size_t LineBytes(std::size_t index) const { return m_lines[index].Length; }
    std::size_t ColumnCount(std::size_t line) const;
    Place Clamp(Place place) const;
    Place End() const { return {m_lines.size() - 1, ColumnCount(m_lines.size() - 1)}; }
    // The text between two places (UTF-8, lines joined with LF).
    std::string Between(Place from, Place to) const;

    // Replaces the text between two places with `text` (UTF-8, lines
    // separated by any line end); returns the place after it. Kept for undo.
    Place Replace(Place from, Place to, std::string_view text);
    bool CanUndo() const { return m_done > 0; }
    bool CanRedo() const { return m_done < m_history.size(); }
    // Undoes or redoes the last edit; returns the place after the text put back.
    Place Undo();
    Place Redo();
    // The range the next undo or redo replaces.
    std::pair<Place, Place> UndoRange() const;
    std::pair<Place, Place> RedoRange() const;

    // The whole text as one string of UTF-16 units with LF between lines.
    std::int64_t Length() const;
    // True once a reader asked for offsets; from then on changes are told in them.
    bool OffsetsAsked() const { return m_offsetsBuilt; }
    std::int64_t OffsetOf(Place place) const;
    Place PlaceAt(std::int64_t offset) const;

private:
    // A line is a run of either the text as set or the text of edits.
    struct Span {
        std::uint64_t Start : 63;
        std::uint64_t Edited : 1;
        std::size_t Length;
    };
    struct Edit {
        Place From;
        Place InsertedEnd;
        Place RemovedEnd;
        std::string Removed;
        std::string Inserted;
    };
    Place Splice(Place from, Place to, std::string_view text);
    void BuildOffsets() const;

    std::string m_text;
    std::string m_edits;
    std::vector<Span> m_lines;
    std::vector<Edit> m_history;
    std::size_t m_done = 0;

    // UTF-16 units of each line plus its LF, and a Fenwick tree over them;
    // built on the first question and kept up to date by edits from then on.
    mutable std::vector<std::uint32_t> m_units;
    mutable std::vector<std::int64_t> m_offsetTree;
    mutable bool m_offsetsBuilt = false;
};

// UTF-16 units of UTF-8 text, and the byte at which a UTF-16 column starts.
std::size_t Utf16Length(std::string_view text);
std::size_t ByteOfColumn(std::string_view text, std::size_t column);

} // namespace tarnwick
