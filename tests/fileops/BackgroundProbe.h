#pragma once

#include "fs/FaultSeam.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QWidget;

namespace tarnwick::test {

// A slow disk for the window's long operations: every look of the fault seam
// at `point` (a block a copy writes, an entry a delete removes) takes
// `delay`. Optionally the look numbered `holdAt` stops there until Release(),
// so a test can act while the operation is at a known place. The hook runs
// on the operation's own thread: it touches atomics and its gate alone, and
// hands the other points to the hook installed before it.
class SlowDisk {
public:
    SlowDisk(FaultPoint point, std::chrono::milliseconds delay, int holdAt = 0, int failAt = 0, int failWith = 0);

    // Looks at `point` so far.
    int Looks() const { return m_state->looks.load(); }
    // True once the look `holdAt` has come and waits.
    bool Holding() const { return m_state->holding.load(); }
    void Release();

private:
    struct State {
        std::atomic<int> looks{0};
        std::atomic<bool> holding{false};
        std::mutex mutex;
        std::condition_variable released;
        bool open = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    ScopedFaultHook m_hook;
};

// Measures how soon the window's thread serves what reaches it from outside
// while an operation runs: a thread of its own posts one call at a time to
// the window's thread, which on receiving it asks the accessibility
// interface of `window` for its children and name (as a screen reader
// would) and runs `onServed`; the time from posting to answering is taken,
// and the longest kept.
class ResponsivenessProbe {
public:
    explicit ResponsivenessProbe(QWidget* window, std::function<void()> onServed = {});
    ~ResponsivenessProbe();
    ResponsivenessProbe(const ResponsivenessProbe&) = delete;
    ResponsivenessProbe& operator=(const ResponsivenessProbe&) = delete;

    // Stops posting and waits for the posting thread; the figures stay.
    void Stop();
    // The longest time from posting to answering, in milliseconds, counting
    // a call still waiting when stopped.
    double LongestMs() const;
    int Served() const;
    // Whether every answer named the window and gave its children.
    bool AllAnswered() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace tarnwick::test
