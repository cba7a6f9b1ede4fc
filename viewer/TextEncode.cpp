// Writing the viewer's text back in its file's form: each line's own end,
// the file's encoding and the bytes its escapes stand for.
#include "viewer/TextCodec.h"

namespace tarnwick {

using namespace codec;

namespace {

void AppendUnit(std::string& out, char32_t unit, bool bigEndian)
{
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
}

// Appends `text` (valid UTF-8) in the format's encoding; false when the
// encoding cannot hold one of its characters. `endsText`: nothing follows.
bool AppendEncoded(std::string& out, std::string_view text, const TextFormat& format, bool endsText)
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
        const bool utf16 = format.Encoding == TextEncoding::Utf16LE || format.Encoding == TextEncoding::Utf16BE;
        // In UTF-16 a byte alone can only be the file's last.
        const bool lastByte = !utf16 || (endsText && at + length == end);
        if (format.Escapes && IsByteEscape(code) && lastByte) {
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

bool EncodeText(const std::string& text, const TextFormat& format, std::string& bytes, TextFormat* saved)
{
    return EncodeText(SplitLines(text), format, bytes, saved);
}

bool EncodeText(const std::vector<std::string_view>& lines, const TextFormat& format, std::string& bytes,
                TextFormat* saved)
{
    std::vector<std::uint32_t> hashes;
    hashes.reserve(lines.size());
    for (const std::string_view line : lines)
        hashes.push_back(LineHash(line));
    std::vector<LineEnd> ends = NewEnds(MatchLines(format.Hashes, hashes), format);

    std::size_t size = 0;
    for (const std::string_view line : lines)
        size += line.size() + 2;
    bytes.clear();
    bytes.reserve(format.Encoding == TextEncoding::Utf16LE || format.Encoding == TextEncoding::Utf16BE ? 2 * size + 4
                                                                                                       : size + 4);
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
        const bool last = i + 1 == lines.size();
        if (!AppendEncoded(bytes, lines[i], format, last) || !AppendEncoded(bytes, EndText(ends[i]), format, last))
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

bool EncodeLine(std::string_view text, const TextFormat& format, std::string& bytes, bool endsText)
{
    return AppendEncoded(bytes, text, format, endsText);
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

