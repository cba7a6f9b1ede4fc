#pragma once

#include "fs/DriveTable.h"

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick {

// Reads the machine's drive table and tells whether anything it is made of
// has changed since: the mount table through one descriptor held open for
// the reader's life (the kernel marks it on every mount and unmount), and
// the fstab, the label links and the desktop's network mounts by their
// folders' and files' times, so a look that finds nothing changed costs a
// poll (and three stats) and opens nothing. The volumes are identified each
// on a thread of its own, and a read waits for them half a second at most,
// so a share that stopped answering shows as not ready rather than holding
// the read (and everyone waiting for the table). A look-up that takes longer
// stays under way and is not asked again: the next read takes its answer,
// so a share that answers slowly is ready once it has answered, and stays
// so while the same mount stands. Not thread-safe: the drive book calls it
// under its lock.
class MachineDriveReader {
public:
    explicit MachineDriveReader(DrivePlaces places = {});
    ~MachineDriveReader();
    MachineDriveReader(const MachineDriveReader&) = delete;
    MachineDriveReader& operator=(const MachineDriveReader&) = delete;

    // The table as it stands now; what it was read from is noted, for Changed.
    DriveTable Read();
    // Whether a volume was mounted or unmounted since the last Read (true
    // before the first): one poll of the mount table.
    bool Marked();
    // Whether a mount, the fstab, a label or the network mounts' folder
    // changed since the last Read: the poll and three stats.
    bool Changed();
    // Whether a listing of the drives should read again although nothing
    // was seen to change: the last read could not identify a volume that
    // is mounted (a share that did not answer then), or the desktop's
    // network mounts are not those it read (their folder need not say).
    bool WorthReadingAgain() const;
    // What waits for the identification under way of the volume at `root`
    // until it has answered or the time given has come; empty when none is
    // under way. Safe to call without the book's lock.
    using Awaiting = std::function<void(std::chrono::steady_clock::time_point until)>;
    Awaiting AwaitVolume(const std::string& root) const;

private:
    struct Probe;
    // The volumes at `roots`, each identified on a thread of its own; one
    // not identified within the patience is unknown, unless the same mount
    // answered before, and a place whose earlier look-up has still not
    // returned is not asked again meanwhile: its answer is taken when it
    // comes.
    std::vector<VolumeId> IdentifyAll(const std::vector<std::string>& roots);
    // The mount table's line for the mount at `root` (its number, device and
    // folder), "" for a place it does not list: an answer is kept for that
    // mount alone.
    std::string MountOf(const std::string& root) const;
    static bool Answered(Probe& probe);

    // What a file or folder looked like, to tell that it changed.
    struct Stamp {
        dev_t Device = 0;
        ino_t Inode = 0;
        off_t Size = 0;
        timespec Modified {};
        timespec Changed {};
        bool operator==(const Stamp& other) const;
    };
    static Stamp StampOf(const std::string& path);
    std::vector<Stamp> Stamps() const;

    DrivePlaces m_places;
    int m_mountTable = -1;
    bool m_read = false;
    std::vector<Stamp> m_stamps;
    bool m_unsettled = false;
    std::vector<std::string> m_shares;
    // By root: the look-ups asked whose answers are not taken yet.
    std::map<std::string, std::shared_ptr<Probe>> m_probes;
    // By root: the last answer taken, and the mount it was for.
    struct Identified {
        std::string Mount;
        VolumeId Volume;
    };
    std::map<std::string, Identified> m_identified;
    // By mount point: the mounts of the table as last read.
    std::map<std::string, std::string> m_mounts;
};

} // namespace tarnwick
