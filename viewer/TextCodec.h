#pragma once

#include "viewer/TextFile.h"

#include <string>
#include <string_view>

// What the text's decoding and encoding share: UTF-8 sequences, the Western
// code page's table and the escape characters.
namespace tarnwick::codec {

// The Western Windows code page's characters for 0x80 to 0x9F; the five
// codes it leaves undefined keep the C1 control of the same number, so that
// every byte reads as a character and writes back as the same byte.
inline constexpr char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

inline bool IsByteEscape(char32_t code) { return code >= ByteEscapes && code < ByteEscapes + 0x100; }
inline bool IsSurrogateEscape(char32_t code) { return code >= SurrogateEscapes && code < SurrogateEscapes + 0x800; }
inline bool IsEscape(char32_t code) { return IsByteEscape(code) || IsSurrogateEscape(code); }

// Appends a code point as UTF-8.
void AppendUtf8(std::string& out, char32_t code);
// The length of the valid UTF-8 sequence at `at`, with its code point, or 0
// when the bytes there are not one.
int SequenceAt(const unsigned char* at, const unsigned char* end, char32_t& code);
// The code page byte for a code point, or -1 when the code page has none.
int Windows1252Byte(char32_t code);

// UTF-16 units as UTF-8, losing nothing: a lone surrogate, and each unit of a
// pair that makes an escape character of the bytes' own, as a surrogate
// escape, and an odd last byte as a byte escape, so that every unit writes
// back as itself.
void DecodeUtf16(std::string_view bytes, bool bigEndian, std::string& text);

// Bytes of a text's start that tell UTF-16 without a byte order mark.
inline constexpr std::size_t Utf16Sample = 64 * 1024;
// True when a text without a byte order mark is UTF-16, told from a sample
// of its start: half of its units that are not zero hold a character below
// U+0100, its other byte a zero alone between bytes that are not, on one
// side of the unit (`bigEndian` says which), and they are more than twice
// the units of two plain ASCII bytes. Text in an 8-bit encoding has few
// such zeros and many such pairs, and a hole's zeros come in runs.
bool Utf16WithoutMark(std::string_view sample, bool& bigEndian);

} // namespace tarnwick::codec
