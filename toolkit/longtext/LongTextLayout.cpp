/*
 * Decides where each line of the store breaks into rows at the current font and width, doing the
 * work only for lines that are asked about. A line's row starts are found one row at a time by
 * NextRowStart and kept in m_laid. Extend records each line's count through SetCount: exact once
 * the line is done, and otherwise the rows known plus an estimate for the rest. Lines the store
 * reports as too long to read whole are cut every so many characters instead (LongRow), so any of
 * their rows is found by arithmetic. A change of font or width drops every laid-out line, while an
 * edit only shifts them.
 */
#include "toolkit/longtext/LongTextLayout.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarnwick {

namespace {

// A tab advances to the next multiple of eight space widths.
constexpr int TabWidth = 8;
// Lines longer than this keep their text between questions.
constexpr qsizetype LongLine = 4096;
// Lines laid out at most before the oldest are forgotten.
constexpr std::size_t LaidLimit = 4096;

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

// One slot for each of the 65536 UTF-16 units, -1 until that unit is measured with the current
// font.
LongTextLayout::LongTextLayout(const LongTextStore& store) : m_store(store), m_advances(65536, -1.0f) {}

void LongTextLayout::SetFont(const QFont& font)
{
    m_font = font;
    const QFontMetricsF metrics(font);
    // Widths measured with the old font no longer hold.
    m_advances.assign(65536, -1.0f);
    // Both are kept at least 1 pixel, since row estimates divide by the average and tab stops are
    // multiples of the space.
    m_average = std::max<qreal>(1, metrics.averageCharWidth());
    m_space = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char(' ')));
    Rewrap();
}

void LongTextLayout::SetWidth(qreal width)
{
    width = std::max<qreal>(1, width);
    // An unchanged width keeps everything laid out so far.
    if (width == m_width)
        return;
    m_width = width;
    Rewrap();
}

void LongTextLayout::Reset()
{
    Rewrap();
    // Cached line texts read the old text's bytes, so they are dropped too; SIZE_MAX marks a cache
    // that holds no line.
    m_textLine = m_longLine = m_windowLine = SIZE_MAX;
    m_textCache.clear();
    m_longCache.clear();
    m_windowCache.clear();
}

void LongTextLayout::Rewrap()
{
    // Estimated when first asked, so that a text set and a width set in
    // turn cost one pass over the lines.
    const auto perRow = std::max(1.0, std::floor(m_width / m_average));
    // Example: a width of 800 and an average of 7.5 give 106 characters a row; the cap keeps the
    // cast in range for a huge width.
    m_perRow = static_cast<std::size_t>(std::min(perRow, 1e12));
    // A text read from a source is counted 1024 lines to a tree node, and a text held whole one
    // line to a node.
    m_group = m_store.Source() ? 1024 : 1;
    // Counts and row starts all depend on the width, so all are dropped; the line texts do not
    // depend on it and stay.
    m_exact.clear();
    m_totalKnown = false;
    m_treeBuilt = false;
    m_tree.clear();
    m_laid.clear();
}

void LongTextLayout::LinesReplaced(std::size_t from, std::size_t removed, std::size_t inserted)
{
    // Lines after the edit move; the edited ones are laid out afresh.
    std::unordered_map<std::size_t, Wrapped> kept;
    for (auto& [line, wrapped] : m_laid) {
        if (line < from)
            kept.emplace(line, std::move(wrapped));
        else if (line >= from + removed)
            kept.emplace(line - removed + inserted, std::move(wrapped));
    }
    m_laid = std::move(kept);
    std::unordered_map<std::size_t, std::uint32_t> exact;
    for (const auto& [line, rows] : m_exact) {
        if (line < from)
            exact.emplace(line, rows);
        else if (line >= from + removed)
            exact.emplace(line - removed + inserted, rows);
    }
    m_exact = std::move(exact);
    // The store's lines changed, so cached texts are dropped even for lines outside the edit.
    m_textLine = m_longLine = m_windowLine = SIZE_MAX;
    m_textCache.clear();
    m_longCache.clear();
    m_windowCache.clear();
    m_totalKnown = false;
    m_treeBuilt = false;
}

std::uint32_t LongTextLayout::Estimate(std::size_t characters) const
{
    // Example: 200 characters at an average of 8 pixels in a width of 800 give 2 rows; an empty
    // line still counts 1, and the cap keeps the count within 32 bits.
    const double rows = std::ceil(static_cast<double>(characters) * m_average / m_width);
    return static_cast<std::uint32_t>(std::clamp(rows, 1.0, 1e9));
}

const LineText& LongTextLayout::Text(std::size_t line)
{
    // A line the store reports as too long (columns of 0 or more) is read a window at a time; its
    // cache is set anew only when another such line is asked for.
    if (const std::int64_t columns = m_store.LongColumns(line); columns >= 0) {
        if (line != m_windowLine) {
            m_windowLine = line;
            m_windowCache.SetLong(m_store, line, static_cast<std::uint64_t>(columns));
        }
        return m_windowCache;
    }
    // Without a source, the line number alone finds a cached line; with one, the bytes are
    // compared by place and size below.
    if (!m_store.Source()) {
        if (line == m_longLine)
            return m_longCache;
        if (line == m_textLine)
            return m_textCache;
    }
    const std::string_view text = m_store.Line(line);
    // A source's line may have been read again elsewhere since.
    if (line == m_longLine && m_longCache.SetFrom(text))
        return m_longCache;
    if (line == m_textLine && m_textCache.SetFrom(text))
        return m_textCache;
    // Lines over 4096 bytes get a cache of their own, so converting short lines does not push them
    // out.
    if (text.size() > static_cast<std::size_t>(LongLine)) {
        m_longLine = line;
        m_longCache.Set(text);
        return m_longCache;
    }
    m_textLine = line;
    m_textCache.Set(text);
    return m_textCache;
}

qreal LongTextLayout::TabStop(qreal x) const
{
    const qreal tab = m_space * TabWidth;
    // Gives the next multiple of the tab width strictly past x: with a space of 8 the tab is 64,
    // so x = 10 goes to 64 and x = 64 to 128; the 1e-6 sends an x a rounding error short of a stop
    // on past that stop.
    return (std::floor(x / tab + 1e-6) + 1) * tab;
}

qreal LongTextLayout::Advance(const LineText& text, qsizetype at)
{
    const char16_t unit = text.at(at).unicode();
    // A surrogate pair is measured as one character on its high half, and its low half takes no
    // room, so the pair's width counts once; pairs are measured each time, not cached.
    if (QChar::isHighSurrogate(unit) && at + 1 < text.size() && QChar::isLowSurrogate(text.at(at + 1).unicode()))
        return QFontMetricsF(m_font).horizontalAdvance(text.mid(at, 2));
    if (QChar::isLowSurrogate(unit) && at > 0 && QChar::isHighSurrogate(text.at(at - 1).unicode()))
        return 0;
    // Any other unit is measured once per font and looked up after that.
    float& known = m_advances[unit];
    if (known < 0)
        known = static_cast<float>(QFontMetricsF(m_font).horizontalAdvance(QChar(unit)));
    return known;
}

std::size_t LongTextLayout::NextRowStart(const LineText& text, std::size_t start)
{
    const auto size = static_cast<std::size_t>(text.size());
    // Characters that take no room (NUL, say) still count a pixel each, so a
    // run of them wraps like any other instead of making a row of megabytes.
    const auto most = static_cast<std::size_t>(std::max<qreal>(1, m_width));
    qreal x = 0;
    std::size_t afterBlanks = 0; // where the row may break, after a run of blanks
    for (std::size_t at = start; at < size; ++at) {
        const QChar c = text.at(static_cast<qsizetype>(at));
        if (at - start >= most)
            return afterBlanks > start ? afterBlanks : at;
        if (IsBlank(c)) {
            // Blanks never push the row past its edge; they hang at its end.
            x = c == QLatin1Char('\t') ? TabStop(x) : x + Advance(text, static_cast<qsizetype>(at));
            afterBlanks = at + 1;
            continue;
        }
        const qreal advance = Advance(text, static_cast<qsizetype>(at));
        // The first character of a row always stays on it, however wide, so each row holds at
        // least one and the layout moves on.
        if (x + advance > m_width && at > start) {
            if (afterBlanks > start)
                return afterBlanks;
            // A word longer than the row; never split a surrogate pair.
            if (c.isLowSurrogate() && at - 1 > start)
                return at - 1;
            return at;
        }
        x += advance;
    }
    // Everything left fits, so the line ends on this row.
    return size;
}

LongTextLayout::Wrapped& LongTextLayout::Laid(std::size_t line)
{
    auto found = m_laid.find(line);
    if (found != m_laid.end())
        return found->second;
    // A full cache is emptied whole, and references returned by earlier calls no longer hold.
    if (m_laid.size() >= LaidLimit)
        m_laid.clear();
    return m_laid[line];
}

void LongTextLayout::Extend(std::size_t line, Wrapped& wrapped, std::size_t row, std::size_t column)
{
    if (wrapped.Complete)
        return;
    const LineText& text = Text(line);
    const auto size = static_cast<std::size_t>(text.size());
    // Starts begins as {0} and holds every row start found, so Starts.size() - 1 is the last row
    // begun; the loop stops once row `row` has a known end, a row starts past `column`, or the
    // line is done.
    while (!wrapped.Complete
           && (wrapped.Starts.size() - 1 <= row || (column > 0 && wrapped.Starts.back() <= column))) {
        const std::size_t next = NextRowStart(text, wrapped.Starts.back());
        if (next >= size)
            wrapped.Complete = true;
        else
            wrapped.Starts.push_back(static_cast<std::uint32_t>(next));
    }
    const std::size_t known = wrapped.Starts.size();
    // Example: Starts {0, 800, 1600} on a 10000-character line not yet done means two closed rows
    // plus an estimate for the 8400 characters from 1600 on; at an average of 8 in a width of 800
    // that is 2 + 84 = 86.
    SetCount(line, static_cast<std::uint32_t>(wrapped.Complete ? known
                                                               : known - 1 + Estimate(size - wrapped.Starts.back())));
}

std::uint64_t LongTextLayout::LongRow(std::size_t line)
{
    const std::int64_t columns = m_store.LongColumns(line);
    if (columns < 0)
        return 0;
    // As many characters as fit the width on the average, and never so few
    // that the rows outnumber what a row count holds.
    constexpr std::uint64_t MostRows = 1'000'000'000;
    const auto total = static_cast<std::uint64_t>(columns);
    // Example: 5,000,000 columns at 100 characters a row give 50,000 rows; only past 100 billion
    // columns does the third term raise the row size, keeping the count within 1e9.
    const std::uint64_t perRow = std::max<std::uint64_t>({1, m_perRow, (total + MostRows - 1) / MostRows});
    SetCount(line, static_cast<std::uint32_t>(std::max<std::uint64_t>(1, (total + perRow - 1) / perRow)));
    // A return of 0 tells callers the line is an ordinary one.
    return perRow;
}

LongTextLayout::Columns LongTextLayout::RowColumns(std::size_t line, std::size_t row)
{
    if (const std::uint64_t perRow = LongRow(line)) {
        const auto columns = static_cast<std::uint64_t>(m_store.LongColumns(line));
        const std::uint64_t rows = std::max<std::uint64_t>(1, (columns + perRow - 1) / perRow);
        // Rows past the last clamp to it: with 250 columns at 100 a row, row 2 and row 5 both give
        // [200, 250).
        const std::uint64_t start = std::min<std::uint64_t>(row, rows - 1) * perRow;
        return {static_cast<std::size_t>(start), static_cast<std::size_t>(std::min(columns, start + perRow))};
    }
    Wrapped& wrapped = Laid(line);
    Extend(line, wrapped, row, 0);
    row = std::min(row, wrapped.Starts.size() - 1);
    const std::size_t start = wrapped.Starts[row];
    // The last row ends at the line's end, since Starts holds only where rows begin.
    const std::size_t end = row + 1 < wrapped.Starts.size() ? wrapped.Starts[row + 1]
                                                            : static_cast<std::size_t>(Text(line).size());
    return {start, end};
}

std::size_t LongTextLayout::RowCount(std::size_t line)
{
    if (const std::uint64_t perRow = LongRow(line))
        return static_cast<std::size_t>(
            std::max<std::uint64_t>(1, (static_cast<std::uint64_t>(m_store.LongColumns(line)) + perRow - 1) / perRow));
    Wrapped& wrapped = Laid(line);
    // SIZE_MAX asks for a row that never comes, so the whole line is laid out and the count is
    // exact.
    Extend(line, wrapped, SIZE_MAX, 0);
    return wrapped.Starts.size();
}

bool LongTextLayout::HasRowAfter(std::size_t line, std::size_t row)
{
    if (LongRow(line))
        return row + 1 < RowCount(line);
    Wrapped& wrapped = Laid(line);
    // Rows are laid out only up to the one after `row`.
    Extend(line, wrapped, row, 0);
    return row + 1 < wrapped.Starts.size();
}

std::size_t LongTextLayout::RowOfColumn(std::size_t line, std::size_t column)
{
    if (const std::uint64_t perRow = LongRow(line))
        return std::min(column / perRow, RowCount(line) - 1);
    Wrapped& wrapped = Laid(line);
    Extend(line, wrapped, 0, column);
    // The row is the last one starting at or before the column: with starts {0, 80, 160}, column
    // 80 is row 1 and column 79 is row 0.
    const auto after = std::upper_bound(wrapped.Starts.begin(), wrapped.Starts.end(), column);
    return static_cast<std::size_t>(after - wrapped.Starts.begin()) - 1;
}

LongTextLayout::RowPlace LongTextLayout::Next(RowPlace place)
{
    if (HasRowAfter(place.Line, place.Row))
        return {place.Line, place.Row + 1};
    if (place.Line + 1 < m_store.LineCount())
        return {place.Line + 1, 0};
    return place;
}

LongTextLayout::RowPlace LongTextLayout::Previous(RowPlace place)
{
    if (place.Row > 0)
        return {place.Line, place.Row - 1};
    // Stepping back onto a line lays that line out whole to find its last row.
    if (place.Line > 0)
        return {place.Line - 1, RowCount(place.Line - 1) - 1};
    return place;
}

qreal LongTextLayout::XOf(std::size_t line, std::size_t row, std::size_t column)
{
    const Columns columns = RowColumns(line, row);
    const LineText& text = Text(line);
    qreal x = 0;
    // A column beyond the row counts only up to the row's end; tabs stop relative to the row's
    // left edge.
    const std::size_t end = std::min(column, columns.End);
    for (std::size_t at = columns.Start; at < end; ++at) {
        if (text.at(static_cast<qsizetype>(at)) == QLatin1Char('\t'))
            x = TabStop(x);
        else
            x += Advance(text, static_cast<qsizetype>(at));
    }
    return x;
}

std::size_t LongTextLayout::ColumnAt(std::size_t line, std::size_t row, qreal x)
{
    const Columns columns = RowColumns(line, row);
    const LineText& text = Text(line);
    // A row that wraps keeps the caret before its last character, so that
    // the caret stays on the row it was put on.
    const bool last = columns.End == static_cast<std::size_t>(text.size());
    const std::size_t limit = last || columns.End == columns.Start ? columns.End : columns.End - 1;
    qreal left = 0;
    // Returns the first character whose middle lies right of x: at 8 pixels a character, x = 13
    // passes the middles at 4 and 12 and stops at 20, giving column 2; an x left of the row gives
    // its start, and one past its end gives the limit.
    for (std::size_t at = columns.Start; at < limit; ++at) {
        const qreal right = text.at(static_cast<qsizetype>(at)) == QLatin1Char('\t')
                                ? TabStop(left)
                                : left + Advance(text, static_cast<qsizetype>(at));
        if (x < (left + right) / 2)
            return at;
        left = right;
    }
    return limit;
}

} // namespace tarnwick
