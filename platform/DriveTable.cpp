/*
 * Builds the table of drive letters. C is always "/", and the letters from D on go to volumes
 * mounted under /media/, /run/media/ or /mnt/, together with fstab entries there that are not
 * mounted now. The map keeps these volumes sorted by mount point, so their letters follow that
 * order.
 */
#include "DriveTable.h"

#include <QStorageInfo>

#include <mntent.h>

#include <algorithm>
#include <map>

namespace tarnwick {

namespace {

bool IsRemovablePlace(const std::string& mountPoint)
{
    for (const char* place : {"/media/", "/run/media/", "/mnt/"}) {
        // A path must go past the prefix, so "/mnt/" itself and "/mnt" never count.
        if (mountPoint.rfind(place, 0) == 0 && mountPoint.size() > std::char_traits<char>::length(place))
            return true;
    }
    return false;
}

// Mount points that /etc/fstab names under the removable places.
std::vector<std::string> FstabPlaces()
{
    std::vector<std::string> places;
    FILE* table = setmntent("/etc/fstab", "r");
    if (!table)
        return places;
    while (mntent* entry = getmntent(table)) {
        std::string dir = entry->mnt_dir ? entry->mnt_dir : "";
        // Trailing slashes are stripped so that "/media/usb/" in fstab matches the mounted
        // "/media/usb".
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        if (IsRemovablePlace(dir))
            places.push_back(dir);
    }
    endmntent(table);
    return places;
}

} // namespace

DriveTable MachineDrives()
{
    DriveTable drives;
    DriveEntry system;
    system.Letter = 'C';
    system.Root = "/";
    system.Label = QStorageInfo::root().name().toStdString();
    drives.push_back(system);

    // Mount point -> entry, so the order is stable and fstab entries merge in.
    std::map<std::string, DriveEntry> volumes;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const std::string mountPoint = volume.rootPath().toStdString();
        if (!IsRemovablePlace(mountPoint))
            continue;
        DriveEntry entry;
        entry.Root = mountPoint;
        entry.Mounted = volume.isValid() && volume.isReady();
        entry.Label = volume.name().toStdString();
        volumes[mountPoint] = entry;
    }
    for (const std::string& place : FstabPlaces()) {
        // A volume that is mounted now keeps its own entry, with its label and ready state.
        if (volumes.count(place))
            continue;
        DriveEntry entry;
        entry.Root = place;
        entry.Mounted = false;
        volumes[place] = entry;
    }

    char letter = 'D';
    for (auto& [mountPoint, entry] : volumes) {
        // Only D to Z are handed out, 23 letters in all; mount points that sort after the 23rd get
        // no drive.
        if (letter > 'Z')
            break;
        entry.Letter = letter++;
        drives.push_back(entry);
    }
    return drives;
}

} // namespace tarnwick
