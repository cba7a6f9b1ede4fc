#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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
    // lines (a run of plain ASCII, say); -1 otherwise. What the source read
    // to tell them it lets go itself.
    virtual std::int64_t Units(std::size_t first, std::size_t count) const
    {
        (void)first;
        (void)count;
        return -1;
    }
    // The UTF-16 units of a line too long to be read whole, told without
    // holding it; -1 for a line of ordinary length, which Line gives.
    virtual std::int64_t LongColumns(std::size_t index) const
    {
        (void)index;
        return -1;
    }
    // A part of such a line as UTF-8, from a character at or before
    // `column`, through `column + count` where the line goes that far;
    // `start` is set to the column the part begins at.
    virtual std::string LongPart(std::size_t index, std::uint64_t column, std::uint64_t count,
                                 std::uint64_t& start) const
    {
        (void)index;
        (void)column;
        (void)count;
        start = 0;
        return {};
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
