#include "copyqueue/CopyMan.h"

#include "toolkit/Twips.h"

#include <algorithm>
#include <cstdlib>

namespace tarnwick {

CopyMan::CopyMan(FileSystemFactory fileSystem, Desktop& desktop, const std::string& stateFolder)
    : m_fileSystem(std::move(fileSystem))
    , m_desktop(desktop)
    , m_queue(desktop, stateFolder)
{
    Form.SetBorder(BorderStyle::None);
    Form.SetShowInTaskbar(false);
    // Moved from off the screen to the top left, so the desktop is told the
    // place (see Copy's strip); likewise the strip of the jobs beyond sight.
    Form.Move(-2370, 0, 2370, SlotHeight);
    Form.Move(0, 0, 2370, SlotHeight);
    HideTimer.Tick = [this] { HideTimer_Timer(); };
    JobTimer.Tick = [this] { JobTimer_Timer(); };
    SaveTimer.Tick = [this] {
        SaveTimer.SetEnabled(false);
        if (m_queue.SavePending())
            SaveQueue(Save::Now);
    };
    NextTimer.Tick = [this] {
        NextTimer.SetEnabled(false);
        JobTimer_Timer();
    };
    More.SetBorder(BorderStyle::None);
    More.SetShowInTaskbar(false);
    More.SetKeptOnTop(true);
    More.SetBackColor(SystemColour::ButtonShadow);
    More.Move(-2370, 0, 2370, SlotHeight);
    MoreLbl.Move(60, 30, 2250, 195);
    MoreLbl.SetTransparent(true);
}

CopyMan::~CopyMan() = default;

void CopyMan::Show()
{
    Form.Show();
    RestoreQueue();
}

void CopyMan::HideTimer_Timer()
{
    Form.Hide();
    HideTimer.SetEnabled(false);
}

Copy& CopyMan::MakeJob(int index, const std::string& source, const std::string& dest)
{
    auto made = std::make_unique<Copy>(m_fileSystem, m_desktop);
    Copy& job = *made;
    job.Work().SetResumable(!m_queue.StateFile().empty());
    job.SourcePath(source);
    job.DestPath(dest);
    job.Form.SetTag(std::to_string(index));
    job.MoveInQueue = [this, strip = &job](Place place) { return MoveJob(IndexOf(*strip), place); };
    job.CanMove = [this, strip = &job](Place place) { return MoveTarget(IndexOf(*strip), place) >= 0; };
    job.StateChanged = [this, strip = &job] {
        EndIfStopped(*strip);
        SaveQueue(Save::Soon);
    };
    job.Progressed = [this] {
        ReportProgress();
        SaveQueue(Save::Due);
    };
    job.Finished = [this, strip = &job] { JobEnded(*strip); };
    job.Form.Move(0, (index - CurrentJob()) * SlotHeight, job.Form.Width(), job.Form.Height());
    m_queue.Put(index, std::move(made));
    return job;
}

void CopyMan::EndIfStopped(Copy& job)
{
    // A job stopped while it waits ends at once, as it would at its turn:
    // its strip goes and the saved queue lets it go. Its place is given up
    // when the queue reaches it. The job at work, and one that has begun
    // and stepped back, end through their copy.
    if (job.StopFlag() != 1 || job.Status() != 0 || job.Work().Begun() || m_queue.EndedEarly(job))
        return;
    const int index = IndexOf(job);
    if (index <= CurrentJob())
        return;
    m_queue.EndEarly(job);
    job.CopyFile();
    job.Remove();
    ShowPlaces();
}

Copy& CopyMan::AddJob(const std::string& source, const std::string& dest)
{
    Copy& job = MakeJob(m_queue.Append(), source, dest);
    ShowPlaces();
    return job;
}

Copy& CopyMan::JobAt(int index)
{
    if (Copy* strip = Strip(index))
        return *strip;
    const SavedJob saved = m_queue.TakePending(index);
    Copy& job = MakeJob(index, saved.Source, saved.Dest);
    job.Work().Restore(saved);
    return job;
}

void CopyMan::CopyJob(const std::string& Source, const std::string& Dest, std::int16_t)
{
    // The job's folder path comes with one separator more.
    AddJob(Source, Dest + "\\").Work().BindVolumes();
    SaveQueue(Save::Soon);
}

void CopyMan::RestoreQueue()
{
    if (m_restored)
        return;
    m_restored = true;
    const std::string damage = m_queue.TakeOver();
    // The jobs get their strips as their places come into sight, and are
    // shown once, all together: a strip shown and hidden again at once may
    // leave its picture behind.
    ShowPlaces();
    if (m_queue.StateFile().empty())
        return;
    // This run's file holds the jobs before the files they came from go.
    SaveQueue(Save::Now);
    m_queue.ForgetTakenOver();
    if (!damage.empty())
        m_desktop.MsgBox(damage, MsgButtons::OkOnly);
}

void CopyMan::SaveQueue(Save when)
{
    m_queue.SaveJobs(when);
    SaveTimer.SetEnabled(m_queue.SavePending());
}

void CopyMan::JobTimer_Timer()
{
    // A window manager may have put a strip elsewhere than its slot (as it
    // showed it, or since): each tick puts the strips in sight back.
    ShowPlaces(0);
    ReportProgress();
    SaveQueue(Save::Due);
    if (JobCount() - CurrentJob() <= 0)
        return;
    NextTimer.SetEnabled(false);
    // The copy runs as a job: a tick that finds it at work leaves the queue
    // be, and its end is followed up in its completion (see JobEnded). One
    // that ends at once, or had ended, is followed up here.
    if (JobAt(CurrentJob()).Status() == 0) {
        m_starting = true;
        Strip(CurrentJob())->CopyFile();
        m_starting = false;
    }
    if (JobAt(CurrentJob()).Status() == 2)
        AfterCopy(false);
}

void CopyMan::JobEnded(const Copy& job)
{
    if (!m_starting && Strip(CurrentJob()) == &job)
        AfterCopy(true);
}

void CopyMan::AfterCopy(bool inCompletion)
{
    Strip(CurrentJob())->Remove();
    RepositionJobs();
    m_queue.Advance();
    ShowPlaces();
    ReportProgress();
    SaveQueue(Save::Soon);
    // The next job starts at once, not half a second later: the tick draws,
    // it does not pace the queue. From a copy's completion it starts here;
    // a tick whose job ended as it started hands on through NextTimer, so
    // that a run of such jobs never nests ticks.
    if (JobTimer.Enabled() && CurrentJob() < JobCount()) {
        if (inCompletion)
            JobTimer_Timer();
        else
            NextTimer.SetEnabled(true);
    }
}

void CopyMan::ShowPlaces(int upTo)
{
    const int slots = std::max(2, ScreenHeightTwips() / SlotHeight);
    // Jobs stopped while they waited take no place.
    const int waiting = JobCount() - CurrentJob() - m_queue.EndedEarlyCount();
    const int shown = waiting <= slots ? waiting : slots - 1;
    int place = 0;
    for (int i = CurrentJob(); i < JobCount() && place < std::min(waiting, shown + upTo); ++i) {
        Copy* strip = Strip(i);
        if (strip && m_queue.EndedEarly(*strip)) {
            strip->Form.Hide();
            continue;
        }
        if (place >= shown) {
            // A job with no strip yet has nothing to hide.
            if (strip)
                strip->Form.Hide();
            ++place;
            continue;
        }
        Copy& job = JobAt(i);
        Settle(job.Form, place * SlotHeight);
        if (!job.Form.IsShown())
            job.Form.Show();
        ++place;
    }
    if (waiting <= shown) {
        More.Hide();
        return;
    }
    const int more = waiting - shown;
    const std::string text = std::to_string(more) + (more == 1 ? " more copy waiting" : " more copies waiting");
    MoreLbl.SetCaption(text);
    More.SetAccessibleName(text);
    Settle(More, shown * SlotHeight);
    if (!More.IsShown())
        More.Show();
}
void CopyMan::Settle(tarnwick::Form& strip, int top)
{
    if (strip.Left() != 0 || strip.Top() != top)
        strip.Move(0, top, strip.Width(), strip.Height());
    // A window manager that is asked for a window's frame while it is still
    // making it may report one of the wrong size; the strip is then drawn
    // larger than itself (over its neighbours and beside the column) or
    // shrinks to a dot (a gap in the column). A borderless strip has no
    // frame: a change of its height has the frame measured again, now it
    // is made.
    constexpr int Pixel = 15;
    if (strip.IsShown()
        && (std::abs(strip.ScaleWidth() - strip.Width()) > 2 * Pixel
            || std::abs(strip.ScaleHeight() - strip.Height()) > 2 * Pixel)) {
        const int height = strip.Height();
        strip.Move(0, top, strip.Width(), height + 2 * Pixel);
        strip.Move(0, top, strip.Width(), height);
    }
}

void CopyMan::ReportProgress()
{
    const int percent = m_queue.DonePercent();
    if (percent == m_reported)
        return;
    m_reported = percent;
    if (Progress)
        Progress(percent);
}

void CopyMan::RepositionJobs()
{
    // Only the strips on the screen (and the first below them) move; the
    // rest are placed when their turn to be shown comes (see ShowPlaces).
    const int slots = std::max(2, ScreenHeightTwips() / SlotHeight);
    for (int i = CurrentJob(); i < std::min(JobCount(), CurrentJob() + slots + 1); ++i) {
        Copy& job = JobAt(i);
        const int number = std::stoi(job.Form.Tag());
        job.Form.Move(job.Form.Left(), (number - CurrentJob() - 1) * SlotHeight, job.Form.Width(), job.Form.Height());
    }
}

bool CopyMan::MoveJob(int job, Place place)
{
    const int to = MoveTarget(job, place);
    if (to < 0)
        return false;
    // A paused job at work that moves down goes back to waiting.
    if (Copy* strip = Strip(job); strip && strip->Status() == 1)
        strip->Work().StepBack();
    m_queue.Move(job, to);
    Restack();
    SaveQueue(Save::Soon);
    return true;
}

void CopyMan::Restack()
{
    for (int i = CurrentJob(); i < JobCount(); ++i) {
        Copy* job = Strip(i);
        if (!job)
            continue; // placed when its strip is made
        job->Form.SetTag(std::to_string(i));
        job->Form.Move(job->Form.Left(), (i - CurrentJob()) * SlotHeight, job->Form.Width(), job->Form.Height());
    }
    // A strip moved out of sight is hidden, one moved into sight shown.
    ShowPlaces(JobCount() - CurrentJob());
}

void CopyMan::Abandon()
{
    for (int i = CurrentJob(); i < JobCount(); ++i)
        if (Copy* job = Strip(i))
            job->Work().Abandon();
    // The queue as it stands: the job at work with where its partial copy
    // stopped, so the next run goes on from there.
    SaveQueue(Save::Now);
}

} // namespace tarnwick
