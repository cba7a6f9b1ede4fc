#pragma once

#include "app/BackgroundWork.h"
#include "toolkit/WindowToolkit.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick {

// What a long operation of the main window is doing, for its progress.
enum class BackgroundTask { Paste, Delete };

// The owner of the main window's long file operations (an immediate Paste,
// a folder's Delete): it runs one at a time as a job on a thread of its own,
// and is the one place that knows one runs. While it runs, the form shows
// the hourglass, the commands that would clash are held, and after a second
// the progress is told; when it ends the form is as before it and the
// operation's continuation runs on the window's thread.
class LongOperations {
public:
    // `hold` holds or frees the commands that would clash; `progressed` is
    // told when the progress text changes (it is empty when none shows).
    LongOperations(Form& form, FileSystemFactory factory, std::function<void(bool hold)> hold,
                   std::function<void()> progressed);

    // Starts `work` and returns. `area` is the paths the work reads or
    // changes. When the work has finished or was stopped, `then` runs; when
    // it failed, `failed` runs instead with its failure, as it does for a
    // failure `then` throws.
    void Start(BackgroundTask task, std::vector<std::string> area, BackgroundWork::Work work,
               std::function<void()> then, std::function<void(const std::exception&)> failed);
    bool Busy() const { return m_job != nullptr; }
    // Asks the operation that runs to stop at its next block or file; with
    // `wait` (the program ending) waits for it, and nothing runs after it.
    void Stop(bool wait);
    // True when an operation runs and a rename of `path` to `newName` would
    // touch it: the path, or the one it would take, is one of the
    // operation's paths, holds one or lies in one.
    bool RenameTouches(const std::string& path, const std::string& newName) const;
    // "Pasting: 24 MB of 100 MB (Esc stops)" once it has run a second; empty before and after.
    const std::string& Progress() const { return m_progress; }
    // The pointer the form shows between events: the hourglass while an
    // operation runs, else the default.
    int RestingPointer() const { return Busy() ? Hourglass : DefaultPointer; }

private:
    void Progress_Timer();
    void Ended(const std::function<void()>& then, const std::function<void(const std::exception&)>& failed);

    Form& m_form;
    FileSystemFactory m_factory;
    std::function<void(bool)> m_hold;
    std::function<void()> m_progressed;
    std::unique_ptr<BackgroundWork> m_job;
    BackgroundTask m_task = BackgroundTask::Paste;
    std::chrono::steady_clock::time_point m_started{};
    int m_pointerBefore = DefaultPointer;
    std::vector<std::string> m_area;
    std::string m_progress;
    Timer m_progressTimer;
};

} // namespace tarnwick
