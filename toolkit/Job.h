#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tarnwick {

// Long work run on a worker thread of its own, in the manner of KDE's KIO
// jobs: it starts as it is made, its owner may ask it to stop, and it
// finishes once, telling its owner on the window's thread through the event
// loop. The owner's handler that started it returns at once and goes on in
// that completion, so the window's event loop is never nested to wait for
// it. The work never touches a widget: what it finds out it keeps for the
// completion to read.
class Job {
public:
    using Work = std::function<void()>;
    // Runs on the window's thread once the work has ended and its thread
    // has been joined. The job may be destroyed from inside it.
    using Finished = std::function<void(Job& job)>;

    // Starts `work` at once. `stop` (any thread) asks the work to end soon.
    Job(Work work, Finished finished, std::function<void()> stop = {});
    // Asks the work to stop and waits for its thread. A completion not yet
    // told is never told.
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Asks the work to end soon; it still finishes, once, as any work does.
    void Stop();
    // True once the work has ended (from any thread).
    bool Done() const { return m_done.load(std::memory_order_acquire); }
    // The failure the work ended with, or null; read after it is done.
    std::exception_ptr Failure() const { return m_failure; }

private:
    // Between the worker's last act and the window's thread: cut when the
    // job goes, so a completion posted for it is dropped.
    struct Link {
        Job* job = nullptr;
        // Held while the completion is handed to the event loop and when it
        // is taken, so the hand-over is seen as one by tools that check the
        // threads (Qt's own queue is invisible to them).
        std::mutex handOver;
    };
    void Tell();

    Finished m_finished;
    std::function<void()> m_stop;
    std::shared_ptr<Link> m_link;
    std::exception_ptr m_failure;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace tarnwick
