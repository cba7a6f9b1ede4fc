/*
 * Slows one fault point of the fault hook and measures how soon the window's thread answers
 * meanwhile. SlowDisk counts each pass of its point. It holds the pass numbered holdAt until
 * Release, fails the one numbered failAt with its error code, and sleeps its delay on the others.
 * Other points go to the hook installed before it. ResponsivenessProbe's thread posts one queued
 * call at a time to the application's thread. Each call records how long it waited from posting to
 * being served, then runs the test's callback there. Stop, also run by the destructor, ends the
 * loop and joins that thread.
 */
#include "tests/fileops/BackgroundProbe.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QWidget>

#include <algorithm>

namespace tarnwick::test {

using Clock = std::chrono::steady_clock;

// Example: with holdAt 3 and failAt 4, passes 1 and 2 sleep the delay, pass 3 waits for Release
// and then sleeps too, and pass 4 returns the error at once.
SlowDisk::SlowDisk(FaultPoint point, std::chrono::milliseconds delay, int holdAt, int failAt, int failWith)
    : m_hook([state = m_state, point, delay, holdAt, failAt, failWith,
              previous = CurrentFaultHook()](FaultPoint at, std::string_view name) {
          // Points other than this one go to the hook that was current at construction, so hooks
          // stack.
          if (at != point)
              return previous ? previous(at, name) : 0;
          const int look = ++state->looks;
          if (look == holdAt) {
              std::unique_lock lock(state->mutex);
              state->holding = true;
              // Bounded, so a test that never releases fails rather than hangs.
              state->released.wait_for(lock, std::chrono::seconds(20), [&] { return state->open; });
          }
          // A failing pass returns before the sleep, so it costs no delay.
          if (look == failAt)
              return failWith;
          std::this_thread::sleep_for(delay); // the slow disk itself
          return 0;
      })
{
}

// The flag stays set, so a hold reached after Release passes without waiting. Notifying after the
// lock is dropped lets the woken pass take the lock at once.
void SlowDisk::Release()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->open = true;
    }
    m_state->released.notify_all();
}

struct ResponsivenessProbe::State {
    QWidget* window;
    std::function<void()> onServed;
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    bool waiting = false; // a call is posted and not yet served
    // Both a served call and Stop measure the wait from this time.
    Clock::time_point postedAt;
    double longestMs = 0;
    int served = 0;
    bool allAnswered = true;
};

ResponsivenessProbe::ResponsivenessProbe(QWidget* window, std::function<void()> onServed)
    : m_state(std::make_shared<State>())
{
    m_state->window = window;
    m_state->onServed = std::move(onServed);
    // The thread holds the mutex except while it waits, so the served call's updates can only
    // happen during those waits.
    m_thread = std::thread([state = m_state] {
        std::unique_lock lock(state->mutex);
        while (!state->stop) {
            state->waiting = true;
            state->postedAt = Clock::now();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [state] {
                    {
                        std::lock_guard lock(state->mutex);
                        // A call still queued after Stop returns here without touching the window;
                        // the State it shares stays alive for it.
                        if (state->stop) // the window may be gone
                            return;
                    }
                    // On the window's thread: answer as a screen reader's question is answered.
                    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(state->window);
                    // Counts as answered only when the window has an accessibility interface with
                    // children and a non-empty name.
                    const bool answered = face && face->childCount() > 0 && !face->text(QAccessible::Name).isEmpty();
                    {
                        std::lock_guard lock(state->mutex);
                        const double ms =
                            std::chrono::duration<double, std::milli>(Clock::now() - state->postedAt).count();
                        state->longestMs = std::max(state->longestMs, ms);
                        state->allAnswered = state->allAnswered && answered;
                        ++state->served;
                    }
                    // What the test looks at or does meanwhile is not part of the answer's time.
                    if (state->onServed)
                        state->onServed();
                    std::lock_guard lock(state->mutex);
                    state->waiting = false;
                    state->changed.notify_all();
                },
                Qt::QueuedConnection);
            // Only one call is outstanding at a time: the next is posted after this one is served,
            // or never once Stop is called.
            state->changed.wait(lock, [&] { return !state->waiting || state->stop; });
            // A short pause between calls, cut short by Stop.
            state->changed.wait_for(lock, std::chrono::milliseconds(5), [&] { return state->stop; });
        }
    });
}

ResponsivenessProbe::~ResponsivenessProbe()
{
    Stop();
}

void ResponsivenessProbe::Stop()
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stop)
            return;
        m_state->stop = true;
        // A call never served counts for as long as it has waited.
        if (m_state->waiting)
            m_state->longestMs = std::max(
                m_state->longestMs, std::chrono::duration<double, std::milli>(Clock::now() - m_state->postedAt).count());
        // Drops the callback, and what it captured, now rather than when the last queued call lets
        // the State go.
        m_state->onServed = nullptr;
    }
    m_state->changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

double ResponsivenessProbe::LongestMs() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->longestMs;
}

int ResponsivenessProbe::Served() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->served;
}

bool ResponsivenessProbe::AllAnswered() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->allAnswered;
}

} // namespace tarnwick::test
