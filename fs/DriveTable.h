#pragma once

#include "fs/VolumeId.h"

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

// One drive letter and the folder of this machine it stands for.
struct DriveEntry {
    DriveEntry(char letter = 'C', std::string root = {}, bool mounted = true, std::string label = {},
               VolumeId volume = {})
        : Letter(letter), Root(std::move(root)), Mounted(mounted), Label(std::move(label)), Volume(volume)
    {
    }

    char Letter = 'C';      // upper case, no colon
    std::string Root;       // absolute folder on disk ("/", "/media/stick")
    bool Mounted = true;    // false: known drive without a medium (not ready)
    std::string Label;      // the drive's VolumeName
    // The volume the letter stood for when the table was read; unknown for
    // a drive that is not ready and for a table that does not say (a test's).
    VolumeId Volume;
};

using DriveTable = std::vector<DriveEntry>;

// Yields the drive table; the service asks afresh each time it lists drives,
// so a stick plugged in later shows up on the next refresh.
using DriveSource = std::function<DriveTable()>;

// "$XDG_RUNTIME_DIR/gvfs", where the desktop's network mounts appear, or ""
// when the variable is not set.
std::string GvfsFolder();

// The folders whose mounts are drives: "/media/", "/run/media/" and "/mnt/".
const std::vector<std::string>& MachineDriveFolders();

// Where the machine's drive table is read from, and how its volumes are
// identified; a test points them at files and a look-up of its own.
struct DrivePlaces {
    // A volume mounted inside one of these folders is a drive.
    std::vector<std::string> DriveFolders = MachineDriveFolders();
    std::string MountTable = "/proc/self/mountinfo";
    std::string Fstab = "/etc/fstab";
    std::string Labels = "/dev/disk/by-label"; // links named after the labels, to the devices
    std::string Gvfs = GvfsFolder();           // "" for none
    std::function<VolumeId(const std::string& root)> Identify = VolumeAt;
    // How long a read of the table waits for a volume to be identified
    // before it counts it as not ready (a share whose server stopped
    // answering).
    std::chrono::milliseconds Patience{500};
};

// The machine's drives, read afresh: C: is "/", then the volumes mounted
// under /media, /run/media and /mnt as D:, E:, ... in the order of their
// mount points; a volume named in /etc/fstab under those places that is not
// mounted is a drive that is not ready. The desktop's network mounts follow
// them. Safe on any thread: nothing is shared between two reads.
DriveTable MachineDrives();
// Identifies the volumes whose roots are at the places given, in order (an
// unknown one where nothing answers).
using VolumeLookup = std::function<std::vector<VolumeId>(const std::vector<std::string>& roots)>;
// The same from the text of the mount table already read, and the other
// places of `places`; the volumes are identified through `lookup`, by
// default one after the other.
DriveTable MachineDrivesFrom(const std::string& mountInfo, const DrivePlaces& places,
                             const VolumeLookup& lookup = {});

// A mounted volume as the system reports it.
struct MountedVolume {
    std::string MountPoint;
    std::string Label;
    bool Ready = true;
    VolumeId Volume;
};

// The drive table for the given root label, mounted volumes and the mount
// points an fstab names; MachineDrives feeds it the machine's own.
DriveTable DrivesFromVolumes(const std::string& rootLabel, const std::vector<MountedVolume>& mounted,
                             const std::vector<std::string>& fstabPlaces,
                             const std::vector<std::string>& driveFolders = MachineDriveFolders());

// The mount points in the text of a mount table as /proc/self/mountinfo
// gives it, unescaped, in the table's order.
std::vector<std::string> MountPointsOf(const std::string& mountInfo);

// The desktop's network mounts: each folder in `gvfs` ($XDG_RUNTIME_DIR/gvfs)
// is one share, in name order; none when the folder is missing. Their
// volumes are left unknown unless `identify`.
std::vector<MountedVolume> GvfsShares(const std::string& gvfs, bool identify = true);

// The mount points under /media, /run/media or /mnt that the fstab at `path` names.
std::vector<std::string> FstabPlaces(const std::string& path,
                                     const std::vector<std::string>& driveFolders = MachineDriveFolders());

// The table `fresh` (just read, lettered in order) lettered as `before` had
// it: a volume keeps its letter for as long as it stays mounted, and a place
// named in the fstab keeps its letter whatever is mounted there; a new
// volume takes the first free letter. A letter whose volume went away is
// dropped, unless it is in `kept` (letters something still refers to): it
// then stays, not ready, so no other volume takes it meanwhile.
DriveTable FollowLetters(const DriveTable& before, const DriveTable& fresh, const std::string& kept);

} // namespace tarnwick
