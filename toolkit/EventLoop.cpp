#include "toolkit/EventLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace tarnwick {

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto YieldGap = std::chrono::milliseconds(4);
Clock::time_point lastRun;
int depth = 0;
unsigned long runs = 0;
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
    ++runs;
    lastRun = Clock::now();
}

void YieldWait(int ms)
{
    ++depth;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    --depth;
    ++runs;
    lastRun = Clock::now();
}

unsigned long YieldRuns()
{
    return runs;
}

bool InsideYield()
{
    return depth > 0;
}

} // namespace tarnwick
