#pragma once

#include <functional>
#include <memory>

class QTimer;

namespace tarnwick {

class Container;

// A repeating timer; ticks arrive through the event loop, so only between
// handlers or at a yield.
class Timer {
public:
    Timer(Container& parent, int intervalMs, bool enabled);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    int Interval() const { return m_interval; }
    void SetInterval(int ms);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);

    std::function<void()> Tick;

private:
    void Apply();

    std::unique_ptr<QTimer> m_timer;
    int m_interval;
    bool m_enabled;
};

} // namespace tarnwick
