#include "copyqueue/CopyMan.h"

#include <algorithm>
#include <limits>

namespace tarnwick {

CopyMan::CopyMan(FileSystemFactory fileSystem, Desktop& desktop)
    : m_fileSystem(std::move(fileSystem))
    , m_desktop(desktop)
{
    Form.SetBorder(BorderStyle::None);
    Form.SetShowInTaskbar(false);
    Form.Move(0, 0, 2370, SlotHeight);
    HideTimer.Tick = [this] { HideTimer_Timer(); };
    JobTimer.Tick = [this] { JobTimer_Timer(); };
}

void CopyMan::Show()
{
    Form.Show();
}

void CopyMan::HideTimer_Timer()
{
    Form.Hide();
    HideTimer.SetEnabled(false);
}

void CopyMan::CopyJob(const std::string& Source, const std::string& Dest, std::int16_t)
{
    // The job number is a 16-bit value; a queue that full takes no more.
    if (JobCount == std::numeric_limits<std::int16_t>::max()) {
        m_desktop.Beep();
        return;
    }
    Jobs.resize(static_cast<std::size_t>(JobCount) + 1);
    Jobs[JobCount] = std::make_unique<Copy>(m_fileSystem, m_desktop);
    Copy& job = *Jobs[JobCount];
    job.SourcePath(Source);
    // The job's folder path comes with one separator more.
    job.DestPath(Dest + "\\");
    job.Form.SetTag(std::to_string(JobCount));
    job.MoveInQueue = [this, strip = &job](Place place) { return MoveJob(IndexOf(*strip), place); };
    job.CanMove = [this, strip = &job](Place place) { return MoveTarget(IndexOf(*strip), place) >= 0; };
    job.Form.Move(0, (JobCount - CurrentJob) * SlotHeight, job.Form.Width(), job.Form.Height());
    job.Form.Show();
    ++JobCount;
}

void CopyMan::JobTimer_Timer()
{
    ReportProgress();
    if (JobCount - CurrentJob <= 0)
        return;
    // The copy yields, so this tick runs again inside it; those ticks find
    // the job copying (Status 1) and leave it be. Jobs may be queued during
    // the copy, so the job is looked up afresh afterwards.
    if (Jobs[CurrentJob]->Status() == 0)
        Jobs[CurrentJob]->CopyFile();
    if (Jobs[CurrentJob]->Status() == 2) {
        Jobs[CurrentJob]->Remove();
        RepositionJobs();
        ++CurrentJob;
        ReportProgress();
    }
}

void CopyMan::ReportProgress()
{
    int percent = -1;
    if (CurrentJob >= JobCount) {
        m_batchStart = JobCount;
    } else {
        std::uint64_t done = 0;
        std::uint64_t total = 0;
        for (int i = m_batchStart; i < JobCount; ++i) {
            const Copy& job = *Jobs[i];
            total += job.TotalBytes();
            if (i < CurrentJob)
                done += job.TotalBytes();
            else if (job.Status() != 0)
                done += std::min(job.CopyPos() - 1, job.TotalBytes());
        }
        percent = total == 0 ? 0 : static_cast<int>(done * 100 / total);
    }
    if (percent == m_reported)
        return;
    m_reported = percent;
    if (Progress)
        Progress(percent);
}

void CopyMan::RepositionJobs()
{
    for (int i = CurrentJob; i < JobCount; ++i) {
        Copy& job = *Jobs[i];
        const int number = std::stoi(job.Form.Tag());
        job.Form.Move(job.Form.Left(), (number - CurrentJob - 1) * SlotHeight, job.Form.Width(), job.Form.Height());
    }
}

int CopyMan::IndexOf(const Copy& strip) const
{
    for (std::size_t i = 0; i < Jobs.size(); ++i)
        if (Jobs[i].get() == &strip)
            return static_cast<int>(i);
    return -1;
}

int CopyMan::MoveTarget(int job, Place place) const
{
    // The first waiting job: the current one unless it is at work.
    int first = CurrentJob;
    if (first < JobCount && Jobs[first]->Status() != 0)
        ++first;
    const int last = JobCount - 1;
    if (job < first || job > last)
        return -1;
    int to = job;
    switch (place) {
    case Place::Up: to = job - 1; break;
    case Place::Down: to = job + 1; break;
    case Place::Top: to = first; break;
    case Place::Bottom: to = last; break;
    }
    if (to < first || to > last || to == job)
        return -1;
    return to;
}

bool CopyMan::MoveJob(int job, Place place)
{
    const int to = MoveTarget(job, place);
    if (to < 0)
        return false;
    auto moving = std::move(Jobs[job]);
    if (to < job)
        std::move_backward(Jobs.begin() + to, Jobs.begin() + job, Jobs.begin() + job + 1);
    else
        std::move(Jobs.begin() + job + 1, Jobs.begin() + to + 1, Jobs.begin() + job);
    Jobs[to] = std::move(moving);
    Restack();
    return true;
}

void CopyMan::Restack()
{
    for (int i = CurrentJob; i < JobCount; ++i) {
        Copy& job = *Jobs[i];
        job.Form.SetTag(std::to_string(i));
        job.Form.Move(job.Form.Left(), (i - CurrentJob) * SlotHeight, job.Form.Width(), job.Form.Height());
    }
}

void CopyMan::Abandon()
{
    for (const auto& job : Jobs)
        job->Abandon();
}

} // namespace tarnwick
