#pragma once

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace tarnwick::bench {

// The longest time between two ticks of a 5 ms timer on the window's thread
// while it runs: how long the window at worst left its events waiting.
class GapMeter {
public:
    using Clock = std::chrono::steady_clock;

    GapMeter()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            m_longest = std::max(m_longest, std::chrono::duration<double, std::milli>(now - m_last).count());
            m_last = now;
        });
    }
    void Start()
    {
        m_longest = 0;
        m_last = Clock::now();
        m_timer.start();
    }
    // The longest gap in milliseconds, counting the one up to now.
    double Stop()
    {
        m_timer.stop();
        return std::max(m_longest, std::chrono::duration<double, std::milli>(Clock::now() - m_last).count());
    }

private:
    QTimer m_timer;
    Clock::time_point m_last;
    double m_longest = 0;
};

} // namespace tarnwick::bench
