#include "toolkit/ByteText.h"

namespace tarnwick {

namespace {

constexpr char32_t RawByteBase = 0xF700;

bool StandsForRawByte(char32_t code)
{
    return code >= RawByteBase + 0x80 && code <= RawByteBase + 0xFF;
}

// The length of the valid UTF-8 sequence at `at` and its code point, or 0
// when the bytes there are not one (overlong forms and surrogates included).
std::size_t ValidSequence(std::string_view bytes, std::size_t at, char32_t& code)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString TextFromBytes(std::string_view bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t code = 0;
        const std::size_t length = ValidSequence(bytes, at, code);
        if (length > 0 && !StandsForRawByte(code)) {
            text += QString::fromUcs4(&code, 1);
            at += length;
            continue;
        }
        // A byte that is not valid UTF-8, or one of a character that would
        // read as such a byte: each byte stands for itself.
        const std::size_t raw = length > 0 ? length : 1;
        for (std::size_t i = 0; i < raw; ++i)
            text += QChar(static_cast<char16_t>(RawByteBase + static_cast<unsigned char>(bytes[at + i])));
        at += raw;
    }
    return text;
}

std::string BytesFromText(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    QString run; // characters that are not raw bytes, encoded together
    const auto flush = [&] {
        bytes += run.toStdString();
        run.clear();
    };
    for (const QChar unit : text) {
        if (StandsForRawByte(unit.unicode())) {
            flush();
            bytes += static_cast<char>(unit.unicode() - RawByteBase);
        } else {
            run += unit;
        }
    }
    flush();
    return bytes;
}

} // namespace tarnwick
