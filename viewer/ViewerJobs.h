#pragma once

#include "toolkit/Job.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace tarnwick {

// The viewer's long work, each piece a job on a thread of its own: loads (a
// text read and decoded, a big text's scan followed, a raw dump's window, a
// picture decoded) and saves. One rule keeps them apart: a newer load
// supersedes the loads before it, which are asked to stop and whose results
// are dropped; while a save runs, whatever would read or replace the text it
// writes is held. The owner stops and joins every job it still has when it
// goes, so none outlives the window.
class ViewerJobs {
public:
    enum class Kind { Load, Save };
    // Runs on the window's thread once the work has ended: its failure, or null.
    using Finished = std::function<void(std::exception_ptr failure)>;

    ViewerJobs() = default;
    ~ViewerJobs();
    ViewerJobs(const ViewerJobs&) = delete;
    ViewerJobs& operator=(const ViewerJobs&) = delete;

    // Starts `work` beside the window. A load first supersedes the loads
    // before it. `finished` runs unless the job was superseded meanwhile;
    // `stop` (any thread) asks the work to end soon.
    void Start(Kind kind, Job::Work work, Finished finished, std::function<void()> stop = {});
    // A step of the load at work that follows it on (as a scan found more
    // lines): dropped, like the load, once another load or a close came.
    void Continue(Job::Work work, Finished finished, std::function<void()> stop = {});
    // Another load or a close has the window: the loads under way are asked
    // to stop, and what they find is dropped.
    void DropLoads();

    // A save runs from its first step to its last, questions between them
    // included; the commands that would clash with it are held meanwhile.
    void BeginSave() { m_saving = true; }
    void EndSave() { m_saving = false; }
    bool Saving() const { return m_saving; }

    // True while any job has not yet ended and been told.
    bool Busy() const { return !m_jobs.empty(); }
    // True while a job runs or a save is between its steps: what would
    // read the text or the file shown waits.
    bool Working() const { return Busy() || m_saving; }

private:
    void Launch(std::uint64_t generation, Job::Work work, Finished finished, std::function<void()> stop);

    // Counts loads; a load's steps carry the count they started under.
    std::uint64_t m_loads = 1;
    bool m_saving = false;
    // Each job until its completion ran, or until the viewer goes, with
    // the count of loads it started under (NotALoad for a save's step).
    struct Running {
        std::unique_ptr<Job> Work;
        std::uint64_t Generation;
    };
    std::vector<Running> m_jobs;
};

} // namespace tarnwick
