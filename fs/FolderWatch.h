#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace tarnwick {

// What changed in one watched folder since the last report.
struct FolderChange {
    std::string Folder;   // the key it was watched by
    bool Files = false;   // a file was made, removed, renamed, written or changed
    bool Folders = false; // a subfolder was made, removed or renamed
    bool Gone = false;    // the folder itself was removed or moved away
};

// Watches folders of this machine for changes made by any program (through
// inotify) and reports them in batches: the first change starts a short
// wait, and everything that happens meanwhile goes into one report, so a
// thousand files made at once cost a handful of reports, not a thousand.
// Several keys that reach one folder (a mount's folder on C: and its own
// drive, a folder bind-mounted elsewhere, a link) share one watch, and each
// of them hears its changes. Used on the thread that made it.
class FolderWatch {
public:
    explicit FolderWatch(int batchMs = 300);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches exactly these folders: each key (the program's name for the
    // folder) with the folder on disk it stands for; those of `foldersOnly`
    // for subfolders made, removed or renamed alone. Folders that cannot be
    // watched are left out. A folder keeps its watch from one call to the
    // next, so no change made meanwhile is missed.
    void WatchOnly(const std::map<std::string, std::string>& keyToDisk,
                   const std::map<std::string, std::string>& foldersOnly = {});
    // The keys being watched.
    std::vector<std::string> Watched() const;
    // False when the system gave no watch at all (the report never comes).
    bool Working() const { return m_fd >= 0; }

    // The wait between the first change and its report, in milliseconds.
    void SetBatchMs(int batchMs);

    // Puts changes back to be reported with the next batch, for a receiver
    // that cannot take them yet.
    void Postpone(const std::vector<FolderChange>& changes);

    // The changes of one batch, each folder once.
    std::function<void(const std::vector<FolderChange>&)> Changed;

private:
    void ReadEvents();
    void Report();

    // One key of a watched folder.
    struct Entry {
        std::string Key;
        std::string Disk;
        bool FoldersOnly = false;
    };
    // Notes one event of a watched folder for one of its keys.
    void Note(const Entry& entry, std::uint32_t mask);

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QTimer> m_timer;
    std::map<int, std::vector<Entry>> m_byWatch;   // watch descriptor to the keys of its folder
    std::map<std::string, FolderChange> m_pending; // by key
};

} // namespace tarnwick
