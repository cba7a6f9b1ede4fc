#pragma once

#include "copyqueue/Copy.h"
#include "copyqueue/CopyQueue.h"
#include "fs/FileSystemService.h"
#include "toolkit/WindowToolkit.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick {

// The hidden copy manager: the window that shows the queue of copies (see
// CopyQueue, which owns every job for the life of the program) as strips
// down the left edge of the screen, the one at work first, and serves it
// one job at a time, in queue order, on a 500 ms tick.
class CopyMan {
public:
    // Height of a job strip: one slot of the stack.
    static constexpr int SlotHeight = 300;

    // `fileSystem` is handed to every job, which creates its own service.
    // With `stateFolder` (a machine path), the queue is saved in a file of
    // this run's there as it changes, and the jobs that runs which have
    // ended left unfinished come back, paused, when the manager is shown.
    CopyMan(FileSystemFactory fileSystem, Desktop& desktop, const std::string& stateFolder = {});
    // Stops every copy and joins its thread; a change of the queue not yet
    // written goes to the file.
    ~CopyMan();

    // Shows the manager modeless; it hides itself on its first HideTimer tick.
    void Show();
    // Queues, paused, the unfinished jobs the saved queues of runs that
    // have ended hold, and takes their files over.
    void RestoreQueue();
    // The file this run's queue is saved in, or empty when it is not saved.
    std::string StateFile() const { return m_queue.StateFile(); }
    // Queues a copy of the file `Source` into the folder `Dest` (ending in
    // "\"). `DType` is not used.
    void CopyJob(const std::string& Source, const std::string& Dest, std::int16_t DType);
    void HideTimer_Timer();
    void JobTimer_Timer();
    // Moves the waiting strips up one slot.
    void RepositionJobs();

    using Place = Copy::Place;
    // Moves the waiting job `job` (an index into the queue) among the
    // waiting jobs, and restacks their strips at once; the job at work and
    // the finished ones stay where they are. False when the job is not
    // waiting or cannot go further that way.
    bool MoveJob(int job, Place place);
    // Where the job would go, or -1 when it cannot go that way.
    int MoveTarget(int job, Place place) const { return m_queue.MoveTarget(job, place); }
    // The index of the job whose strip is `strip`, or -1.
    int IndexOf(const Copy& strip) const { return m_queue.IndexOf(strip); }
    // The program is ending: every job stops, and the one at work removes
    // its partial copy (see QueuedCopy::Abandon).
    void Abandon();

    // The number of jobs queued so far: the next job's index.
    int JobCount() const { return m_queue.Count(); }
    // The index of the job being served; the jobs below it are done.
    int CurrentJob() const { return m_queue.Current(); }
    // The strip of the job `job`, or null when it has none (restored from
    // a saved queue and not yet in sight, or finished and given back).
    Copy* Strip(int job) const { return m_queue.Strip(job); }
    // True while the job being served copies.
    bool Copying() const
    {
        const Copy* job = Strip(CurrentJob());
        return job && job->Work().Working();
    }
    using Finished = CopyQueue::Finished;
    // The strip of the unfinished job `job`, made now for a job restored
    // from a saved queue that had none yet.
    Copy& JobAt(int job);
    // Status of the job `job`, finished ones included.
    std::int16_t StatusOf(int job) const { return m_queue.StatusOf(job); }
    // The record of a finished job whose strip has been given back, or null.
    const Finished* FinishedJob(int job) const { return m_queue.FinishedJob(job); }

    // Told the percentage of the bytes of the jobs queued since the queue
    // was last empty that are copied (a finished, failed or stopped job
    // counts whole), each time it changes while copies run, and -1 once
    // the queue is empty again.
    std::function<void(int percent)> Progress;

    tarnwick::Form Form;
    Timer HideTimer{Form, 5, true};
    Timer JobTimer{Form, 500, true};
    // While JobTimer runs, a job that ends as its tick starts it hands on
    // to the next through this timer, rather than at the next tick.
    Timer NextTimer{Form, 1, false};
    // Writes a change of the queue made within a second of the last write.
    Timer SaveTimer{Form, 1000, false};
    // Below the strips that fit on the screen: how many more jobs wait.
    tarnwick::Form More;
    Label MoreLbl{More};

private:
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
    // The copy of the strip `job` has ended: when it is the job being
    // served, what follows a copy is done (see AfterCopy).
    void JobEnded(const Copy& job);
    // Hides the finished current job's strip, moves the others up, saves
    // the queue and, while JobTimer runs, serves the next job.
    void AfterCopy(bool inCompletion);
    using Save = CopyQueue::Save;
    // Saves the queue (see CopyQueue::SaveJobs); SaveTimer writes a change
    // held back until its second ends.
    void SaveQueue(Save when);

    FileSystemFactory m_fileSystem;
    Desktop& m_desktop;
    // Declared after the windows' controls: it goes first, and with it
    // every job, stopped and joined.
    CopyQueue m_queue;
    int m_reported = -1;
    // True while a tick starts a job's copy: a copy that ends at once is
    // followed up by the tick itself.
    bool m_starting = false;
    bool m_restored = false;
};

} // namespace tarnwick
