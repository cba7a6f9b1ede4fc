#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

enum class TextEncoding { Utf8, Windows1252, Utf16LE, Utf16BE };

// How one line of a file ends; the last line of a text has none.
enum class LineEnd : std::uint8_t { None, Lf, CrLf, Cr };

// How a text file was written, line by line, so that saving the text
// unchanged gives back exactly the bytes it came from, and saving it edited
// changes only the lines the user changed.
struct TextFormat {
    TextEncoding Encoding = TextEncoding::Utf8;
    // The file began with a byte order mark.
    bool ByteOrderMark = false;
    // Bytes that are not valid in the encoding were read as escape
    // characters (see EscapeOfByte); saving turns them back into those bytes.
    bool Escapes = false;
    // Each line's own end, the last line's None; one per line of the text.
    std::vector<LineEnd> Ends;
    // A hash of each line's text as loaded, to find the line again after edits.
    std::vector<std::uint32_t> Hashes;
    // The end most lines use (CR LF when the file has none): the end of a
    // line that gets one without having had its own.
    LineEnd Common = LineEnd::CrLf;
};

// The character that stands for a byte the encoding cannot read, and for a
// lone UTF-16 surrogate: private-use characters of the last plane, which
// write back as that byte or that unit.
inline constexpr char32_t ByteEscapes = 0x10FE00;
inline constexpr char32_t SurrogateEscapes = 0x10E800;

// Turns a file's bytes into the text the viewer shows, in place: UTF-16 after
// its byte order mark, or without one when its start reads as UTF-16 (see
// Utf16WithoutMark), UTF-8 when valid (or declared by its byte order mark),
// otherwise the Western Windows code page. UTF-16 is read without loss, its
// units that are no characters as escapes. Line ends (CR LF, LF or a lone CR)
// become LF, each remembered in `format`. Calls `afterLine` after each line
// and stops, returning false, when it returns false.
bool DecodeText(std::string& bytes, TextFormat& format, const std::function<bool()>& afterLine);

// The bytes to write for `text` (UTF-8, lines separated by LF) in `format`:
// every line the user did not change keeps its own end, a changed or new
// line takes the end of the line it replaced (or the file's most common
// end), and the text is written in the file's encoding. Returns false, with
// `bytes` unspecified, when the text holds a character the encoding cannot
// hold. `saved` receives the format of the bytes written, for the next save.
bool EncodeText(const std::string& text, const TextFormat& format, std::string& bytes, TextFormat* saved = nullptr);
// The same for the text's lines, each without its end.
bool EncodeText(const std::vector<std::string_view>& lines, const TextFormat& format, std::string& bytes,
                TextFormat* saved = nullptr);

// Appends one line's text (UTF-8, no line end) in the format's encoding,
// escapes as their bytes when the format has escapes; false when the
// encoding cannot hold one of its characters. In UTF-16 a byte escape is the
// odd byte a file may end with: written as that byte only at the text's end
// (`endsText`), elsewhere as the character it is, so every unit stays whole.
bool EncodeLine(std::string_view text, const TextFormat& format, std::string& bytes, bool endsText = false);

// True when `text` holds exactly the lines `format` was made from.
bool SameLines(const std::string& text, const TextFormat& format);

// The hash DecodeText keeps for a line.
std::uint32_t LineHash(std::string_view line);

// For each line of the new text, the index of the old line it is (by hash),
// or npos for a line changed or added: the longest common run of lines,
// found by Myers' diff between the common head and tail.
std::vector<std::size_t> MatchLines(const std::vector<std::uint32_t>& oldLines,
                                    const std::vector<std::uint32_t>& newLines);

// What a UTF-8 check asks beyond valid sequences.
struct Utf8Check {
    // An escape character of the bytes' own (see ByteEscapes) fails the
    // check, so that the bytes are a line's text as they stand.
    bool NoEscapes = false;
    // A sequence cut off by the end counts as valid (the end of a sample).
    bool CutAtEnd = false;
};

// True when `bytes` are valid UTF-8 (no overlong forms, no surrogates), and
// pass what `check` asks besides.
bool IsValidUtf8(std::string_view bytes, Utf8Check check = {});

// The bytes of a line end as the text holds them ("\r\n" for CrLf; none for None).
std::string_view EndText(LineEnd end);

// The name of an encoding as a message shows it ("Western (Windows-1252)").
std::string EncodingName(TextEncoding encoding);

} // namespace tarnwick
