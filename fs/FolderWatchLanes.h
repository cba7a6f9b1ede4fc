#pragma once

#include "fs/FaultSeam.h"
#include "fs/FileSystemService.h"

#include <sys/inotify.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// Entries made, removed, renamed in or out, written and closed, or changed in
// their attributes; and the folder itself removed or moved.
inline constexpr std::uint32_t WatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY
                                           | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Subfolders made, removed or renamed in or out, and the folder itself gone.
inline constexpr std::uint32_t FolderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF
                                            | IN_MOVE_SELF | IN_ONLYDIR;

// One folder a FolderWatch is asked to watch: the key it is known by, the
// folder on disk (or the program's path to find it by, when that is not
// known yet), and whether the key wants its subfolders alone. A fresh one
// (not watched until now) is checked for what happened to it since it was
// asked for: the window read it before, and its watch comes later.
struct WatchWish {
    std::string Key;
    std::string Disk;
    std::string Path;
    bool FoldersOnly = false;
    bool Fresh = false;
    // The events to watch for: exactly these, for a folder whose watch this
    // drive's keys alone hold, or else added to those it has (another
    // drive's key of it, whose worker sets its own, may want more).
    std::uint32_t Mask = 0;
    bool Exact = false;
};

// The folders of one drive to watch, as wished at one time.
struct WatchJob {
    std::string Drive;
    unsigned Generation = 0;
    std::vector<WatchWish> Wishes;
    std::int64_t Since = 0;      // when they were wished, as WatchClockNow() gave it
    FaultHook Hook;              // the asking thread's test hook, carried to the worker
    FileSystemFactory Services;  // makes the service that finds the wishes given by path
};

// What a wish got: its folder on disk, and the watch descriptor the folder
// has (-1 when the folder could not be found or watched); for a fresh one,
// whether its folder was gone, or was changed after it was wished and
// before its watch was set.
struct WatchAnswer {
    WatchWish Wish;
    int Descriptor = -1;
    bool Gone = false;
    bool Changed = false;
};

// What a job got. Every descriptor the job was given is here, so that the
// owner can let go of those it no longer wants.
struct WatchResult {
    std::string Drive;
    unsigned Generation = 0;
    std::vector<WatchAnswer> Answers;
};

// The coarse real-time clock the file systems stamp times with, now, in
// nanoseconds.
std::int64_t WatchClockNow();

// The look-ups behind a FolderWatch: each folder's inotify_add_watch (and a
// fresh folder's status), which look its path up on its file system and so
// wait for as long as that file system does (forever on a share whose
// server stopped answering). They run on worker threads, one per drive at a time,
// so a folder that never answers holds the watches of its own drive only.
//
// Shared between the FolderWatch and its workers: the inotify descriptor is
// closed when the last of them lets go, so a worker left hanging in a call
// never adds a watch to a descriptor that has been closed and reused. Once
// stopped, a worker that comes back delivers nothing and takes no more work.
class WatchLanes {
public:
    using Delivery = std::function<void(WatchResult)>;

    explicit WatchLanes(int fd, Delivery deliver);
    ~WatchLanes();
    WatchLanes(const WatchLanes&) = delete;
    WatchLanes& operator=(const WatchLanes&) = delete;

    int Fd() const { return m_fd; }

    // Hands the job to its drive's worker, in place of one still waiting
    // there; a job at work stops at its next folder.
    static void Post(const std::shared_ptr<WatchLanes>& lanes, WatchJob job);
    // Drops the drive's waiting job, and stops the one at work at its next
    // folder: nothing is wanted there as of `generation`.
    void Cancel(const std::string& drive, unsigned generation);
    // No more deliveries: the owner is going. Returns at once, whatever the
    // workers wait for.
    void Stop();

private:
    struct Lane {
        bool Running = false;
        unsigned Latest = 0; // the generation of the last job posted
        std::optional<WatchJob> Next;
        // The service that finds the drive's folders given by path: made
        // once, by the drive's first job that needs it, and kept.
        std::unique_ptr<FileSystemService> Service;
    };

    static void Run(std::shared_ptr<WatchLanes> lanes, std::string drive);
    WatchResult Work(const WatchJob& job, std::unique_ptr<FileSystemService>& service);
    // Whether a later job (or a stop) has made this one moot.
    bool Superseded(const WatchJob& job);

    const int m_fd;
    std::mutex m_lock;
    Delivery m_deliver; // empty once stopped
    std::map<std::string, Lane> m_lanes; // by drive
};

} // namespace tarnwick
