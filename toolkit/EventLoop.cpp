/*
 * Runs Qt's pending events from inside long-running code, counting each run and noting its nesting
 * depth and when it last ran. YieldWaitFor links its local loop onto a stack of waits, innermost
 * first, which WakeWaits walks on the window's thread, ending each wait whose condition now holds;
 * otherwise a wait ends at its timeout.
 */
#include "toolkit/EventLoop.h"
#include "toolkit/WakeableWait.h"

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

// The innermost YieldWaitFor on the window's thread: its loop and condition.
struct WakeableWait {
    QEventLoop* loop;
    const std::function<bool()>* done;
    WakeableWait* outer;
};
WakeableWait* innermostWait = nullptr;
} // namespace

void Yield()
{
    // With the 4 ms gap, a call 1 ms after the last run returns at once, while one 5 ms after runs
    // the events.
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

void YieldWaitFor(int ms, const std::function<bool()>& done)
{
    // A condition already met returns before any loop runs, leaving the depth, the count and the
    // last-run time unchanged.
    if (done())
        return;
    ++depth;
    QEventLoop loop;
    WakeableWait wait{&loop, &done, innermostWait};
    innermostWait = &wait;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    // Unlinking restores the outer wait, so a nested wait that has ended leaves the stack as it
    // found it.
    innermostWait = wait.outer;
    --depth;
    ++runs;
    lastRun = Clock::now();
}

void WakeWaits()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    // Runs on the window's thread: only the waits still open are asked.
    QMetaObject::invokeMethod(
        application,
        [] {
            for (WakeableWait* wait = innermostWait; wait; wait = wait->outer)
                if ((*wait->done)())
                    wait->loop->quit();
        },
        Qt::QueuedConnection);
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
