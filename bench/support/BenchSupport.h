#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace tarnwick::bench {

// The middle value of the runs (the mean of the middle two for an even count).
template <typename T>
T Median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Copies `file` into `folder` with cp; true when cp succeeded.
bool RunCp(const std::string& file, const std::string& folder);

// Times one copy in seconds; the copy `copied` is removed and the disk synced
// outside the timing, so every run starts alike. A failed copy ends the run.
// Seconds `copy` takes; a copy that fails ends the benchmark.
double TimeCall(const std::function<bool()>& copy);
double TimeCopy(const std::function<bool()>& copy, const std::string& copied);

} // namespace tarnwick::bench
