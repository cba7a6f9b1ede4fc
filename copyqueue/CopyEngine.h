#pragma once

#include "fs/FileSystemService.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tarnwick {

// Copies one open file into another, a run of whole blocks at a time, on
// the worker thread of the job that runs it (see QueuedCopy), so that no wait
// on either disk is a wait of the window. The window's side asks for a stop,
// a pause or a hold (the drive-not-ready wait) through flags the worker tests
// before each run, and reads the progress and the outcome through atomics;
// the engine has no widget. Its owner runs Run on one thread at a time and
// joins that thread before the engine goes.
//
// The files are the engine's from Start on: when the copy is done it closes
// both (the output takes the destination's name); when it is stopped it
// closes them only if the partial copy is to be kept and holds a byte, and
// drops them otherwise; when it fails or is abandoned it drops them, so the
// destination is as it was and no partial copy is left.
class CopyEngine {
public:
    // Bytes between two stop tests.
    static constexpr std::uint64_t BlockSize = 4352;

    enum class Outcome { Running, Done, Stopped, Failed, Abandoned };

    // `size` bytes of `input` go to the same places in `output`, from the
    // 1-based position `from` on (the bytes before it are in `output`
    // already). A stopped copy keeps the blocks copied so far when `keepPartial`.
    CopyEngine(std::unique_ptr<BinaryFile> input, std::unique_ptr<BinaryFile> output, std::uint64_t size,
               bool keepPartial, std::uint64_t from = 1);
    // A copy not run to its end is abandoned (see Abandon); no thread may be
    // running it any more.
    ~CopyEngine();
    CopyEngine(const CopyEngine&) = delete;
    CopyEngine& operator=(const CopyEngine&) = delete;

    // Copies on the calling thread until the copy ends. With
    // `firstBlockOnly`, returns after the first block (or the whole of a
    // smaller file), the copy still running, so that the caller can look at
    // the destination before it goes on with another Run.
    void Run(bool firstBlockOnly);

    // The copy ends at the next block boundary.
    void Stop();
    // The program is ending: the copy ends at the next block boundary and
    // drops both files without closing them. Safe from any thread; the
    // files go once the thread running the copy has returned (or at once,
    // between two runs, by Release). With `keepResumable`, a resumable
    // output (see BinaryFile::KeepPartial) is left where it is, to be taken
    // up again by a later run.
    void Abandon(bool keepResumable = false);
    // After an Abandon, once no thread runs the copy: files that no run
    // dropped (none was running) are dropped, or kept for a later run.
    void Release();
    // A paused or held copy does no I/O until both are lifted; it keeps its
    // place and its files.
    void Pause(bool paused);
    void Hold(bool held);
    bool Paused() const { return m_paused.load(); }

    // 1-based position of the next byte to copy; every byte before it is
    // in the output (or in the system's hands for it).
    std::uint64_t Position() const { return m_position.load(); }
    // For a resumable output (see BinaryFile::PartialName): 1-based position
    // of the next byte after those known to be on the disk, which a saved
    // queue may go on from even after a failure of the machine. The output
    // is synced about once a second, beside the copy, and when it is kept
    // for a later run.
    std::uint64_t DurablePosition() const { return m_durable.load(); }
    std::uint64_t Size() const { return m_size; }
    Outcome Result() const { return m_outcome.load(); }
    bool Ended() const { return m_outcome.load() != Outcome::Running; }
    // Why the copy failed, for the message; read once Result() is Failed.
    std::string FailureText() const;
    // The copy failed because its source changed (its size or modification
    // time) while it was copied; read once Result() is Failed.
    bool SourceChanged() const { return m_sourceChanged.load(); }

private:
    void CopyAll(bool firstBlockOnly);
    // Waits while paused or held; false when the copy is to end.
    bool WaitWhileHeld();
    // Syncs a resumable output up to `position`.
    void SyncOutput(std::uint64_t position);
    // Starts the syncing thread for a resumable output, once; m_mutex held.
    void StartSyncing();
    // The syncing thread's loop, and its end (waiting for it).
    void KeepSynced();
    void EndSyncing();
    void EndWith(Outcome outcome);
    // True when the input's size or time is not what the copy began with.
    bool SourceChangedNow();
    // True when the input has a byte past the size the copy began with.
    bool ReadsPastSize();

    std::unique_ptr<BinaryFile> m_input;
    std::unique_ptr<BinaryFile> m_output;
    const std::uint64_t m_size;
    const bool m_keepPartial;
    std::atomic<std::uint64_t> m_position{1};
    std::atomic<std::uint64_t> m_durable{1};
    bool m_resumable = false;
    std::atomic<Outcome> m_outcome{Outcome::Running};
    std::atomic<bool> m_sourceChanged{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_abandon{false};
    std::atomic<bool> m_keepResumable{false};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_held{false};
    // The first block is copied: a run from then on goes to the end.
    bool m_firstDone = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_failure;
    // Syncs a resumable output beside the worker (see DurablePosition).
    std::thread m_syncer;
    std::condition_variable m_syncWake;
    bool m_syncEnd = false;
};

} // namespace tarnwick
