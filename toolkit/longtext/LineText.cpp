/*
 * Holds one line's text for layout in one of three forms: ASCII bytes read directly, other UTF-8
 * decoded once to a QString, or a long line read from the store a window of columns at a time. Set
 * and SetLong choose the form. mid and LongAt answer from that form, refilling the cached window
 * when a request falls outside it.
 */
#include "toolkit/longtext/LongTextLayout.h"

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
        std::memcpy(&word, bytes.data() + at, 8);
        // The mask holds the top bit of each of the eight bytes. memcpy reads the word without any
        // alignment requirement.
        if (word & 0x8080808080808080ull)
            return false;
    }
    // The remaining zero to seven bytes are checked one at a time.
    for (; at < bytes.size(); ++at)
        if (static_cast<unsigned char>(bytes[at]) >= 0x80)
            return false;
    return true;
}

} // namespace

void LineText::Set(std::string_view bytes)
{
    m_long = false;
    m_window.clear();
    m_from = bytes;
    m_ascii = IsAscii(bytes);
    // For ASCII, one byte is one column, so mid can convert byte ranges directly with fromLatin1.
    if (m_ascii) {
        m_bytes = bytes;
        m_wide.clear();
    } else {
        m_bytes = {};
        m_wide = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
}

void LineText::SetLong(const LongTextStore& store, std::size_t line, std::uint64_t columns)
{
    clear();
    m_long = true;
    m_store = &store;
    m_line = line;
    m_columns = columns;
}

void LineText::Window(std::uint64_t from, std::uint64_t count) const
{
    std::uint64_t start = 0;
    // start receives the column the returned part begins at, and window positions are measured
    // from it.
    const std::string part = m_store->LongPart(m_line, from, count, start);
    m_window = QString::fromUtf8(part.data(), static_cast<qsizetype>(part.size()));
    m_windowStart = start;
}

QChar LineText::LongAt(qsizetype i) const
{
    const auto column = static_cast<std::uint64_t>(i);
    if (column < m_windowStart || column >= m_windowStart + static_cast<std::uint64_t>(m_window.size()))
        Window(column, 1);
    // Checked again after refilling, because a column the store returns no text for is still
    // outside the window; a null QChar is returned for it.
    if (column < m_windowStart || column >= m_windowStart + static_cast<std::uint64_t>(m_window.size()))
        return QChar();
    return m_window.at(static_cast<qsizetype>(column - m_windowStart));
}

QString LineText::mid(qsizetype from, qsizetype count) const
{
    if (m_long) {
        const auto column = static_cast<std::uint64_t>(from);
        const auto end = column + static_cast<std::uint64_t>(count);
        // The window is refilled only when the requested range is not wholly inside it. If the
        // range runs past the line's end, QString::mid shortens the result.
        if (column < m_windowStart || end > m_windowStart + static_cast<std::uint64_t>(m_window.size()))
            Window(column, static_cast<std::uint64_t>(count));
        if (column < m_windowStart)
            return {};
        return m_window.mid(static_cast<qsizetype>(column - m_windowStart), count);
    }
    if (!m_ascii)
        return m_wide.mid(from, count);
    const std::string_view part = m_bytes.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(count));
    return QString::fromLatin1(part.data(), static_cast<qsizetype>(part.size()));
}

void LineText::clear()
{
    m_from = {};
    m_bytes = {};
    m_wide.clear();
    m_ascii = true;
    m_long = false;
    m_store = nullptr;
    m_columns = 0;
    m_window.clear();
    m_windowStart = 0;
}

} // namespace tarnwick
