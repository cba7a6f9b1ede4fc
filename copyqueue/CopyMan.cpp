#include "copyqueue/CopyMan.h"

#include "fs/StateFile.h"
#include "toolkit/Twips.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <system_error>

namespace tarnwick {

namespace {

// The saved queue's figures are written at most this often while a copy runs.
constexpr auto SaveEvery = std::chrono::seconds(1);

} // namespace

CopyMan::CopyMan(FileSystemFactory fileSystem, Desktop& desktop, const std::string& stateFolder)
    : m_fileSystem(std::move(fileSystem))
    , m_desktop(desktop)
{
    if (!stateFolder.empty()) {
        int error = 0;
        m_state = StateFileClaim::Claim(stateFolder, "queue", &error);
        if (!m_state)
            m_stateFailure = error;
    }
    m_stateFolder = stateFolder;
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
        if (m_savePending)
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

CopyMan::~CopyMan()
{
    // A change not yet written goes to the file before the program ends.
    if (m_savePending)
        SaveQueue(Save::Now);
}

std::string CopyMan::StateFile() const
{
    return m_state ? m_state->Path() : std::string();
}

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
    m_jobs[index] = std::make_unique<Copy>(m_fileSystem, m_desktop);
    Copy& job = *m_jobs[index];
    job.Work().SetResumable(m_state != nullptr);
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
    job.Form.Move(0, (index - m_currentJob) * SlotHeight, job.Form.Width(), job.Form.Height());
    m_batchTotal += job.Work().QueuedBytes();
    return job;
}

void CopyMan::EndIfStopped(Copy& job)
{
    // A job stopped while it waits ends at once, as it would at its turn:
    // its strip goes and the saved queue lets it go. Its place is given up
    // when the queue reaches it. The job at work, and one that has begun
    // and stepped back, end through their copy.
    if (job.StopFlag() != 1 || job.Status() != 0 || job.Work().Begun() || m_early.count(&job) != 0)
        return;
    const int index = IndexOf(job);
    if (index <= m_currentJob)
        return;
    m_early.insert(&job);
    job.CopyFile();
    job.Remove();
    ShowPlaces();
}

Copy& CopyMan::AddJob(const std::string& source, const std::string& dest)
{
    m_jobs.resize(static_cast<std::size_t>(m_jobCount) + 1);
    Copy& job = MakeJob(m_jobCount, source, dest);
    ++m_jobCount;
    ShowPlaces();
    return job;
}

Copy& CopyMan::JobAt(int index)
{
    if (!m_jobs[index]) {
        const auto pending = m_pending.find(index);
        const SavedJob saved = std::move(pending->second);
        m_pending.erase(pending);
        MakeJob(index, saved.Source, saved.Dest).Work().Restore(saved);
    }
    return *m_jobs[index];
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
    if (!m_state) {
        if (m_stateFailure != 0)
            TellStateFailure(m_stateFailure);
        return;
    }
    std::vector<SavedJob> taken;
    // A partial copy is taken up by one job only, should a run have ended
    // between saving its queue and removing one it took over.
    std::set<std::pair<std::string, std::string>> partials;
    std::string damage;
    for (const std::string& path : m_state->TakeOver()) {
        const auto text = ReadStateFile(path);
        QueueRead read;
        if (text)
            read = ReadQueue(*text);
        else if (StateFileExists(path))
            read.Known = false;
        for (SavedJob& saved : read.Jobs)
            if (saved.Partial.empty() || partials.emplace(saved.Dest, saved.Partial).second)
                taken.push_back(std::move(saved));
        if (read.Whole())
            continue;
        // Never dropped: what could not be read is kept beside, for the
        // user to look at, and said once.
        const std::string kept = KeepAsUnreadable(path);
        if (kept.empty())
            m_state->Keep(path);
        if (!damage.empty())
            damage += "\n\n";
        damage += DamageText(path, read, kept);
    }
    // The jobs get their strips as their places come into sight, and are
    // shown once, all together: a strip shown and hidden again at once may
    // leave its picture behind.
    m_jobs.resize(m_jobs.size() + taken.size());
    for (SavedJob& saved : taken) {
        saved.Paused = true;
        m_pending.emplace(m_jobCount++, std::move(saved));
    }
    ShowPlaces();
    // This run's file holds the jobs before the files they came from go.
    SaveQueue(Save::Now);
    m_state->Forget();
    if (!damage.empty())
        m_desktop.MsgBox(damage, MsgButtons::OkOnly);
}

std::string CopyMan::DamageText(const std::string& path, const QueueRead& read, const std::string& kept)
{
    std::string text = "The saved copy queue " + path;
    if (!read.Known) {
        text += " could not be read: it is not a copy queue this program knows, so none of its jobs was restored.";
    } else {
        const auto jobs = [](std::size_t count) {
            return std::to_string(count) + (count == 1 ? " job" : " jobs");
        };
        text += " could not be read whole: " + jobs(read.Unread) + " could not be read, and "
                + jobs(read.Jobs.size()) + (read.Jobs.size() == 1 ? " was" : " were") + " restored.";
    }
    text += kept.empty() ? " The file is kept where it is." : " The file is kept as " + kept + ".";
    return text;
}

void CopyMan::TellStateFailure(int error)
{
    if (m_stateTold)
        return;
    m_stateTold = true;
    m_desktop.MsgBox("The copy queue cannot be kept for the next start in " + m_stateFolder + ": "
                         + std::generic_category().message(error)
                         + ". The copies go on, but those not finished when the program ends are not taken up again.",
                     MsgButtons::OkOnly);
}

void CopyMan::JobTimer_Timer()
{
    // A window manager may have put a strip elsewhere than its slot (as it
    // showed it, or since): each tick puts the strips in sight back.
    ShowPlaces(0);
    ReportProgress();
    SaveQueue(Save::Due);
    if (m_jobCount - m_currentJob <= 0)
        return;
    NextTimer.SetEnabled(false);
    // The copy runs as a job: a tick that finds it at work leaves the queue
    // be, and its end is followed up in its completion (see JobEnded). One
    // that ends at once, or had ended, is followed up here.
    if (JobAt(m_currentJob).Status() == 0) {
        m_starting = true;
        m_jobs[m_currentJob]->CopyFile();
        m_starting = false;
    }
    if (JobAt(m_currentJob).Status() == 2)
        AfterCopy();
}

void CopyMan::JobEnded(const Copy& job)
{
    if (!m_starting && m_currentJob < m_jobCount && m_jobs[m_currentJob].get() == &job)
        AfterCopy();
}

void CopyMan::AfterCopy()
{
    m_jobs[m_currentJob]->Remove();
    RepositionJobs();
    Retire(m_currentJob);
    ++m_currentJob;
    ShowPlaces();
    ReportProgress();
    SaveQueue(Save::Soon);
    // The next job starts as soon as the event loop has run once, not
    // half a second later: the tick draws, it does not pace the queue.
    if (JobTimer.Enabled() && m_currentJob < m_jobCount)
        NextTimer.SetEnabled(true);
}

void CopyMan::ShowPlaces(int upTo)
{
    const int slots = std::max(2, ScreenHeightTwips() / SlotHeight);
    // m_jobs stopped while they waited take no place.
    const int waiting = m_jobCount - m_currentJob - static_cast<int>(m_early.size());
    const int shown = waiting <= slots ? waiting : slots - 1;
    int place = 0;
    for (int i = m_currentJob; i < m_jobCount && place < std::min(waiting, shown + upTo); ++i) {
        Copy* strip = m_jobs[i].get();
        if (strip && m_early.count(strip) != 0) {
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

void CopyMan::Retire(int job)
{
    const Copy& strip = *m_jobs[job];
    const QueuedCopy& copy = strip.Work();
    Finished record{copy.Source(), copy.Dest(), copy.StopFlag() == 1, copy.CopyPos(), copy.TotalBytes()};
    // A job counts whole once it has ended, at the size it had when it ran.
    m_batchDone += copy.TotalBytes();
    m_batchTotal += copy.TotalBytes() - copy.QueuedBytes();
    m_finished.emplace(job, std::move(record));
    m_early.erase(&strip);
    m_jobs[job].reset();
}

std::int16_t CopyMan::StatusOf(int job) const
{
    if (job < 0 || job >= m_jobCount || m_pending.count(job) != 0)
        return 0;
    return m_jobs[job] ? m_jobs[job]->Status() : std::int16_t{2};
}

const CopyMan::Finished* CopyMan::FinishedJob(int job) const
{
    const auto found = m_finished.find(job);
    return found == m_finished.end() ? nullptr : &found->second;
}

void CopyMan::ReportProgress()
{
    int percent = -1;
    if (m_currentJob >= m_jobCount) {
        m_batchTotal = 0;
        m_batchDone = 0;
    } else {
        // The jobs that ended and the one at work; the waiting ones count
        // with nothing copied.
        std::uint64_t total = m_batchTotal;
        std::uint64_t done = m_batchDone;
        if (const Copy* strip = m_jobs[m_currentJob].get(); strip && (strip->Status() != 0 || strip->CopyPos() > 1)) {
            const QueuedCopy& job = strip->Work();
            total += job.TotalBytes() - job.QueuedBytes();
            done += std::min(job.CopyPos() - 1, job.TotalBytes());
        }
        percent = total == 0 ? 0 : static_cast<int>(std::min(done, total) * 100 / total);
    }
    if (percent == m_reported)
        return;
    m_reported = percent;
    if (Progress)
        Progress(percent);
}

void CopyMan::SaveQueue(Save when)
{
    if (!m_state)
        return;
    // The file is written (and synced) at most once a second, however many
    // jobs come and go: a change within the second is written when it ends.
    const auto at = std::chrono::steady_clock::now();
    if (when != Save::Now && at - m_savedAt < SaveEvery) {
        if (when == Save::Soon && !m_savePending) {
            m_savePending = true;
            SaveTimer.SetEnabled(true);
        }
        return;
    }
    m_savePending = false;
    SaveTimer.SetEnabled(false);
    std::vector<SavedJob> jobs;
    for (int i = m_currentJob; i < m_jobCount; ++i) {
        if (m_jobs[i] && m_jobs[i]->Status() != 2)
            jobs.push_back(m_jobs[i]->Work().Saved());
        else if (const auto pending = m_pending.find(i); pending != m_pending.end())
            jobs.push_back(pending->second);
    }
    m_savedAt = at;
    const std::string text = FormatQueue(jobs);
    if (text == m_savedText)
        return;
    // An empty queue leaves no file behind.
    if (jobs.empty()) {
        RemoveStateFile(m_state->Path());
        m_savedText = text;
        return;
    }
    if (const int error = WriteStateFile(m_state->Path(), text))
        TellStateFailure(error);
    else
        m_savedText = text;
}

void CopyMan::RepositionJobs()
{
    // Only the strips on the screen (and the first below them) move; the
    // rest are placed when their turn to be shown comes (see ShowPlaces).
    const int slots = std::max(2, ScreenHeightTwips() / SlotHeight);
    for (int i = m_currentJob; i < std::min(m_jobCount, m_currentJob + slots + 1); ++i) {
        Copy& job = JobAt(i);
        const int number = std::stoi(job.Form.Tag());
        job.Form.Move(job.Form.Left(), (number - m_currentJob - 1) * SlotHeight, job.Form.Width(), job.Form.Height());
    }
}

int CopyMan::IndexOf(const Copy& strip) const
{
    for (std::size_t i = 0; i < m_jobs.size(); ++i)
        if (m_jobs[i].get() == &strip)
            return static_cast<int>(i);
    return -1;
}

int CopyMan::MoveTarget(int job, Place place) const
{
    const int last = m_jobCount - 1;
    if (job < m_currentJob || job > last || StatusOf(job) == 2)
        return -1;
    // The job at work stays first, unless it is paused: then it may step
    // back into the queue, so that the jobs behind it can go on.
    const Copy* current = m_jobs[m_currentJob].get();
    const bool working = current && current->Status() != 0;
    const bool stepsBack = working && current->Paused();
    int first = m_currentJob;
    if (working && !(job == m_currentJob && stepsBack))
        ++first;
    if (job < first)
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
    // A paused job at work that moves down goes back to waiting.
    if (m_jobs[job] && m_jobs[job]->Status() == 1)
        m_jobs[job]->Work().StepBack();
    // The jobs between shift by one place, with or without their strips.
    const int low = std::min(job, to);
    const int high = std::max(job, to);
    std::vector<std::pair<std::unique_ptr<Copy>, std::optional<SavedJob>>> range;
    range.reserve(static_cast<std::size_t>(high - low + 1));
    for (int i = low; i <= high; ++i) {
        std::optional<SavedJob> saved;
        if (const auto pending = m_pending.find(i); pending != m_pending.end()) {
            saved = std::move(pending->second);
            m_pending.erase(pending);
        }
        range.emplace_back(std::move(m_jobs[i]), std::move(saved));
    }
    if (to < job)
        std::rotate(range.begin(), range.end() - 1, range.end());
    else
        std::rotate(range.begin(), range.begin() + 1, range.end());
    for (int i = low; i <= high; ++i) {
        auto& [strip, saved] = range[static_cast<std::size_t>(i - low)];
        m_jobs[i] = std::move(strip);
        if (saved)
            m_pending.emplace(i, std::move(*saved));
    }
    Restack();
    SaveQueue(Save::Soon);
    return true;
}

void CopyMan::Restack()
{
    for (int i = m_currentJob; i < m_jobCount; ++i) {
        if (!m_jobs[i])
            continue; // placed when its strip is made
        Copy& job = *m_jobs[i];
        job.Form.SetTag(std::to_string(i));
        job.Form.Move(job.Form.Left(), (i - m_currentJob) * SlotHeight, job.Form.Width(), job.Form.Height());
    }
    // A strip moved out of sight is hidden, one moved into sight shown.
    ShowPlaces(m_jobCount - m_currentJob);
}

void CopyMan::Abandon()
{
    for (const auto& job : m_jobs)
        if (job)
            job->Work().Abandon();
    // The queue as it stands: the job at work with where its partial copy
    // stopped, so the next run goes on from there.
    SaveQueue(Save::Now);
}

} // namespace tarnwick
