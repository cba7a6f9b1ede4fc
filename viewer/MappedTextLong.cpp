// Lines of a mapped text too long to be read whole (a log of one line, a
// file that is one hole): counted a part at a time and read by the part.
#include "viewer/MappedText.h"

#include "viewer/ByteRuns.h"

#include <algorithm>

namespace tarnwick {

using namespace byteruns;

namespace {

// Each part is cut short of this so that it ends on a whole character and decodes alone.
constexpr std::uint64_t PartBytes = 64 * 1024; // bytes of a long line decoded at a time

} // namespace

// Looks first in the four lines counted here last, then in the lines the scan counted, and counts
// the line only when it is longer than LongBytes. An entry of m_long is reused once four other
// lines have been counted after it, so a pointer into it holds only until then.
const MappedText::LongLine* MappedText::Long(std::size_t index) const
{
    if (index >= LineCount())
        return nullptr;
    for (const LongLine& each : m_long)
        if (each.Line == index)
            return &each;
    // Counted by the scan beside the window.
    {
        const std::lock_guard<std::mutex> guard(m_scannedGuard);
        if (const auto found = m_scanned.find(index); found != m_scanned.end())
            return &found->second;
    }
    // A line decoded whole is short (or was asked for whole, by an edit).
    const Slot& slot = m_slots[index % Slots];
    if (slot.Line == index && slot.View.size() <= LongBytes)
        return nullptr;
    const Span span = SpanOf(index);
    if (span.End - span.Start <= LongBytes)
        return nullptr;

    LongLine& line = m_long[m_longNext];
    m_longNext = (m_longNext + 1) % std::size(m_long);
    // The entry matches no line while its vectors are refilled, so a count cut off by a throw
    // never passes for the line's.
    line.Line = static_cast<std::size_t>(-1);
    CountParts(span, line, nullptr);
    line.Line = index;
    return &line;
}

// Bytes and Columns get one entry per part plus one for the line's end. For an ASCII UTF-8 line of
// 153600 bytes both become {0, 65536, 131072, 153600}.
bool MappedText::CountParts(const Span& span, LongLine& line, const std::atomic<bool>* stop) const
{
    line.Where = span;
    line.Bytes.clear();
    line.Columns.clear();
    const bool codePage = m_format.Encoding == TextEncoding::Windows1252;
    std::uint64_t columns = 0;
    for (std::uint64_t at = span.Start; at < span.End;) {
        if (stop && stop->load(std::memory_order_relaxed))
            return false;
        std::uint64_t cut = std::min(span.End, at + PartBytes);
        if (cut < span.End) {
            if (m_unit == 2) {
                cut = at + WholeCharacters(m_bytes.substr(at, cut - at));
            } else if (!codePage) {
                // A UTF-8 sequence stays in one part.
                for (int back = 0; back < 3 && (static_cast<unsigned char>(m_bytes[cut]) & 0xC0) == 0x80; ++back)
                    --cut;
            }
        }
        line.Bytes.push_back(at - span.Start);
        line.Columns.push_back(columns);
        const std::string_view bytes = m_bytes.substr(at, cut - at);
        columns += CountUnits(bytes);
        // In the code page CountUnits never reads the bytes, so there are no pages to let go.
        if (!codePage)
            m_file->Release(at, bytes.size());
        at = cut;
    }
    line.Bytes.push_back(span.End - span.Start);
    line.Columns.push_back(columns);
    return true;
}

// Stoppable through m_stop. Nodes of a std::map stay put, so the pointers Long returns into
// m_scanned stay valid.
std::int64_t MappedText::ScanLong(std::size_t index, const Span& span)
{
    LongLine line;
    if (!CountParts(span, line, &m_stop))
        return -1;
    line.Line = index;
    const auto columns = static_cast<std::int64_t>(line.Columns.back());
    const std::lock_guard<std::mutex> guard(m_scannedGuard);
    m_scanned.emplace(index, std::move(line));
    return columns;
}

std::int64_t MappedText::LongColumns(std::size_t index) const
{
    const LongLine* line = Long(index);
    return line ? static_cast<std::int64_t>(line->Columns.back()) : -1;
}

std::string MappedText::LongPart(std::size_t index, std::uint64_t column, std::uint64_t count,
                                 std::uint64_t& start) const
{
    start = 0;
    std::string text;
    const LongLine* line = Long(index);
    if (!line)
        return text;
    // upper_bound finds the first part that starts after `column`, and one back is the part
    // holding it. With the columns above, column 70000 gives part 1, starting at 65536.
    const std::size_t parts = line->Columns.size() - 1;
    const auto after = std::upper_bound(line->Columns.begin(), line->Columns.begin() + parts, column);
    std::size_t part = static_cast<std::size_t>(after - line->Columns.begin());
    part = part == 0 ? 0 : part - 1;
    start = line->Columns[part];
    // Parts are decoded while they start at or before column + count, and the caller skips column
    // - start. With count 100 only part 1 is decoded, since part 2 starts at 131072.
    for (; part < parts && line->Columns[part] <= column + count; ++part) {
        const std::uint64_t from = line->Where.Start + line->Bytes[part];
        const std::uint64_t to = line->Where.Start + line->Bytes[part + 1];
        Decode(m_bytes.substr(from, to - from), text);
        m_file->Release(from, to - from);
    }
    return text;
}

// The part's start is found as in LongPart, then UnitsUpTo walks to the column inside it. A line
// that is not long maps to its start.
std::uint64_t MappedText::LongByte(std::size_t index, std::uint64_t column) const
{
    const LongLine* line = Long(index);
    if (!line)
        return SpanOf(index).Start;
    const std::size_t parts = line->Columns.size() - 1;
    const auto after = std::upper_bound(line->Columns.begin(), line->Columns.begin() + parts, column);
    std::size_t part = static_cast<std::size_t>(after - line->Columns.begin());
    part = part == 0 ? 0 : part - 1;
    const std::uint64_t from = line->Where.Start + line->Bytes[part];
    const std::uint64_t to = line->Where.Start + line->Bytes[part + 1];
    std::uint64_t units = 0;
    const std::size_t bytes = UnitsUpTo(m_bytes.substr(from, to - from), column - line->Columns[part], units);
    // In the code page UnitsUpTo reads no bytes.
    if (m_format.Encoding != TextEncoding::Windows1252)
        m_file->Release(from, to - from);
    return from + bytes;
}

} // namespace tarnwick
