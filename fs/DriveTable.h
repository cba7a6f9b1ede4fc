#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarnwick {

// One drive letter and the folder of this machine it stands for.
struct DriveEntry {
    char Letter = 'C';      // upper case, no colon
    std::string Root;       // absolute folder on disk ("/", "/media/stick")
    bool Mounted = true;    // false: known drive without a medium (not ready)
    std::string Label;      // the drive's VolumeName
};

using DriveTable = std::vector<DriveEntry>;

// Yields the drive table; the service asks afresh each time it lists drives,
// so a stick plugged in later shows up on the next refresh.
using DriveSource = std::function<DriveTable()>;

// The machine's drives: C: is "/", then the volumes mounted under /media,
// /run/media and /mnt as D:, E:, ... in the order of their mount points; a
// volume named in /etc/fstab under those places that is not mounted is a
// drive that is not ready. The desktop's network mounts follow them.
DriveTable MachineDrives();

// A mounted volume as the system reports it.
struct MountedVolume {
    std::string MountPoint;
    std::string Label;
    bool Ready = true;
};

// The drive table for the given root label, mounted volumes and the mount
// points an fstab names; MachineDrives feeds it the machine's own.
DriveTable DrivesFromVolumes(const std::string& rootLabel, const std::vector<MountedVolume>& mounted,
                             const std::vector<std::string>& fstabPlaces);

// The desktop's network mounts: each folder in `gvfs` ($XDG_RUNTIME_DIR/gvfs)
// is one share, in name order; none when the folder is missing.
std::vector<MountedVolume> GvfsShares(const std::string& gvfs);

// The mount points under /media, /run/media or /mnt that the fstab at `path` names.
std::vector<std::string> FstabPlaces(const std::string& path);

} // namespace tarnwick
