#pragma once

#include "toolkit/longtext/LongTextStore.h"

#include <QFont>
#include <QString>

#include <string_view>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tarnwick {

// One line's characters as the view counts them (UTF-16 units). A line of
// plain ASCII is read in place, byte for byte, so a line of megabytes is not
// converted to be wrapped; any other line is converted once. A line too long
// to be read whole is read a part at a time, the part around the characters
// asked for.
class LineText {
public:
    void Set(std::string_view bytes);
    void SetLong(const LongTextStore& store, std::size_t line, std::uint64_t columns);
    qsizetype size() const
    {
        return m_long ? static_cast<qsizetype>(m_columns)
                      : m_ascii ? static_cast<qsizetype>(m_bytes.size()) : m_wide.size();
    }
    QChar at(qsizetype i) const
    {
        if (m_long)
            return LongAt(i);
        return m_ascii ? QChar(QLatin1Char(m_bytes[static_cast<std::size_t>(i)])) : m_wide.at(i);
    }
    QString mid(qsizetype from, qsizetype count) const;
    void clear();
    // True when the text was set from exactly these bytes.
    bool SetFrom(std::string_view bytes) const { return bytes.data() == m_from.data() && bytes.size() == m_from.size(); }

private:
    QChar LongAt(qsizetype i) const;
    // Reads the part of a long line holding [from, from + count).
    void Window(std::uint64_t from, std::uint64_t count) const;

    std::string_view m_from;
    std::string_view m_bytes; // into the store; dropped on every change of it
    QString m_wide;
    bool m_ascii = true;
    bool m_long = false;
    const LongTextStore* m_store = nullptr;
    std::size_t m_line = 0;
    std::uint64_t m_columns = 0;
    mutable QString m_window;              // the part of a long line read
    mutable std::uint64_t m_windowStart = 0; // the column it starts at
};

// Where a long text's lines wrap at a width: at blanks, and inside a word only
// when the word is longer than the row. Only lines that are asked about are
// laid out, and a very long line only as far as asked; every other line's
// number of rows is estimated from its length, and corrected when it is laid
// out. Rows are counted over the whole text with a Fenwick tree, so the view
// finds the row at a scroll position, and the position of a row, at once.
// A text read from a source (too big to measure every line) counts each line
// not yet laid out as one row, and its tree counts groups of lines, so it
// costs memory by the group.
class LongTextLayout {
public:
    explicit LongTextLayout(const LongTextStore& store);

    void SetFont(const QFont& font);
    // The width rows may fill, in pixels.
    void SetWidth(qreal width);
    qreal Width() const { return m_width; }
    // The text was set: every line is estimated again.
    void Reset();
    // The font or the width changed: every line wraps again.
    void Rewrap();
    // Lines [from, from + removed) became `inserted` lines.
    void LinesReplaced(std::size_t from, std::size_t removed, std::size_t inserted);

    // A row of a line: a line and the row within it.
    struct RowPlace {
        std::size_t Line = 0;
        std::size_t Row = 0;
        bool operator==(const RowPlace&) const = default;
        auto operator<=>(const RowPlace&) const = default;
    };
    // Columns of a row: from its first to one past its last character.
    struct Columns {
        std::size_t Start = 0;
        std::size_t End = 0;
    };
    // The row's columns; a row past the line's last is its last.
    Columns RowColumns(std::size_t line, std::size_t row);
    // Lays the line out whole; its exact number of rows.
    std::size_t RowCount(std::size_t line);
    // Whether the line has a row after `row` (lays out only as far as that).
    bool HasRowAfter(std::size_t line, std::size_t row);
    std::size_t RowOfColumn(std::size_t line, std::size_t column);
    // The row before or after, or the same one at either end of the text.
    RowPlace Next(RowPlace place);
    RowPlace Previous(RowPlace place);

    // Rows over the whole text, estimates included.
    std::int64_t TotalRows();
    std::int64_t RowIndex(RowPlace place);
    RowPlace RowAt(std::int64_t index);

    // The line as the view measures it (UTF-16).
    const LineText& Text(std::size_t line);
    // Pixels from the row's left edge to a column, and the column nearest a pixel.
    qreal XOf(std::size_t line, std::size_t row, std::size_t column);
    std::size_t ColumnAt(std::size_t line, std::size_t row, qreal x);
    // Where tabs stop, for the painter.
    qreal TabStop(qreal x) const;
    qreal Advance(const LineText& text, qsizetype at);

private:
    struct Wrapped {
        std::vector<std::uint32_t> Starts{0};
        bool Complete = false;
    };
    Wrapped& Laid(std::size_t line);
    // Lays out rows until the line has row `row` or a row starting after `column`.
    void Extend(std::size_t line, Wrapped& wrapped, std::size_t row, std::size_t column);
    std::size_t NextRowStart(const LineText& text, std::size_t start);
    std::uint32_t Estimate(std::size_t characters) const;
    void SetCount(std::size_t line, std::uint32_t rows);
    void BuildTree();
    void EnsureTotal();
    // A line's rows: exact once laid out, else estimated from its length.
    std::uint32_t RowsOf(std::size_t line) const;
    // Characters each row of a line too long to be read whole holds, 0 for
    // other lines: such a line breaks every so many characters, so any of
    // its rows is found without laying out the rows before it.
    std::uint64_t LongRow(std::size_t line);
    // Rows of the lines [from, to) of one group.
    std::int64_t RowsBetween(std::size_t from, std::size_t to) const;

    const LongTextStore& m_store;
    QFont m_font;
    qreal m_width = 1;
    qreal m_average = 1;
    qreal m_space = 1;
    std::vector<float> m_advances; // per UTF-16 unit, < 0 until measured

    std::size_t m_group = 1; // lines counted by each node of the tree
    std::size_t m_perRow = 1;                            // characters a row holds, estimated
    std::unordered_map<std::size_t, std::uint32_t> m_exact; // rows of the lines laid out
    std::int64_t m_total = 0;                            // rows of every line
    bool m_totalKnown = false;
    std::vector<std::int64_t> m_tree; // Fenwick tree over RowsOf, built when first needed
    bool m_treeBuilt = false;
    std::unordered_map<std::size_t, Wrapped> m_laid;

    // The last line converted, and the last long one, kept for the next question.
    std::size_t m_textLine = SIZE_MAX;
    LineText m_textCache;
    std::size_t m_longLine = SIZE_MAX;
    LineText m_longCache;
    std::size_t m_windowLine = SIZE_MAX;
    LineText m_windowCache;
};

} // namespace tarnwick
