#include "viewer/TextFile.h"

#include <cstdint>

namespace tarnwick {

namespace {

// Beyond this many lines added or removed between the common head and tail,
// the lines there are paired by position instead (a diff that large would
// take more time and memory than a save should).
constexpr std::int64_t MostEdits = 1500;
// Nor more than this many line comparisons (a text of many equal lines can
// make each diagonal long): a save stays well under a second.
constexpr std::int64_t MostComparisons = 50'000'000;

// Myers' greedy diff of a[0, n) against b[0, m): marks each b line that is
// an a line in `match` (offset by `base`). False when more than MostEdits
// edits would be needed.
bool Diff(const std::uint32_t* a, std::int64_t n, const std::uint32_t* b, std::int64_t m, std::size_t base,
          std::vector<std::size_t>& match)
{
    const std::int64_t most = std::min<std::int64_t>(n + m, MostEdits);
    // For each step d, the furthest x reached on diagonals -d..d, kept to
    // walk back along the path: step d starts at index d * d.
    std::vector<std::int32_t> trace;
    std::vector<std::int64_t> v(static_cast<std::size_t>(2 * most + 3), 0);
    const std::int64_t offset = most + 1;
    std::int64_t comparisons = 0;
    for (std::int64_t d = 0; d <= most; ++d) {
        for (std::int64_t k = -d; k <= d; ++k)
            trace.push_back(static_cast<std::int32_t>(v[static_cast<std::size_t>(offset + k)]));
        for (std::int64_t k = -d; k <= d; k += 2) {
            const auto at = [&](std::int64_t diagonal) -> std::int64_t& {
                return v[static_cast<std::size_t>(offset + diagonal)];
            };
            std::int64_t x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
            std::int64_t y = x - k;
            const std::int64_t runStart = x;
            while (x < n && y < m && a[x] == b[y])
                ++x, ++y;
            comparisons += x - runStart + 1;
            if (comparisons > MostComparisons)
                return false;
            at(k) = x;
            if (x < n || y < m)
                continue;
            // Walk back from the end, marking the diagonal runs.
            std::int64_t backX = n, backY = m;
            for (std::int64_t step = d; step > 0; --step) {
                const auto before = [&](std::int64_t diagonal) {
                    return static_cast<std::int64_t>(trace[static_cast<std::size_t>(step * step + step + diagonal)]);
                };
                const std::int64_t kk = backX - backY;
                const std::int64_t previousK =
                    (kk == -step || (kk != step && before(kk - 1) < before(kk + 1))) ? kk + 1 : kk - 1;
                const std::int64_t previousX = before(previousK);
                const std::int64_t previousY = previousX - previousK;
                // The run after the edit, then the edit itself.
                const std::int64_t runStartX = previousK == kk + 1 ? previousX : previousX + 1;
                while (backX > runStartX && backY > 0) {
                    --backX, --backY;
                    match[base + static_cast<std::size_t>(backY)] = base + static_cast<std::size_t>(backX);
                }
                backX = previousX;
                backY = previousY;
            }
            while (backX > 0 && backY > 0) {
                --backX, --backY;
                match[base + static_cast<std::size_t>(backY)] = base + static_cast<std::size_t>(backX);
            }
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::size_t> MatchLines(const std::vector<std::uint32_t>& oldLines,
                                    const std::vector<std::uint32_t>& newLines)
{
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    const std::size_t n = oldLines.size(), m = newLines.size();
    std::vector<std::size_t> match(m, none);
    std::size_t head = 0;
    while (head < n && head < m && oldLines[head] == newLines[head]) {
        match[head] = head;
        ++head;
    }
    std::size_t tail = 0;
    while (tail < n - head && tail < m - head && oldLines[n - 1 - tail] == newLines[m - 1 - tail]) {
        match[m - 1 - tail] = n - 1 - tail;
        ++tail;
    }
    const auto oldMiddle = static_cast<std::int64_t>(n - head - tail);
    const auto newMiddle = static_cast<std::int64_t>(m - head - tail);
    if (oldMiddle > 0 && newMiddle > 0)
        Diff(oldLines.data() + head, oldMiddle, newLines.data() + head, newMiddle, head, match);
    return match;
}

} // namespace tarnwick
