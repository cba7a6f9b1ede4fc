#include "viewer/TextFile.h"

#include <cstring>

namespace tarnwick {

namespace {

// The Western Windows code page's characters for 0x80 to 0x9F; the five
// codes it leaves undefined keep the C1 control of the same number, so that
// every byte reads as a character and writes back as the same byte.
constexpr char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool IsByteEscape(char32_t code) { return code >= ByteEscapes && code < ByteEscapes + 0x100; }
bool IsSurrogateEscape(char32_t code) { return code >= SurrogateEscapes && code < SurrogateEscapes + 0x800; }
bool IsEscape(char32_t code) { return IsByteEscape(code) || IsSurrogateEscape(code); }

void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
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

// The length of the valid UTF-8 sequence at `at`, with its code point, or 0
// when the bytes there are not one.
int SequenceAt(const unsigned char* at, const unsigned char* end, char32_t& code)
{
    const unsigned char lead = *at;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    int extra;
    char32_t least;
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
    if (end - at <= extra)
        return 0;
    code = lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        if ((at[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (at[i] & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return extra + 1;
}

std::string FromWindows1252(const std::string& bytes)
{
    std::string text;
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
    return text;
}

// UTF-8 whose invalid bytes become byte escapes. False when the file holds an
// escape character of its own, which could not be told from an escape.
bool FromUtf8WithEscapes(const std::string& bytes, std::size_t start, std::string& text, bool& escaped)
{
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data()) + start;
    const auto* end = reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size();
    bool ownEscapes = false;
    text.reserve(bytes.size());
    while (at < end) {
        char32_t code;
        const int length = SequenceAt(at, end, code);
        if (length == 0) {
            AppendUtf8(text, ByteEscapes + *at++);
            escaped = true;
            continue;
        }
        ownEscapes |= IsEscape(code);
        text.append(reinterpret_cast<const char*>(at), static_cast<std::size_t>(length));
        at += length;
    }
    return !(escaped && ownEscapes);
}

// UTF-16 after its byte order mark; a lone surrogate becomes a surrogate
// escape and an odd last byte a byte escape. False as above.
bool FromUtf16(const std::string& bytes, bool bigEndian, std::string& text, bool& escaped)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    const auto unitAt = [&](std::size_t at) -> char32_t {
        return bigEndian ? (data[at] << 8 | data[at + 1]) : (data[at + 1] << 8 | data[at]);
    };
    bool ownEscapes = false;
    text.reserve(size);
    std::size_t at = 2;
    for (; at + 1 < size; at += 2) {
        const char32_t unit = unitAt(at);
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 3 < size) {
            const char32_t next = unitAt(at + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                const char32_t code = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                ownEscapes |= IsEscape(code);
                AppendUtf8(text, code);
                at += 2;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(text, SurrogateEscapes + (unit - 0xD800));
            escaped = true;
        } else {
            AppendUtf8(text, unit);
        }
    }
    if (at < size) {
        AppendUtf8(text, ByteEscapes + data[at]);
        escaped = true;
    }
    return !(escaped && ownEscapes);
}

// Turns the file's bytes into UTF-8 in place and records its encoding.
void ToUtf8(std::string& bytes, TextFormat& format)
{
    const auto starts = [&](const char* mark, std::size_t length) {
        return bytes.size() >= length && std::memcmp(bytes.data(), mark, length) == 0;
    };
    std::string text;
    if (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2)) {
        const bool big = bytes[0] == '\xFE';
        if (FromUtf16(bytes, big, text, format.Escapes)) {
            format.Encoding = big ? TextEncoding::Utf16BE : TextEncoding::Utf16LE;
            format.ByteOrderMark = true;
            bytes = std::move(text);
            return;
        }
    } else if (starts("\xEF\xBB\xBF", 3)) {
        if (IsValidUtf8(bytes)) {
            format.ByteOrderMark = true;
            bytes.erase(0, 3);
            return;
        }
        if (FromUtf8WithEscapes(bytes, 3, text, format.Escapes)) {
            format.ByteOrderMark = true;
            bytes = std::move(text);
            return;
        }
    } else if (IsValidUtf8(bytes)) {
        return;
    }
    // Every byte is a character of the Western code page and writes back as itself.
    format = TextFormat{};
    format.Encoding = TextEncoding::Windows1252;
    bytes = FromWindows1252(bytes);
}

// The code page byte for a code point, or -1 when the code page has none.
int Windows1252Byte(char32_t code)
{
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        return static_cast<int>(code);
    for (int i = 0; i < 32; ++i)
        if (Windows1252High[i] == code)
            return 0x80 + i;
    return -1;
}

void AppendUnit(std::string& out, char32_t unit, bool bigEndian)
{
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
}

// Appends `text` (valid UTF-8) in the format's encoding; false when the
// encoding cannot hold one of its characters.
bool AppendEncoded(std::string& out, std::string_view text, const TextFormat& format)
{
    if (format.Encoding == TextEncoding::Utf8 && !format.Escapes) {
        out.append(text);
        return true;
    }
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = at + text.size();
    const bool big = format.Encoding == TextEncoding::Utf16BE;
    while (at < end) {
        char32_t code;
        int length = SequenceAt(at, end, code);
        if (length == 0) {
            // Not UTF-8 (never so from the text box): kept as the byte it is.
            code = ByteEscapes + *at;
            length = 1;
        }
        if (format.Escapes && IsByteEscape(code)) {
            out += static_cast<char>(code - ByteEscapes);
        } else if (format.Escapes && IsSurrogateEscape(code) && format.Encoding != TextEncoding::Utf8) {
            AppendUnit(out, 0xD800 + (code - SurrogateEscapes), big);
        } else {
            switch (format.Encoding) {
            case TextEncoding::Utf8:
                out.append(reinterpret_cast<const char*>(at), static_cast<std::size_t>(length));
                break;
            case TextEncoding::Windows1252: {
                const int byte = Windows1252Byte(code);
                if (byte < 0)
                    return false;
                out += static_cast<char>(byte);
                break;
            }
            case TextEncoding::Utf16LE:
            case TextEncoding::Utf16BE:
                if (code >= 0x10000) {
                    AppendUnit(out, 0xD800 + ((code - 0x10000) >> 10), big);
                    AppendUnit(out, 0xDC00 + ((code - 0x10000) & 0x3FF), big);
                } else {
                    AppendUnit(out, code, big);
                }
                break;
            }
        }
        at += length;
    }
    return true;
}

std::string_view EndText(LineEnd end)
{
    switch (end) {
    case LineEnd::Lf:
        return "\n";
    case LineEnd::CrLf:
        return "\r\n";
    case LineEnd::Cr:
        return "\r";
    case LineEnd::None:
        break;
    }
    return "";
}

// The text's lines (views into it), split at LF.
std::vector<std::string_view> SplitLines(const std::string& text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t stop = text.find('\n', start);
        if (stop == std::string::npos) {
            lines.emplace_back(text.data() + start, text.size() - start);
            return lines;
        }
        lines.emplace_back(text.data() + start, stop - start);
        start = stop + 1;
    }
}

// Each new line's end: its own when it is an old line, else the end of the
// old line it replaced, else that of the old line it follows; a line that
// must end but has none takes the file's most common end, and the last ends
// with nothing.
std::vector<LineEnd> NewEnds(const std::vector<std::size_t>& match, const TextFormat& format)
{
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    const std::size_t count = match.size();
    std::vector<LineEnd> ends(count, LineEnd::None);
    std::size_t previousOld = none; // the last old line matched so far
    for (std::size_t j = 0; j < count;) {
        if (match[j] != none) {
            ends[j] = format.Ends[match[j]];
            previousOld = match[j];
            ++j;
            continue;
        }
        // A run of changed lines, and the old lines between the matches around it.
        std::size_t runEnd = j;
        while (runEnd < count && match[runEnd] == none)
            ++runEnd;
        const std::size_t firstOld = previousOld == none ? 0 : previousOld + 1;
        const std::size_t nextOld = runEnd < count ? match[runEnd] : format.Ends.size();
        for (std::size_t k = j; k < runEnd; ++k) {
            if (nextOld > firstOld)
                ends[k] = format.Ends[std::min(firstOld + (k - j), nextOld - 1)];
            else if (previousOld != none)
                ends[k] = format.Ends[previousOld];
            else if (nextOld < format.Ends.size())
                ends[k] = format.Ends[nextOld];
        }
        j = runEnd;
    }
    for (std::size_t j = 0; j + 1 < count; ++j)
        if (ends[j] == LineEnd::None)
            ends[j] = format.Common;
    if (count > 0)
        ends[count - 1] = LineEnd::None;
    return ends;
}

} // namespace

bool IsValidUtf8(const std::string& bytes)
{
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = at + bytes.size();
    while (at < end) {
        // Runs of ASCII go eight bytes at a time.
        if (end - at >= 8) {
            std::uint64_t block;
            std::memcpy(&block, at, 8);
            if ((block & 0x8080808080808080ULL) == 0) {
                at += 8;
                continue;
            }
        }
        char32_t code;
        const int length = SequenceAt(at, end, code);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::uint32_t LineHash(std::string_view line)
{
    std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ line.size();
    std::size_t at = 0;
    for (; at + 8 <= line.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, line.data() + at, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDULL;
        hash ^= hash >> 32;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, line.data() + at, line.size() - at);
    hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ULL;
    hash ^= hash >> 29;
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

bool DecodeText(std::string& bytes, TextFormat& format, const std::function<bool()>& afterLine)
{
    format = TextFormat{};
    ToUtf8(bytes, format);

    // One pass: each line moves down over any CR of a CR LF, its line end
    // becomes LF and is remembered, and its text is hashed.
    std::size_t counts[4] = {};
    char* data = bytes.data();
    const std::size_t size = bytes.size();
    const auto next = [&](char c, std::size_t from) {
        const void* found = std::memchr(data + from, c, size - from);
        return found ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : size;
    };
    // The next LF and CR at or after the line's start, each found once.
    std::size_t nextLf = next('\n', 0);
    std::size_t nextCr = next('\r', 0);
    std::size_t out = 0;
    std::size_t in = 0;
    for (;;) {
        if (nextLf < in)
            nextLf = next('\n', in);
        if (nextCr < in)
            nextCr = next('\r', in);
        std::size_t stop = size;
        LineEnd end = LineEnd::None;
        if (nextCr < nextLf) {
            stop = nextCr;
            end = nextCr + 1 == nextLf && nextLf < size ? LineEnd::CrLf : LineEnd::Cr;
        } else if (nextLf < size) {
            stop = nextLf;
            end = LineEnd::Lf;
        }
        const std::size_t length = stop - in;
        if (out != in)
            std::memmove(data + out, data + in, length);
        format.Hashes.push_back(LineHash(std::string_view(data + out, length)));
        format.Ends.push_back(end);
        ++counts[static_cast<int>(end)];
        out += length;
        if (end == LineEnd::None)
            break;
        in = stop + (end == LineEnd::CrLf ? 2 : 1);
        data[out++] = '\n';
        if (!afterLine())
            return false;
    }
    bytes.resize(out);
    if (!afterLine())
        return false;
    const LineEnd order[] = {LineEnd::CrLf, LineEnd::Lf, LineEnd::Cr};
    for (const LineEnd each : order)
        if (counts[static_cast<int>(each)] > counts[static_cast<int>(format.Common)])
            format.Common = each;
    return true;
}

bool EncodeText(const std::string& text, const TextFormat& format, std::string& bytes, TextFormat* saved)
{
    const std::vector<std::string_view> lines = SplitLines(text);
    std::vector<std::uint32_t> hashes;
    hashes.reserve(lines.size());
    for (const std::string_view line : lines)
        hashes.push_back(LineHash(line));
    std::vector<LineEnd> ends = NewEnds(MatchLines(format.Hashes, hashes), format);

    bytes.clear();
    bytes.reserve(text.size() + lines.size() + 4);
    if (format.ByteOrderMark) {
        switch (format.Encoding) {
        case TextEncoding::Utf16LE:
            bytes += "\xFF\xFE";
            break;
        case TextEncoding::Utf16BE:
            bytes += "\xFE\xFF";
            break;
        default:
            bytes += "\xEF\xBB\xBF";
            break;
        }
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!AppendEncoded(bytes, lines[i], format) || !AppendEncoded(bytes, EndText(ends[i]), format))
            return false;
    }
    if (saved) {
        TextFormat next = format;
        next.Ends = std::move(ends);
        next.Hashes = std::move(hashes);
        *saved = std::move(next);
    }
    return true;
}

bool SameLines(const std::string& text, const TextFormat& format)
{
    const std::vector<std::string_view> lines = SplitLines(text);
    if (lines.size() != format.Hashes.size())
        return false;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (LineHash(lines[i]) != format.Hashes[i])
            return false;
    return true;
}

std::string EncodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return "UTF-8";
    case TextEncoding::Windows1252:
        return "Western (Windows-1252)";
    case TextEncoding::Utf16LE:
        return "UTF-16 little-endian";
    case TextEncoding::Utf16BE:
        return "UTF-16 big-endian";
    }
    return "";
}

} // namespace tarnwick
