#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnwick {

// The lines of a text too big to hold as one string, given out one at a
// time by whoever reads them (a file mapped into memory, say). The lines may
// still be being found: LineCount grows until Complete is true, and the
// lines counted never change.
class LongTextSource {
public:
    virtual ~LongTextSource() = default;

    // Lines found so far, each with its end; all of them once Complete.
    virtual std::size_t LineCount() const = 0;
    virtual bool Complete() const = 0;
    // A line's text as UTF-8, without its end. The text stays readable until
    // about a thousand other lines were asked for; whoever keeps it longer
    // asks again and compares.
    virtual std::string_view Line(std::size_t index) const = 0;
    // The UTF-16 units of the lines [first, first + count), each line's end
    // counted as one, when the source can tell them without decoding the
    // lines (a run of plain ASCII, say); -1 otherwise.
    virtual std::int64_t Units(std::size_t first, std::size_t count) const
    {
        (void)first;
        (void)count;
        return -1;
    }
    // The lines [first, first + count) were read through (to count their
    // characters, say) and need not stay in memory; they read the same when
    // asked again, and text already given out stays readable.
    virtual void LetGo(std::size_t first, std::size_t count) const
    {
        (void)first;
        (void)count;
    }
};

} // namespace tarnwick
