// The watch's events: read from the system as they come, noted per key,
// and reported in batches.
#include "fs/FolderWatch.h"

#include "fs/FolderWatchLanes.h"

#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

#include <utility>

namespace tarnwick {

void FolderWatch::Note(const Entry& entry, std::uint32_t mask)
{
    // A key watched for its subfolders alone hears only what it asked for
    // (and its folder gone), though another key of the folder asked for more.
    constexpr std::uint32_t always = IN_IGNORED | IN_UNMOUNT;
    if (entry.FoldersOnly && (mask & (FolderMask | always)) == 0)
        return;
    FolderChange& change = m_pending[entry.Key];
    change.Folder = entry.Key;
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT))
        change.Gone = true;
    else if (mask & IN_ISDIR)
        change.Folders = change.Folders || (mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) != 0;
    else
        change.Files = true;
}

void FolderWatch::ReadEvents()
{
    alignas(inotify_event) char buffer[64 * 1024];
    const bool settled = Settled();
    for (;;) {
        const ssize_t got = ::read(m_lanes->Fd(), buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: every folder is read afresh, those whose
                // watch is still to be put in place too.
                for (const auto& [wd, entries] : m_byWatch)
                    for (const Entry& entry : entries)
                        m_pending[entry.Key] = {entry.Key, true, true, false};
                m_lostEarly = m_lostEarly || !settled;
                continue;
            }
            const auto found = m_byWatch.find(event->wd);
            if (found == m_byWatch.end()) {
                // A watch a worker has set but whose keys are not known
                // here yet: kept for them. One let go of hears nothing more.
                if (!settled && !m_ended.count(event->wd)) {
                    Early& kept = m_early[event->wd];
                    kept.Generation = m_generation;
                    kept.Masks.insert(event->mask);
                    if (event->mask & IN_IGNORED)
                        m_ended.emplace(event->wd, m_generation);
                }
                continue;
            }
            for (const Entry& entry : found->second)
                Note(entry, event->mask);
            if (event->mask & IN_IGNORED) {
                m_byWatch.erase(found);
                m_ended.emplace(event->wd, m_generation);
            }
        }
    }
    if (!m_pending.empty() && !m_timer->isActive())
        m_timer->start();
}

void FolderWatch::SetBatchMs(int batchMs)
{
    m_timer->setInterval(batchMs);
}

void FolderWatch::Postpone(const std::vector<FolderChange>& changes)
{
    for (const FolderChange& change : changes) {
        FolderChange& pending = m_pending[change.Folder];
        pending.Folder = change.Folder;
        pending.Files = pending.Files || change.Files;
        pending.Folders = pending.Folders || change.Folders;
        pending.Gone = pending.Gone || change.Gone;
    }
    if (!m_pending.empty() && !m_timer->isActive())
        m_timer->start();
}

void FolderWatch::Report()
{
    std::vector<FolderChange> changes;
    changes.reserve(m_pending.size());
    for (auto& [key, change] : m_pending)
        changes.push_back(std::move(change));
    m_pending.clear();
    if (Changed && !changes.empty())
        Changed(changes);
}

} // namespace tarnwick
