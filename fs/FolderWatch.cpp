#include "fs/FolderWatch.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarnwick {

namespace {

// Entries made, removed, renamed in or out, written and closed, or changed in
// their attributes; and the folder itself removed or moved.
constexpr std::uint32_t WatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE
                                    | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Subfolders made, removed or renamed in or out, and the folder itself gone.
constexpr std::uint32_t FolderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF
                                     | IN_ONLYDIR;

} // namespace

FolderWatch::FolderWatch(int batchMs) : m_timer(std::make_unique<QTimer>())
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(batchMs);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { Report(); });
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { ReadEvents(); });
}

FolderWatch::~FolderWatch()
{
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void FolderWatch::WatchOnly(const std::map<std::string, std::string>& keyToDisk,
                            const std::map<std::string, std::string>& foldersOnly)
{
    if (m_fd < 0)
        return;
    std::map<int, Entry> kept;
    for (const auto& [key, disk] : foldersOnly) {
        if (keyToDisk.count(key))
            continue;
        const int wd = inotify_add_watch(m_fd, disk.c_str(), FolderMask);
        if (wd >= 0)
            kept[wd] = {key, disk};
    }
    for (const auto& [key, disk] : keyToDisk) {
        // The same folder under the same key keeps its watch (the system
        // hands back the descriptor it already gave).
        const int wd = inotify_add_watch(m_fd, disk.c_str(), WatchMask);
        if (wd >= 0)
            kept[wd] = {key, disk};
    }
    for (const auto& [wd, entry] : m_byWatch)
        if (!kept.count(wd))
            inotify_rm_watch(m_fd, wd);
    m_byWatch = std::move(kept);
}

std::vector<std::string> FolderWatch::Watched() const
{
    std::vector<std::string> keys;
    for (const auto& [wd, entry] : m_byWatch)
        keys.push_back(entry.Key);
    return keys;
}

void FolderWatch::ReadEvents()
{
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: every folder is read afresh.
                for (const auto& [wd, entry] : m_byWatch)
                    m_pending[entry.Key] = {entry.Key, true, true, false};
                continue;
            }
            const auto found = m_byWatch.find(event->wd);
            if (found == m_byWatch.end())
                continue;
            FolderChange& change = m_pending[found->second.Key];
            change.Folder = found->second.Key;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT))
                change.Gone = true;
            else if (event->mask & IN_ISDIR)
                change.Folders = change.Folders || (event->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) != 0;
            else
                change.Files = true;
            if (event->mask & IN_IGNORED)
                m_byWatch.erase(found);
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
