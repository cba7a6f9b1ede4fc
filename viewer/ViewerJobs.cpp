#include "viewer/ViewerJobs.h"

#include "fs/FaultSeam.h"

#include <algorithm>

namespace tarnwick {

namespace {

// Saves are never superseded: their generation is this.
constexpr std::uint64_t NotALoad = 0;

} // namespace

ViewerJobs::~ViewerJobs()
{
    // Every job is asked to stop before any is waited for.
    for (const Running& each : m_jobs)
        each.Work->Stop();
    m_jobs.clear();
}

void ViewerJobs::Start(Kind kind, Job::Work work, Finished finished, std::function<void()> stop)
{
    if (kind == Kind::Load)
        DropLoads();
    Launch(kind == Kind::Load ? m_loads : NotALoad, std::move(work), std::move(finished), std::move(stop));
}

void ViewerJobs::Continue(Job::Work work, Finished finished, std::function<void()> stop)
{
    Launch(m_loads, std::move(work), std::move(finished), std::move(stop));
}

void ViewerJobs::DropLoads()
{
    ++m_loads;
    for (const Running& each : m_jobs)
        if (each.Generation != NotALoad)
            each.Work->Stop();
}

void ViewerJobs::Launch(std::uint64_t generation, Job::Work work, Finished finished, std::function<void()> stop)
{
    // A test's fault hook goes with the work onto its thread.
    auto carried = [hook = CurrentFaultHook(), work = std::move(work)] {
        const ScopedFaultHook scoped(hook);
        work();
    };
    auto job = std::make_unique<Job>(
        std::move(carried),
        [this, generation, finished = std::move(finished)](Job& ended) {
            const std::exception_ptr failure = ended.Failure();
            // The job ends here, inside its own completion: nothing of it is
            // touched after. What follows may start the next job.
            std::erase_if(m_jobs, [&](const Running& each) { return each.Work.get() == &ended; });
            if (generation == NotALoad || generation == m_loads)
                finished(failure);
        },
        std::move(stop));
    m_jobs.push_back({std::move(job), generation});
}

} // namespace tarnwick
