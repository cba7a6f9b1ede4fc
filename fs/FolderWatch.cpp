#include "fs/FolderWatch.h"

#include "fs/FolderWatchLanes.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/inotify.h>

#include <algorithm>
#include <utility>

namespace tarnwick {

namespace {

// The drive of a key: "C:" of "C:\Dir\Sub" and of "C:".
std::string DriveOf(const std::string& key)
{
    return key.substr(0, key.find('\\'));
}

} // namespace

FolderWatch::FolderWatch(int batchMs) : m_receiver(std::make_unique<QObject>()), m_timer(std::make_unique<QTimer>())
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(batchMs);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { Report(); });
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return;
    // A worker delivers under the lanes' lock, which Stop() takes before the
    // receiver goes: the receiver is there, and the answer is queued to this
    // thread, where it is dropped with the receiver should the watch go first.
    QObject* receiver = m_receiver.get();
    m_lanes = std::make_shared<WatchLanes>(fd, [this, receiver](WatchResult result) {
        QMetaObject::invokeMethod(
            receiver, [this, result = std::move(result)] { Apply(result); }, Qt::QueuedConnection);
    });
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { ReadEvents(); });
}

FolderWatch::~FolderWatch()
{
    // Never waits for a worker: one still in a call keeps the descriptor
    // open until it comes back, then delivers nothing and ends.
    if (m_lanes)
        m_lanes->Stop();
    m_notifier.reset();
    m_receiver.reset();
    m_lanes.reset();
}

void FolderWatch::WatchOnly(const std::map<std::string, std::string>& keyToDisk,
                            const std::map<std::string, std::string>& foldersOnly)
{
    std::map<std::string, std::vector<Entry>> wishes;
    for (const auto& [key, disk] : foldersOnly)
        if (!keyToDisk.count(key))
            wishes[DriveOf(key)].push_back({key, disk, {}, true, DriveOf(key)});
    for (const auto& [key, disk] : keyToDisk)
        wishes[DriveOf(key)].push_back({key, disk, {}, false, DriveOf(key)});
    Wish(std::move(wishes));
}

void FolderWatch::WatchPaths(const std::map<std::string, std::string>& keyToPath,
                             const std::map<std::string, std::string>& foldersOnly, FileSystemFactory services)
{
    std::map<std::string, std::vector<Entry>> wishes;
    for (const auto& [key, path] : foldersOnly)
        if (!keyToPath.count(key))
            wishes[DriveOf(key)].push_back({key, {}, path, true, DriveOf(key)});
    for (const auto& [key, path] : keyToPath)
        wishes[DriveOf(key)].push_back({key, {}, path, false, DriveOf(key)});
    m_services = std::move(services);
    Wish(std::move(wishes));
}

bool FolderWatch::Same(const Entry& wished, const Entry& held)
{
    return wished.Key == held.Key && wished.Path == held.Path && (wished.Disk.empty() || wished.Disk == held.Disk);
}

void FolderWatch::Wish(std::map<std::string, std::vector<Entry>> wishes)
{
    if (!m_lanes)
        return;
    std::set<std::string> wanted;
    for (const auto& [drive, entries] : wishes)
        for (const Entry& entry : entries)
            wanted.insert(entry.Key);
    ++m_generation;

    // The keys no longer wanted go at once; those still wanted keep their
    // watches until their drive's answer replaces them.
    std::set<int> maybe;
    for (auto& [wd, entries] : m_byWatch) {
        if (std::erase_if(entries, [&](const Entry& entry) { return !wanted.count(entry.Key); }) != 0)
            maybe.insert(wd);
    }
    for (auto it = m_wishes.begin(); it != m_wishes.end();) {
        if (wishes.count(it->first)) {
            ++it;
            continue;
        }
        // A drive with nothing to watch now: a late answer of it is moot.
        m_lanes->Cancel(it->first, m_generation);
        m_asked[it->first] = m_answered[it->first] = m_generation;
        const auto unclaimed = m_unclaimed.find(it->first);
        if (unclaimed != m_unclaimed.end()) {
            maybe.insert(unclaimed->second.begin(), unclaimed->second.end());
            m_unclaimed.erase(unclaimed);
        }
        it = m_wishes.erase(it);
    }
    Release(maybe);
    std::erase_if(m_missing, [&](const std::string& key) { return !wanted.count(key); });
    const std::int64_t now = WatchClockNow();
    for (auto& [drive, entries] : wishes) {
        m_wishes[drive] = std::move(entries);
        m_since[drive] = now;
        Ask(drive);
    }
    Prune();
}

void FolderWatch::Ask(const std::string& drive)
{
    m_asked[drive] = m_generation;
    WatchJob job{drive, m_generation, {}, m_since[drive], CurrentFaultHook(), m_services};
    // The keys watched now, with their descriptors; and the events each
    // descriptor that this drive's keys alone hold is to be set to: what
    // they want now, so a folder no longer open stops waking the window
    // for its files.
    std::map<std::string, std::pair<const Entry*, int>> held;
    std::map<int, std::uint32_t> exact;
    for (const auto& [wd, entries] : m_byWatch) {
        for (const Entry& entry : entries)
            held.emplace(entry.Key, std::make_pair(&entry, wd));
        if (std::all_of(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.Drive == drive; }))
            exact[wd] = 0;
    }
    const auto heldOn = [&](const Entry& entry) {
        const auto found = held.find(entry.Key);
        return found != held.end() && Same(entry, *found->second.first) ? found->second.second : -1;
    };
    const auto maskOf = [](const Entry& entry) { return entry.FoldersOnly ? FolderMask : WatchMask; };
    for (const Entry& entry : m_wishes[drive])
        if (const auto alone = exact.find(heldOn(entry)); alone != exact.end())
            alone->second |= maskOf(entry);
    for (const Entry& entry : m_wishes[drive]) {
        // A key that has a watch on this folder, or was found unwatchable
        // before, is not fresh.
        const int wd = heldOn(entry);
        const bool fresh = wd < 0 && !m_missing.count(entry.Key);
        const auto alone = exact.find(wd);
        const bool isExact = wd >= 0 && alone != exact.end();
        job.Wishes.push_back({entry.Key, entry.Disk, entry.Path, entry.FoldersOnly, fresh,
                              isExact ? alone->second : maskOf(entry), isExact});
    }
    WatchLanes::Post(m_lanes, std::move(job));
}

void FolderWatch::Apply(const WatchResult& result)
{
    const auto asked = m_asked.find(result.Drive);
    if (asked == m_asked.end() || asked->second != result.Generation) {
        // A late answer to wishes since changed. Its descriptors for folders
        // still wanted are likely the very ones the drive's next answer
        // holds; the others go now.
        std::set<int> maybe;
        const auto wishes = m_wishes.find(result.Drive);
        for (const WatchAnswer& answer : result.Answers) {
            const WatchWish& wish = answer.Wish;
            const int wd = answer.Descriptor;
            if (wd < 0)
                continue;
            const Entry answered{wish.Key, wish.Disk, wish.Path, wish.FoldersOnly, result.Drive};
            const bool stillWanted = wishes != m_wishes.end() && Waiting(result.Drive)
                && std::any_of(wishes->second.begin(), wishes->second.end(),
                               [&](const Entry& entry) { return Same(entry, answered); });
            (stillWanted ? m_unclaimed[result.Drive] : maybe).insert(wd);
        }
        Release(maybe);
        return;
    }
    m_answered[result.Drive] = result.Generation;

    // The drive's keys as found now replace those it had.
    std::set<int> maybe;
    for (auto& [wd, entries] : m_byWatch) {
        if (std::erase_if(entries, [&](const Entry& entry) { return entry.Drive == result.Drive; }) != 0)
            maybe.insert(wd);
    }
    bool again = false;
    std::set<int> early;
    for (const WatchAnswer& answer : result.Answers) {
        const WatchWish& wish = answer.Wish;
        const int wd = answer.Descriptor;
        const Entry entry{wish.Key, wish.Disk, wish.Path, wish.FoldersOnly, result.Drive};
        if (wd < 0) {
            // Not watchable; one that went since it was wished is said so.
            if (answer.Gone)
                Note(entry, IN_DELETE_SELF);
            m_missing.insert(wish.Key);
            continue;
        }
        m_missing.erase(wish.Key);
        if (answer.Changed)
            Note(entry, IN_CREATE | IN_ISDIR);
        if (answer.Changed && !wish.FoldersOnly)
            Note(entry, IN_CREATE);
        // What happened in the folder between its watch being set and now.
        if (const auto found = m_early.find(wd); found != m_early.end()) {
            for (const std::uint32_t mask : found->second.Masks)
                Note(entry, mask);
            early.insert(wd);
        }
        if (m_lostEarly)
            m_pending[entry.Key] = {entry.Key, true, true, false};
        if (m_ended.count(wd)) {
            // The watch ended as it was set (let go of for another key, or
            // its folder gone): the drive is asked again.
            again = true;
            continue;
        }
        m_byWatch[wd].push_back(entry);
    }
    for (const int wd : early)
        m_early.erase(wd);
    if (const auto unclaimed = m_unclaimed.find(result.Drive); unclaimed != m_unclaimed.end()) {
        maybe.insert(unclaimed->second.begin(), unclaimed->second.end());
        m_unclaimed.erase(unclaimed);
    }
    Release(maybe);
    if (again) {
        ++m_generation;
        Ask(result.Drive);
    }
    Prune();
    if (!m_pending.empty() && !m_timer->isActive())
        m_timer->start();
}

void FolderWatch::Prune()
{
    // What was kept before the oldest answer still to come was asked for
    // cannot concern it: its watches were set after.
    unsigned oldest = m_generation + 1;
    for (const auto& [drive, asked] : m_asked)
        if (Waiting(drive))
            oldest = std::min(oldest, asked);
    if (oldest > m_generation)
        m_lostEarly = false;
    std::erase_if(m_early, [oldest](const auto& kept) { return kept.second.Generation < oldest; });
    std::erase_if(m_ended, [oldest](const auto& ended) { return ended.second < oldest; });
}

void FolderWatch::Release(const std::set<int>& maybe)
{
    for (const int wd : maybe) {
        const auto found = m_byWatch.find(wd);
        if (found != m_byWatch.end()) {
            if (!found->second.empty())
                continue;
            m_byWatch.erase(found);
        }
        // Takes the descriptor alone: no look-up on disk.
        if (m_ended.emplace(wd, m_generation).second)
            inotify_rm_watch(m_lanes->Fd(), wd);
    }
}

bool FolderWatch::Waiting(const std::string& drive) const
{
    const auto asked = m_asked.find(drive);
    const auto answered = m_answered.find(drive);
    return asked != m_asked.end() && (answered == m_answered.end() || answered->second != asked->second);
}

bool FolderWatch::Settled() const
{
    return std::none_of(m_asked.begin(), m_asked.end(), [this](const auto& asked) { return Waiting(asked.first); });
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

} // namespace tarnwick
