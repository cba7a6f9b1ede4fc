/*
 * Holds a text in one of two ways: whole, as one shared string cut into line spans, or read from a
 * LongTextSource through a table of pieces. Replace records what it removes, then Splice (or
 * SpliceLong for lines held in parts) appends the new lines' bytes to m_edits and swaps in new
 * spans or pieces for the lines replaced. Undo and Redo splice the recorded text back over the
 * range that was written. Columns and offsets count UTF-16 units, with each line end counted as
 * one unit. ByteOfColumn maps columns to bytes, and QString decodes wherever the bytes are not
 * well-formed UTF-8. Offsets of a whole text come from a Fenwick tree over per-line units, which
 * Splice keeps up to date once it has been built.
 */
#include "toolkit/longtext/LongTextStore.h"

#include <QString>

#include <algorithm>
#include <cstring>

namespace tarnwick {

namespace {

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The length of the well-formed UTF-8 sequence at `at`, or 0.
std::size_t SequenceLength(std::string_view text, std::size_t at)
{
    // Lead bytes C2 to DF start 2-byte sequences, E0 to EF 3-byte and F0 to F4 4-byte ones. Any
    // other non-ASCII lead gives 0, as does a sequence cut off by the end or a following byte not
    // of the form 10xxxxxx.
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5                  ? 4
                                                                               : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
            return 0;
    return length;
}

constexpr std::size_t HistoryDepth = 100;
constexpr std::size_t NoOrigin = static_cast<std::size_t>(-1);

} // namespace

std::size_t Utf16Length(std::string_view text)
{
    // ASCII bytes are one unit each, so the decode is skipped.
    if (IsAscii(text))
        return text.size();
    return static_cast<std::size_t>(FromUtf8(text).size());
}

// Gives the byte where `column` starts, text.size() when the text is shorter, or npos when a
// malformed sequence comes first. A 4-byte sequence counts as two units, so a column inside one
// moves to the byte after it: in "aé😀", column 3 gives byte 7.
std::size_t ByteOfColumn(std::string_view text, std::size_t column)
{
    std::size_t at = 0;
    std::size_t units = 0;
    while (at < text.size() && units < column) {
        const std::size_t length = SequenceLength(text, at);
        if (length == 0)
            return std::string_view::npos;
        units += length == 4 ? 2 : 1;
        at += length;
    }
    return at;
}

// Example: "a\r\nb\rc" becomes "a\nb\nc", written over itself and then cut down to the bytes kept.
void LongTextStore::SetText(std::string text)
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
    // Every cache and the history go with the old text, and any source set before is dropped.
    m_source.reset();
    m_pieces.clear();
    m_pieceStarts.clear();
    m_groupUnits.clear();
    m_lineCount = 0;
    m_edited = false;
    m_text = std::make_shared<const std::string>(std::move(text));
    m_edits.clear();
    m_longEdits.clear();
    m_edits.shrink_to_fit();
    m_lines.clear();
    m_history.clear();
    m_done = 0;
    m_offsetsBuilt = false;
    m_units.clear();
    m_offsetTree.clear();
    // There is one more line than there are LF bytes; they are counted first so m_lines is
    // reserved once. A trailing LF gives an empty last line, and an empty text gives one empty
    // line.
    std::size_t count = 1;
    const std::string& set = *m_text;
    for (const char *at = set.data(), *end = at + set.size();
         (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))); ++at)
        ++count;
    m_lines.reserve(count);
    std::size_t start = 0;
    while (true) {
        const std::size_t stop = set.find('\n', start);
        const std::size_t end = stop == std::string::npos ? set.size() : stop;
        m_lines.push_back({start, 0, end - start});
        if (stop == std::string::npos)
            break;
        start = stop + 1;
    }
}

std::string LongTextStore::Text() const
{
    // Room for the LF between each pair of lines plus every line's bytes; lines are always joined
    // by LF, whatever line ends the input had.
    std::size_t size = LineCount() - 1;
    for (std::size_t i = 0; i < LineCount(); ++i)
        size += LineBytes(i);
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < LineCount(); ++i) {
        if (i > 0)
            text += '\n';
        text += Line(i);
    }
    return text;
}

std::string_view LongTextStore::Line(std::size_t index) const
{
    if (m_source) {
        const Piece& piece = m_pieces.at(PieceOf(index));
        // An edited line too long to hold, put together for whoever asks for it whole.
        if (piece.Long > 0) {
            // The text is put together in m_assembled, so a view given for one long edit holds
            // only until the next such call.
            const LongEdit& edit = m_longEdits[piece.Long - 1];
            m_assembled = LongEditText(edit, 0, edit.Columns);
            return m_assembled;
        }
        if (piece.Edited)
            return std::string_view(m_edits).substr(piece.First, piece.Bytes);
        // The source line is piece.First plus this line's distance from the start of its piece.
        return m_source->Line(piece.First + (index - m_pieceStarts[PieceOf(index)]));
    }
    const Span& span = m_lines.at(index);
    const std::string& store = span.Edited ? m_edits : *m_text;
    return std::string_view(store).substr(span.Start, span.Length);
}

std::size_t LongTextStore::ColumnCount(std::size_t line) const
{
    // A long line's count comes from its parts without reading it whole; any other line is
    // decoded.
    if (const std::int64_t columns = LongColumns(line); columns >= 0)
        return static_cast<std::size_t>(columns);
    return Utf16Length(Line(line));
}

LongTextStore::Place LongTextStore::Clamp(Place place) const
{
    place.Line = std::min(place.Line, LineCount() - 1);
    // The start of a line needs no look at it: a line the scan just found
    // (an announcement of new lines starts there) stays unread.
    if (place.Column > 0)
        place.Column = std::min(place.Column, ColumnCount(place.Line));
    return place;
}

std::string LongTextStore::Between(Place from, Place to) const
{
    from = Clamp(from);
    to = Clamp(to);
    if (to < from)
        std::swap(from, to);
    std::string text;
    if (from == to)
        return text;
    for (std::size_t line = from.Line; line <= to.Line; ++line) {
        const std::size_t start = line == from.Line ? from.Column : 0;
        const std::size_t end = line == to.Line ? to.Column : std::string_view::npos;
        // A line too long to read whole gives the part asked for alone.
        if (const std::int64_t columns = LongColumns(line); columns >= 0) {
            const std::size_t stop = end == std::string_view::npos ? static_cast<std::size_t>(columns) : end;
            text += LongBetween(line, start, stop);
            if (line != to.Line)
                text += '\n';
            continue;
        }
        const std::string_view whole = Line(line);
        std::size_t startByte = ByteOfColumn(whole, start);
        std::size_t endByte = end == std::string_view::npos ? whole.size() : ByteOfColumn(whole, end);
        // Where the line is not well-formed UTF-8 before a column, the cut is made on the
        // QString's UTF-16 units, the same units ColumnCount counts.
        if (startByte == std::string_view::npos || endByte == std::string_view::npos) {
            const QString shown = FromUtf8(whole);
            text += shown.mid(static_cast<qsizetype>(start),
                              end == std::string_view::npos ? -1 : static_cast<qsizetype>(end - start))
                        .toStdString();
        } else {
            text.append(whole.substr(startByte, endByte - startByte));
        }
        if (line != to.Line)
            text += '\n';
    }
    return text;
}

LongTextStore::Place LongTextStore::Replace(Place from, Place to, std::string_view text)
{
    from = Clamp(from);
    to = Clamp(to);
    if (to < from)
        std::swap(from, to);
    // An empty range with nothing to insert leaves both the text and the history unchanged.
    if (from == to && text.empty())
        return from;
    Edit edit{from, {}, to, {}, std::string(text)};
    // One origin is kept per line break removed, for lines from.Line to to.Line - 1; on Undo,
    // TakeEnds gives the line of `to` its origin back.
    if (m_source)
        for (std::size_t line = from.Line; line < to.Line; ++line)
            edit.RemovedOrigins.push_back(OriginOf(line));
    if (KeptAsParts(from, to)) {
        edit.RemovedAsParts = true;
        edit.RemovedParts = PartsBetween(from, to);
    } else {
        edit.Removed = Between(from, to);
    }
    edit.InsertedEnd = Splice(from, to, text);
    // A new edit drops any edits undone after m_done, so Redo can no longer reach them; past
    // HistoryDepth the oldest edit goes.
    m_history.resize(m_done);
    m_history.push_back(std::move(edit));
    if (m_history.size() > HistoryDepth)
        m_history.erase(m_history.begin());
    m_done = m_history.size();
    return m_history.back().InsertedEnd;
}

// Splices the removed text, or its per-line parts, back over the inserted range and restores the
// lines' origins; Redo instead splices the inserted text over the removed range again.
LongTextStore::Place LongTextStore::Undo()
{
    if (!CanUndo())
        return Clamp({});
    const Edit& edit = m_history[--m_done];
    if (edit.RemovedAsParts)
        return SpliceParts(edit.From, edit.InsertedEnd, edit.RemovedParts, &edit.RemovedOrigins);
    return Splice(edit.From, edit.InsertedEnd, edit.Removed, &edit.RemovedOrigins);
}

LongTextStore::Place LongTextStore::Redo()
{
    if (!CanRedo())
        return Clamp({});
    const Edit& edit = m_history[m_done++];
    return Splice(edit.From, edit.RemovedEnd, edit.Inserted);
}

std::pair<LongTextStore::Place, LongTextStore::Place> LongTextStore::UndoRange() const
{
    if (!CanUndo())
        return {};
    const Edit& edit = m_history[m_done - 1];
    return {edit.From, edit.InsertedEnd};
}

std::pair<LongTextStore::Place, LongTextStore::Place> LongTextStore::RedoRange() const
{
    if (!CanRedo())
        return {};
    const Edit& edit = m_history[m_done];
    return {edit.From, edit.RemovedEnd};
}

LongTextStore::Place LongTextStore::Splice(Place from, Place to, std::string_view text,
                                           const std::vector<std::size_t>* origins)
{
    // Lines held in parts go through SpliceLong; only lines read whole are cut here.
    if (m_source && (LongColumns(from.Line) >= 0 || LongColumns(to.Line) >= 0))
        return SpliceLong(from, to, text, origins);
    // A source's line may go when another is asked for: the first is kept.
    const std::string firstKept(m_source ? Line(from.Line) : std::string_view());
    const std::string_view first = m_source ? std::string_view(firstKept) : Line(from.Line);
    const std::string_view last = Line(to.Line);
    // Both ends are cut by bytes; where either line is malformed UTF-8 before its column, both are
    // cut by UTF-16 units through QString instead.
    const std::size_t firstByte = ByteOfColumn(first, from.Column);
    const std::size_t lastByte = ByteOfColumn(last, to.Column);
    std::string joined;
    std::size_t caretAt = 0;
    if (firstByte == std::string_view::npos || lastByte == std::string_view::npos) {
        // Text that is not UTF-8 is cut where the view counts its columns.
        joined = FromUtf8(first).left(static_cast<qsizetype>(from.Column)).toStdString();
        joined.append(text);
        // caretAt is the byte just past the inserted text within `joined`.
        caretAt = joined.size();
        joined += FromUtf8(last).mid(static_cast<qsizetype>(to.Column)).toStdString();
    } else {
        joined.reserve(firstByte + text.size() + last.size() - lastByte);
        joined.append(first.substr(0, firstByte));
        joined.append(text);
        caretAt = joined.size();
        joined.append(last.substr(lastByte));
    }

    // The joined text may hold line breaks of any kind; each line goes to the
    // edits store and replaces the lines from `from` to `to`.
    std::vector<Span> spans;
    std::vector<Piece> pieces;
    Place after{from.Line, 0};
    bool placed = false;
    std::size_t start = 0;
    // Worked: cutting line "abc" from column 1 to line "xyz" at column 2 and inserting "Q\nR"
    // gives joined "aQ\nRz" with caretAt 4. The break at byte 2 lies before the caret, so the
    // caret lands on the second new line at column 1, just past "R".
    for (std::size_t at = 0; at <= joined.size(); ++at) {
        const bool end = at == joined.size();
        if (!end && joined[at] != '\n' && joined[at] != '\r')
            continue;
        // The caret lies on the first line whose break or end is at or after caretAt.
        if (!placed && caretAt <= at) {
            placed = true;
            after.Line = from.Line + spans.size();
            after.Column = Utf16Length(std::string_view(joined).substr(start, caretAt - start));
        }
        // Source pieces get NoOrigin here; TakeEnds sets their real origins.
        if (m_source)
            pieces.push_back({m_edits.size(), 1, at - start, NoOrigin, true});
        spans.push_back({m_edits.size(), 1, at - start});
        m_edits.append(joined, start, at - start);
        // A CR LF pair counts as one break.
        if (!end && joined[at] == '\r' && at + 1 < joined.size() && joined[at + 1] == '\n')
            ++at;
        start = at + 1;
    }
    const auto begin = static_cast<std::ptrdiff_t>(from.Line);
    const auto removed = static_cast<std::ptrdiff_t>(to.Line - from.Line + 1);
    if (m_source) {
        TakeEnds(pieces, from, to, origins);
        ReplacePieces(from.Line, to.Line - from.Line + 1, pieces);
        return after;
    }
    // When the line count is unchanged, the new spans are copied over in place without shifting
    // the lines after them.
    if (static_cast<std::size_t>(removed) == spans.size()) {
        std::copy(spans.begin(), spans.end(), m_lines.begin() + begin);
    } else {
        m_lines.erase(m_lines.begin() + begin, m_lines.begin() + begin + removed);
        m_lines.insert(m_lines.begin() + begin, spans.begin(), spans.end());
    }
    // Once offsets are in use, the new lines' units (columns plus one for the line end) replace
    // the old lines' ones, and the tree is rebuilt in one pass. This must come after m_lines is
    // updated, because ColumnCount reads it. The flag is cleared first so BuildOffsets does not
    // return early.
    if (m_offsetsBuilt) {
        std::vector<std::uint32_t> units;
        for (std::size_t i = 0; i < spans.size(); ++i)
            units.push_back(static_cast<std::uint32_t>(ColumnCount(from.Line + i) + 1));
        if (static_cast<std::size_t>(removed) == units.size()) {
            std::copy(units.begin(), units.end(), m_units.begin() + begin);
        } else {
            m_units.erase(m_units.begin() + begin, m_units.begin() + begin + removed);
            m_units.insert(m_units.begin() + begin, units.begin(), units.end());
        }
        m_offsetsBuilt = false;
        BuildOffsets();
    }
    return after;
}

void LongTextStore::BuildOffsets() const
{
    if (m_offsetsBuilt)
        return;
    const std::size_t count = m_lines.size();
    // Per-line units are recounted only when their number differs from the line count, so units
    // already spliced in by Splice are kept.
    if (m_units.size() != count) {
        m_units.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            m_units[i] = static_cast<std::uint32_t>(ColumnCount(i) + 1);
    }
    // A Fenwick tree (1-based) built in one pass.
    m_offsetTree.assign(count + 1, 0);
    // Node i is complete when reached, because all its children have smaller indexes, and is then
    // added to its parent, i plus its lowest set bit. Example: units 3, 5, 2 give nodes 3, 8 and
    // 2.
    for (std::size_t i = 1; i <= count; ++i) {
        m_offsetTree[i] += m_units[i - 1];
        const std::size_t parent = i + (i & (~i + 1));
        if (parent <= count)
            m_offsetTree[parent] += m_offsetTree[i];
    }
    m_offsetsBuilt = true;
}

std::int64_t LongTextStore::Length() const
{
    return OffsetOf(End());
}

std::int64_t LongTextStore::OffsetOf(Place place) const
{
    if (m_source)
        return SourceOffsetOf(Clamp(place));
    BuildOffsets();
    place = Clamp(place);
    std::int64_t sum = 0;
    for (std::size_t i = place.Line; i > 0; i -= i & (~i + 1))
        sum += m_offsetTree[i];
    return sum + static_cast<std::int64_t>(place.Column);
}

LongTextStore::Place LongTextStore::PlaceAt(std::int64_t offset) const
{
    if (m_source)
        return SourcePlaceAt(offset);
    BuildOffsets();
    const std::size_t count = m_lines.size();
    std::size_t line = 0;
    std::size_t step = 1;
    while (step * 2 <= count)
        step *= 2;
    std::int64_t left = std::max<std::int64_t>(0, offset);
    // The last line whose start is at or before the offset.
    for (; step > 0; step /= 2) {
        if (line + step <= count && m_offsetTree[line + step] <= left) {
            line += step;
            left -= m_offsetTree[line];
        }
    }
    if (line >= count)
        return End();
    return Clamp({line, static_cast<std::size_t>(left)});
}

} // namespace tarnwick
