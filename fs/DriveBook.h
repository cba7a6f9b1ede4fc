#pragma once

#include "fs/DriveTable.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace tarnwick {

// Reads the open mount table `fd` to its end: the kernel keeps marking it
// changed until it is read afresh. The drive book and the mount watch share it.
void ReadMountTableThrough(int fd);

// The drive table of one program, shared by the window's service and the
// services its workers make: read into a snapshot that every reader shares,
// lettered so that a volume keeps its letter for as long as it stays
// mounted (see FollowLetters), and read again only when asked to or when
// the mount table has changed since. Safe on any thread.
class DriveBook {
public:
    // `read` reads the table afresh; `changed` tells whether the mounts
    // changed since it was last asked (by default, whether the kernel has
    // marked the mount table). Both are called under the book's lock.
    explicit DriveBook(DriveSource read = MachineDrives, std::function<bool()> changed = {});
    ~DriveBook();
    DriveBook(const DriveBook&) = delete;
    DriveBook& operator=(const DriveBook&) = delete;

    // The table as it stands, read again first when the mounts changed.
    std::shared_ptr<const DriveTable> Current();
    // The table read afresh, as a listing of the drives wants it.
    std::shared_ptr<const DriveTable> Refresh();
    // The letters something still refers to (a window's folders, its
    // clipboard, a question): a volume that went away from one of them
    // leaves its letter not ready rather than free. Read at the next reading.
    void Keep(std::string letters);

private:
    std::shared_ptr<const DriveTable> ReadLocked();

    std::mutex m_mutex;
    DriveSource m_read;
    std::function<bool()> m_changed;
    int m_mountTable = -1;
    std::string m_kept;
    std::shared_ptr<const DriveTable> m_table;
};

} // namespace tarnwick
