#include "fs/DriveTable.h"

#include <QStorageInfo>

#include <mntent.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace tarnwick {

namespace {

bool IsRemovablePlace(const std::string& mountPoint)
{
    for (const char* place : {"/media/", "/run/media/", "/mnt/"}) {
        if (mountPoint.rfind(place, 0) == 0 && mountPoint.size() > std::char_traits<char>::length(place))
            return true;
    }
    return false;
}

} // namespace

std::vector<std::string> FstabPlaces(const std::string& path)
{
    std::vector<std::string> places;
    FILE* table = setmntent(path.c_str(), "r");
    if (!table)
        return places;
    while (mntent* entry = getmntent(table)) {
        std::string dir = entry->mnt_dir ? entry->mnt_dir : "";
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        if (IsRemovablePlace(dir))
            places.push_back(dir);
    }
    endmntent(table);
    return places;
}

DriveTable DrivesFromVolumes(const std::string& rootLabel, const std::vector<MountedVolume>& mounted,
                             const std::vector<std::string>& fstabPlaces)
{
    DriveTable drives;
    DriveEntry system;
    system.Letter = 'C';
    system.Root = "/";
    system.Label = rootLabel;
    drives.push_back(system);

    // Keyed by mount point, so the order is stable and fstab entries merge in.
    std::map<std::string, DriveEntry> volumes;
    for (const MountedVolume& volume : mounted) {
        if (!IsRemovablePlace(volume.MountPoint))
            continue;
        DriveEntry entry;
        entry.Root = volume.MountPoint;
        entry.Mounted = volume.Ready;
        entry.Label = volume.Label;
        volumes[volume.MountPoint] = entry;
    }
    for (const std::string& place : fstabPlaces) {
        if (volumes.count(place))
            continue;
        DriveEntry entry;
        entry.Root = place;
        entry.Mounted = false;
        volumes[place] = entry;
    }

    char letter = 'D';
    for (auto& [mountPoint, entry] : volumes) {
        if (letter > 'Z')
            break;
        entry.Letter = letter++;
        drives.push_back(entry);
    }
    return drives;
}

std::vector<MountedVolume> GvfsShares(const std::string& gvfs)
{
    std::vector<MountedVolume> shares;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(gvfs, error)) {
        std::error_code kind;
        if (entry.is_directory(kind))
            shares.push_back({entry.path().string(), entry.path().filename().string(), true});
    }
    std::sort(shares.begin(), shares.end(),
              [](const MountedVolume& a, const MountedVolume& b) { return a.MountPoint < b.MountPoint; });
    return shares;
}

DriveTable MachineDrives()
{
    std::vector<MountedVolume> mounted;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        mounted.push_back({volume.rootPath().toStdString(), volume.name().toStdString(),
                           volume.isValid() && volume.isReady()});
    DriveTable drives = DrivesFromVolumes(QStorageInfo::root().name().toStdString(), mounted, FstabPlaces("/etc/fstab"));
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        for (const MountedVolume& share : GvfsShares(std::string(runtime) + "/gvfs")) {
            const char letter = static_cast<char>(drives.back().Letter + 1);
            if (letter > 'Z')
                break;
            drives.push_back({letter, share.MountPoint, true, share.Label});
        }
    }
    return drives;
}

} // namespace tarnwick
