// Edits in a line of a source too long to hold (a log of one line, a file
// that is one hole): the edited line keeps the parts of the source line
// around the edit as ranges of its columns, so an edit costs what was typed
// and the line is still read a part at a time.
#include "toolkit/longtext/LongTextStore.h"

#include <QString>

#include <algorithm>

namespace tarnwick {

namespace {

// Characters around the place asked for that a part of an edited long line gives.
constexpr std::uint64_t Around = 32 * 1024;

} // namespace

// Gives the UTF-16 columns of a line held in parts, or -1 when Line gives the line whole. A long
// edit knows its own count, and an edited line of ordinary length has none. A source line is asked
// of the source by its source index: the piece's first source line plus the line's distance from
// the piece's start.
std::int64_t LongTextStore::LongColumns(std::size_t line) const
{
    if (!m_source)
        return -1;
    const std::size_t at = PieceOf(line);
    const Piece& piece = m_pieces.at(at);
    if (piece.Long > 0)
        return static_cast<std::int64_t>(m_longEdits[piece.Long - 1].Columns);
    if (piece.Edited)
        return -1;
    return m_source->LongColumns(piece.First + (line - m_pieceStarts[at]));
}

// Gives a part of a line held in parts and sets `start` to that part's first column. A long edit
// is cut here; any other line is passed on to the source under its source line.
std::string LongTextStore::LongPart(std::size_t line, std::uint64_t column, std::uint64_t count,
                                    std::uint64_t& start) const
{
    const std::size_t at = PieceOf(line);
    if (const Piece& piece = m_pieces.at(at); piece.Long > 0) {
        // The characters asked for and some around them, so that a reader
        // of one character at a time finds the next in the same part.
        const LongEdit& edit = m_longEdits[piece.Long - 1];
        // Worked: column 100000 with count 10 gives start 67232, and an end of 132768 or the
        // edit's column count if that is smaller. A column below Around starts at 0.
        start = column > Around ? column - Around : 0;
        return LongEditText(edit, start, std::min(edit.Columns, column + std::max(count, Around)));
    }
    return m_source->LongPart(m_pieces.at(at).First + (line - m_pieceStarts[at]), column, count, start);
}

// Gives null for a text held whole, a line past the end or a line that is not a long edit. The
// pointer points into m_longEdits, so it must not be kept across a push_back there, such as
// MakeLine's.
const LongTextStore::LongEdit* LongTextStore::LongEditOf(std::size_t line) const
{
    if (!m_source || line >= m_lineCount)
        return nullptr;
    const Piece& piece = m_pieces[PieceOf(line)];
    return piece.Long > 0 ? &m_longEdits[piece.Long - 1] : nullptr;
}

// For an edited segment, From and To are bytes in m_edits, so its columns are counted by decoding
// them; for a source segment they are already columns of its source line.
std::uint64_t LongTextStore::ColumnsOf(const Segment& segment) const
{
    return segment.Edit ? Utf16Length(EditText(segment)) : segment.To - segment.From;
}

// Gives a line as segments that SpliceParts can cut. A long edit's own segments are copied, and a
// source line too long to read becomes one source segment over all its columns. Any other line has
// its text appended to m_edits, so each call on such a line adds its bytes again.
std::vector<LongTextStore::Segment> LongTextStore::SegmentsOf(std::size_t line)
{
    if (const LongEdit* edit = LongEditOf(line))
        return edit->Segments;
    if (const std::int64_t columns = LongColumns(line); columns >= 0)
        return {{0, static_cast<std::uint64_t>(columns), false, OriginOf(line)}};
    // A line of ordinary length joins as edited text.
    const std::string text(Line(line));
    const std::uint64_t start = m_edits.size();
    m_edits += text;
    return {{start, m_edits.size(), true, 0}};
}

void LongTextStore::CutSegments(const std::vector<Segment>& segments, std::uint64_t from, std::uint64_t to,
                                std::vector<Segment>& into) const
{
    // `at` is the first column of the current segment, and each segment's overlap with [from, to)
    // is pushed in segment order. Example: segments of 5 and 10 columns cut to [3, 8) give columns
    // 3 to 5 of the first and 0 to 3 of the second; the loop then stops at column 15.
    std::uint64_t at = 0;
    for (const Segment& segment : segments) {
        const std::uint64_t columns = ColumnsOf(segment);
        const std::uint64_t begin = std::max(from, at), end = std::min(to, at + columns);
        if (begin < end) {
            if (!segment.Edit) {
                into.push_back({segment.From + (begin - at), segment.From + (end - at), false, segment.Line});
            } else {
                const std::string_view text = EditText(segment);
                // Columns become bytes inside the segment's text; where the text is not
                // well-formed UTF-8 before a column, the cut falls at the segment's end.
                std::size_t first = ByteOfColumn(text, begin - at);
                std::size_t last = ByteOfColumn(text, end - at);
                first = first == std::string_view::npos ? text.size() : first;
                last = last == std::string_view::npos ? text.size() : last;
                into.push_back({segment.From + first, segment.From + last, true, 0});
            }
        }
        at += columns;
        if (at >= to)
            break;
    }
}

// Turns a line's segments into one piece. A line of edited bytes alone becomes a plain edited
// piece. A line that keeps any source columns becomes a long edit whose Columns is the sum of its
// segments' columns.
LongTextStore::Piece LongTextStore::MakeLine(std::vector<Segment> segments, std::size_t origin)
{
    // Empty segments go and touching ones join.
    std::vector<Segment> joined;
    for (const Segment& segment : segments) {
        if (segment.From == segment.To)
            continue;
        if (!joined.empty() && joined.back().Edit == segment.Edit && joined.back().Line == segment.Line
            && joined.back().To == segment.From)
            joined.back().To = segment.To;
        else
            joined.push_back(segment);
    }
    const bool keepsSource = std::any_of(joined.begin(), joined.end(), [](const Segment& s) { return !s.Edit; });
    if (!keepsSource) {
        // Edited text alone: a line of its own, as any edited line.
        if (joined.size() == 1)
            return {joined[0].From, 1, joined[0].To - joined[0].From, origin, true};
        // Several segments are gathered into a separate string first, since EditText views m_edits
        // and the append below can move it; no segments at all give an empty line.
        std::string text;
        for (const Segment& segment : joined)
            text += EditText(segment);
        const std::uint64_t start = m_edits.size();
        m_edits += text;
        return {start, 1, text.size(), origin, true};
    }
    LongEdit edit;
    for (const Segment& segment : joined)
        edit.Columns += ColumnsOf(segment);
    edit.Segments = std::move(joined);
    m_longEdits.push_back(std::move(edit));
    // Long counts long edits from 1, so a 0 on other pieces means none.
    Piece piece{0, 1, 0, origin, true};
    piece.Long = m_longEdits.size();
    return piece;
}

LongTextStore::Place LongTextStore::SpliceLong(Place from, Place to, std::string_view text,
                                               const std::vector<std::size_t>* origins)
{
    // The text's lines, at any line break, as edited segments.
    std::vector<std::vector<Segment>> lines;
    // Example: "a\r\nb\n" gives the lines "a", "b" and an empty last one; text with no break gives
    // one line, and empty text gives one empty line.
    std::size_t start = 0;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at < text.size() && text[at] != '\n' && text[at] != '\r')
            continue;
        const std::uint64_t first = m_edits.size();
        m_edits.append(text.substr(start, at - start));
        lines.push_back({{first, m_edits.size(), true, 0}});
        if (at < text.size() && text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            ++at;
        start = at + 1;
    }
    return SpliceParts(from, to, lines, origins);
}

LongTextStore::Place LongTextStore::SpliceParts(Place from, Place to, const std::vector<std::vector<Segment>>& lines,
                                                const std::vector<std::size_t>* origins)
{
    const std::vector<Segment> first = SegmentsOf(from.Line);
    // The last line's segments are fetched separately only when it is a different line, so an
    // ordinary line is not appended to m_edits twice.
    const std::vector<Segment> last = from.Line == to.Line ? first : SegmentsOf(to.Line);
    std::vector<Segment> head, tail;
    // head keeps the first line's columns before the edit and tail keeps the last line's columns
    // after it; the first new line takes head and the last takes tail.
    CutSegments(first, 0, from.Column, head);
    CutSegments(last, to.Column, UINT64_MAX, tail);
    std::vector<Piece> pieces;
    Place after{from.Line, 0};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::vector<Segment> segments = i == 0 ? head : std::vector<Segment>();
        segments.insert(segments.end(), lines[i].begin(), lines[i].end());
        if (i + 1 == lines.size()) {
            // `after` is the column just past the inserted text on the last new line. For a
            // one-line insert that is head's columns plus the inserted columns.
            after.Line = from.Line + i;
            for (const Segment& segment : segments)
                after.Column += static_cast<std::size_t>(ColumnsOf(segment));
            segments.insert(segments.end(), tail.begin(), tail.end());
        }
        // Each new line is made with origin 0 and gets its real origin from TakeEnds.
        pieces.push_back(MakeLine(std::move(segments), 0));
    }
    TakeEnds(pieces, from, to, origins);
    ReplacePieces(from.Line, to.Line - from.Line + 1, pieces);
    return after;
}

// Decides whether Replace keeps the removed text as per-line segments rather than one string. That
// happens only for a source, and only when the edit spans 1024 lines or more or touches a line
// held in parts.
bool LongTextStore::KeptAsParts(Place from, Place to) const
{
    if (!m_source)
        return false;
    if (to.Line - from.Line >= 1024)
        return true;
    for (std::size_t line = from.Line; line <= to.Line; ++line)
        if (LongColumns(line) >= 0)
            return true;
    return false;
}

std::vector<std::vector<LongTextStore::Segment>> LongTextStore::PartsBetween(Place from, Place to)
{
    std::vector<std::vector<Segment>> parts;
    // Makes one cut per line, the first from from.Column and the last up to to.Column. This is the
    // shape SpliceParts takes, so Undo can splice them back.
    for (std::size_t line = from.Line; line <= to.Line; ++line) {
        std::vector<Segment> cut;
        CutSegments(SegmentsOf(line), line == from.Line ? from.Column : 0,
                    line == to.Line ? to.Column : UINT64_MAX, cut);
        parts.push_back(std::move(cut));
    }
    return parts;
}

// Puts together the UTF-8 of columns [from, to) of a long edit: edited bytes come from m_edits,
// and source columns are read from the source.
std::string LongTextStore::LongEditText(const LongEdit& edit, std::uint64_t from, std::uint64_t to) const
{
    std::string text;
    std::vector<Segment> parts;
    CutSegments(edit.Segments, from, to, parts);
    for (const Segment& segment : parts)
        text += segment.Edit ? std::string(EditText(segment)) : SourceColumns(segment.Line, segment.From, segment.To);
    return text;
}

// Reads columns [from, to) of a long source line. The source gives a part that begins at a column
// `start` at or before `from`, so both ends are taken relative to it. Example: from 10 and to 20,
// with a part starting at 8, are cut at the bytes of columns 2 and 12 of the part.
std::string LongTextStore::SourceColumns(std::size_t sourceLine, std::uint64_t from, std::uint64_t to) const
{
    if (to <= from)
        return {};
    std::uint64_t start = 0;
    const std::string part = m_source->LongPart(sourceLine, from, to - from, start);
    const std::size_t first = ByteOfColumn(part, from - start);
    const std::size_t last = ByteOfColumn(part, to - start);
    // Where the part is not well-formed UTF-8, QString counts the columns in UTF-16 units instead.
    if (first == std::string_view::npos || last == std::string_view::npos)
        return QString::fromUtf8(part.data(), static_cast<qsizetype>(part.size()))
            .mid(static_cast<qsizetype>(from - start), static_cast<qsizetype>(to - from))
            .toStdString();
    return part.substr(first, last - first);
}

// Gives columns of a line too long to read whole: from its long edit if it has one, otherwise from
// its source line.
std::string LongTextStore::LongBetween(std::size_t line, std::size_t from, std::size_t to) const
{
    if (const LongEdit* edit = LongEditOf(line))
        return LongEditText(*edit, from, to);
    return SourceColumns(OriginOf(line), from, to);
}

void LongTextStore::TakeEnds(std::vector<Piece>& pieces, Place from, Place to,
                             const std::vector<std::size_t>* origins) const
{
    // The last new piece takes the origin of to.Line, whose end it holds. The others take the
    // origins given (the removed lines' origins on Undo), or else the origin of the line in their
    // place, capped at to.Line.
    for (std::size_t i = 0; i < pieces.size(); ++i)
        pieces[i].Origin = i + 1 == pieces.size()              ? OriginOf(to.Line)
                           : origins && i < origins->size() ? (*origins)[i]
                                                            : OriginOf(std::min(from.Line + i, to.Line));
}

} // namespace tarnwick
