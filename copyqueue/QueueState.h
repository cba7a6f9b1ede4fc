#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

// What the saved queue knows of one unfinished job: enough to show it again
// after the program ends, and to go on with its partial copy when nothing
// has changed meanwhile.
struct SavedJob {
    std::string Source;
    std::string Dest;
    bool Paused = false;
    // The source's size and modification time (nanoseconds since the epoch)
    // when its copy began; both 0 for a job that has not begun.
    std::uint64_t Size = 0;
    std::int64_t Modified = 0;
    // 1-based position of the next byte to copy into the partial copy.
    std::uint64_t Next = 1;
    // The partial copy's name beside the destination file, or empty.
    std::string Partial;
    bool operator==(const SavedJob&) const = default;
};

// The queue as text: a heading line, then one line per job in queue order,
// its fields separated by tabs, each escaped so that any path (tabs, line
// ends, bytes that are not UTF-8) comes back exactly.
std::string FormatQueue(const std::vector<SavedJob>& jobs);
// The jobs of a text FormatQueue wrote; a line that is not one is skipped,
// and a text that is not a queue gives none.
std::vector<SavedJob> ParseQueue(const std::string& text);

} // namespace tarnwick
