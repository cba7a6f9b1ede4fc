/*
 * Builds the machine's drive table and keeps its letters steady from one read to the next.
 * MachineDrivesFrom finds the mount points in a mountinfo text that lie under the removable
 * folders, identifies them together with the root and any gvfs shares in one batch, and names them
 * from the device labels. DrivesFromVolumes then letters C for the root and D onward for the
 * removable places (fstab places that are not mounted included), and the shares come after them.
 * FollowLetters lays a fresh table over the one before, so a volume that stays mounted keeps its
 * letter.
 */
#include "fs/DriveTable.h"

#include <fcntl.h>
#include <mntent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

namespace tarnwick {

namespace {

// True only for a mount point strictly below one of the folders: "/media/usb" is below "/media/",
// but "/media/" itself and "/mediax" are not.
bool IsRemovablePlace(const std::string& mountPoint, const std::vector<std::string>& driveFolders)
{
    for (const std::string& place : driveFolders) {
        if (mountPoint.rfind(place, 0) == 0 && mountPoint.size() > place.size())
            return true;
    }
    return false;
}

// A field of the mount table with its octal escapes ("\040" for a blank) undone.
std::string Unescaped(const std::string& field)
{
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Only a backslash followed by three octal digits is an escape; any other backslash is
        // kept as it is.
        if (field[i] == '\\' && i + 3 < field.size()
            && std::all_of(field.begin() + static_cast<long>(i) + 1, field.begin() + static_cast<long>(i) + 4,
                           [](char c) { return c >= '0' && c <= '7'; })) {
            // Each digit is three bits: "\040" gives 0·64 + 4·8 + 0 = 32, a blank.
            text += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

// A name of /dev/disk/by-label with its "\x20" escapes undone.
std::string LabelFromLinkName(const std::string& name)
{
    std::string label;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // "\x20" becomes the character 0x20, a blank; any other backslash is kept.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x'
            && std::isxdigit(static_cast<unsigned char>(name[i + 2])) && std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
            label += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            label += name[i];
        }
    }
    return label;
}

// The labels of the machine's block devices, by device number.
std::map<std::uint64_t, std::string> DeviceLabels(const std::string& folder)
{
    std::map<std::uint64_t, std::string> labels;
    std::error_code error;
    // With the error code, a folder that is missing gives an empty map instead of throwing. stat
    // follows each link to its device node, and st_rdev is the number that labelOf matches against
    // a VolumeId's Device. When two links lead to one device, the one iterated last wins.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        struct stat info {};
        if (stat(entry.path().c_str(), &info) == 0 && S_ISBLK(info.st_mode))
            labels[info.st_rdev] = LabelFromLinkName(entry.path().filename().string());
    }
    return labels;
}

// The whole of a file of the kernel's, read through a descriptor of this call's own.
std::string ReadWhole(const char* path)
{
    // Empty when the file cannot be opened. A read error ends the text where it happened.
    std::string text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[16 * 1024];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return text;
}

} // namespace

// The mount point is the fifth field, so four blanks are skipped. "36 35 98:0 / /media/usb rw"
// gives "/media/usb". A line with fewer fields gives nothing.
std::vector<std::string> MountPointsOf(const std::string& mountInfo)
{
    // "id parent major:minor root mount-point options ..."
    std::vector<std::string> points;
    std::size_t start = 0;
    while (start < mountInfo.size()) {
        std::size_t end = mountInfo.find('\n', start);
        if (end == std::string::npos)
            end = mountInfo.size();
        std::size_t field = start;
        for (int skip = 0; skip < 4 && field < end; ++skip) {
            field = mountInfo.find(' ', field);
            // With no further blank on the line, field moves to the line's end, and the line is
            // dropped.
            field = field == std::string::npos || field >= end ? end : field + 1;
        }
        if (field < end) {
            std::size_t stop = mountInfo.find(' ', field);
            if (stop == std::string::npos || stop > end)
                stop = end;
            points.push_back(Unescaped(mountInfo.substr(field, stop - field)));
        }
        // This steps past the newline. A last line without one ends the loop, because end equals
        // the size.
        start = end + 1;
    }
    return points;
}

const std::vector<std::string>& MachineDriveFolders()
{
    static const std::vector<std::string> folders{"/media/", "/run/media/", "/mnt/"};
    return folders;
}

// Gives no places when the fstab cannot be opened.
std::vector<std::string> FstabPlaces(const std::string& path, const std::vector<std::string>& driveFolders)
{
    std::vector<std::string> places;
    FILE* table = setmntent(path.c_str(), "re");
    if (!table)
        return places;
    // The reentrant reader: the plain one's entry lives in one buffer for
    // the whole process, which two threads reading at once would garble.
    struct mntent entry {};
    char buffer[4096];
    while (getmntent_r(table, &entry, buffer, sizeof buffer)) {
        std::string dir = entry.mnt_dir ? entry.mnt_dir : "";
        // Trailing slashes are trimmed (but "/" is kept), so "/media/usb/" matches mountinfo's
        // "/media/usb".
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        if (IsRemovablePlace(dir, driveFolders))
            places.push_back(dir);
    }
    endmntent(table);
    return places;
}

// C always comes first. The removable places are lettered in the map's mount-point order, so they
// are lettered alphabetically by path, not in mount order.
DriveTable DrivesFromVolumes(const std::string& rootLabel, const std::vector<MountedVolume>& mounted,
                             const std::vector<std::string>& fstabPlaces, const std::vector<std::string>& driveFolders)
{
    DriveTable drives;
    DriveEntry system;
    system.Letter = 'C';
    system.Root = "/";
    system.Label = rootLabel;
    for (const MountedVolume& volume : mounted)
        if (volume.MountPoint == "/")
            system.Volume = volume.Volume;
    drives.push_back(system);

    // Keyed by mount point, so the order is stable and fstab entries merge in.
    std::map<std::string, DriveEntry> volumes;
    for (const MountedVolume& volume : mounted) {
        if (!IsRemovablePlace(volume.MountPoint, driveFolders))
            continue;
        DriveEntry entry;
        entry.Root = volume.MountPoint;
        entry.Mounted = volume.Ready;
        entry.Label = volume.Label;
        // A volume that is not ready carries an unknown VolumeId, so FollowLetters matches it by
        // its place alone.
        entry.Volume = volume.Ready ? volume.Volume : VolumeId{};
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

    // For mounts at "/media/b" and an fstab place "/mnt/a", "/media/b" is D and "/mnt/a" is E.
    // Places past Z get no drive.
    char letter = 'D';
    for (auto& [mountPoint, entry] : volumes) {
        if (letter > 'Z')
            break;
        entry.Letter = letter++;
        drives.push_back(entry);
    }
    return drives;
}

// Each folder under `gvfs` counts as a ready share, labelled with its folder name. The sort keeps
// their order, and so their letters, stable. They are identified only when `identify` is set.
std::vector<MountedVolume> GvfsShares(const std::string& gvfs, bool identify)
{
    std::vector<MountedVolume> shares;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(gvfs, error)) {
        std::error_code kind;
        if (entry.is_directory(kind))
            shares.push_back({entry.path().string(), entry.path().filename().string(), true, {}});
    }
    std::sort(shares.begin(), shares.end(),
              [](const MountedVolume& a, const MountedVolume& b) { return a.MountPoint < b.MountPoint; });
    for (MountedVolume& share : shares)
        if (identify)
            share.Volume = VolumeAt(share.MountPoint);
    return shares;
}

std::string GvfsFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Empty when XDG_RUNTIME_DIR is unset or empty.
    return runtime && *runtime ? std::string(runtime) + "/gvfs" : std::string();
}

DriveTable MachineDrives()
{
    const DrivePlaces places;
    return MachineDrivesFrom(ReadWhole(places.MountTable.c_str()), places);
}

DriveTable MachineDrivesFrom(const std::string& mountInfo, const DrivePlaces& places, const VolumeLookup& lookup)
{
    // Every place to identify, in one batch: the mounts under the removable
    // places (a place mounted over twice shows the last mount; it is asked
    // once), the system's root, and the network mounts.
    std::vector<std::string> points;
    std::set<std::string> seen;
    for (const std::string& point : MountPointsOf(mountInfo))
        if (IsRemovablePlace(point, places.DriveFolders) && seen.insert(point).second)
            points.push_back(point);
    const std::vector<MountedVolume> shares =
        places.Gvfs.empty() ? std::vector<MountedVolume>{} : GvfsShares(places.Gvfs, false);
    // The order of roots fixes the indexes used below: points first, then "/", then the shares.
    // With 2 points and 1 share, the root's volume is at 2 and the share's is at 3.
    std::vector<std::string> roots = points;
    roots.push_back("/");
    for (const MountedVolume& share : shares)
        roots.push_back(share.MountPoint);
    std::vector<VolumeId> volumes;
    if (lookup) {
        volumes = lookup(roots);
    } else {
        for (const std::string& root : roots)
            volumes.push_back(VolumeAt(root));
    }
    // A lookup that answers short is padded with unknown volumes, and one that answers long is
    // trimmed, so the indexing below stays in range.
    volumes.resize(roots.size());

    const std::map<std::uint64_t, std::string> labels = DeviceLabels(places.Labels);
    const auto labelOf = [&labels](const VolumeId& volume) {
        const auto found = labels.find(volume.Device);
        return found == labels.end() ? std::string() : found->second;
    };
    std::vector<MountedVolume> mounted;
    for (std::size_t i = 0; i < points.size(); ++i)
        mounted.push_back({points[i], labelOf(volumes[i]), volumes[i].Known(), volumes[i]});
    const VolumeId root = volumes[points.size()];
    mounted.push_back({"/", labelOf(root), true, root});
    DriveTable drives =
        DrivesFromVolumes(labelOf(root), mounted, FstabPlaces(places.Fstab, places.DriveFolders), places.DriveFolders);
    for (std::size_t i = 0; i < shares.size(); ++i) {
        // Shares follow the last drive: after C, D and E, the first share is F. drives.back()
        // always exists because C is always there.
        const char letter = static_cast<char>(drives.back().Letter + 1);
        if (letter > 'Z')
            break;
        drives.push_back({letter, shares[i].MountPoint, true, shares[i].Label, volumes[points.size() + 1 + i]});
    }
    return drives;
}

// Each old entry, in order, claims at most one fresh entry that nothing has claimed yet. The
// claimed entry brings its fresh data but keeps the old letter. Volumes that are unknown on either
// side match by Root alone.
DriveTable FollowLetters(const DriveTable& before, const DriveTable& fresh, const std::string& kept)
{
    DriveTable drives;
    std::set<char> used;
    std::vector<bool> placed(fresh.size(), false);
    for (const DriveEntry& old : before) {
        // The same volume at the same place, or, for a place that stood for
        // whatever is mounted there (a drive letter of the fstab), that place.
        std::size_t match = fresh.size();
        for (std::size_t i = 0; i < fresh.size() && match == fresh.size(); ++i) {
            const DriveEntry& now = fresh[i];
            if (placed[i])
                continue;
            // C: is the system's root, whatever it stands on.
            if (old.Letter == 'C' && now.Letter == 'C')
                match = i;
            else if (now.Root == old.Root && old.Letter != 'C' && now.Letter != 'C'
                     && (!old.Volume.Known() || !now.Volume.Known() || old.Volume == now.Volume))
                match = i;
        }
        if (match < fresh.size()) {
            DriveEntry entry = fresh[match];
            entry.Letter = old.Letter;
            placed[match] = true;
            used.insert(entry.Letter);
            drives.push_back(entry);
        } else if (old.Volume.Known() && kept.find(old.Letter) != std::string::npos) {
            // Gone, but still referred to: not ready, its letter taken by no other.
            DriveEntry entry = old;
            entry.Mounted = false;
            used.insert(entry.Letter);
            drives.push_back(entry);
        }
    }
    // next is never reset, which is sound: every letter handed out goes into used, so the letters
    // it has passed stay taken.
    char next = 'D';
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        if (placed[i])
            continue;
        DriveEntry entry = fresh[i];
        // A fresh C is left unplaced only when `before` held no C, as at the first read. Otherwise
        // C would have matched C above.
        if (entry.Letter == 'C' && !used.count('C')) {
            entry.Letter = 'C';
        } else {
            // New drives take the lowest free letter from D. If /media/a kept D and /media/b is
            // new, /media/b gets E. Drives beyond Z are dropped.
            while (next <= 'Z' && used.count(next))
                ++next;
            if (next > 'Z')
                continue;
            entry.Letter = next;
        }
        used.insert(entry.Letter);
        drives.push_back(entry);
    }
    // The matched and kept entries and the newly lettered ones were pushed in separate passes, so
    // this sort restores letter order.
    std::sort(drives.begin(), drives.end(), [](const DriveEntry& a, const DriveEntry& b) { return a.Letter < b.Letter; });
    return drives;
}

} // namespace tarnwick
