#include "viewer/TextFile.h"

#include "viewer/TextCodec.h"

#include <cstring>

namespace tarnwick {

using namespace codec;

namespace {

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

// Turns the file's bytes into UTF-8 in place and records its encoding.
void ToUtf8(std::string& bytes, TextFormat& format)
{
    const auto starts = [&](const char* mark, std::size_t length) {
        return bytes.size() >= length && std::memcmp(bytes.data(), mark, length) == 0;
    };
    std::string text;
    bool big = false;
    const bool marked16 = starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2);
    if (marked16 || Utf16WithoutMark(std::string_view(bytes).substr(0, Utf16Sample), big)) {
        // Read without loss whatever units it holds, so that UTF-16 it stays.
        if (marked16)
            big = bytes[0] == '\xFE';
        format.Encoding = big ? TextEncoding::Utf16BE : TextEncoding::Utf16LE;
        format.ByteOrderMark = marked16;
        format.Escapes = true;
        DecodeUtf16(std::string_view(bytes).substr(marked16 ? 2 : 0), big, text);
        bytes = std::move(text);
        return;
    }
    if (starts("\xEF\xBB\xBF", 3)) {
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

} // namespace

bool IsValidUtf8(std::string_view bytes, Utf8Check check)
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
            return check.CutAtEnd && end - at < 4 && *at >= 0xC2;
        if (check.NoEscapes && IsEscape(code))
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

} // namespace tarnwick
