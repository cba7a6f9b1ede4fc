#include "app/LongOperations.h"

#include "app/FolderRules.h"

#include "common/SizeText.h"

#include <utility>

namespace tarnwick {

namespace {

// How long an operation runs before its progress shows, and how often it
// is shown afresh.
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

LongOperations::LongOperations(Form& form, FileSystemFactory factory, std::function<void(bool hold)> hold,
                               std::function<void()> progressed)
    : m_form(form)
    , m_factory(std::move(factory))
    , m_hold(std::move(hold))
    , m_progressed(std::move(progressed))
    , m_progressTimer(form, ProgressGapMs, false)
{
    m_progressTimer.Tick = [this] { Progress_Timer(); };
}

void LongOperations::Start(BackgroundTask task, std::vector<std::string> area, BackgroundWork::Work work,
                           std::function<void()> then, std::function<void(const std::exception&)> failed)
{
    m_pointerBefore = m_form.MousePointer();
    m_form.SetMousePointer(Hourglass);
    m_hold(true);
    m_area = std::move(area);
    m_task = task;
    m_started = std::chrono::steady_clock::now();
    m_job = std::make_unique<BackgroundWork>(
        m_factory, std::move(work),
        [this, then = std::move(then), failed = std::move(failed)](BackgroundWork&) { Ended(then, failed); });
    m_progressTimer.SetEnabled(true);
}

void LongOperations::Progress_Timer()
{
    if (!m_job || m_job->Done() || std::chrono::steady_clock::now() - m_started < QuietTime)
        return;
    m_progress = ProgressText(m_task, m_job->Watch());
    m_progressed();
}

void LongOperations::Ended(const std::function<void()>& then,
                           const std::function<void(const std::exception&)>& failed)
{
    // This runs inside the job's completion: the job is kept until it
    // returns (the continuations live in the completion itself).
    std::unique_ptr<BackgroundWork> job = std::move(m_job);
    m_progressTimer.SetEnabled(false);
    m_area.clear();
    if (!m_progress.empty()) {
        m_progress.clear();
        m_progressed();
    }
    m_hold(false);
    m_form.SetMousePointer(m_pointerBefore);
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

void LongOperations::Stop(bool wait)
{
    if (!m_job)
        return;
    if (wait)
        m_job.reset();
    else
        m_job->Stop();
}

bool LongOperations::RenameTouches(const std::string& path, const std::string& newName) const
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

} // namespace tarnwick
