#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/longtext/LongTextSource.h"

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
//
// A text too big to hold (a source of lines, see LongTextSource) is kept as
// a table of pieces instead: runs of the source's lines and the lines the
// user edited, so an edit costs what the edit costs and memory stays what
// the edits take.
class LongTextStore {
public:
    using Place = TextPlace;

    LongTextStore() { SetText({}); }

    // Takes the text (UTF-8) and splits it into lines at LF, CR LF and lone CR.
    void SetText(std::string text);
    // Takes the lines of a source, those it found so far; TakeNewLines adds
    // those it finds later.
    void SetSource(std::unique_ptr<LongTextSource> source);
    // Adds the lines the source found since it was last asked; returns how
    // many. Only a text not yet edited grows.
    std::size_t TakeNewLines();
    const LongTextSource* Source() const { return m_source.get(); }

    // The text with its lines ending in LF; the last line has none.
    std::string Text() const;

    // The lines of a text as set and edited (not from a source) as they
    // stand, for a reader on another thread: the text as set, which never
    // changes, is shared; the index of the lines and the bytes of the edits
    // are the snapshot's own, so later edits change nothing in it. Taking
    // one copies the index, never the text.
    class Snapshot;
    std::shared_ptr<const Snapshot> TakeSnapshot() const;
    // True when the text holds exactly the lines of `then` (a snapshot of
    // this text), or with none, the lines as set. Reads the bytes of the
    // lines edited since alone, not the whole text.
    bool SameLinesAs(const Snapshot* then) const;

    std::size_t LineCount() const { return m_source ? m_lineCount : m_lines.size(); }
    std::string_view Line(std::size_t index) const;
    std::size_t LineBytes(std::size_t index) const { return m_source ? Line(index).size() : m_lines[index].Length; }
    std::size_t ColumnCount(std::size_t line) const;
    // A line of the source too long to be read whole (see LongTextSource):
    // its columns, or -1 for any other line; and a part of it.
    std::int64_t LongColumns(std::size_t line) const;
    std::string LongPart(std::size_t line, std::uint64_t column, std::uint64_t count, std::uint64_t& start) const;
    Place Clamp(Place place) const;
    Place End() const { return {LineCount() - 1, ColumnCount(LineCount() - 1)}; }

    // A part of an edited line too long to hold: columns [From, To) of the
    // source's line Line, or bytes [From, To) of edited text.
    struct Segment {
        std::uint64_t From = 0;
        std::uint64_t To = 0;
        bool Edit = false;
        std::size_t Line = 0;
        bool operator==(const Segment&) const = default;
    };
    // A text from a source, in order: runs of the source's lines [First,
    // First + Count), and edited lines with their text and the source line
    // they stand in place of (whose line end they take), or npos. An edited
    // line that keeps parts of a line too long to hold has no Text but its
    // Segments, in order.
    struct Run {
        bool Edited = false;
        std::size_t First = 0;
        std::size_t Count = 0;
        std::string_view Text;
        std::size_t Origin = static_cast<std::size_t>(-1);
        std::vector<Segment> Segments;
    };
    // The text of an edited segment.
    std::string_view EditText(const Segment& segment) const
    {
        return std::string_view(m_edits).substr(segment.From, segment.To - segment.From);
    }
    void ForEachRun(const std::function<void(const Run&)>& each) const;
    // True when a text from a source holds exactly the source's lines.
    bool SameAsSource() const;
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
        // A removal from a source's lines that may be too long to hold as
        // text: its lines as segments, put back as they were.
        bool RemovedAsParts = false;
        std::vector<std::vector<Segment>> RemovedParts;
        // The source lines whose ends the removed lines but the last had.
        std::vector<std::size_t> RemovedOrigins;
    };
    // A run of the source's lines, or one edited line (its bytes in m_edits).
    struct Piece {
        std::uint64_t First = 0;
        std::uint64_t Count = 0;
        std::uint64_t Bytes = 0;
        std::size_t Origin = static_cast<std::size_t>(-1);
        bool Edited = false;
        // An edited line too long to hold: 1 + the index of its segments.
        std::size_t Long = 0;
    };
    // The segments of an edited line too long to hold, and its columns.
    struct LongEdit {
        std::vector<Segment> Segments;
        std::uint64_t Columns = 0;
    };
    // `origins`, when given, are the source lines whose line ends the new
    // lines but the last take, in order (an undo puts back what was removed).
    Place Splice(Place from, Place to, std::string_view text, const std::vector<std::size_t>* origins = nullptr);
    // Gives the new lines of a source's text the ends of the old: each that
    // of the old line at its place, or as `origins` say; the last that of
    // the last old line, whose end follows the text after the change.
    void TakeEnds(std::vector<Piece>& pieces, Place from, Place to, const std::vector<std::size_t>* origins) const;
    // The columns [from, to) of a line too long to read whole.
    std::string LongBetween(std::size_t line, std::size_t from, std::size_t to) const;
    // An edit that begins or ends in a line too long to hold: the lines made
    // keep the parts of it around the edit as segments, not as text.
    Place SpliceLong(Place from, Place to, std::string_view text, const std::vector<std::size_t>* origins);
    Place SpliceParts(Place from, Place to, const std::vector<std::vector<Segment>>& lines,
                      const std::vector<std::size_t>* origins);
    // The lines between two places as segments, and whether a removal between
    // them is kept so (it holds a line too long to hold, or many lines).
    std::vector<std::vector<Segment>> PartsBetween(Place from, Place to);
    bool KeptAsParts(Place from, Place to) const;
    std::vector<Segment> SegmentsOf(std::size_t line);
    std::uint64_t ColumnsOf(const Segment& segment) const;
    // Appends the segments of the columns [from, to) of a line's segments.
    void CutSegments(const std::vector<Segment>& segments, std::uint64_t from, std::uint64_t to,
                     std::vector<Segment>& into) const;
    Piece MakeLine(std::vector<Segment> segments, std::size_t origin);
    const LongEdit* LongEditOf(std::size_t line) const;
    // Columns [from, to) of an edited line too long to hold, and of a line
    // of the source too long to read whole.
    std::string LongEditText(const LongEdit& edit, std::uint64_t from, std::uint64_t to) const;
    std::string SourceColumns(std::size_t sourceLine, std::uint64_t from, std::uint64_t to) const;
    void BuildOffsets() const;
    // The piece holding a line of a text from a source.
    std::size_t PieceOf(std::size_t line) const;
    std::size_t OriginOf(std::size_t line) const;
    void ReplacePieces(std::size_t from, std::size_t removed, const std::vector<Piece>& pieces);
    void IndexPieces();
    // Offsets of a text from a source, counted a group of lines at a time.
    std::int64_t GroupUnits(std::size_t group) const;
    std::int64_t SourceOffsetOf(Place place) const;
    Place SourcePlaceAt(std::int64_t offset) const;

    // The text as set, never changed: snapshots share it.
    std::shared_ptr<const std::string> m_text;
    // The edited lines' bytes, only ever added to.
    std::string m_edits;
    std::vector<Span> m_lines;
    std::vector<Edit> m_history;
    std::size_t m_done = 0;

    // UTF-16 units of each line plus its LF, and a Fenwick tree over them;
    // built on the first question and kept up to date by edits from then on.
    mutable std::vector<std::uint32_t> m_units;
    mutable std::vector<std::int64_t> m_offsetTree;
    mutable bool m_offsetsBuilt = false;

    std::unique_ptr<LongTextSource> m_source;
    std::vector<Piece> m_pieces;
    std::vector<std::uint64_t> m_pieceStarts; // the first line of each piece
    std::size_t m_lineCount = 0;
    bool m_edited = false;
    // UTF-16 units (line ends counted) of each group of lines, -1 until asked.
    mutable std::vector<std::int64_t> m_groupUnits;
    std::vector<LongEdit> m_longEdits;
    mutable std::string m_assembled; // an edited long line asked for whole
};

class LongTextStore::Snapshot {
public:
    std::size_t LineCount() const { return m_lines.size(); }
    std::string_view Line(std::size_t index) const;
    // Every line, without its end.
    std::vector<std::string_view> Lines() const;

private:
    friend class LongTextStore;
    std::shared_ptr<const std::string> m_text;
    std::string m_edits;
    std::vector<Span> m_lines;
};

// UTF-16 units of UTF-8 text, and the byte at which a UTF-16 column starts.
std::size_t Utf16Length(std::string_view text);
std::size_t ByteOfColumn(std::string_view text, std::size_t column);

} // namespace tarnwick
