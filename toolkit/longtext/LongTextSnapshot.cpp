// The lines of a text read whole, taken as they stand for a reader on
// another thread, and compared with the text as it stands later.
#include "toolkit/longtext/LongTextStore.h"

namespace tarnwick {

std::string_view LongTextStore::Snapshot::Line(std::size_t index) const
{
    const Span& span = m_lines.at(index);
    const std::string& store = span.Edited ? m_edits : *m_text;
    return std::string_view(store).substr(span.Start, span.Length);
}

std::vector<std::string_view> LongTextStore::Snapshot::Lines() const
{
    std::vector<std::string_view> lines;
    lines.reserve(m_lines.size());
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        lines.push_back(Line(i));
    return lines;
}

std::shared_ptr<const LongTextStore::Snapshot> LongTextStore::TakeSnapshot() const
{
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->m_text = m_text;
    snapshot->m_edits = m_edits;
    snapshot->m_lines = m_lines;
    return snapshot;
}

bool LongTextStore::SameLinesAs(const Snapshot* then) const
{
    if (m_source)
        return SameAsSource();
    if (then) {
        if (then->m_text != m_text || then->m_lines.size() != m_lines.size())
            return false;
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            const Span& now = m_lines[i];
            const Span& before = then->m_lines[i];
            // The same place holds the same bytes: the text as set never
            // changes and the edits are only added to.
            if (now.Start == before.Start && now.Edited == before.Edited && now.Length == before.Length)
                continue;
            if (Line(i) != then->Line(i))
                return false;
        }
        return true;
    }
    // The lines as set follow one another in the text as set: a line not
    // edited is one of them, in its place when it starts where the lines
    // before end; an edited line is compared with the line in its place.
    const std::string& set = *m_text;
    std::size_t expected = 0;
    for (const Span& span : m_lines) {
        const std::size_t after = expected + span.Length;
        if (after > set.size())
            return false;
        if (!span.Edited) {
            if (span.Start != expected)
                return false;
        } else if ((after < set.size() && set[after] != '\n')
                   || std::string_view(set).substr(expected, span.Length)
                          != std::string_view(m_edits).substr(span.Start, span.Length)) {
            return false;
        }
        expected = after + 1;
    }
    return expected == set.size() + 1;
}

} // namespace tarnwick
