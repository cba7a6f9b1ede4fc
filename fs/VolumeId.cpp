#include "fs/VolumeId.h"

#include "fs/FaultSeam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tarnwick {

namespace {

// A mount identity that the kernel never hands out twice (Linux 6.8 on);
// older kernels give the classic one, which a later mount may take again.
#ifndef STATX_MNT_ID_UNIQUE
constexpr unsigned StatxMountUnique = 0x4000U;
#else
constexpr unsigned StatxMountUnique = STATX_MNT_ID_UNIQUE;
#endif

bool Identify(int dirfd, const char* path, int flags, VolumeId& volume)
{
    struct statx info {};
    if (statx(dirfd, path, flags, STATX_INO | STATX_MNT_ID | StatxMountUnique, &info) != 0)
        return false;
    volume.Mount = (info.stx_mask & (STATX_MNT_ID | StatxMountUnique)) ? info.stx_mnt_id : 0;
    volume.Device = makedev(info.stx_dev_major, info.stx_dev_minor);
    volume.RootInode = info.stx_ino;
    return true;
}

} // namespace

VolumeId VolumeAt(const std::string& diskRoot)
{
    VolumeId volume;
    if (diskRoot.empty() || InjectedFault(FaultPoint::Look, diskRoot) != 0
        || !Identify(AT_FDCWD, diskRoot.c_str(), 0, volume))
        return {};
    return volume;
}

bool OnVolumeMount(int fd, const VolumeId& volume)
{
    VolumeId here;
    return Identify(fd, "", AT_EMPTY_PATH, here) && here.Mount == volume.Mount && here.Device == volume.Device;
}

} // namespace tarnwick
