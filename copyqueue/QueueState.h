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
    // The volumes the job was queued for (see VolumeIdentity): of the
    // source's drive and of the destination's; empty when not known.
    std::string SourceVolume;
    std::string DestVolume;
    bool operator==(const SavedJob&) const = default;
};

// The queue as text: a heading line, then one line per job in queue order,
// its fields separated by tabs, each escaped so that any path (tabs, line
// ends, bytes that are not UTF-8) comes back exactly.
std::string FormatQueue(const std::vector<SavedJob>& jobs);
// What the text of a saved queue gave: the jobs that could be read, and how
// much could not.
struct QueueRead {
    std::vector<SavedJob> Jobs;
    // False when the text does not start as a queue this program writes (an
    // unknown version, or not a queue at all): none of it is read.
    bool Known = true;
    // Lines that are not jobs: cut short, or holding what no job holds.
    std::size_t Unread = 0;
    bool Whole() const { return Known && Unread == 0; }
};
QueueRead ReadQueue(const std::string& text);
// The jobs ReadQueue reads.
std::vector<SavedJob> ParseQueue(const std::string& text);

} // namespace tarnwick
