/*
 * Helpers for converting text between encodings. One function writes a code point as UTF-8, one
 * checks a single UTF-8 sequence, one maps a code point to a Western code page byte, one reads
 * UTF-16 into UTF-8 and one guesses unmarked UTF-16 from where its zero bytes fall. They share no
 * state. DecodeUtf16 builds its output with AppendUtf8, turning surrogates and odd bytes into
 * escape characters so that nothing is lost.
 */
#include "viewer/TextCodec.h"

#include <algorithm>

namespace tarnwick::codec {

void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // Three bytes below U+10000: U+20AC gives 0xE2, then 0x80|0x02 and 0x80|0x2C, that is E2
        // 82 AC.
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

int SequenceAt(const unsigned char* at, const unsigned char* end, char32_t& code)
{
    const unsigned char lead = *at;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    int extra;
    char32_t least;
    // Leads 0x80 to 0xC1 and 0xF5 to 0xFF fall to the final else and give 0: stray continuation
    // bytes, overlong two-byte forms and out-of-range starts.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        least = 0x10000;
    } else {
        return 0;
    }
    // The lead must be followed by all `extra` bytes inside the buffer, or the sequence is cut
    // short.
    if (end - at <= extra)
        return 0;
    // Keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    code = lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        if ((at[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (at[i] & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 gives 0, below 0x800), anything past U+10FFFF and surrogate
    // code points.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return extra + 1;
}

int Windows1252Byte(char32_t code)
{
    // ASCII and 0xA0 to 0xFF share their numbers with Latin-1; only 0x80 to 0x9F need the table.
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        return static_cast<int>(code);
    for (int i = 0; i < 32; ++i)
        if (Windows1252High[i] == code)
            return 0x80 + i;
    return -1;
}

void DecodeUtf16(std::string_view bytes, bool bigEndian, std::string& text)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    const auto unitAt = [&](std::size_t at) -> char32_t {
        return bigEndian ? (data[at] << 8 | data[at + 1]) : (data[at + 1] << 8 | data[at]);
    };
    text.reserve(text.size() + size + 8);
    std::size_t at = 0;
    for (; at + 1 < size; at += 2) {
        const char32_t unit = unitAt(at);
        // A high surrogate is paired only when a whole second unit follows it.
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 3 < size) {
            const char32_t next = unitAt(at + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                const char32_t code = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                // An escape character in the file is kept as its two units,
                // so that it cannot be told for an escape when written back.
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
        // Lone surrogates, high or low, become surrogate escapes offset from 0xD800.
        AppendUtf8(text, unit >= 0xD800 && unit <= 0xDFFF ? SurrogateEscapes + (unit - 0xD800) : unit);
    }
    if (at < size)
        AppendUtf8(text, ByteEscapes + data[at]);
}

bool Utf16WithoutMark(std::string_view sample, bool& bigEndian)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(sample.data());
    const std::size_t size = sample.size();
    const auto plain = [](unsigned char byte) { return (byte >= 0x20 && byte < 0x7F) || byte == '\n' || byte == '\r'; };
    std::size_t units = 0, little = 0, big = 0, twoPlain = 0;
    for (std::size_t at = 0; at + 1 < size; at += 2) {
        const bool first = bytes[at] != 0, second = bytes[at + 1] != 0;
        // All-zero units are skipped and do not count towards `units`.
        if (!first && !second)
            continue;
        ++units;
        // Two plain ASCII bytes: 8-bit text, far more often than a character of UTF-16.
        if (plain(bytes[at]) && plain(bytes[at + 1]))
            ++twoPlain;
        // The zero byte of such a character stands alone between bytes that
        // are not zero; zeros in runs are a hole or data, not UTF-16.
        if (first && !second && (at + 2 >= size || bytes[at + 2] != 0))
            ++little;
        if (!first && second && (at == 0 || bytes[at - 1] != 0))
            ++big;
    }
    const std::size_t most = std::max(little, big);
    // "a\0b\0" gives units 2, little 2, twoPlain 0, so it passes as little-endian.
    if (most < 2 || most * 2 < units || most <= 2 * twoPlain)
        return false;
    // A tie goes to little-endian.
    bigEndian = big > little;
    return true;
}

} // namespace tarnwick::codec
