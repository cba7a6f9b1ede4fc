#pragma once

#include "fs/FileSystemService.h"
#include "fs/OperationWatch.h"
#include "toolkit/Job.h"

#include <functional>
#include <memory>

namespace tarnwick {

// One long file operation of a window run as a job on a thread of its own,
// so that the window goes on drawing and answering while the disk works. The
// thread makes its own service with the window's factory and drops it there:
// a service object is never shared between threads. A test's fault hook on
// the starting thread goes with the work (it must be safe on that thread).
class BackgroundWork {
public:
    using Work = std::function<void(FileSystemService& service, OperationWatch& watch)>;
    enum class Outcome { Finished, Cancelled, Failed };

    // Starts `work` at once. `finished` is called on the window's thread once
    // the work has ended; the work may be destroyed from inside it.
    BackgroundWork(FileSystemFactory factory, Work work, std::function<void(BackgroundWork&)> finished);
    // Stops the work and waits for its end; `finished` is then never called.
    ~BackgroundWork() = default;
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    bool Done() const { return m_job->Done(); }
    OperationWatch& Watch() { return *m_watch; }
    // Asks the work to stop at its next block or file.
    void Stop() { m_job->Stop(); }

    // Once finished: how the work ended. Stopped by the user counts as
    // cancelled, whatever the failure it stopped with.
    Outcome Result() const;
    // Once finished: throws the failure of a work that failed.
    void RethrowFailure() const;

private:
    // Made before the job and outlives it: the worker reports to it.
    std::unique_ptr<OperationWatch> m_watch = std::make_unique<OperationWatch>();
    std::unique_ptr<Job> m_job;
};

} // namespace tarnwick
