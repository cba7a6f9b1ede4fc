#include "toolkit/Job.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace tarnwick {

Job::Job(Work work, Finished finished, std::function<void()> stop)
    : m_finished(std::move(finished))
    , m_stop(std::move(stop))
    , m_link(std::make_shared<Link>())
{
    m_link->job = this;
    QCoreApplication* application = QCoreApplication::instance();
    m_thread = std::thread([this, work = std::move(work), link = m_link, application] {
        try {
            work();
        } catch (...) {
            m_failure = std::current_exception();
        }
        m_done.store(true, std::memory_order_release);
        // The link is read on the window's thread alone, where it is also cut.
        if (application) {
            std::lock_guard handOver(link->handOver);
            QMetaObject::invokeMethod(
                application,
                [link] {
                    { std::lock_guard taken(link->handOver); }
                    if (link->job)
                        link->job->Tell();
                },
                Qt::QueuedConnection);
        }
    });
}

Job::~Job()
{
    m_link->job = nullptr;
    Stop();
    if (m_thread.joinable())
        m_thread.join();
}

void Job::Stop()
{
    if (m_stop)
        m_stop();
}

void Job::Tell()
{
    m_link->job = nullptr;
    if (m_thread.joinable())
        m_thread.join();
    // The completion may end the job: nothing of it is touched after.
    Finished finished = std::move(m_finished);
    if (finished)
        finished(*this);
}

} // namespace tarnwick
