#include "copyqueue/CopyMan.h"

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
    job.Form.Move(0, (JobCount - CurrentJob) * SlotHeight, job.Form.Width(), job.Form.Height());
    job.Form.Show();
    ++JobCount;
}

void CopyMan::JobTimer_Timer()
{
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
    }
}

void CopyMan::RepositionJobs()
{
    for (int i = CurrentJob; i < JobCount; ++i) {
        Copy& job = *Jobs[i];
        const int number = std::stoi(job.Form.Tag());
        job.Form.Move(job.Form.Left(), (number - CurrentJob - 1) * SlotHeight, job.Form.Width(), job.Form.Height());
    }
}

void CopyMan::Abandon()
{
    for (const auto& job : Jobs)
        job->Abandon();
}

} // namespace tarnwick
