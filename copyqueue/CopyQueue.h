#pragma once

#include "copyqueue/Copy.h"
#include "copyqueue/QueueState.h"
#include "fs/StateFile.h"
#include "toolkit/Desktop.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarnwick {

// The queue of copies, which the copy manager shows and serves: every job
// queued so far in queue order, and the place of the one being served (the
// jobs before it are done). A job from the current one on has its strip
// once its place has come into sight; one restored from a saved queue is
// kept as the queue saved it until then, and a finished one gives its
// strip back and is kept as a short record, so that thousands of finished
// copies cost little. The queue also keeps this run's saved-queue file (see
// QueueState and StateFileClaim) and takes over those of runs that ended.
class CopyQueue {
public:
    using Place = Copy::Place;

    // What a finished job did, kept once its strip is given back.
    struct Finished {
        std::string Source;
        std::string Dest;
        bool Stopped = false;
        std::uint64_t CopyPos = 1;
        std::uint64_t TotalBytes = 0;
    };

    // With `stateFolder` (a machine path) the queue is saved in a file of
    // this run's there; `desktop` says once when it cannot be.
    CopyQueue(Desktop& desktop, const std::string& stateFolder);
    // A change not yet written goes to the file.
    ~CopyQueue();
    CopyQueue(const CopyQueue&) = delete;
    CopyQueue& operator=(const CopyQueue&) = delete;

    // The number of jobs queued so far: the next job's index.
    int Count() const { return m_count; }
    // The index of the job being served.
    int Current() const { return m_current; }
    // The strip of the job `job`, or null when it has none yet or any more.
    Copy* Strip(int job) const
    {
        return job >= 0 && job < m_count ? m_jobs[static_cast<std::size_t>(job)].get() : nullptr;
    }
    // A job restored from a saved queue that has no strip yet.
    bool Pending(int job) const { return m_pending.count(job) != 0; }
    // Status of the job `job`, finished ones included.
    std::int16_t StatusOf(int job) const;
    // The record of a finished job whose strip has been given back, or null.
    const Finished* FinishedJob(int job) const;
    // The index of the job whose strip is `strip`, or -1.
    int IndexOf(const Copy& strip) const;

    // A new place at the end of the queue; its strip is put there next.
    int Append();
    // Puts the strip of the job `job` in its place.
    void Put(int job, std::unique_ptr<Copy> strip);
    // What a saved queue kept of the pending job `job`, which its strip
    // (made by the caller and Put in its place) takes up.
    SavedJob TakePending(int job);
    // The current job has ended: its strip is given back, a record kept,
    // and the next job becomes current.
    void Advance();

    // Where the waiting job `job` would go, or -1 when it cannot go that
    // way; the job at work goes nowhere, unless it is paused (it then steps
    // back into the queue), and the finished ones stay where they are.
    int MoveTarget(int job, Place place) const;
    // Moves the job `job` to `to`; the jobs between shift by one place,
    // with or without their strips.
    void Move(int job, int to);

    // Jobs stopped while they waited: ended, their strips gone, their
    // places given up when the queue reaches them.
    bool EndedEarly(const Copy& strip) const { return m_early.count(&strip) != 0; }
    void EndEarly(const Copy& strip) { m_early.insert(&strip); }
    int EndedEarlyCount() const { return static_cast<int>(m_early.size()); }

    // The percentage of the bytes of the jobs queued since the queue was
    // last empty that are copied (a finished, failed or stopped job counts
    // whole), or -1 once the queue is empty.
    int DonePercent();

    // The file this run's queue is saved in, or empty when it is not saved.
    std::string StateFile() const;
    // Writes the unfinished jobs to the state file, only when something
    // changed: Now at once; Soon (a job came, went or changed) at once when
    // the file was last written a second ago or more, else when that second
    // ends (SavePending until then); Due (the figures of the copy at work)
    // once a second at most.
    enum class Save { Due, Soon, Now };
    void SaveJobs(Save when);
    bool SavePending() const { return m_savePending; }
    // Takes over the saved queues of runs that have ended: their unfinished
    // jobs come at the end of the queue, pending; the text says what the
    // files that could not be read whole lost (empty when none).
    std::string TakeOver();
    // Lets go of the files taken over, once this run's file holds their jobs.
    void ForgetTakenOver();

private:
    // Says once that the queue cannot be kept in the state folder, and why.
    void TellStateFailure(int error);
    // What one saved queue that could not be read whole lost, and where it is kept.
    static std::string DamageText(const std::string& path, const QueueRead& read, const std::string& kept);

    Desktop& m_desktop;
    std::vector<std::unique_ptr<Copy>> m_jobs;
    int m_count = 0;
    int m_current = 0;
    std::unordered_map<int, Finished> m_finished;
    std::unordered_map<int, SavedJob> m_pending;
    std::unordered_set<const Copy*> m_early;
    // The bytes of the jobs queued since the queue was last empty, and of
    // those of them that have ended, kept as jobs come and go.
    std::uint64_t m_batchTotal = 0;
    std::uint64_t m_batchDone = 0;
    std::unique_ptr<StateFileClaim> m_state;
    std::string m_stateFolder;
    int m_stateFailure = 0;
    bool m_stateTold = false;
    std::string m_savedText;
    std::chrono::steady_clock::time_point m_savedAt{};
    bool m_savePending = false;
};

} // namespace tarnwick
