// The main window's long file operations (an immediate Paste, a folder's
// Delete) run as jobs on a thread of their own; the window goes on drawing and
// answering, shows their progress, and goes on in their completion. Escape
// stops them.
#include "app/BackgroundWork.h"
#include "app/FolderRules.h"
#include "app/Main.h"

#include "common/SizeText.h"

#include <chrono>

namespace tarnwick {

namespace {

// How long an operation runs before its progress shows.
constexpr auto QuietTime = std::chrono::seconds(1);

std::string ProgressText(BackgroundTask task, const OperationWatch& watch)
{
    if (task == BackgroundTask::Delete)
        return "Deleting: " + std::to_string(watch.FilesDone()) + " deleted (Esc stops)";
    std::string text = "Pasting: " + SizeText(static_cast<double>(watch.BytesDone()));
    if (watch.BytesTotal() > 0)
        text += " of " + SizeText(static_cast<double>(watch.BytesTotal()));
    // A folder's copy of many small files moves by files more than by bytes.
    if (watch.FilesDone() > 0)
        text += ", " + std::to_string(watch.FilesDone()) + " files";
    return text + " (Esc stops)";
}

} // namespace

void Main::RunInBackground(BackgroundTask task, std::vector<std::string> area, BackgroundWork::Work work,
                           std::function<void()> then, std::function<void(const std::exception&)> failed)
{
    m_restingPointer = Form.MousePointer();
    Form.SetMousePointer(Hourglass);
    HoldCommands(true);
    m_area = std::move(area);
    m_task = task;
    m_started = std::chrono::steady_clock::now();
    m_background = std::make_unique<BackgroundWork>(
        m_fileSystem, std::move(work),
        [this, then = std::move(then), failed = std::move(failed)](BackgroundWork&) mutable {
            BackgroundEnded(std::move(then), std::move(failed));
        });
    m_progressTimer.SetEnabled(true);
}

void Main::Progress_Timer()
{
    if (!m_background || m_background->Done() || std::chrono::steady_clock::now() - m_started < QuietTime)
        return;
    m_progress = ProgressText(m_task, m_background->Watch());
    ShowCaption();
}

void Main::BackgroundEnded(std::function<void()> then, std::function<void(const std::exception&)> failed)
{
    // The job is ours to end here: it is kept until this returns, since this
    // runs inside its completion.
    std::unique_ptr<BackgroundWork> job = std::move(m_background);
    m_progressTimer.SetEnabled(false);
    m_area.clear();
    if (!m_progress.empty()) {
        m_progress.clear();
        ShowCaption();
    }
    HoldCommands(false);
    Form.SetMousePointer(m_restingPointer);
    try {
        if (job->Result() == BackgroundWork::Outcome::Failed)
            job->RethrowFailure();
        if (then)
            then();
    } catch (const std::exception& failure) {
        if (failed)
            failed(failure);
    }
}

bool Main::Busy() const
{
    return m_background != nullptr;
}

int Main::RestingPointer() const
{
    return Busy() ? Hourglass : DefaultPointer;
}

void Main::StopBackground(bool wait)
{
    if (!m_background)
        return;
    // Ending the program: the job is stopped and waited for, and nothing
    // runs after it on a window that is going.
    if (wait)
        m_background.reset();
    else
        m_background->Stop();
}

void Main::HoldCommands(bool hold)
{
    for (Button* button : {&PasteBut, &FolDelBut, &DelBut, &CreateFol, &CopyBut, &FolCopyBut, &ViewBut, &RunBut})
        button->SetHeld(hold);
}

bool Main::RenameTouchesBusyArea(const std::string& path, const std::string& newName) const
{
    if (!Busy())
        return false;
    // The item itself, and the name it would take: a rename onto the name a
    // paste is about to give its copy would have the copy replace it.
    const std::string renamed = path.substr(0, path.rfind('\\') + 1) + newName;
    for (const std::string& place : m_area) {
        for (const std::string& touched : {path, renamed}) {
            if (FolderLiesWithin(touched, place, FolderNamesIgnoreCase)
                || FolderLiesWithin(place, touched, FolderNamesIgnoreCase))
                return true;
        }
    }
    return false;
}

void Main::ShowCaption()
{
    std::string caption = "Tarnwick";
    if (m_queuePercent >= 0)
        caption = std::to_string(m_queuePercent) + "% - " + caption;
    if (!m_progress.empty())
        caption = m_progress + " - " + caption;
    Form.SetCaption(caption);
}

} // namespace tarnwick
