// The main window's long file operations (an immediate Paste, a folder's
// Delete) run on a thread of their own while the window waits for them here,
// drawing, answering and showing their progress; Escape stops them.
#include "app/BackgroundWork.h"
#include "app/FolderRules.h"
#include "app/Main.h"

#include "common/SizeText.h"
#include "toolkit/WakeableWait.h"

#include <chrono>

namespace tarnwick {

namespace {

// How long an operation runs before its progress shows, and how often the
// progress is shown afresh.
constexpr auto QuietTime = std::chrono::seconds(1);
constexpr int ProgressGapMs = 250;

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

void Main::RunInBackground(BackgroundTask task, std::vector<std::string> area, BackgroundWork::Work work)
{
    const int pointer = Form.MousePointer();
    Form.SetMousePointer(Hourglass);
    HoldCommands(true);
    m_area = std::move(area);

    BackgroundWork job(m_fileSystem, std::move(work), [] { WakeWaits(); });
    m_background = &job;
    const auto started = std::chrono::steady_clock::now();
    while (!job.Done()) {
        YieldWaitFor(ProgressGapMs, [&job] { return job.Done(); });
        if (!job.Done() && std::chrono::steady_clock::now() - started >= QuietTime) {
            m_progress = ProgressText(task, job.Watch());
            ShowCaption();
        }
    }
    job.Join();
    m_background = nullptr;
    m_area.clear();

    if (!m_progress.empty()) {
        m_progress.clear();
        ShowCaption();
    }
    HoldCommands(false);
    Form.SetMousePointer(pointer);
    if (job.Result() == BackgroundWork::Outcome::Failed)
        job.RethrowFailure();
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
    m_background->Watch().Cancel();
    if (wait)
        m_background->Join();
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
