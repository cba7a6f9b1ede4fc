// How many rows a long text's lines take, counted over the whole text with
// a Fenwick tree: by line for a text held whole, by groups of lines for a
// text read from a source.
#include "toolkit/longtext/LongTextLayout.h"

#include <algorithm>

namespace tarnwick {

// A laid-out line's count from m_exact comes first. A source line that is not laid out counts as
// one row. A line of a text held whole counts its bytes over m_perRow, rounded up and capped at
// 1e9; for example, 250 bytes at 100 per row give 3 rows.
std::uint32_t LongTextLayout::RowsOf(std::size_t line) const
{
    if (!m_exact.empty()) {
        const auto found = m_exact.find(line);
        if (found != m_exact.end())
            return found->second;
    }
    if (m_store.Source())
        return 1;
    const std::size_t bytes = m_store.LineBytes(line);
    if (bytes <= m_perRow)
        return 1;
    return static_cast<std::uint32_t>(std::min<std::size_t>((bytes + m_perRow - 1) / m_perRow, 1'000'000'000));
}

void LongTextLayout::EnsureTotal()
{
    if (m_totalKnown)
        return;
    // For a source, every line counts one row, and each laid-out line adds its rows beyond one.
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

void LongTextLayout::SetCount(std::size_t line, std::uint32_t rows)
{
    const std::uint32_t before = RowsOf(line);
    if (rows == before)
        return;
    m_exact[line] = rows;
    const std::int64_t change = static_cast<std::int64_t>(rows) - static_cast<std::int64_t>(before);
    if (m_totalKnown)
        m_total += change;
    if (!m_treeBuilt)
        return;
    // Fenwick update along the node path of the line's group, indexed from 1. Since ~i + 1 is -i,
    // i & (~i + 1) is i's lowest set bit.
    for (std::size_t i = line / m_group + 1; i < m_tree.size(); i += i & (~i + 1))
        m_tree[i] += change;
}

// Gives the rows of lines [from, to) within one group; with groups of one line, the range holds at
// most that one line.
std::int64_t LongTextLayout::RowsBetween(std::size_t from, std::size_t to) const
{
    if (m_group == 1)
        return from < to ? RowsOf(from) : 0;
    // Lines not laid out count one row each.
    auto rows = static_cast<std::int64_t>(to - from);
    // Walks m_exact or the range, whichever is shorter. Both give the same sum as long as lines
    // not laid out count one row, which is what RowsOf gives for a source.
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
    // One pass is enough: node i is final when reached, since its children have smaller indexes,
    // and is then added to its parent.
    for (std::size_t i = 1; i <= count; ++i) {
        if (m_group == 1)
            m_tree[i] += RowsOf(i - 1);
        const std::size_t parent = i + (i & (~i + 1));
        if (parent <= count)
            m_tree[parent] += m_tree[i];
    }
    m_treeBuilt = true;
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
    // Fenwick descent: starting from the highest power of two not above the group count, a step is
    // taken while the prefix stays at or below the index. It ends on the last group whose rows
    // begin at or before that index.
    while (step * 2 <= groups)
        step *= 2;
    std::int64_t left = std::max<std::int64_t>(0, index);
    for (; step > 0; step /= 2) {
        if (group + step <= groups && m_tree[group + step] <= left) {
            group += step;
            left -= m_tree[group];
        }
    }
    // Then line by line inside the group.
    std::size_t line = group * m_group;
    // With groups of one line, the descent already stands on the line.
    for (; line < count && line < (group + 1) * m_group && m_group > 1; ++line) {
        const std::int64_t rows = RowsOf(line);
        if (rows > left)
            break;
        left -= rows;
    }
    // An index past the last row gives the last row of the last line.
    if (line >= count)
        return {count - 1, RowCount(count - 1) - 1};
    Wrapped& wrapped = Laid(line);
    Extend(line, wrapped, static_cast<std::size_t>(left), 0);
    // The line is laid out and Extend is called for row `left`. The row returned is capped at the
    // last entry of Starts.
    return {line, std::min(static_cast<std::size_t>(left), wrapped.Starts.size() - 1)};
}

} // namespace tarnwick
