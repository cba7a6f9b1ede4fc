#include "viewer/MappedText.h"

#include "viewer/ByteRuns.h"
#include "viewer/TextCodec.h"

#include <algorithm>

namespace tarnwick {

using namespace codec;
using namespace byteruns;

namespace {

constexpr std::uint64_t Sample = 4 << 20; // bytes the encoding is decided from

// True when the bytes are valid UTF-8 and hold no escape character of their
// own, so they are the line's text as they stand. A sequence cut off by the
// end counts as valid when `cut` is set (the end of a sample).
bool PlainUtf8(std::string_view bytes, bool cut = false)
{
    return IsValidUtf8(bytes, {.NoEscapes = true, .CutAtEnd = cut});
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

} // namespace

std::unique_ptr<MappedText> MappedText::Open(std::unique_ptr<MappedFile> file, std::function<void()> progress)
{
    return std::unique_ptr<MappedText>(new MappedText(std::move(file), std::move(progress)));
}

MappedText::MappedText(std::unique_ptr<MappedFile> file, std::function<void()> progress)
    : m_file(std::move(file)), m_bytes(m_file->Bytes()), m_progress(std::move(progress)),
      m_slots(std::make_unique<Slot[]>(Slots))
{
    bool big = false;
    const bool marked16 = m_bytes.starts_with("\xFF\xFE") || m_bytes.starts_with("\xFE\xFF");
    if (marked16 || Utf16WithoutMark(m_bytes.substr(0, Utf16Sample), big)) {
        if (marked16)
            big = m_bytes[0] == '\xFE';
        m_format.Encoding = big ? TextEncoding::Utf16BE : TextEncoding::Utf16LE;
        m_format.ByteOrderMark = marked16;
        m_format.Escapes = true;
        m_textStart = marked16 ? 2 : 0;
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
        // The sample's end, or a part of it that could not be read.
        if (span.Ends == LineEnd::None)
            break;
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

bool MappedText::UnitIs(std::uint64_t at, char code) const
{
    if (at + m_unit > m_bytes.size())
        return false;
    if (m_unit == 1)
        return m_bytes[at] == code;
    const bool big = m_format.Encoding == TextEncoding::Utf16BE;
    return m_bytes[at + (big ? 1 : 0)] == code && m_bytes[at + (big ? 0 : 1)] == 0;
}

std::uint64_t MappedText::EndSize(LineEnd end) const
{
    return end == LineEnd::None ? 0 : end == LineEnd::CrLf ? 2 * m_unit : m_unit;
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
