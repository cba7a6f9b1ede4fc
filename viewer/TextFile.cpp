#include "viewer/TextFile.h"

#include <cstdint>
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

void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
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

// Decodes the code point at `at` of valid UTF-8 and moves past it.
char32_t NextCodePoint(const std::string& text, std::size_t& at)
{
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80)
        return lead;
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    char32_t code = lead & (0x3F >> extra);
    for (int i = 0; i < extra; ++i)
        code = (code << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
    return code;
}

bool ToWindows1252(const std::string& text, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const int byte = Windows1252Byte(NextCodePoint(text, at));
        if (byte < 0)
            return false;
        out += static_cast<char>(byte);
    }
    return true;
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
        const unsigned char lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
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
            return false;
        }
        if (end - at <= extra)
            return false;
        char32_t code = lead & (0x3F >> extra);
        for (int i = 1; i <= extra; ++i) {
            if ((at[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (at[i] & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        at += extra + 1;
    }
    return true;
}

bool DecodeText(std::string& bytes, TextFormat& format, const std::function<bool()>& afterLine)
{
    format = TextFormat{};
    std::size_t start = 0;
    if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0 && IsValidUtf8(bytes)) {
        format.ByteOrderMark = true;
        start = 3;
    } else if (!IsValidUtf8(bytes)) {
        format.Encoding = TextEncoding::Windows1252;
        bytes = FromWindows1252(bytes);
    }

    // One pass: each line moves down over the byte order mark and any CR of
    // a CR LF, its line end becomes LF, and the line ends are counted.
    std::size_t crlf = 0, lf = 0, cr = 0;
    char* data = bytes.data();
    const std::size_t size = bytes.size();
    const bool anyCr = std::memchr(data + start, '\r', size - start) != nullptr;
    std::size_t out = 0;
    std::size_t in = start;
    while (in < size) {
        std::size_t stop;
        if (anyCr) {
            stop = in;
            while (stop < size && data[stop] != '\n' && data[stop] != '\r')
                ++stop;
        } else {
            const void* found = std::memchr(data + in, '\n', size - in);
            stop = found ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : size;
        }
        const std::size_t length = stop - in;
        if (out != in)
            std::memmove(data + out, data + in, length);
        out += length;
        in = stop;
        if (in < size) {
            if (data[in] == '\n') {
                ++lf;
                in += 1;
            } else if (in + 1 < size && data[in + 1] == '\n') {
                ++crlf;
                in += 2;
            } else {
                ++cr;
                in += 1;
            }
            data[out++] = '\n';
        }
        if (!afterLine())
            return false;
    }
    bytes.resize(out);
    if (lf > crlf && lf >= cr)
        format.LineEnd = "\n";
    else if (cr > crlf && cr > lf)
        format.LineEnd = "\r";
    return true;
}

std::string EncodeText(const std::string& text, const TextFormat& format)
{
    std::string lines;
    std::size_t breaks = 0;
    for (const char c : text)
        breaks += c == '\n';
    lines.reserve(text.size() + breaks * (format.LineEnd.size() - 1) + 3);
    if (format.ByteOrderMark)
        lines += "\xEF\xBB\xBF";
    for (const char c : text) {
        if (c == '\n')
            lines += format.LineEnd;
        else
            lines += c;
    }
    if (format.Encoding != TextEncoding::Windows1252)
        return lines;
    std::string bytes;
    if (ToWindows1252(lines, bytes))
        return bytes;
    return lines;
}

} // namespace tarnwick
