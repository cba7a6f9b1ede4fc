/*
 * Wraps the lines of a LongTextStore into rows that fit a width in pixels, and maps between rows,
 * columns and x positions. Row counts start as estimates (from a line's bytes, or one row per line
 * when the store has a source) and become exact in m_exact as Extend lays lines out on demand,
 * keeping each line's row starts in m_laid. A Fenwick tree over groups of lines (1024 with a
 * source, 1 without) turns a line into the index of its first row and back; SetCount keeps the
 * tree and m_total current. Font or width changes go through Rewrap, which drops everything laid
 * out, and edits must be reported through LinesReplaced so cached lines and counts move with the
 * lines after them.
 */
#include "toolkit/LongTextLayout.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarnwick {

namespace {

// Tab stops fall every eight space widths, measured from a row's start.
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

// m_advances holds one width per UTF-16 unit, with -1 meaning not yet measured.
LongTextLayout::LongTextLayout(const LongTextStore& store) : m_store(store), m_advances(65536, -1.0f) {}

void LongTextLayout::SetFont(const QFont& font)
{
    m_font = font;
    const QFontMetricsF metrics(font);
    // Widths measured with the old font no longer hold; the average and space widths are kept at
    // least 1 so divisions in Rewrap, Estimate and TabStop stay finite.
    m_advances.assign(65536, -1.0f);
    m_average = std::max<qreal>(1, metrics.averageCharWidth());
    m_space = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char(' ')));
    Rewrap();
}

void LongTextLayout::SetWidth(qreal width)
{
    width = std::max<qreal>(1, width);
    // An unchanged width keeps the laid-out rows, so repeated resizes to the same width cost
    // nothing.
    if (width == m_width)
        return;
    m_width = width;
    Rewrap();
}

void LongTextLayout::Reset()
{
    Rewrap();
    // Unlike Rewrap alone, this also forgets the two cached line texts, whose line numbers may now
    // name other text.
    m_textLine = m_longLine = SIZE_MAX;
    m_textCache.clear();
    m_longCache.clear();
}

void LongTextLayout::Rewrap()
{
    // Estimated when first asked, so that a text set and a width set in
    // turn cost one pass over the lines.
    const auto perRow = std::max(1.0, std::floor(m_width / m_average));
    // For example, a width of 700 with an average width of 7 gives 100 characters per row; the cap
    // keeps the cast in range for an extreme width.
    m_perRow = static_cast<std::size_t>(std::min(perRow, 1e12));
    // With a source, lines are counted in groups of 1024 and a line not yet laid out counts as one
    // row, so nothing walks the lines' bytes; without one, each line is its own group and its rows
    // are estimated from its bytes.
    m_group = m_store.Source() ? 1024 : 1;
    m_exact.clear();
    m_totalKnown = false;
    m_treeBuilt = false;
    m_tree.clear();
    m_laid.clear();
}

std::uint32_t LongTextLayout::RowsOf(std::size_t line) const
{
    if (!m_exact.empty()) {
        const auto found = m_exact.find(line);
        if (found != m_exact.end())
            return found->second;
    }
    if (m_store.Source())
        return 1;
    // An exact count from layout wins; otherwise, for example, 250 bytes at 100 per row give 3
    // rows, capped at a billion to fit 32 bits.
    const std::size_t bytes = m_store.LineBytes(line);
    if (bytes <= m_perRow)
        return 1;
    return static_cast<std::uint32_t>(std::min<std::size_t>((bytes + m_perRow - 1) / m_perRow, 1'000'000'000));
}

void LongTextLayout::EnsureTotal()
{
    if (m_totalKnown)
        return;
    // With a source, every line counts one row except those with exact counts, so only the exact
    // map is walked, not the lines.
    if (m_store.Source()) {
        auto total = static_cast<std::int64_t>(m_store.LineCount());
        for (const auto& [line, rows] : m_exact)
            total += static_cast<std::int64_t>(rows) - 1;
        m_total = total;
        m_totalKnown = true;
        return;
    }
    std::int64_t total = 0;
    for (std::size_t i = 0, count = m_store.LineCount(); i < count; ++i)
        total += RowsOf(i);
    m_total = total;
    m_totalKnown = true;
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
    // Cached texts are keyed by line number, so any of them may now name another line; the total
    // and the tree are rebuilt on next use.
    m_textLine = m_longLine = SIZE_MAX;
    m_textCache.clear();
    m_longCache.clear();
    m_totalKnown = false;
    m_treeBuilt = false;
}

std::uint32_t LongTextLayout::Estimate(std::size_t characters) const
{
    // For example, 840 characters at an average width of 7 in a width of 700 give 9 rows; any line
    // counts at least one row.
    const double rows = std::ceil(static_cast<double>(characters) * m_average / m_width);
    return static_cast<std::uint32_t>(std::clamp(rows, 1.0, 1e9));
}

const LineText& LongTextLayout::Text(std::size_t line)
{
    // Without a source, the two caches hold as long as their line numbers do, because edits go
    // through LinesReplaced or Reset; with a source, the line is fetched again, since text it gave
    // out stays readable only for a while.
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
    // The two slots are separate so that a long line and one short line can be held at once; each
    // slot keeps only its latest line.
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
    // Gives the next stop strictly after x; the 1e-6 makes an x that rounding left just under a
    // stop count as on it. With a space of 7 the tab is 56: x 30 goes to 56, while x 56 and x
    // 55.9999999 go to 112.
    return (std::floor(x / tab + 1e-6) + 1) * tab;
}

qreal LongTextLayout::Advance(const LineText& text, qsizetype at)
{
    const char16_t unit = text.at(at).unicode();
    // The high unit of a surrogate pair carries the pair's whole width and its low unit none, so
    // summing units from a row's start counts the pair once; every other unit is measured alone
    // and cached by its value.
    if (QChar::isHighSurrogate(unit) && at + 1 < text.size() && QChar::isLowSurrogate(text.at(at + 1).unicode()))
        return QFontMetricsF(m_font).horizontalAdvance(text.mid(at, 2));
    if (QChar::isLowSurrogate(unit) && at > 0 && QChar::isHighSurrogate(text.at(at - 1).unicode()))
        return 0;
    float& known = m_advances[unit];
    if (known < 0)
        known = static_cast<float>(QFontMetricsF(m_font).horizontalAdvance(QChar(unit)));
    return known;
}

// Returns the column where the next row begins, or the line's size when the rest fits; each row
// takes at least one unit, so layout always moves on. For example, at width 30 with every unit 10
// wide, "ab cd" breaks after the blank at 3, giving the rows "ab " and "cd".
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
        // This cap is checked before blanks too, so a long run of blanks also ends its row.
        if (at - start >= most)
            return afterBlanks > start ? afterBlanks : at;
        if (IsBlank(c)) {
            // Blanks never push the row past its edge; they hang at its end.
            x = c == QLatin1Char('\t') ? TabStop(x) : x + Advance(text, static_cast<qsizetype>(at));
            afterBlanks = at + 1;
            continue;
        }
        const qreal advance = Advance(text, static_cast<qsizetype>(at));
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
    return size;
}

LongTextLayout::Wrapped& LongTextLayout::Laid(std::size_t line)
{
    auto found = m_laid.find(line);
    if (found != m_laid.end())
        return found->second;
    // The cache is dropped whole; a reference from an earlier call must not be kept across another
    // call that may clear it.
    if (m_laid.size() >= LaidLimit)
        m_laid.clear();
    return m_laid[line];
}

// Lays rows out only as far as asked: until row `row` has a known end, or, for a column above 0,
// until some row starts after that column, or until the line ends. Starts must already hold the
// first row's start.
void LongTextLayout::Extend(std::size_t line, Wrapped& wrapped, std::size_t row, std::size_t column)
{
    if (wrapped.Complete)
        return;
    const LineText& text = Text(line);
    const auto size = static_cast<std::size_t>(text.size());
    while (!wrapped.Complete
           && (wrapped.Starts.size() - 1 <= row || (column > 0 && wrapped.Starts.back() <= column))) {
        const std::size_t next = NextRowStart(text, wrapped.Starts.back());
        if (next >= size)
            wrapped.Complete = true;
        else
            wrapped.Starts.push_back(static_cast<std::uint32_t>(next));
    }
    const std::size_t known = wrapped.Starts.size();
    // An incomplete line counts its known rows plus an estimate for the rest; for example, Starts
    // {0, 80, 160} in a 1000-unit line give 2 + Estimate(840).
    SetCount(line, static_cast<std::uint32_t>(wrapped.Complete ? known
                                                               : known - 1 + Estimate(size - wrapped.Starts.back())));
}

void LongTextLayout::SetCount(std::size_t line, std::uint32_t rows)
{
    // An unchanged count touches nothing; a change shifts the known total and every tree node that
    // covers the line's group.
    const std::uint32_t before = RowsOf(line);
    if (rows == before)
        return;
    m_exact[line] = rows;
    const std::int64_t change = static_cast<std::int64_t>(rows) - static_cast<std::int64_t>(before);
    if (m_totalKnown)
        m_total += change;
    if (!m_treeBuilt)
        return;
    // ~i + 1 is -i in two's complement, so i & (~i + 1) is the lowest set bit of i, the Fenwick
    // step to the next node covering this group.
    for (std::size_t i = line / m_group + 1; i < m_tree.size(); i += i & (~i + 1))
        m_tree[i] += change;
}

std::int64_t LongTextLayout::RowsBetween(std::size_t from, std::size_t to) const
{
    // With groups of one line, RowIndex asks only for the empty range [line, line), so at most one
    // line is ever counted here.
    if (m_group == 1)
        return from < to ? RowsOf(from) : 0;
    // Lines not laid out count one row each.
    auto rows = static_cast<std::int64_t>(to - from);
    // Walks whichever is shorter, the exact map or the range; for example, 3 exact lines against a
    // range of 1000 walks the map.
    if (m_exact.size() < to - from) {
        for (const auto& [line, exact] : m_exact)
            if (line >= from && line < to)
                rows += static_cast<std::int64_t>(exact) - 1;
    } else {
        for (std::size_t line = from; line < to; ++line)
            rows += static_cast<std::int64_t>(RowsOf(line)) - 1;
    }
    return rows;
}

void LongTextLayout::BuildTree()
{
    if (m_treeBuilt)
        return;
    // For example, 2500 lines in groups of 1024 make 3 groups, counting 1024, 1024 and 452 rows
    // before exact counts are added.
    const std::size_t lines = m_store.LineCount();
    const std::size_t count = (lines + m_group - 1) / m_group;
    m_tree.assign(count + 1, 0);
    if (m_group > 1) {
        for (std::size_t i = 1; i <= count; ++i)
            m_tree[i] = static_cast<std::int64_t>(std::min(lines, i * m_group) - (i - 1) * m_group);
        for (const auto& [line, rows] : m_exact)
            if (line < lines)
                m_tree[line / m_group + 1] += static_cast<std::int64_t>(rows) - 1;
    }
    // Builds the tree in one pass: each node, once complete, adds itself into its parent i +
    // lowbit(i), so node i ends up holding the rows of groups (i - lowbit(i), i].
    for (std::size_t i = 1; i <= count; ++i) {
        if (m_group == 1)
            m_tree[i] += RowsOf(i - 1);
        const std::size_t parent = i + (i & (~i + 1));
        if (parent <= count)
            m_tree[parent] += m_tree[i];
    }
    m_treeBuilt = true;
}

LongTextLayout::Columns LongTextLayout::RowColumns(std::size_t line, std::size_t row)
{
    Wrapped& wrapped = Laid(line);
    Extend(line, wrapped, row, 0);
    // Asking past the last row gives the last row.
    row = std::min(row, wrapped.Starts.size() - 1);
    const std::size_t start = wrapped.Starts[row];
    const std::size_t end = row + 1 < wrapped.Starts.size() ? wrapped.Starts[row + 1]
                                                            : static_cast<std::size_t>(Text(line).size());
    return {start, end};
}

std::size_t LongTextLayout::RowCount(std::size_t line)
{
    Wrapped& wrapped = Laid(line);
    Extend(line, wrapped, SIZE_MAX, 0);
    return wrapped.Starts.size();
}

bool LongTextLayout::HasRowAfter(std::size_t line, std::size_t row)
{
    Wrapped& wrapped = Laid(line);
    Extend(line, wrapped, row, 0);
    return row + 1 < wrapped.Starts.size();
}

std::size_t LongTextLayout::RowOfColumn(std::size_t line, std::size_t column)
{
    Wrapped& wrapped = Laid(line);
    Extend(line, wrapped, 0, column);
    // For example, Starts {0, 80, 160} and column 80 give row 1: a column at a row's start belongs
    // to the row it starts.
    const auto after = std::upper_bound(wrapped.Starts.begin(), wrapped.Starts.end(), column);
    return static_cast<std::size_t>(after - wrapped.Starts.begin()) - 1;
}

LongTextLayout::RowPlace LongTextLayout::Next(RowPlace place)
{
    if (HasRowAfter(place.Line, place.Row))
        return {place.Line, place.Row + 1};
    if (place.Line + 1 < m_store.LineCount())
        return {place.Line + 1, 0};
    // At the last row of the last line the place stays as it is; Previous does the same at the
    // first row.
    return place;
}

LongTextLayout::RowPlace LongTextLayout::Previous(RowPlace place)
{
    if (place.Row > 0)
        return {place.Line, place.Row - 1};
    // Lays out the whole line above to find its last row.
    if (place.Line > 0)
        return {place.Line - 1, RowCount(place.Line - 1) - 1};
    return place;
}

std::int64_t LongTextLayout::TotalRows()
{
    EnsureTotal();
    return m_total;
}

std::int64_t LongTextLayout::RowIndex(RowPlace place)
{
    // The first line's rows need no count of the lines above.
    if (place.Line == 0)
        return static_cast<std::int64_t>(place.Row);
    BuildTree();
    // A line past the end counts as the end, giving the rows of all lines before it.
    const std::size_t line = std::min(place.Line, m_store.LineCount());
    std::int64_t sum = 0;
    for (std::size_t i = line / m_group; i > 0; i -= i & (~i + 1))
        sum += m_tree[i];
    sum += RowsBetween(line / m_group * m_group, line);
    return sum + static_cast<std::int64_t>(place.Row);
}

LongTextLayout::RowPlace LongTextLayout::RowAt(std::int64_t index)
{
    BuildTree();
    const std::size_t count = m_store.LineCount();
    const std::size_t groups = m_tree.size() - 1;
    std::size_t group = 0;
    std::size_t step = 1;
    // Descends the tree from its highest power of two to find how many whole groups fit before the
    // index, leaving in `left` the rows still to go.
    while (step * 2 <= groups)
        step *= 2;
    // A negative index counts as the first row.
    std::int64_t left = std::max<std::int64_t>(0, index);
    for (; step > 0; step /= 2) {
        if (group + step <= groups && m_tree[group + step] <= left) {
            group += step;
            left -= m_tree[group];
        }
    }
    // Then line by line inside the group.
    std::size_t line = group * m_group;
    // With groups of one line, the group found is already the line.
    for (; line < count && line < (group + 1) * m_group && m_group > 1; ++line) {
        const std::int64_t rows = RowsOf(line);
        if (rows > left)
            break;
        left -= rows;
    }
    // An index past the last row gives the last row of the last line, which needs the store to
    // hold at least one line.
    if (line >= count)
        return {count - 1, RowCount(count - 1) - 1};
    Wrapped& wrapped = Laid(line);
    // The line's row count may be an estimate, so the row found is clamped to the rows actually
    // laid out.
    Extend(line, wrapped, static_cast<std::size_t>(left), 0);
    return {line, std::min(static_cast<std::size_t>(left), wrapped.Starts.size() - 1)};
}

qreal LongTextLayout::XOf(std::size_t line, std::size_t row, std::size_t column)
{
    const Columns columns = RowColumns(line, row);
    const LineText& text = Text(line);
    // x is measured from the row's start, so tab stops restart on each wrapped row.
    qreal x = 0;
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
    for (std::size_t at = columns.Start; at < limit; ++at) {
        const qreal right = text.at(static_cast<qsizetype>(at)) == QLatin1Char('\t')
                                ? TabStop(left)
                                : left + Advance(text, static_cast<qsizetype>(at));
        // Rounds to the nearer edge of a unit: with units 10 wide, x 14 falls before 15, the
        // midpoint of the second unit, and gives column 1.
        if (x < (left + right) / 2)
            return at;
        left = right;
    }
    return limit;
}

} // namespace tarnwick
