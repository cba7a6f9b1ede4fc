#include "app/BackgroundWork.h"

#include "common/PlatformError.h"
#include "fs/FaultSeam.h"

#include <utility>

namespace tarnwick {

BackgroundWork::BackgroundWork(FileSystemFactory factory, Work work, std::function<void()> ended)
{
    m_thread = std::thread([this, factory = std::move(factory), work = std::move(work), ended = std::move(ended),
                            hook = CurrentFaultHook()] {
        ScopedFaultHook carried(hook);
        try {
            std::unique_ptr<FileSystemService> service = factory();
            if (!service)
                throw PlatformError(91, "Object variable or With block variable not set");
            work(*service, m_watch);
        } catch (...) {
            m_failure = std::current_exception();
        }
        m_done.store(true, std::memory_order_release);
        if (ended)
            ended();
    });
}

BackgroundWork::~BackgroundWork()
{
    m_watch.Cancel();
    Join();
}

void BackgroundWork::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

BackgroundWork::Outcome BackgroundWork::Result() const
{
    if (!m_failure)
        return Outcome::Finished;
    return m_watch.Cancelled() ? Outcome::Cancelled : Outcome::Failed;
}

void BackgroundWork::RethrowFailure() const
{
    if (m_failure)
        std::rethrow_exception(m_failure);
}

} // namespace tarnwick
