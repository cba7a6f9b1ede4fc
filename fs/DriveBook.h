#pragma once

#include "fs/DriveTable.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace tarnwick {

class MachineDriveReader;

// Reads the open mount table `fd` to its end: the kernel keeps marking it
// changed until it is read afresh. The mount watch uses it.
void ReadMountTableThrough(int fd);

// The drive table of one program, shared by the window's service and the
// services its workers make: read into a snapshot that every reader shares,
// lettered so that a volume keeps its letter for as long as it stays
// mounted (see FollowLetters), and read again only when what it is made of
// has changed: the machine's table once per change of its mounts (and, at
// a listing of the drives, of its fstab, labels or network mounts), however
// many drives, readinesses, labels and volumes are asked for meanwhile.
//
// Thread-safe: any number of threads may call it at once. The reading is
// done under the book's lock, so callers that come during a read wait for
// it and share its snapshot; a snapshot handed out never changes. A read
// waits half a second at most for a volume that does not answer (see
// MachineDriveReader), so one dead share holds no other drive for longer.
class DriveBook {
public:
    // The machine's drives, from `places` (by default the machine's own),
    // watched by the book itself: a look that finds nothing changed opens
    // nothing.
    explicit DriveBook(DrivePlaces places = {});
    // A table of the caller's (a test's): `read` reads it afresh and
    // `changed` tells whether it changed since it was last asked. Both are
    // called under the book's lock. A listing of the drives (Refresh) reads
    // it again in any case, since such a check may not see every change.
    DriveBook(DriveSource read, std::function<bool()> changed);
    ~DriveBook();
    DriveBook(const DriveBook&) = delete;
    DriveBook& operator=(const DriveBook&) = delete;

    // The table as it stands for a path looked up, read again first when
    // a volume was mounted or unmounted since: one poll when nothing was.
    std::shared_ptr<const DriveTable> Current();
    // The table as a listing of the drives wants it (start-up, a refresh, a
    // drive asked for): read again first when a volume was mounted or
    // unmounted, the fstab, the labels or the network mounts changed, or
    // the last read left something unsettled (a mounted volume that could
    // not be identified then).
    std::shared_ptr<const DriveTable> Refresh();
    // The letters something still refers to (a window's folders, its
    // clipboard, a question): a volume that went away from one of them
    // leaves its letter not ready rather than free. The table is lettered
    // again with them at the next look, without reading it again. Never
    // waits for a read under way.
    void Keep(std::string letters);
    // Waits, `limit` at most, while the volume at `root` (a drive's Root)
    // is being identified: a share that answers slowly is ready at the next
    // look once it has answered. Returns at once when nothing is under way.
    void AwaitVolume(const std::string& root, std::chrono::milliseconds limit);
    // How many times the table was read.
    unsigned Reads() const;

private:
    std::shared_ptr<const DriveTable> ReadLocked();
    std::shared_ptr<const DriveTable> LookLocked(bool listing);
    // The letters kept, and whether they changed since last taken.
    std::string TakeKept(bool& changed);

    mutable std::mutex m_mutex;
    std::unique_ptr<MachineDriveReader> m_machine;
    DriveSource m_read;
    std::function<bool()> m_changed;
    // The letters kept have a lock of their own, so that keeping them never
    // waits for a read (which may wait for a volume).
    std::mutex m_keptMutex;
    std::string m_kept;
    bool m_relettering = false;
    unsigned m_reads = 0;
    // The table as last read, before lettering, and lettered.
    DriveTable m_fresh;
    std::shared_ptr<const DriveTable> m_table;
};

} // namespace tarnwick
