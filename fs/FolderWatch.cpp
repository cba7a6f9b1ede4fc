#include "fs/FolderWatch.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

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
    // The keys by the folder they reach (its device and inode), so that one
    // folder gets one watch, with the events every key of it wants.
    struct Folder {
        std::string Disk;
        std::uint32_t Mask = 0;
        std::vector<Entry> Keys;
    };
    std::map<std::pair<dev_t, ino_t>, Folder> folders;
    const auto want = [&](const std::string& key, const std::string& disk, bool foldersOnlyWanted) {
        struct stat info {};
        if (::stat(disk.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return;
        Folder& folder = folders[{info.st_dev, info.st_ino}];
        if (folder.Disk.empty())
            folder.Disk = disk;
        folder.Mask |= foldersOnlyWanted ? FolderMask : WatchMask;
        folder.Keys.push_back({key, disk, foldersOnlyWanted});
    };
    for (const auto& [key, disk] : foldersOnly)
        if (!keyToDisk.count(key))
            want(key, disk, true);
    for (const auto& [key, disk] : keyToDisk)
        want(key, disk, false);

    std::map<int, std::vector<Entry>> kept;
    std::map<int, std::uint32_t> masks;
    for (auto& [id, folder] : folders) {
        // A folder already watched keeps its watch (the system hands back
        // the descriptor it gave), its events set to what its keys want now.
        const int wd = inotify_add_watch(m_fd, folder.Disk.c_str(), folder.Mask);
        if (wd < 0)
            continue;
        std::vector<Entry>& keys = kept[wd];
        if (!keys.empty() && (masks[wd] | folder.Mask) != folder.Mask) {
            // Two places that were one folder by the time they were watched
            // (it was replaced meanwhile): the events both want.
            inotify_add_watch(m_fd, folder.Disk.c_str(), masks[wd] | folder.Mask);
        }
        masks[wd] |= folder.Mask;
        keys.insert(keys.end(), folder.Keys.begin(), folder.Keys.end());
    }
    for (const auto& [wd, keys] : m_byWatch)
        if (!kept.count(wd))
            inotify_rm_watch(m_fd, wd);
    m_byWatch = std::move(kept);
}

std::vector<std::string> FolderWatch::Watched() const
{
    std::vector<std::string> keys;
    for (const auto& [wd, entries] : m_byWatch)
        for (const Entry& entry : entries)
            keys.push_back(entry.Key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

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
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: every folder is read afresh.
                for (const auto& [wd, entries] : m_byWatch)
                    for (const Entry& entry : entries)
                        m_pending[entry.Key] = {entry.Key, true, true, false};
                continue;
            }
            const auto found = m_byWatch.find(event->wd);
            if (found == m_byWatch.end())
                continue;
            for (const Entry& entry : found->second)
                Note(entry, event->mask);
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
