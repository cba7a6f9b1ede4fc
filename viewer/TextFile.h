#pragma once

#include <functional>
#include <string>

namespace tarnwick {

enum class TextEncoding { Utf8, Windows1252 };

// How a text file was written, so that saving it gives back the same bytes.
struct TextFormat {
    TextEncoding Encoding = TextEncoding::Utf8;
    // The file began with a UTF-8 byte order mark.
    bool ByteOrderMark = false;
    // The line end most of its lines use ("\r\n", "\n" or "\r"); CR LF for a
    // file of one line.
    std::string LineEnd = "\r\n";

    bool operator==(const TextFormat&) const = default;
};

// Turns a file's bytes into the text the viewer shows, in place: UTF-8 when
// they are valid UTF-8, otherwise read as the Western Windows code page; line
// ends (CR LF, LF or a lone CR) become LF; a final line end stays. Calls
// `afterLine` after each line and stops, returning false, when it returns false.
bool DecodeText(std::string& bytes, TextFormat& format, const std::function<bool()>& afterLine);

// The bytes to write for `text` (UTF-8 with LF line ends) in `format`: its
// line end, its byte order mark and its encoding. Text that the Western code
// page cannot hold (typed in after the load) is written as UTF-8 rather than
// lose characters.
std::string EncodeText(const std::string& text, const TextFormat& format);

// True when `bytes` are valid UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(const std::string& bytes);

} // namespace tarnwick
