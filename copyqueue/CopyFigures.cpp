/*
 * Turns a copy's progress into text. CopySpeed keeps timed byte counts over a sliding window and
 * takes its rate from the oldest and newest samples. ByteFigure and TimeFigure format sizes and
 * durations, and CopyFigures joins them into one line, with the time left as the remaining bytes
 * over that rate.
 */
#include "copyqueue/CopyFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarnwick {

void CopySpeed::Sample(Clock::time_point at, std::uint64_t bytes)
{
    m_samples.emplace_back(at, bytes);
    // Keeps one sample older than the window, so the window is spanned.
    while (m_samples.size() > 2 && at - m_samples[1].first >= m_window)
        m_samples.pop_front();
}

double CopySpeed::BytesPerSecond() const
{
    if (m_samples.size() < 2)
        return 0;
    const auto& [from, fromBytes] = m_samples.front();
    const auto& [to, toBytes] = m_samples.back();
    const double seconds = std::chrono::duration<double>(to - from).count();
    // A span under a tenth of a second, or a count that fell, gives 0, so CopyFigures shows
    // neither speed nor time left.
    if (seconds < 0.1 || toBytes < fromBytes)
        return 0;
    return static_cast<double>(toBytes - fromBytes) / seconds;
}

std::string ByteFigure(std::uint64_t bytes)
{
    if (bytes < 1024)
        return std::to_string(bytes) + " bytes";
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024;
    int unit = 0;
    // Example: 1610612736 bytes is 1572864 KB, then 1536 MB, then 1.5 GB at unit 2. Units stop at
    // TB.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, value < 10 ? "%.2f %s" : value < 100 ? "%.1f %s" : "%.0f %s", value,
                  units[unit]);
    return text;
}

std::string TimeFigure(double seconds)
{
    // Rounded up: 0.2 s shows "1 s", and 3725 s shows "1 h 02 min".
    const auto whole = static_cast<long long>(std::ceil(seconds));
    char text[48];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld h %02lld min", whole / 3600, whole % 3600 / 60);
    else if (whole >= 60)
        std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld s", whole);
    return text;
}

std::string CopyFigures(std::uint64_t copied, std::uint64_t total, double bytesPerSecond, bool paused)
{
    std::string text = "Copied " + ByteFigure(copied) + " of " + ByteFigure(total);
    if (paused)
        return text + ", paused";
    if (bytesPerSecond <= 0)
        return text;
    text += " at " + ByteFigure(static_cast<std::uint64_t>(bytesPerSecond)) + "/s";
    // The min keeps the unsigned subtraction at zero when copied exceeds total.
    const double left = static_cast<double>(total - std::min(copied, total)) / bytesPerSecond;
    return text + ", " + TimeFigure(left) + " left";
}

} // namespace tarnwick
