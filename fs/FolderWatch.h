#pragma once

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
class FolderWatch {
public:
    explicit FolderWatch(int batchMs = 300);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches exactly these folders: each key (the program's name for the
    // folder) with the folder on disk it stands for; those of `foldersOnly`
    // for subfolders made, removed or renamed alone. Folders that cannot be
    // watched are left out.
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

    struct Entry {
        std::string Key;
        std::string Disk;
    };
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QTimer> m_timer;
    std::map<int, Entry> m_byWatch;               // watch descriptor to folder
    std::map<std::string, FolderChange> m_pending; // by key
};

} // namespace tarnwick
