#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace tarnwick {

// The speed of a copy, as a moving average over its last few seconds.
class CopySpeed {
public:
    using Clock = std::chrono::steady_clock;
    explicit CopySpeed(Clock::duration window = std::chrono::seconds(3)) : m_window(window) {}

    // `bytes` copied so far at `at`.
    void Sample(Clock::time_point at, std::uint64_t bytes);
    // Bytes a second over the window; 0 until it spans a tenth of a second.
    double BytesPerSecond() const;
    // Forgets the samples: after a pause or a hold the speed starts afresh.
    void Reset() { m_samples.clear(); }

private:
    Clock::duration m_window;
    std::deque<std::pair<Clock::time_point, std::uint64_t>> m_samples;
};

// "512 bytes", "3.4 KB", "12.0 MB", "1.50 GB" (1 KB = 1024 bytes).
std::string ByteFigure(std::uint64_t bytes);
// "1 h 02 min", "3 min 05 s", "12 s".
std::string TimeFigure(double seconds);
// What a strip's tooltip and accessible description say of its copy: bytes
// copied, total, speed and time left (or that it is paused).
std::string CopyFigures(std::uint64_t copied, std::uint64_t total, double bytesPerSecond, bool paused);

} // namespace tarnwick
