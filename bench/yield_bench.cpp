// The cost of a yield in a tight loop (as a copy yields after every tail
// byte), throttled against running the event loop every time, while a timer
// ticks every 10 ms as the copy manager's would. Prints the time per call and
// the number of ticks each loop let through.
#include "toolkit/EventLoop.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

struct Result {
    double nanosecondsPerCall;
    int ticks;
};

template <typename Step>
Result Loop(long calls, int& ticks, Step step)
{
    ticks = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i)
        step();
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return {ns / static_cast<double>(calls), ticks};
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const long calls = argc >= 2 ? std::atol(argv[1]) : 1000000;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);

    const Result always = Loop(calls, ticks, [] { tarnwick::YieldNow(); });
    const Result throttled = Loop(calls, ticks, [] { tarnwick::Yield(); });
    std::printf("%ld yields in a loop, a timer ticking every 10 ms\n", calls);
    std::printf("  event loop every call  %8.1f ns/call  %6d ticks\n", always.nanosecondsPerCall, always.ticks);
    std::printf("  throttled Yield        %8.1f ns/call  %6d ticks\n", throttled.nanosecondsPerCall, throttled.ticks);
    std::printf("  ratio                  %8.1fx faster\n", always.nanosecondsPerCall / throttled.nanosecondsPerCall);
    return 0;
}
