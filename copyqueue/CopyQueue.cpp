/*
 * Keeps the queue's books by index: a job's place in m_jobs is its index, Append grows the vector
 * and Put fills the slot, and m_pending holds restored jobs under the same index until their
 * strips are made. Advance turns the current job's strip into a Finished record and moves
 * m_current on. The batch byte counts feed DonePercent. MoveTarget and Move reorder waiting jobs,
 * carrying their pending entries along so the index keys stay right.
 */
#include "copyqueue/CopyQueue.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace tarnwick {

std::int16_t CopyQueue::StatusOf(int job) const
{
    if (job < 0 || job >= m_count || Pending(job))
        return 0;
    const Copy* strip = Strip(job);
    // With no strip and no pending entry, the job has been advanced past and reads as finished
    // (2).
    return strip ? strip->Status() : std::int16_t{2};
}

const CopyQueue::Finished* CopyQueue::FinishedJob(int job) const
{
    const auto found = m_finished.find(job);
    return found == m_finished.end() ? nullptr : &found->second;
}

int CopyQueue::IndexOf(const Copy& strip) const
{
    // Starts at m_current because finished jobs have given their strips back.
    for (int i = m_current; i < m_count; ++i)
        if (m_jobs[static_cast<std::size_t>(i)].get() == &strip)
            return i;
    return -1;
}

int CopyQueue::Append()
{
    m_jobs.resize(static_cast<std::size_t>(m_count) + 1);
    return m_count++;
}

void CopyQueue::Put(int job, std::unique_ptr<Copy> strip)
{
    // The job's queued size joins the batch total when its strip comes in; Advance corrects it to
    // the size the job had when it ran.
    m_batchTotal += strip->Work().QueuedBytes();
    m_jobs[static_cast<std::size_t>(job)] = std::move(strip);
}

SavedJob CopyQueue::TakePending(int job)
{
    const auto pending = m_pending.find(job);
    // The job must be pending: the entry found is used without a check.
    SavedJob saved = std::move(pending->second);
    m_pending.erase(pending);
    return saved;
}

void CopyQueue::Advance()
{
    auto& slot = m_jobs[static_cast<std::size_t>(m_current)];
    const QueuedCopy& copy = slot->Work();
    Finished record{copy.Source(), copy.Dest(), copy.StopFlag() == 1, copy.CopyPos(), copy.TotalBytes()};
    // A job counts whole once it has ended, at the size it had when it ran.
    m_batchDone += copy.TotalBytes();
    // For example, a job queued at 100 bytes that ran at 120 adds 20 to the total and 120 to done.
    // Unsigned wrap still sums right when the job shrank.
    m_batchTotal += copy.TotalBytes() - copy.QueuedBytes();
    m_finished.emplace(m_current, std::move(record));
    // The early mark goes before the strip is freed, so no key points at a freed strip.
    m_early.erase(slot.get());
    slot.reset();
    ++m_current;
}

int CopyQueue::DonePercent()
{
    // The batch starts again from zero once every job is served.
    if (m_current >= m_count) {
        m_batchTotal = 0;
        m_batchDone = 0;
        return -1;
    }
    // The jobs that ended and the one at work; the waiting ones count with
    // nothing copied.
    std::uint64_t total = m_batchTotal;
    std::uint64_t done = m_batchDone;
    // CopyPos counts from 1: a position of 51 means 50 bytes are copied.
    if (const Copy* strip = Strip(m_current); strip && (strip->Status() != 0 || strip->CopyPos() > 1)) {
        const QueuedCopy& job = strip->Work();
        total += job.TotalBytes() - job.QueuedBytes();
        done += std::min(job.CopyPos() - 1, job.TotalBytes());
    }
    // For example, a done count of 150 of 400 gives 37. Clamping done keeps the figure at 100 or
    // below.
    return total == 0 ? 0 : static_cast<int>(std::min(done, total) * 100 / total);
}

int CopyQueue::MoveTarget(int job, Place place) const
{
    const int last = m_count - 1;
    if (job < m_current || job > last || StatusOf(job) == 2)
        return -1;
    // The job at work stays first, unless it is paused: then it may step
    // back into the queue, so that the jobs behind it can go on.
    const Copy* current = Strip(m_current);
    const bool working = current && current->Status() != 0;
    const bool stepsBack = working && current->Paused();
    int first = m_current;
    // `first` is the lowest place a move may reach. A working job keeps m_current unless it is
    // paused and is the one moved.
    if (working && !(job == m_current && stepsBack))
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
    // to == job covers Top on the first job and Bottom on the last.
    if (to < first || to > last || to == job)
        return -1;
    return to;
}

void CopyQueue::Move(int job, int to)
{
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
        range.emplace_back(std::move(m_jobs[static_cast<std::size_t>(i)]), std::move(saved));
    }
    // Moving job 5 to 2 rotates 2..5 right: job 5 lands at 2, and 2..4 shift to 3..5.
    if (to < job)
        std::rotate(range.begin(), range.end() - 1, range.end());
    else
        std::rotate(range.begin(), range.begin() + 1, range.end());
    for (int i = low; i <= high; ++i) {
        auto& [strip, saved] = range[static_cast<std::size_t>(i - low)];
        m_jobs[static_cast<std::size_t>(i)] = std::move(strip);
        if (saved)
            m_pending.emplace(i, std::move(*saved));
    }
}

} // namespace tarnwick
