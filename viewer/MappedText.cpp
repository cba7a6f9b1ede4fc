#include "viewer/MappedText.h"

#include "viewer/TextCodec.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnwick {

using namespace codec;

namespace {

constexpr std::size_t Block = 1024;       // lines between two starts kept
constexpr std::size_t Slots = 1024;       // lines kept decoded
constexpr std::uint64_t Sample = 4 << 20; // bytes the encoding is decided from
constexpr std::uint64_t ReleaseEvery = 32 << 20; // bytes the scan reads between releases
constexpr std::uint64_t Step = 1 << 20;   // bytes a line end is looked for in between stops
constexpr std::uint64_t SumBlock = 1 << 20; // bytes of the file each check sum covers
constexpr std::uint64_t AsciiChecked = 1 << 16; // longest line the scan counts the characters of

// A check sum of bytes, to tell later whether they are still what was read:
// four lanes of multiply and exclusive or, as fast as the bytes are read.
std::uint64_t SumOf(const char* data, std::size_t size)
{
    constexpr std::uint64_t Prime = 0x9E3779B97F4A7C15ULL;
    std::uint64_t lanes[4] = {size, 0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL, 0xA4093822299F31D0ULL};
    std::size_t at = 0;
    for (; at + 32 <= size; at += 32) {
        for (int i = 0; i < 4; ++i) {
            std::uint64_t word;
            std::memcpy(&word, data + at + 8 * i, 8);
            lanes[i] = (lanes[i] ^ word) * Prime;
            lanes[i] ^= lanes[i] >> 29;
        }
    }
    for (; at < size; ++at)
        lanes[at % 4] = (lanes[at % 4] ^ static_cast<unsigned char>(data[at])) * Prime;
    std::uint64_t sum = 0;
    for (const std::uint64_t lane : lanes)
        sum = (sum ^ lane) * Prime + (sum >> 31);
    return sum;
}

// The first LF or CR in [at, end), or `end`: one pass over the bytes, 64 at
// a time, as fast as a search for either alone.
const char* FirstLineByte(const char* at, const char* end)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const auto ends = [&](const char* p) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr));
    };
    while (end - at >= 64) {
        const __m128i a = ends(at), b = ends(at + 16), c = ends(at + 32), d = ends(at + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) {
            const __m128i parts[4] = {a, b, c, d};
            for (int i = 0; i < 4; ++i)
                if (const int mask = _mm_movemask_epi8(parts[i]))
                    return at + 16 * i + __builtin_ctz(static_cast<unsigned>(mask));
        }
        at += 64;
    }
    while (end - at >= 16) {
        if (const int mask = _mm_movemask_epi8(ends(at)))
            return at + __builtin_ctz(static_cast<unsigned>(mask));
        at += 16;
    }
#endif
    for (; at < end; ++at)
        if (*at == '\n' || *at == '\r')
            return at;
    return end;
}

// True when the bytes are valid UTF-8 and hold no escape character of their
// own, so they are the line's text as they stand. A sequence cut off by the
// end counts as valid when `cut` is set (the end of a sample).
bool PlainUtf8(std::string_view bytes, bool cut = false)
{
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = at + bytes.size();
    while (at < end) {
        if (end - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, at, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                at += 8;
                continue;
            }
        }
        char32_t code;
        const int length = SequenceAt(at, end, code);
        if (length == 0)
            return cut && end - at < 4 && *at >= 0xC2;
        if (IsEscape(code))
            return false;
        at += length;
    }
    return true;
}

bool Ascii(std::string_view bytes)
{
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        if (word & 0x8080808080808080ULL)
            return false;
    }
    for (; at < bytes.size(); ++at)
        if (static_cast<unsigned char>(bytes[at]) >= 0x80)
            return false;
    return true;
}

// UTF-8 with every byte that is not part of a plain character as its escape.
void DecodeUtf8(std::string_view bytes, std::string& text)
{
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = at + bytes.size();
    text.reserve(bytes.size() + 8);
    while (at < end) {
        char32_t code;
        const int length = SequenceAt(at, end, code);
        if (length == 0 || IsEscape(code)) {
            // An escape character in the file is kept as its bytes, so that it
            // cannot be told for an escape when it is written back.
            for (int i = 0; i < std::max(length, 1); ++i)
                AppendUtf8(text, ByteEscapes + at[i]);
            at += std::max(length, 1);
            continue;
        }
        text.append(reinterpret_cast<const char*>(at), static_cast<std::size_t>(length));
        at += length;
    }
}

void DecodeWindows1252(std::string_view bytes, std::string& text)
{
    text.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            text += c;
        else if (byte < 0xA0)
            AppendUtf8(text, Windows1252High[byte - 0x80]);
        else
            AppendUtf8(text, byte);
    }
}

// UTF-16 units as UTF-8; a lone surrogate, and each unit of a pair that
// makes an escape character of the file's own, as a surrogate escape, and an
// odd last byte as a byte escape.
void DecodeUtf16(std::string_view bytes, bool bigEndian, std::string& text)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    const auto unitAt = [&](std::size_t at) -> char32_t {
        return bigEndian ? (data[at] << 8 | data[at + 1]) : (data[at + 1] << 8 | data[at]);
    };
    text.reserve(size);
    std::size_t at = 0;
    for (; at + 1 < size; at += 2) {
        const char32_t unit = unitAt(at);
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 3 < size) {
            const char32_t next = unitAt(at + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                const char32_t code = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                if (IsEscape(code)) {
                    AppendUtf8(text, SurrogateEscapes + (unit - 0xD800));
                    AppendUtf8(text, SurrogateEscapes + (next - 0xD800));
                } else {
                    AppendUtf8(text, code);
                }
                at += 2;
                continue;
            }
        }
        AppendUtf8(text, unit >= 0xD800 && unit <= 0xDFFF ? SurrogateEscapes + (unit - 0xD800) : unit);
    }
    if (at < size)
        AppendUtf8(text, ByteEscapes + data[at]);
}

} // namespace

std::unique_ptr<MappedText> MappedText::Open(std::unique_ptr<MappedFile> file, std::function<void()> progress)
{
    return std::unique_ptr<MappedText>(new MappedText(std::move(file), std::move(progress)));
}

MappedText::MappedText(std::unique_ptr<MappedFile> file, std::function<void()> progress)
    : m_file(std::move(file)), m_bytes(m_file->Bytes()), m_progress(std::move(progress)),
      m_slots(std::make_unique<Slot[]>(Slots))
{
    if (m_bytes.starts_with("\xFF\xFE") || m_bytes.starts_with("\xFE\xFF")) {
        m_format.Encoding = m_bytes[0] == '\xFE' ? TextEncoding::Utf16BE : TextEncoding::Utf16LE;
        m_format.ByteOrderMark = true;
        m_format.Escapes = true;
        m_textStart = 2;
        m_unit = 2;
    } else {
        if (m_bytes.starts_with("\xEF\xBB\xBF")) {
            m_textStart = 3;
            m_format.ByteOrderMark = true;
        }
        const std::string_view sample = m_bytes.substr(m_textStart, Sample);
        const bool utf8 = m_format.ByteOrderMark || PlainUtf8(sample, sample.size() < m_bytes.size() - m_textStart);
        m_format.Encoding = utf8 ? TextEncoding::Utf8 : TextEncoding::Windows1252;
        m_format.Escapes = utf8;
    }
    // The end most lines of the sample use.
    std::size_t counts[4] = {};
    const std::uint64_t sampleEnd = std::min<std::uint64_t>(m_bytes.size(), m_textStart + Sample);
    for (std::uint64_t at = m_textStart; at < sampleEnd;) {
        const Span span = EndAfter(at, sampleEnd);
        ++counts[static_cast<int>(span.Ends)];
        at = span.End + EndSize(span.Ends);
    }
    counts[static_cast<int>(LineEnd::None)] = 0;
    for (const LineEnd each : {LineEnd::CrLf, LineEnd::Lf, LineEnd::Cr})
        if (counts[static_cast<int>(each)] > counts[static_cast<int>(m_format.Common)])
            m_format.Common = each;

    // Room for a start per 1024 lines of the shortest lines there can be;
    // only what the scan writes is ever touched.
    m_starts = std::make_unique_for_overwrite<std::uint64_t[]>(m_bytes.size() / Block + 2);
    m_starts[0] = m_textStart;
    m_sums = std::make_unique_for_overwrite<std::uint64_t[]>(m_bytes.size() / SumBlock + 1);
    m_units = std::make_unique_for_overwrite<std::int64_t[]>(m_bytes.size() / Block + 2);
    m_scan = std::thread([this] { Scan(); });
}

MappedText::~MappedText()
{
    m_stop = true;
    if (m_scan.joinable())
        m_scan.join();
}

std::size_t MappedText::LineCount() const
{
    return m_found.load(std::memory_order_acquire) + (m_complete.load(std::memory_order_acquire) ? 1 : 0);
}

bool MappedText::Complete() const
{
    return m_complete.load(std::memory_order_acquire);
}

MappedText::Span MappedText::EndAfter(std::uint64_t at, std::uint64_t limit, bool scanning) const
{
    const std::uint64_t size = std::min<std::uint64_t>(limit, m_bytes.size());
    // Past the end only when the file was cut short under the map and its
    // lines are no longer where they were found: an empty line.
    if (at >= size)
        return {size, size, LineEnd::None};
    // One pass for either end, a step at a time: the search never goes past
    // the first line end, and between steps it may be told to stop. The
    // pages of a line of gigabytes (a hole) are let go behind it, so it does
    // not fill the memory.
    std::uint64_t released = at;
    for (std::uint64_t from = at;;) {
        const std::uint64_t to = std::min(size, from + Step);
        const std::uint64_t found = FindEnd(from, to);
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
        // A map that could not be read (a file cut short under it) reads as
        // zeros from there: the line ends where the fault was noticed, so a
        // look-up never goes through gigabytes of pages that fail one by one.
        if (m_file->Faulted())
            return {at, to, LineEnd::None};
    }
}

bool MappedText::UnitIs(std::uint64_t at, char code) const
{
    if (at + m_unit > m_bytes.size())
        return false;
    if (m_unit == 1)
        return m_bytes[at] == code;
    const bool big = m_format.Encoding == TextEncoding::Utf16BE;
    return m_bytes[at + (big ? 1 : 0)] == code && m_bytes[at + (big ? 0 : 1)] == 0;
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

std::uint64_t MappedText::EndSize(LineEnd end) const
{
    return end == LineEnd::None ? 0 : end == LineEnd::CrLf ? 2 * m_unit : m_unit;
}

void MappedText::Scan()
{
    m_file->ReadsInOrder(true);
    const std::uint64_t size = m_bytes.size();
    std::uint64_t at = m_textStart;
    std::uint64_t released = 0;
    std::size_t lines = 0;
    // The characters of the block of lines under way, while they are plain
    // ASCII lines of moderate length (-1 once they are not).
    std::int64_t units = 0;
    auto told = std::chrono::steady_clock::now();
    while (!m_stop.load(std::memory_order_relaxed)) {
        const Span span = EndAfter(at, UINT64_MAX, true);
        if (span.Ends == LineEnd::None)
            break;
        at = span.End + EndSize(span.Ends);
        ++lines;
        SumUpTo(at);
        if (units >= 0) {
            const std::uint64_t length = span.End - span.Start;
            units = m_unit == 1 && length <= AsciiChecked && Ascii(m_bytes.substr(span.Start, length))
                        ? units + static_cast<std::int64_t>(length) + 1
                        : -1;
        }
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
    SumUpTo(size);
    m_file->Release(released, size - released);
    m_file->ReadsInOrder(false);
    m_found.store(lines, std::memory_order_release);
    m_complete.store(true, std::memory_order_release);
    if (m_progress)
        m_progress();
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

MappedText::Span MappedText::SpanOf(std::size_t line) const
{
    // From the last line found when it is on the way, else from the start kept.
    std::size_t from = line / Block * Block;
    std::uint64_t at = m_starts[line / Block];
    if (m_cursorLine <= line && m_cursorLine >= from) {
        from = m_cursorLine;
        at = m_cursorStart;
    }
    Span span = EndAfter(at);
    for (; from < line; ++from)
        span = EndAfter(span.End + EndSize(span.Ends));
    m_cursorLine = line;
    m_cursorStart = span.Start;
    return span;
}

std::string_view MappedText::Line(std::size_t index) const
{
    Slot& slot = m_slots[index % Slots];
    if (slot.Line == index)
        return slot.View;
    const Span span = SpanOf(index);
    const std::string_view bytes = m_bytes.substr(span.Start, span.End - span.Start);
    slot.Line = index;
    slot.Text = std::string();
    if (m_unit == 1 && (m_format.Encoding == TextEncoding::Utf8 ? PlainUtf8(bytes) : Ascii(bytes))) {
        slot.View = bytes;
        return slot.View;
    }
    Decode(bytes, slot.Text);
    slot.View = slot.Text;
    return slot.View;
}

std::int64_t MappedText::Units(std::size_t first, std::size_t count) const
{
    // In plain ASCII every byte is a unit, and every CR and LF is part of a
    // line end, which counts as one.
    if (m_unit != 1 || count == 0 || first + count > LineCount())
        return -1;
    // A whole block the scan counted.
    if (first % Block == 0 && count == Block && first + count <= m_found.load(std::memory_order_acquire)
        && m_units[first / Block] >= 0)
        return m_units[first / Block];
    const std::uint64_t from = SpanOf(first).Start;
    const Span last = SpanOf(first + count - 1);
    const std::uint64_t to = last.End + EndSize(last.Ends);
    std::uint64_t ends = 0;
    for (std::uint64_t at = from; at < to;) {
        const std::string_view part = m_bytes.substr(at, std::min<std::uint64_t>(to - at, 1 << 16));
        if (!Ascii(part))
            return -1;
        const char* end = part.data() + part.size();
        for (const char* byte = FirstLineByte(part.data(), end); byte < end; byte = FirstLineByte(byte + 1, end))
            ++ends;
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

void MappedText::Decode(std::string_view bytes, std::string& text) const
{
    if (m_unit == 2)
        DecodeUtf16(bytes, m_format.Encoding == TextEncoding::Utf16BE, text);
    else if (m_format.Encoding == TextEncoding::Utf8)
        DecodeUtf8(bytes, text);
    else
        DecodeWindows1252(bytes, text);
}

std::size_t MappedText::WholeCharacters(std::string_view bytes) const
{
    if (m_unit == 1)
        return bytes.size(); // a code page: every byte is a character
    std::size_t size = bytes.size() & ~std::size_t{1};
    // A pair of surrogates stays together.
    if (size >= 2) {
        const auto* last = reinterpret_cast<const unsigned char*>(bytes.data()) + size - 2;
        const unsigned high = m_format.Encoding == TextEncoding::Utf16BE ? last[0] : last[1];
        if (high >= 0xD8 && high <= 0xDB)
            size -= 2;
    }
    return size;
}

std::uint64_t MappedText::LineStart(std::size_t line) const
{
    if (line >= LineCount())
        return m_bytes.size();
    return SpanOf(line).Start;
}

std::uint64_t MappedText::TextEnd(std::size_t line) const
{
    return SpanOf(line).End;
}

LineEnd MappedText::EndOf(std::size_t line) const
{
    return SpanOf(line).Ends;
}

} // namespace tarnwick
