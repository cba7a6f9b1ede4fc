#include "copyqueue/CopyQueue.h"

#include <set>
#include <system_error>
#include <utility>

// The queue's side of its saved-queue file: written as the queue changes,
// and taken over from runs that ended.

namespace tarnwick {

namespace {

// The saved queue's figures are written at most this often while a copy runs.
constexpr auto SaveEvery = std::chrono::seconds(1);

} // namespace

CopyQueue::CopyQueue(Desktop& desktop, const std::string& stateFolder)
    : m_desktop(desktop)
    , m_stateFolder(stateFolder)
{
    if (!stateFolder.empty()) {
        int error = 0;
        m_state = StateFileClaim::Claim(stateFolder, "queue", &error);
        if (!m_state)
            m_stateFailure = error;
    }
}

CopyQueue::~CopyQueue()
{
    if (m_savePending)
        SaveJobs(Save::Now);
}

std::string CopyQueue::StateFile() const
{
    return m_state ? m_state->Path() : std::string();
}

std::string CopyQueue::TakeOver()
{
    if (!m_state) {
        if (m_stateFailure != 0)
            TellStateFailure(m_stateFailure);
        return {};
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
    // The jobs get their strips as their places come into sight.
    m_jobs.resize(m_jobs.size() + taken.size());
    for (SavedJob& saved : taken) {
        saved.Paused = true;
        m_pending.emplace(m_count++, std::move(saved));
    }
    return damage;
}

void CopyQueue::ForgetTakenOver()
{
    if (m_state)
        m_state->Forget();
}

std::string CopyQueue::DamageText(const std::string& path, const QueueRead& read, const std::string& kept)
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

void CopyQueue::TellStateFailure(int error)
{
    if (m_stateTold)
        return;
    m_stateTold = true;
    m_desktop.MsgBox("The copy queue cannot be kept for the next start in " + m_stateFolder + ": "
                         + std::generic_category().message(error)
                         + ". The copies go on, but those not finished when the program ends are not taken up again.",
                     MsgButtons::OkOnly);
}

void CopyQueue::SaveJobs(Save when)
{
    if (!m_state)
        return;
    // The file is written (and synced) at most once a second, however many
    // jobs come and go: a change within the second is written when it ends.
    const auto at = std::chrono::steady_clock::now();
    if (when != Save::Now && at - m_savedAt < SaveEvery) {
        if (when == Save::Soon)
            m_savePending = true;
        return;
    }
    m_savePending = false;
    std::vector<SavedJob> jobs;
    for (int i = m_current; i < m_count; ++i) {
        if (const Copy* strip = Strip(i); strip && strip->Status() != 2)
            jobs.push_back(strip->Work().Saved());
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

} // namespace tarnwick
