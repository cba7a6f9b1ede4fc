/*
 * Keeps a line's text for layout in one of two forms: as its bytes when all are ASCII, otherwise
 * as a QString decoded from UTF-8. Either way mid hands out pieces by the same character
 * positions.
 */
#include "toolkit/LongTextLayout.h"

#include <cstdint>
#include <cstring>

namespace tarnwick {

namespace {

bool IsAscii(std::string_view bytes)
{
    std::size_t at = 0;
    // Eight bytes at a time: any with its top bit set is not ASCII.
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word;
        // Copied out rather than read through a cast, so the bytes need no alignment.
        std::memcpy(&word, bytes.data() + at, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; at < bytes.size(); ++at)
        if (static_cast<unsigned char>(bytes[at]) >= 0x80)
            return false;
    return true;
}

} // namespace

void LineText::Set(std::string_view bytes)
{
    m_from = bytes;
    m_ascii = IsAscii(bytes);
    if (m_ascii) {
        m_bytes = bytes;
        m_wide.clear();
    } else {
        m_bytes = {};
        m_wide = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
}

QString LineText::mid(qsizetype from, qsizetype count) const
{
    if (!m_ascii)
        return m_wide.mid(from, count);
    // For ASCII each byte is one character, so byte and character positions agree. A negative
    // count casts to the largest size, which substr cuts at the end, as QString::mid does with a
    // negative count.
    const std::string_view part = m_bytes.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(count));
    return QString::fromLatin1(part.data(), static_cast<qsizetype>(part.size()));
}

void LineText::clear()
{
    m_from = {};
    m_bytes = {};
    m_wide.clear();
    m_ascii = true;
}

} // namespace tarnwick
