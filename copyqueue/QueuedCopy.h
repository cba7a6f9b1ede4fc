#pragma once

#include "copyqueue/CopyEngine.h"
#include "copyqueue/QueueState.h"
#include "common/PlatformError.h"
#include "fs/FileSystemService.h"
#include "toolkit/Desktop.h"
#include "toolkit/Job.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarnwick {

// The work of one queued copy and the state a saved queue keeps of it: its
// paths, its status, where it stands, the partial copy it may go on with.
// Its bytes move in a job on a worker thread (see Job and CopyEngine): Begin
// starts it and returns, and the window's thread hears of its end in the
// job's completion. A copy first runs one block, is looked at (its
// destination drive, a stop), then runs to its end; while it runs, Watch
// (called a few times a second on the window's thread) reads its progress
// and waits, beeping, for a destination drive that is not ready. The copy
// owns its own file-system service, used on the window's thread only.
class QueuedCopy {
public:
    QueuedCopy(const FileSystemFactory& fileSystem, Desktop& desktop);
    // A copy still at work is abandoned and its thread joined.
    ~QueuedCopy();
    QueuedCopy(const QueuedCopy&) = delete;
    QueuedCopy& operator=(const QueuedCopy&) = delete;

    const std::string& Source() const { return m_source; }
    // Stores the path and, when the file is there, its size.
    void SetSource(const std::string& source);
    const std::string& Dest() const { return m_dest; }
    void SetDest(const std::string& dest) { m_dest = dest; }
    // 0 waiting, 1 copying, 2 done.
    std::int16_t Status() const { return m_status; }
    std::int16_t StopFlag() const { return m_stopFlag; }
    // 1-based position of the next byte to copy.
    std::uint64_t CopyPos() const { return m_copyPos; }
    // The size of the file being copied, from the job's turn on.
    std::uint64_t Size() const { return m_size; }
    // The bytes this job copies: the source's size when it was queued, and
    // from its turn on the size it is copying.
    std::uint64_t TotalBytes() const { return m_status == 0 ? m_queuedSize : m_size; }
    // The source's size when the job was queued.
    std::uint64_t QueuedBytes() const { return m_queuedSize; }
    // Whether the copy has begun: it holds its engine (a job that stepped
    // back keeps it while it waits again).
    bool Begun() const { return m_engine != nullptr; }
    bool Paused() const { return m_paused; }
    // True from Begin until the copy ends, steps back or is abandoned.
    bool Working() const { return m_status == 1 && !m_abandoned; }

    // Starts the copy (or goes on with one that stepped back) and returns.
    // A copy that cannot start (stopped before its turn, a source that is
    // not there...) ends at once, Ended told before Begin returns.
    void Begin();
    // Reads the progress of the copy at work and minds its destination drive.
    void Watch();
    // A stop: the copy at work ends at its next block, keeping what it
    // copied; one waiting ends at its turn (see the manager).
    void Stop();
    // A paused job keeps its place and its partial copy and does no I/O.
    void Pause(bool paused);
    // The program is ending: the copy at work stops where it is and its
    // partial copy, not yet under the destination's name, is removed now
    // (or kept for the next run by a saved queue), its thread joined. Its
    // end is not told.
    void Abandon();
    // A paused job at work steps back into the queue, keeping its engine,
    // its files and its place in the file; it goes on at its next Begin.
    void StepBack();

    // With a saved queue, the partial copy has a name beside the destination
    // from the start, so it can be taken up again after the program ends.
    void SetResumable(bool resumable) { m_resumable = resumable; }
    // The job as the saved queue keeps it.
    SavedJob Saved() const;
    // Takes the job up as a saved queue left it: paused, and with the
    // partial copy to go on with when its source has not changed.
    void Restore(const SavedJob& saved);
    // Binds the job to the volumes its source and destination drives stand
    // for now: should another volume take either letter before the job's
    // turn, the job fails as for a path that is not there and writes nothing.
    void BindVolumes();
    // Ends a job stopped before its turn: it copies nothing, and what a
    // saved queue kept for it is kept as a stop at work keeps a copy.
    void EndUnbegun();

    // Told on the window's thread when the copy has ended (Status 2), once;
    // the copy may be destroyed from inside it.
    std::function<void()> Ended;
    // Told when the job is paused, resumed, stopped, begins or steps back.
    std::function<void()> Changed;
    // Told as the copy at work goes on, a few times a second.
    std::function<void()> Progressed;

    // The name after the last "\" of a path.
    static std::string NameOf(const std::string& path);

private:
    // Opens the source and the output and starts the first block's job;
    // false when the job failed (its message shown and ended).
    bool StartEngine();
    // Runs the engine in a job: its first block only, or the rest.
    void StartJob(bool firstBlockOnly);
    // The first block's job has ended: looks at the drive, then runs the rest.
    void FirstBlockDone();
    void EngineEnded();
    // Shows the failure once and ends the job; the destination is as it was.
    void Fail(const std::string& text);
    void Finish();
    // Looks at the destination drive; holds the engine while it is not ready.
    void LookAtDrive();
    bool DestinationReady();
    // The destination file for the source: the folder in Dest, one "\",
    // then the source's own name.
    std::string Target(const std::string& name) const;
    // The output for `target`: the saved partial copy when the source is
    // as it was, else a new one; `from` receives where the copy goes on.
    std::unique_ptr<BinaryFile> OpenOutput(const std::string& target, std::uint64_t& from);
    // A saved partial copy that will not be taken up goes.
    void DropSavedPartial();
    // A job stopped before its turn: a saved partial copy of the source as it
    // still is takes the destination's name; one that cannot goes.
    void KeepSavedPartial();
    // The identity of the volume the drive of `path` stands for now, or empty.
    std::string VolumeOf(const std::string& path) const;
    // Whether each drive of the job still stands for its volume; CheckVolumes
    // fails (76) when one does not.
    bool VolumesHold() const;
    void CheckVolumes() const;
    void Tell(const std::function<void()>& what) const
    {
        if (what)
            what();
    }

    std::unique_ptr<FileSystemService> m_fileSystem;
    std::string m_serviceFailure; // why the job has no service, when it has none
    Desktop& m_desktop;
    std::shared_ptr<File> m_srcFile;
    // The copy at work, and the job running it on a worker (none between
    // the first block and the rest, or once it ended).
    std::unique_ptr<CopyEngine> m_engine;
    std::unique_ptr<Job> m_job;
    bool m_abandoned = false;
    bool m_paused = false;
    bool m_resumable = false;
    // The drive was looked at one block in; from then on at every Watch.
    bool m_looked = false;
    // Waiting, beeping, for the destination drive; since the last beep.
    bool m_waitingForDrive = false;
    std::chrono::steady_clock::time_point m_driveWaitFrom{};
    // Where the output goes, and whether a file of that name was there when
    // the copy began: a stopped copy never replaces it with the part copied so far.
    std::string m_target;
    bool m_replacing = false;
    std::string m_partialName;
    std::int64_t m_modified = 0;
    SavedJob m_saved; // from a saved queue, until the job's turn
    std::string m_sourceVolume;
    std::string m_destVolume;
    std::string m_source;
    std::string m_dest;
    std::int16_t m_status = 0;
    std::int16_t m_stopFlag = 0;
    std::uint64_t m_copyPos = 0;
    std::uint64_t m_size = 0;
    std::uint64_t m_queuedSize = 0;
};

} // namespace tarnwick
