#pragma once

#include "copyqueue/CopyEngine.h"
#include "copyqueue/CopyFigures.h"
#include "copyqueue/QueuedCopy.h"
#include "fs/FileSystemService.h"
#include "toolkit/ContextMenu.h"
#include "toolkit/WindowToolkit.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarnwick {

// One queued copy's strip: a thin borderless window with the file's name, a
// progress bar and a stop glyph, over the copy itself (see QueuedCopy),
// which it owns. CopyFile starts the copy and returns; WatchTimer shows its
// progress while it runs, and its end comes through the copy's job. The
// strip's menu and keys pause, resume, reorder and stop it.
class Copy {
public:
    // Where the user asks a waiting job to go in the queue.
    enum class Place { Up, Down, Top, Bottom };

    // Bytes copied between two stop tests.
    static constexpr std::uint64_t BlockSize = CopyEngine::BlockSize;

    Copy(const FileSystemFactory& fileSystem, Desktop& desktop);
    ~Copy();

    const std::string& Source() const { return m_copy.Source(); }
    // Stores the path and shows the file's name, or "(No File)" for an empty path.
    void SourcePath(const std::string& source);
    const std::string& Dest() const { return m_copy.Dest(); }
    void DestPath(const std::string& dest) { m_copy.SetDest(dest); }
    // 0 waiting, 1 copying, 2 done.
    std::int16_t Status() const { return m_copy.Status(); }
    std::int16_t StopFlag() const { return m_copy.StopFlag(); }
    // 1-based position of the next byte to copy.
    std::uint64_t CopyPos() const { return m_copy.CopyPos(); }
    bool Paused() const { return m_copy.Paused(); }
    // The copy's work and the state a saved queue keeps of it.
    QueuedCopy& Work() { return m_copy; }
    const QueuedCopy& Work() const { return m_copy; }
    int SlideLeft() const { return m_slideLeft; }
    int SlideTop() const { return m_slideTop; }

    // Starts the copy and returns, Status 1 (or at once does nothing while
    // Source or Dest is empty, and ends a copy that cannot start).
    void CopyFile();
    // Hides the strip.
    void Remove();
    // A paused job keeps its place and its partial copy and does no I/O; the
    // queue waits behind it. Resuming goes on from the byte it stopped at.
    void Pause(bool paused) { m_copy.Pause(paused); }

    void StopBut_Click();
    void SlideTimer_Timer();
    void WatchTimer_Timer();
    // Space pauses or resumes, Delete stops.
    void Form_KeyDown(int keyCode, int shift);

    // Set by the manager: moves this job in the queue; false when it cannot
    // go that way (it is at work, done, or already there).
    std::function<bool(Place)> MoveInQueue;
    // Set by the manager: whether this job could go that way now.
    std::function<bool(Place)> CanMove;
    // Set by the manager: told when the job is paused, resumed, stopped,
    // begins or steps back.
    std::function<void()> StateChanged;
    // Set by the manager: told as the copy at work goes on (a few times a second).
    std::function<void()> Progressed;
    // Set by the manager: told on the window's thread once the copy has
    // ended (Status 2); the strip may be given back from inside it.
    std::function<void()> Finished;

    // Created bottom first: the name and the glyph lie over the bar.
    tarnwick::Form Form;
    Shape ProgressBar{Form};
    tarnwick::Line Line1{Form};
    Label FileName{Form};
    Label StopBut{Form, "r"};
    Timer SlideTimer{Form, 100, false};
    // Reads the copy's progress while it runs.
    Timer WatchTimer{Form, 20, false};
    // Pause/Resume, Move Up, Move Down, Move to Top, Move to Bottom, Stop.
    ContextMenu Menu{Form, [this] { return MenuItems(); }};

private:
    std::vector<ContextMenu::Item> MenuItems();
    void ShowProgress();
    // Bytes copied, total, speed and time left in the tooltip and the
    // accessible description, at most four times a second unless `now`.
    void ShowFigures(bool now);
    // The strip's colour and accessible name for copying, waiting or paused.
    void ShowState();
    void CopyChanged();
    void CopyProgressed();
    void CopyEnded();

    QueuedCopy m_copy;
    int m_slideLeft = 0;
    int m_slideTop = 0;
    int m_shownWidth = -1;
    int m_shownPercent = -1;
    CopySpeed m_speed;
    CopySpeed::Clock::time_point m_figuresShownAt{};
};

} // namespace tarnwick
