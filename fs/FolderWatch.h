#pragma once

#include "fs/FileSystemService.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QObject;
class QSocketNotifier;
class QTimer;

namespace tarnwick {

struct WatchResult;
class WatchLanes;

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
//
// Setting a watch looks the folder up on its file system, which on a share
// whose server stopped answering waits for as long as the server does: the
// look-ups run on worker threads, one per drive (the text of the key before
// its first backslash), and their watches are put in place on this thread
// as they come. A folder that never answers holds its own drive's watches
// and nothing else, and the FolderWatch goes without waiting for it.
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
    // next, so no change made meanwhile is missed. Returns at once: the
    // keys no longer wanted go now, the others are watched as their drives
    // answer, and the wishes of a later call win over an earlier one's. A
    // folder newly watched that had entries made, removed or renamed, or
    // went, between the call and its watch is reported as such.
    void WatchOnly(const std::map<std::string, std::string>& keyToDisk,
                   const std::map<std::string, std::string>& foldersOnly = {});
    // The same for folders given by the program's own paths ("C:\Dir"):
    // each is found on disk by a service `services` makes, on its drive's
    // worker, as finding it asks whether the drive is ready.
    void WatchPaths(const std::map<std::string, std::string>& keyToPath,
                    const std::map<std::string, std::string>& foldersOnly, FileSystemFactory services);
    // The keys being watched.
    std::vector<std::string> Watched() const;
    // True once every drive has answered the last WatchOnly or WatchPaths:
    // its folders are watched, or known not to be watchable.
    bool Settled() const;
    // False when the system gave no watch at all (the report never comes).
    bool Working() const { return m_lanes != nullptr; }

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
        std::string Disk; // empty until found, for one given by path
        std::string Path;
        bool FoldersOnly = false;
        std::string Drive;
    };
    // Whether a key wished now is the one `held` was watched for.
    static bool Same(const Entry& wished, const Entry& held);
    // Watches exactly these keys, each with its drive.
    void Wish(std::map<std::string, std::vector<Entry>> wishes);
    // Notes one event of a watched folder for one of its keys.
    void Note(const Entry& entry, std::uint32_t mask);
    // Hands the drive's wishes to its worker.
    void Ask(const std::string& drive);
    // Puts a drive's watches in place as its worker found them.
    void Apply(const WatchResult& result);
    // Lets go of the descriptors in `maybe` no key holds any more.
    void Release(const std::set<int>& maybe);
    // Whether a drive still has an answer to come.
    bool Waiting(const std::string& drive) const;
    // Forgets what was kept for answers that are no longer to come.
    void Prune();

    std::shared_ptr<WatchLanes> m_lanes; // with the inotify descriptor; shared with the workers
    std::unique_ptr<QObject> m_receiver; // where the workers' answers are delivered
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QTimer> m_timer;
    std::map<int, std::vector<Entry>> m_byWatch;   // watch descriptor to the keys of its folder
    std::map<std::string, FolderChange> m_pending; // by key

    unsigned m_generation = 0;
    // Per drive: what it should watch now and since when, and the
    // generation asked and answered last.
    std::map<std::string, std::vector<Entry>> m_wishes;
    std::map<std::string, std::int64_t> m_since;
    FileSystemFactory m_services; // for the wishes given by path
    std::map<std::string, unsigned> m_asked;
    std::map<std::string, unsigned> m_answered;
    // Events of descriptors a worker has been given but whose keys are not
    // known here yet, kept for them (each kind of event once), with the
    // generation they came in.
    struct Early {
        unsigned Generation = 0;
        std::set<std::uint32_t> Masks;
    };
    std::map<int, Early> m_early;
    // Descriptors let go of or ended by the system, with the generation it
    // happened in: a worker's answer that names one raced with its end, and
    // is asked again.
    std::map<int, unsigned> m_ended;
    // Keys still wanted that could not be watched when last asked: asked
    // again each time, but no longer fresh.
    std::set<std::string> m_missing;
    // Per drive: descriptors of late answers that its next answer may hold;
    // let go of then if it does not.
    std::map<std::string, std::set<int>> m_unclaimed;
    // Events were lost while answers were still to come: their keys are
    // reported changed when they come.
    bool m_lostEarly = false;
};

} // namespace tarnwick
