/*
 * Runs a QTimer held by unique_ptr and reports each timeout through Tick. Every change of interval
 * or enabled state goes through Apply, which starts or stops the timer. The destructor is defined
 * here, where QTimer is a complete type.
 */
#include "toolkit/Timer.h"

#include "toolkit/Control.h"

#include <QTimer>

namespace tarnwick {

Timer::Timer(Container&, int intervalMs, bool enabled)
    : m_timer(std::make_unique<QTimer>())
    , m_interval(intervalMs)
    , m_enabled(enabled)
{
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
        if (Tick)
            Tick();
    });
    Apply();
}

Timer::~Timer() = default;

void Timer::SetInterval(int ms)
{
    if (ms == m_interval)
        return;
    m_interval = ms;
    Apply();
}

void Timer::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    Apply();
}

void Timer::Apply()
{
    // An interval of 0 keeps the timer still, whatever Enabled says.
    if (m_enabled && m_interval > 0)
        m_timer->start(m_interval);
    else
        m_timer->stop();
}

} // namespace tarnwick
