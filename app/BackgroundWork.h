#pragma once

#include "fs/FileSystemService.h"
#include "fs/OperationWatch.h"

#include <atomic>
#include <exception>
#include <functional>
#include <thread>

namespace tarnwick {

// One long file operation of a window run on a thread of its own, so that
// the window goes on drawing and answering while the disk works. The thread
// makes its own service with the window's factory and drops it there: a
// service object is never shared between threads. A test's fault hook on
// the starting thread goes with the work (it must be safe on that thread).
class BackgroundWork {
public:
    using Work = std::function<void(FileSystemService& service, OperationWatch& watch)>;
    enum class Outcome { Finished, Cancelled, Failed };

    // Starts `work` at once. `ended` is called on the worker's thread as the
    // work ends, once Done() is true.
    BackgroundWork(FileSystemFactory factory, Work work, std::function<void()> ended);
    // Stops the work and waits for its end.
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Safe from any thread.
    bool Done() const { return m_done.load(std::memory_order_acquire); }
    OperationWatch& Watch() { return m_watch; }
    // Waits for the worker to end; at once when it has.
    void Join();

    // After Join: how the work ended. Stopped by the user counts as
    // cancelled, whatever the failure it stopped with.
    Outcome Result() const;
    // After Join: throws the failure of a work that failed.
    void RethrowFailure() const;

private:
    OperationWatch m_watch;
    std::exception_ptr m_failure;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace tarnwick
