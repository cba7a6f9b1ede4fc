/*
 * Runs one file operation as a Job on its own thread, with an OperationWatch the worker reports
 * to. The constructor gives the job three things: the work, which builds its own service from the
 * factory; the callback for its end; and a stop action that cancels the watch. Once the job is
 * done, Result and RethrowFailure read the failure it kept.
 */
#include "app/BackgroundWork.h"

#include "common/PlatformError.h"
#include "fs/FaultSeam.h"

#include <utility>

namespace tarnwick {

BackgroundWork::BackgroundWork(FileSystemFactory factory, Work work, std::function<void(BackgroundWork&)> finished)
{
    // A raw pointer is enough: m_watch is declared before m_job, so it is destroyed after the job
    // has ended.
    OperationWatch* watch = m_watch.get();
    m_job = std::make_unique<Job>(
        [factory = std::move(factory), work = std::move(work), watch, hook = CurrentFaultHook()] {
            ScopedFaultHook carried(hook);
            std::unique_ptr<FileSystemService> service = factory();
            // A factory that yields no service fails the work, as any thrown failure would.
            if (!service)
                throw PlatformError(91, "Object variable or With block variable not set");
            work(*service, *watch);
        },
        [this, finished = std::move(finished)](Job&) {
            if (finished)
                finished(*this);
        },
        [watch] { watch->Cancel(); });
}

BackgroundWork::Outcome BackgroundWork::Result() const
{
    if (!m_job->Failure())
        return Outcome::Finished;
    // A cancelled watch turns any failure into Cancelled, since stopping the work makes it end by
    // throwing.
    return m_watch->Cancelled() ? Outcome::Cancelled : Outcome::Failed;
}

void BackgroundWork::RethrowFailure() const
{
    if (std::exception_ptr failure = m_job->Failure())
        std::rethrow_exception(failure);
}

} // namespace tarnwick
