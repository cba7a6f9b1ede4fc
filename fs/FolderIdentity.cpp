#include "fs/FolderIdentity.h"

#include "fs/FolderChain.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tarnwick {

namespace {

// Reads the birth of the folder open as `fd`, whose inode is `inode`.
void ReadBirth(int fd, std::uint64_t inode, FolderIdentity& identity)
{
    struct statx info {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &info) != 0 || info.stx_ino != inode)
        return;
    identity.BirthKnown = true;
    // A number the volume gives each inode anew (ext4, tmpfs, XFS): an inode
    // number freed and given again gets another one.
    unsigned int generation = 0;
    if (ioctl(fd, FS_IOC_GETVERSION, &generation) == 0)
        identity.Generation = generation;
    if ((info.stx_mask & STATX_BTIME) != 0) {
        identity.BornSeconds = info.stx_btime.tv_sec;
        identity.BornNanoseconds = info.stx_btime.tv_nsec;
    }
}

bool SameEntry(const struct stat& info, const FolderIdentity& confirmed)
{
    return static_cast<std::uint64_t>(info.st_dev) == confirmed.Device
        && static_cast<std::uint64_t>(info.st_ino) == confirmed.Inode;
}

} // namespace

FolderIdentity FolderIdentityAt(const char* diskPath)
{
    FolderIdentity identity;
    struct stat own {};
    if (lstat(diskPath, &own) != 0)
        return identity;
    identity.Device = static_cast<std::uint64_t>(own.st_dev);
    identity.Inode = static_cast<std::uint64_t>(own.st_ino);
    // A link, or a folder this user may not open, is told by its inode alone.
    if (S_ISDIR(own.st_mode)) {
        UniqueFd fd(open(diskPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.Valid())
            ReadBirth(fd.Get(), identity.Inode, identity);
    }
    return identity;
}

bool IsConfirmedFolder(int fd, const FolderIdentity& confirmed)
{
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || !SameEntry(info, confirmed))
        return false;
    if (!confirmed.BirthKnown)
        return true;
    FolderIdentity now = confirmed;
    now.BirthKnown = false;
    now.Generation = 0;
    now.BornSeconds = 0;
    now.BornNanoseconds = 0;
    ReadBirth(fd, now.Inode, now);
    return now == confirmed;
}

bool IsConfirmedEntry(int parent, const char* name, const FolderIdentity& confirmed)
{
    struct statx info {};
    if (statx(parent, name, AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &info) != 0
        || static_cast<std::uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor)) != confirmed.Device
        || info.stx_ino != confirmed.Inode)
        return false;
    if (!confirmed.BirthKnown || (confirmed.BornSeconds == 0 && confirmed.BornNanoseconds == 0)
        || (info.stx_mask & STATX_BTIME) == 0)
        return true;
    return info.stx_btime.tv_sec == confirmed.BornSeconds && info.stx_btime.tv_nsec == confirmed.BornNanoseconds;
}

} // namespace tarnwick
