#include "toolkit/EventLoop.h"

#include <QCoreApplication>

#include <chrono>

namespace tarnwick {

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto YieldGap = std::chrono::milliseconds(4);
Clock::time_point lastRun;
int depth = 0;
} // namespace

void Yield()
{
    if (Clock::now() - lastRun < YieldGap)
        return;
    YieldNow();
}

void YieldNow()
{
    ++depth;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --depth;
    lastRun = Clock::now();
}

bool InsideYield()
{
    return depth > 0;
}

} // namespace tarnwick
