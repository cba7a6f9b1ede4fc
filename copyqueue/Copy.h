#pragma once

#include "copyqueue/CopyEngine.h"
#include "copyqueue/CopyFigures.h"
#include "copyqueue/QueueState.h"
#include "common/PlatformError.h"
#include "fs/FileSystemService.h"
#include "toolkit/ContextMenu.h"
#include "toolkit/WindowToolkit.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick {

// One queued copy: a thin borderless strip with the file's name, a progress
// bar and a stop glyph, and the engine that copies the file block by block
// into the destination folder. The bytes move on the engine's worker thread
// (see CopyEngine); the strip's side serves the window's events meanwhile,
// shows the progress, hands stop and pause on and waits for the drive. The
// job owns its own file-system service and, while it copies, its engine.
class Copy {
public:
    // Where the user asks a waiting job to go in the queue.
    enum class Place { Up, Down, Top, Bottom };

    // Bytes copied between two yields and stop tests.
    static constexpr std::uint64_t BlockSize = CopyEngine::BlockSize;

    Copy(const FileSystemFactory& fileSystem, Desktop& desktop);
    ~Copy();

    const std::string& Source() const { return m_source; }
    // Stores the path and shows the file's name, or "(No File)" for an empty path.
    void SourcePath(const std::string& source);
    const std::string& Dest() const { return m_dest; }
    void DestPath(const std::string& dest) { m_dest = dest; }
    // 0 waiting, 1 copying, 2 done.
    std::int16_t Status() const { return m_status; }
    std::int16_t StopFlag() const { return m_stopFlag; }
    // 1-based position of the next byte to copy.
    std::uint64_t CopyPos() const { return m_copyPos; }
    // The bytes this job copies: the source's size when it was queued, and
    // from its turn on the size it is copying.
    std::uint64_t TotalBytes() const { return m_status == 0 ? m_queuedSize : m_size; }
    // The source's size when the job was queued.
    std::uint64_t QueuedBytes() const { return m_queuedSize; }
    // Whether the job's copy has begun: it holds its engine (a job that
    // stepped back keeps it while it waits again).
    bool Begun() const { return m_engine != nullptr; }
    int SlideLeft() const { return m_slideLeft; }
    int SlideTop() const { return m_slideTop; }

    // Runs the copy to its end (or returns at once while Source or Dest is empty).
    void CopyFile();
    // Hides the strip.
    void Remove();
    // The program is ending: the copy at work stops where it is and its
    // partial copy, not yet under the destination's name, is removed now,
    // so that nothing is left behind however the process ends. The engine
    // returns at its next yield without a message.
    void Abandon();

    // A paused job keeps its place and its partial copy and does no I/O; the
    // queue waits behind it. Resuming goes on from the byte it stopped at.
    void Pause(bool paused);
    bool Paused() const { return m_paused; }

    // With a saved queue, the job's partial copy has a name beside the
    // destination from the start, so that it can be taken up again after
    // the program ends (see Saved and Restore).
    void SetResumable(bool resumable) { m_resumable = resumable; }
    // The job as the saved queue keeps it.
    SavedJob Saved() const;
    // Takes the job up as a saved queue left it: paused, and with the
    // partial copy to go on with when its source has not changed.
    void Restore(const SavedJob& saved);
    // Binds the job to the volumes its source and destination drives stand
    // for now: should another volume take either drive's letter before the
    // job's turn (a stick swapped, or another run), the job fails as for a
    // path that is not there, and writes nothing onto the other volume.
    void BindVolumes();
    // A paused job at work steps back into the queue: it keeps its partial
    // copy and its place in the file and goes on from there on its next
    // turn. Its copy returns at once.
    void StepBack();

    void StopBut_Click();
    void SlideTimer_Timer();
    // Space pauses or resumes, Delete stops.
    void Form_KeyDown(int keyCode, int shift);

    // Set by the manager: moves this job in the queue; false when it cannot
    // go that way (it is at work, done, or already there).
    std::function<bool(Place)> MoveInQueue;
    // Set by the manager: whether this job could go that way now.
    std::function<bool(Place)> CanMove;
    // Set by the manager: told when the job is paused, resumed or stopped.
    std::function<void()> StateChanged;
    // Set by the manager: told as the copy at work goes on (a few times a
    // second), since the manager's own timer does not tick again while the
    // tick that started the copy runs it.
    std::function<void()> Progressed;

    // Created bottom first: the name and the glyph lie over the bar.
    tarnwick::Form Form;
    Shape ProgressBar{Form};
    tarnwick::Line Line1{Form};
    Label FileName{Form};
    Label StopBut{Form, "r"};
    Timer SlideTimer{Form, 100, false};
    // Pause/Resume, Move Up, Move Down, Move to Top, Move to Bottom, Stop.
    ContextMenu Menu{Form, [this] { return MenuItems(); }};

private:
    std::vector<ContextMenu::Item> MenuItems();
    // The destination file for the source: the folder in Dest, one "\",
    // then the source's own name.
    std::string Target(const std::string& name) const;
    // Shows the failure once and ends the job; the destination is as it was.
    void Fail(const std::string& text);
    void ShowProgress();
    // Bytes copied, total, speed and time left in the tooltip and the
    // accessible description, at most four times a second unless `now`.
    void ShowFigures(bool now);
    // The strip's colour and accessible name for copying, waiting or paused.
    void ShowState();
    // Waits, beeping, while the destination drive is not ready; looks at the
    // drive only when `now` or when events have run since the last look.
    void WaitForDrive(bool now);
    bool DestinationReady();
    void Finish();
    // Opens the source and the output and starts the engine; false when
    // the job failed (its message shown) or the program is ending.
    bool StartEngine();
    // The output for `target`: the saved partial copy when the source is
    // as it was, else a new one; `from` receives where the copy goes on.
    std::unique_ptr<BinaryFile> OpenOutput(const std::string& target, std::uint64_t& from);
    // Runs the engine to its end, or until the job steps back or the
    // program ends.
    void RunEngine();
    // A saved partial copy that will not be taken up goes.
    void DropSavedPartial();
    // A job stopped before its turn: a saved partial copy of the source as
    // it still is takes the destination's name, as a copy stopped at work
    // keeps what it copied; one that holds nothing, cannot be taken up, or
    // would replace a file of that name goes.
    void KeepSavedPartial();
    // KeepSavedPartial for a stop, DropSavedPartial when the program ends.
    void EndSavedPartial();
    // A failure as the job's messages give it: its description and number.
    static std::string FailureText(const PlatformError& error);
    // The name after the last "\" of a path.
    static std::string NameOf(const std::string& path);
    void Changed();

    std::unique_ptr<FileSystemService> m_fileSystem;
    std::string m_serviceFailure; // why the job has no service, when it has none
    Desktop& m_desktop;
    std::shared_ptr<File> m_srcFile;
    // The copy at work; its output is written beside the destination and
    // put in its place when the copy ends.
    std::unique_ptr<CopyEngine> m_engine;
    bool m_abandoned = false;
    bool m_paused = false;
    bool m_resumable = false;
    bool m_stepBack = false;
    // The engine has held after its first block and the drive was looked at.
    bool m_looked = false;
    // Where the output goes, and whether a file of that name was there when
    // the copy began: a stopped copy never replaces it with the part copied so far.
    std::string m_target;
    bool m_replacing = false;
    std::string m_partialName;
    std::int64_t m_modified = 0;
    SavedJob m_saved; // from a saved queue, until the job's turn
    // The volumes bound by BindVolumes (see VolumeIdentity).
    std::string m_sourceVolume;
    std::string m_destVolume;
    // The identity of the volume the drive of `path` stands for now, or empty.
    std::string VolumeOf(const std::string& path) const;
    // Whether each drive of the job still stands for its volume; CheckVolumes
    // fails (76) when one does not.
    bool VolumesHold() const;
    void CheckVolumes() const;
    std::string m_source;
    std::string m_dest;
    std::int16_t m_status = 0;
    std::int16_t m_stopFlag = 0;
    std::uint64_t m_copyPos = 0;
    std::uint64_t m_size = 0;
    std::uint64_t m_queuedSize = 0;
    int m_slideLeft = 0;
    int m_slideTop = 0;
    int m_shownWidth = -1;
    int m_shownPercent = -1;
    unsigned long m_driveCheckedAt = 0;
    CopySpeed m_speed;
    CopySpeed::Clock::time_point m_figuresShownAt{};
};

} // namespace tarnwick
