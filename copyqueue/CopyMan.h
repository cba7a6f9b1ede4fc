#pragma once

#include "copyqueue/Copy.h"
#include "copyqueue/QueueState.h"
#include "fs/FileSystemService.h"
#include "fs/StateFile.h"
#include "toolkit/WindowToolkit.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tarnwick {

// The hidden copy manager: owns every queued job strip for the life of the
// program and serves the queue one job at a time, in queue order, on a
// 500 ms tick. Waiting strips stack down the left edge of the screen below
// the one at work.
class CopyMan {
public:
    // Height of a job strip: one slot of the stack.
    static constexpr int SlotHeight = 300;

    // `fileSystem` is handed to every job, which creates its own service.
    // With `stateFolder` (a machine path), the queue is saved in a file of
    // this run's there as it changes, and the jobs that runs which have
    // ended left unfinished come back, paused, when the manager is shown.
    CopyMan(FileSystemFactory fileSystem, Desktop& desktop, const std::string& stateFolder = {});
    ~CopyMan();

    // Shows the manager modeless; it hides itself on its first HideTimer tick.
    void Show();
    // Queues, paused, the unfinished jobs the saved queues of runs that
    // have ended hold, and takes their files over.
    void RestoreQueue();
    // The file this run's queue is saved in, or empty when it is not saved.
    std::string StateFile() const;
    // Queues a copy of the file `Source` into the folder `Dest` (ending in
    // "\"). `DType` is not used.
    void CopyJob(const std::string& Source, const std::string& Dest, std::int16_t DType);
    void HideTimer_Timer();
    void JobTimer_Timer();
    // Moves the waiting strips up one slot.
    void RepositionJobs();

    using Place = Copy::Place;
    // Moves the waiting job `job` (an index into Jobs) among the waiting
    // jobs, and restacks their strips at once; the job at work and the
    // finished ones stay where they are. False when the job is not waiting
    // or cannot go further that way.
    bool MoveJob(int job, Place place);
    // Where the job would go, or -1 when it cannot go that way.
    int MoveTarget(int job, Place place) const;
    // The index of the job whose strip is `strip`, or -1.
    int IndexOf(const Copy& strip) const;
    // The program is ending: every job stops, and the one at work removes
    // its partial copy (see QueuedCopy::Abandon).
    void Abandon();

    // The number of jobs queued so far: the next job's index.
    int JobCount() const { return m_jobCount; }
    // The index of the job being served; the jobs below it are done.
    int CurrentJob() const { return m_currentJob; }
    // The strip of the job `job`, or null when it has none (restored from
    // a saved queue and not yet in sight, or finished and given back).
    Copy* Strip(int job) const
    {
        return job >= 0 && job < m_jobCount ? m_jobs[static_cast<std::size_t>(job)].get() : nullptr;
    }
    // True while the job being served copies.
    bool Copying() const
    {
        const Copy* job = Strip(m_currentJob);
        return job && job->Work().Working();
    }

    // A finished job's strip is given back once its copy has returned; the
    // job's place in Jobs is then empty, and what it did is kept here.
    struct Finished {
        std::string Source;
        std::string Dest;
        bool Stopped = false;
        std::uint64_t CopyPos = 1;
        std::uint64_t TotalBytes = 0;
    };
    // The strip of the unfinished job `job`, made now for a job restored
    // from a saved queue that had none yet.
    Copy& JobAt(int job);
    // Status of the job `job` (an index into Jobs), finished ones included.
    std::int16_t StatusOf(int job) const;
    // The record of a finished job whose strip has been given back, or null.
    const Finished* FinishedJob(int job) const;

    // Told the percentage of the bytes of the jobs queued since the queue
    // was last empty that are copied (a finished, failed or stopped job
    // counts whole), each time it changes while copies run, and -1 once
    // the queue is empty again.
    std::function<void(int percent)> Progress;

    tarnwick::Form Form;
    Timer HideTimer{Form, 5, true};
    Timer JobTimer{Form, 500, true};
    // While JobTimer runs, a job that ends hands on to the next at once
    // through this timer, rather than at the next tick.
    Timer NextTimer{Form, 1, false};
    // Writes a change of the queue made within a second of the last write.
    Timer SaveTimer{Form, 1000, false};
    // Below the strips that fit on the screen: how many more jobs wait.
    tarnwick::Form More;
    Label MoreLbl{More};

private:
    // A job's strip, from the current job on, once its place has come into
    // sight: jobs restored from a saved queue have none until then (see
    // JobAt), and finished ones have given theirs back (see FinishedJob).
    std::vector<std::unique_ptr<Copy>> m_jobs;
    int m_jobCount = 0;
    int m_currentJob = 0;
    // The copy of the strip `job` has ended: when it is the job being
    // served, what follows a copy is done (see AfterCopy).
    void JobEnded(const Copy& job);
    // Hides the finished current job's strip, moves the others up, serves
    // the next job and saves the queue.
    void AfterCopy();
    // Puts each strip from the current job on in its slot, numbered by its
    // place in the queue.
    void Restack();
    // Shows the strips of the places that fit on the screen, each in its
    // slot, hides those that do not, and says below them how many more wait.
    // Looks at the places on the screen only (and `upTo` more), whatever the
    // length of the queue.
    void ShowPlaces(int upTo = 1);
    // Puts a strip at the left edge at `top`, at its own size.
    void Settle(tarnwick::Form& strip, int top);
    void ReportProgress();
    // Ends at once a job stopped while it waits (see StateChanged).
    void EndIfStopped(Copy& job);
    // Adds a job's strip in the next place of the queue.
    Copy& AddJob(const std::string& source, const std::string& dest);
    // Makes the strip of the job at `index`, in its slot, not yet shown.
    Copy& MakeJob(int index, const std::string& source, const std::string& dest);
    // Gives back the strip of the finished job at `job`, keeping a record.
    void Retire(int job);
    // Writes the unfinished jobs to the state file, only when something
    // changed: Now at once; Soon (a job came, went or changed) at once when
    // the file was last written a second ago or more, else when that second
    // ends; Due (the figures of the copy at work) once a second at most.
    enum class Save { Due, Soon, Now };
    void SaveQueue(Save when);
    // Says once that the queue cannot be kept in the state folder, and why.
    void TellStateFailure(int error);
    // What one saved queue that could not be read whole lost, and where it is kept.
    static std::string DamageText(const std::string& path, const QueueRead& read, const std::string& kept);

    FileSystemFactory m_fileSystem;
    Desktop& m_desktop;
    // The bytes of the jobs queued since the queue was last empty, and of
    // those of them that have ended, kept as jobs come and go.
    std::uint64_t m_batchTotal = 0;
    std::uint64_t m_batchDone = 0;
    int m_reported = -1;
    std::unordered_map<int, Finished> m_finished;
    // Jobs restored from a saved queue whose strips are not made yet, by
    // their index: a long saved queue costs no windows at start-up.
    std::unordered_map<int, SavedJob> m_pending;
    // Jobs stopped while they waited: ended, their strips gone, their
    // places given up when the queue reaches them.
    std::unordered_set<const Copy*> m_early;
    // True while a tick starts a job's copy: a copy that ends at once is
    // followed up by the tick itself.
    bool m_starting = false;
    std::unique_ptr<StateFileClaim> m_state;
    std::string m_stateFolder;
    int m_stateFailure = 0;
    bool m_stateTold = false;
    std::string m_savedText;
    bool m_restored = false;
    std::chrono::steady_clock::time_point m_savedAt{};
    bool m_savePending = false;
};

} // namespace tarnwick
