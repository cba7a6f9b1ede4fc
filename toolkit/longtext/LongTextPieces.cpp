// A long text read from a source of lines: the table of pieces that holds
// its edits, and its offsets counted a group of lines at a time.
#include "toolkit/longtext/LongTextStore.h"

#include <algorithm>

namespace tarnwick {

namespace {

// Lines in a group whose UTF-16 units are counted together.
constexpr std::size_t Group = 1024;
constexpr std::size_t NoLine = static_cast<std::size_t>(-1);

} // namespace

void LongTextStore::SetSource(std::unique_ptr<LongTextSource> source)
{
    SetText({});
    m_lines.clear();
    m_source = std::move(source);
    m_lineCount = 0;
    m_pieces.clear();
    m_pieceStarts.clear();
    m_edited = false;
    TakeNewLines();
    if (m_lineCount == 0) {
        // A text always has a line; an empty one stands in until the first is found.
        m_pieces.push_back({0, 1, 0, NoLine, true});
        m_pieceStarts.push_back(0);
        m_lineCount = 1;
    }
}

std::size_t LongTextStore::TakeNewLines()
{
    if (!m_source || m_edited)
        return 0;
    const std::size_t found = m_source->LineCount();
    if (found <= m_lineCount && !(found > 0 && !m_pieces.empty() && m_pieces[0].Edited))
        return 0;
    const std::size_t before = m_pieces.empty() || m_pieces[0].Edited ? 0 : m_lineCount;
    m_pieces.assign(1, Piece{0, found, 0, NoLine, false});
    m_pieceStarts.assign(1, 0);
    m_lineCount = found;
    // The last group counted may have grown.
    if (!m_groupUnits.empty())
        m_groupUnits.back() = -1;
    return found - before;
}

std::size_t LongTextStore::PieceOf(std::size_t line) const
{
    const auto after = std::upper_bound(m_pieceStarts.begin(), m_pieceStarts.end(), line);
    return static_cast<std::size_t>(after - m_pieceStarts.begin()) - 1;
}

std::size_t LongTextStore::OriginOf(std::size_t line) const
{
    const std::size_t index = PieceOf(line);
    const Piece& piece = m_pieces[index];
    if (piece.Edited)
        return piece.Origin;
    return piece.First + (line - m_pieceStarts[index]);
}

void LongTextStore::ReplacePieces(std::size_t from, std::size_t removed, const std::vector<Piece>& pieces)
{
    m_edited = true;
    // Split the pieces at both ends of the lines replaced.
    const auto splitAt = [&](std::size_t line) -> std::size_t {
        if (line >= m_lineCount)
            return m_pieces.size();
        const std::size_t index = PieceOf(line);
        const std::size_t inside = line - m_pieceStarts[index];
        if (inside == 0)
            return index;
        Piece tail = m_pieces[index];
        tail.First += inside;
        tail.Count -= inside;
        m_pieces[index].Count = inside;
        m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(index) + 1, tail);
        IndexPieces();
        return index + 1;
    };
    const std::size_t first = splitAt(from);
    const std::size_t last = splitAt(from + removed);
    m_pieces.erase(m_pieces.begin() + static_cast<std::ptrdiff_t>(first),
                   m_pieces.begin() + static_cast<std::ptrdiff_t>(last));
    m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(first), pieces.begin(), pieces.end());
    IndexPieces();
    // Groups from the edit on hold other lines now.
    const std::size_t groups = (m_lineCount + Group - 1) / Group;
    if (m_groupUnits.size() > from / Group)
        m_groupUnits.resize(from / Group);
    m_groupUnits.resize(groups, -1);
}

void LongTextStore::IndexPieces()
{
    m_pieceStarts.resize(m_pieces.size());
    std::uint64_t line = 0;
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        m_pieceStarts[i] = line;
        line += m_pieces[i].Count;
    }
    m_lineCount = static_cast<std::size_t>(line);
}

void LongTextStore::ForEachRun(const std::function<void(const Run&)>& each) const
{
    if (!m_source)
        return;
    for (const Piece& piece : m_pieces) {
        Run run;
        run.Edited = piece.Edited;
        if (piece.Long > 0) {
            run.Segments = m_longEdits[piece.Long - 1].Segments;
            run.Origin = piece.Origin;
            run.Count = 1;
        } else if (piece.Edited) {
            run.Text = std::string_view(m_edits).substr(piece.First, piece.Bytes);
            run.Origin = piece.Origin;
            run.Count = 1;
        } else {
            run.First = piece.First;
            run.Count = piece.Count;
        }
        each(run);
    }
}

bool LongTextStore::SameAsSource() const
{
    if (!m_source)
        return false;
    if (m_lineCount != std::max<std::size_t>(m_source->LineCount(), 1))
        return false;
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        const Piece& piece = m_pieces[i];
        const std::size_t line = m_pieceStarts[i];
        if (piece.Long > 0) {
            // The whole of its own source line, as it was.
            const std::vector<Segment>& segments = m_longEdits[piece.Long - 1].Segments;
            if (segments.size() != 1 || segments[0].Edit || segments[0].Line != line || segments[0].From != 0
                || static_cast<std::int64_t>(segments[0].To) != m_source->LongColumns(line))
                return false;
        } else if (piece.Edited) {
            const std::string_view text = std::string_view(m_edits).substr(piece.First, piece.Bytes);
            if (m_source->LineCount() == 0 ? !text.empty() : m_source->Line(line) != text)
                return false;
        } else if (piece.First != line) {
            return false;
        }
    }
    return true;
}

std::int64_t LongTextStore::GroupUnits(std::size_t group) const
{
    const std::size_t groups = (m_lineCount + Group - 1) / Group;
    if (m_groupUnits.size() < groups)
        m_groupUnits.resize(groups, -1);
    std::int64_t& units = m_groupUnits[group];
    if (units < 0) {
        units = 0;
        const std::size_t end = std::min(m_lineCount, (group + 1) * Group);
        // Told by the source when it can, else counted line by line.
        const std::int64_t told = m_edited ? -1 : m_source->Units(group * Group, end - group * Group);
        if (told >= 0)
            units = told;
        for (std::size_t line = group * Group; told < 0 && line < end; ++line)
            units += static_cast<std::int64_t>(ColumnCount(line)) + 1;
        // Counted once, the lines read need not stay in memory: a reader
        // that counts a text of gigabytes keeps no more of it than the view
        // does. Lines the source told without them being read are not
        // touched again.
        if (!m_edited && told < 0)
            m_source->LetGo(group * Group, end - group * Group);
    }
    return units;
}

std::int64_t LongTextStore::SourceOffsetOf(Place place) const
{
    m_offsetsBuilt = true;
    std::int64_t sum = 0;
    const std::size_t group = place.Line / Group;
    for (std::size_t g = 0; g < group; ++g)
        sum += GroupUnits(g);
    for (std::size_t line = group * Group; line < place.Line; ++line)
        sum += static_cast<std::int64_t>(ColumnCount(line)) + 1;
    return sum + static_cast<std::int64_t>(place.Column);
}

LongTextStore::Place LongTextStore::SourcePlaceAt(std::int64_t offset) const
{
    m_offsetsBuilt = true;
    std::int64_t left = std::max<std::int64_t>(0, offset);
    const std::size_t groups = (m_lineCount + Group - 1) / Group;
    std::size_t line = 0;
    for (std::size_t g = 0; g + 1 < groups; ++g) {
        const std::int64_t units = GroupUnits(g);
        if (units > left)
            break;
        left -= units;
        line = (g + 1) * Group;
    }
    for (; line + 1 < m_lineCount; ++line) {
        const auto units = static_cast<std::int64_t>(ColumnCount(line)) + 1;
        if (units > left)
            break;
        left -= units;
    }
    return Clamp({line, static_cast<std::size_t>(left)});
}

} // namespace tarnwick
