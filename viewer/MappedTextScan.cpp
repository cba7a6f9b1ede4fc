// Finding the lines of a mapped text: the scan beside the window, the search
// for a line's end, the sums of what was read, and what a reader counts.
#include "viewer/MappedText.h"

#include "viewer/ByteRuns.h"
#include "viewer/TextCodec.h"

#include <algorithm>
#include <chrono>

namespace tarnwick {

using namespace byteruns;
using namespace codec;

namespace {

constexpr std::uint64_t ReleaseEvery = 32 << 20; // bytes the scan reads between releases
constexpr std::uint64_t Step = 1 << 20;   // bytes a line end is looked for in between stops

} // namespace

MappedText::Span MappedText::EndAfter(std::uint64_t at, std::uint64_t limit, bool scanning) const
{
    const std::uint64_t size = std::min<std::uint64_t>(limit, m_bytes.size());
    // Past the end only when the file was cut short under the map and its
    // lines are no longer where they were found: an empty line.
    if (at >= size)
        return {size, size, LineEnd::None};
    // At or past a part of the map that could not be read (a file cut short
    // under it, a bad sector), the lines are gone: empty, found at once,
    // never looked for through pages that fail one by one.
    if (at >= Unreadable())
        return {at, at, LineEnd::None};
    // One pass for either end, a step at a time: the search never goes past
    // the first line end, and between steps it may be told to stop. The
    // pages of a line of gigabytes (a hole) are let go behind it, so it does
    // not fill the memory.
    std::uint64_t released = at;
    for (std::uint64_t from = at;;) {
        const std::uint64_t to = std::min(size, from + Step);
        const std::uint64_t found = FindEnd(from, to);
        // A line that reaches a part that could not be read ends there.
        if (const std::uint64_t unreadable = Unreadable(); unreadable <= std::min(found, to - 1))
            return {at, std::max(at, unreadable), LineEnd::None};
        if (found < to) {
            if (UnitIs(found, '\n'))
                return {at, found, LineEnd::Lf};
            return {at, found, UnitIs(found + m_unit, '\n') ? LineEnd::CrLf : LineEnd::Cr};
        }
        if (to == size)
            return {at, size, LineEnd::None};
        if (scanning)
            SumUpTo(to);
        if (to - released >= ReleaseEvery) {
            m_file->Release(released, to - released);
            released = to;
        }
        from = to;
        if (scanning && m_stop.load(std::memory_order_relaxed))
            return {at, to, LineEnd::None};
    }
}

std::uint64_t MappedText::Unreadable() const
{
    return m_file->Faulted() ? m_file->FaultedAt() : UINT64_MAX;
}

std::uint64_t MappedText::FindEnd(std::uint64_t from, std::uint64_t to) const
{
    const char* data = m_bytes.data();
    if (m_unit == 1)
        return static_cast<std::uint64_t>(FirstLineByte(data + from, data + to) - data);
    // UTF-16: the byte where the unit keeps it, the unit's other byte zero.
    const std::uint64_t low = m_format.Encoding == TextEncoding::Utf16BE ? 1 : 0;
    for (std::uint64_t at = from; at < to;) {
        const auto byte = static_cast<std::uint64_t>(FirstLineByte(data + at, data + to) - data);
        if (byte >= to)
            return to;
        const std::uint64_t unit = byte - low;
        if (byte >= from + low && (unit - m_textStart) % 2 == 0 && unit + 2 <= to && data[unit + 1 - low] == 0)
            return unit;
        at = byte + 1;
    }
    return to;
}

void MappedText::Scan()
{
    m_file->ReadsInOrder(true);
    const std::uint64_t size = m_bytes.size();
    std::uint64_t at = m_textStart;
    std::uint64_t released = 0;
    std::size_t lines = 0;
    // The characters of the block of lines under way (-1 once the scan was
    // told to stop inside one).
    std::int64_t units = 0;
    auto told = std::chrono::steady_clock::now();
    Span last;
    while (!m_stop.load(std::memory_order_relaxed)) {
        const Span span = EndAfter(at, UINT64_MAX, true);
        last = span;
        if (span.Ends == LineEnd::None)
            break;
        at = span.End + EndSize(span.Ends);
        SumUpTo(at);
        const std::uint64_t length = span.End - span.Start;
        if (length > LongBytes) {
            // A long line is counted by the part here, not on the window's thread.
            const std::int64_t columns = ScanLong(lines, span);
            units = units >= 0 && columns >= 0 ? units + columns + 1 : -1;
        } else if (units >= 0) {
            units += static_cast<std::int64_t>(CountUnits(m_bytes.substr(span.Start, length))) + 1;
        }
        ++lines;
        if (lines % Block == 0) {
            m_units[lines / Block - 1] = units;
            units = 0;
            m_starts[lines / Block] = at;
            m_found.store(lines, std::memory_order_release);
            if (at - released >= ReleaseEvery) {
                m_file->Release(released, at - released);
                released = at;
            }
            const auto now = std::chrono::steady_clock::now();
            if (m_progress && now - told > std::chrono::milliseconds(50)) {
                told = now;
                m_progress();
            }
        }
    }
    if (m_stop.load()) {
        m_file->Release(released, size - released);
        m_file->ReadsInOrder(false);
        return;
    }
    // The last line, when long, is counted before the text is complete.
    if (last.End == size && last.End - last.Start > LongBytes && !m_file->Faulted())
        ScanLong(lines, last);
    if (m_stop.load()) {
        m_file->Release(released, size - released);
        m_file->ReadsInOrder(false);
        return;
    }
    // The scan stopped at a part it could not read: the text ends there, and
    // says where and whether the file was cut short or the disk failed.
    if (const std::uint64_t unreadable = Unreadable(); unreadable < size) {
        m_unread.Byte = unreadable;
        m_unread.Line = lines;
        m_unread.CutShort = !m_file->Intact();
    }
    SumUpTo(size);
    m_file->Release(released, size - released);
    m_file->ReadsInOrder(false);
    m_found.store(lines, std::memory_order_release);
    m_complete.store(true, std::memory_order_release);
    if (m_progress)
        m_progress();
}

std::uint64_t MappedText::CountUnits(std::string_view bytes) const
{
    // The code page: every byte one character of one unit.
    if (m_unit == 1 && (m_format.Encoding != TextEncoding::Utf8 || Ascii(bytes)))
        return bytes.size();
    std::uint64_t units = 0;
    UnitsUpTo(bytes, UINT64_MAX, units);
    return units;
}

std::size_t MappedText::UnitsUpTo(std::string_view bytes, std::uint64_t most, std::uint64_t& units) const
{
    // Every escape character lies beyond the first plane: two units.
    units = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t at = 0;
    if (m_unit == 2) {
        const bool big = m_format.Encoding == TextEncoding::Utf16BE;
        const auto unitAt = [&](std::size_t i) -> char32_t {
            return big ? (data[i] << 8 | data[i + 1]) : (data[i + 1] << 8 | data[i]);
        };
        while (at + 1 < size && units < most) {
            const char32_t unit = unitAt(at);
            if (unit < 0xD800 || unit > 0xDFFF) {
                ++units;
                at += 2;
                continue;
            }
            if (unit <= 0xDBFF && at + 3 < size) {
                const char32_t next = unitAt(at + 2);
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    const char32_t code = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                    units += IsEscape(code) ? 4 : 2;
                    at += 4;
                    continue;
                }
            }
            units += 2;
            at += 2;
        }
        if (at + 1 == size && units < most) {
            units += 2;
            ++at;
        }
        return at;
    }
    if (m_format.Encoding != TextEncoding::Utf8) {
        at = static_cast<std::size_t>(std::min<std::uint64_t>(size, most));
        units = at;
        return at;
    }
    while (at < size && units < most) {
        if (data[at] < 0x80) {
            ++units;
            ++at;
            continue;
        }
        char32_t code;
        const int length = SequenceAt(data + at, data + size, code);
        if (length == 0 || IsEscape(code)) {
            units += 2 * static_cast<std::uint64_t>(std::max(length, 1));
            at += static_cast<std::size_t>(std::max(length, 1));
            continue;
        }
        units += length == 4 ? 2 : 1;
        at += static_cast<std::size_t>(length);
    }
    return at;
}

void MappedText::SumUpTo(std::uint64_t end) const
{
    const std::uint64_t size = m_bytes.size();
    while (m_summed < size && (m_summed + SumBlock <= end || end >= size)) {
        const std::uint64_t length = std::min(SumBlock, size - m_summed);
        m_sums[m_summed / SumBlock] = SumOf(m_bytes.data() + m_summed, static_cast<std::size_t>(length));
        m_summed += length;
    }
}

bool MappedText::Unchanged(std::uint64_t from, std::uint64_t to) const
{
    to = std::min<std::uint64_t>(to, m_bytes.size());
    if (from >= to)
        return true;
    for (std::uint64_t block = from / SumBlock * SumBlock; block < to; block += SumBlock) {
        const std::uint64_t length = std::min(SumBlock, m_bytes.size() - block);
        const bool same = SumOf(m_bytes.data() + block, static_cast<std::size_t>(length)) == m_sums[block / SumBlock];
        m_file->Release(block, length);
        if (!same)
            return false;
    }
    return true;
}

std::int64_t MappedText::Units(std::size_t first, std::size_t count) const
{
    if (count == 0 || first + count > LineCount())
        return -1;
    // A whole block the scan counted.
    if (first % Block == 0 && count == Block && first + count <= m_found.load(std::memory_order_acquire)
        && m_units[first / Block] >= 0)
        return m_units[first / Block];
    // In plain ASCII every byte is a unit, and every CR and LF is part of a
    // line end, which counts as one.
    if (m_unit != 1)
        return -1;
    const std::uint64_t from = SpanOf(first).Start;
    const Span last = SpanOf(first + count - 1);
    const std::uint64_t to = last.End + EndSize(last.Ends);
    std::uint64_t ends = 0;
    for (std::uint64_t at = from; at < to;) {
        const std::string_view part = m_bytes.substr(at, std::min<std::uint64_t>(to - at, 1 << 16));
        if (!Ascii(part)) {
            m_file->Release(from, at + part.size() - from);
            return -1;
        }
        const char* end = part.data() + part.size();
        for (const char* byte = FirstLineByte(part.data(), end); byte < end; byte = FirstLineByte(byte + 1, end))
            ++ends;
        m_file->Release(at, part.size());
        at += part.size();
    }
    return static_cast<std::int64_t>(to - from - ends + count);
}

void MappedText::LetGo(std::size_t first, std::size_t count) const
{
    if (count == 0 || first >= LineCount())
        return;
    count = std::min(count, LineCount() - first);
    std::uint64_t from = 0, to = 0;
    if (first % Block == 0 && count == Block && first + count <= m_found.load(std::memory_order_acquire)) {
        // A whole block: where it starts and ends is kept.
        from = m_starts[first / Block];
        to = m_starts[first / Block + 1];
    } else {
        from = SpanOf(first).Start;
        const Span last = SpanOf(first + count - 1);
        to = last.End + EndSize(last.Ends);
    }
    if (to > from)
        m_file->Release(from, to - from);
}

} // namespace tarnwick
