/*
 * Lets long work hand control to Qt's event loop. Yield processes pending events at most once
 * every 4 ms, while YieldNow processes them right away.
 */
#include "EventLoop.h"

#include <QCoreApplication>

#include <chrono>

namespace tarnwick {

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto YieldGap = std::chrono::milliseconds(4);
Clock::time_point lastRun;
} // namespace

void Yield()
{
    if (Clock::now() - lastRun < YieldGap)
        return;
    YieldNow();
}

void YieldNow()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    lastRun = Clock::now();
}

} // namespace tarnwick
