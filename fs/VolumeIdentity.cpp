/*
 * Turns a drive root folder into a text key built from the file system id that statfs reports and
 * the folder's inode. When both words of that id are zero, it uses the device number instead, as
 * in "dev:803:2". A failing stat or statfs, or an empty path, gives an empty string.
 */
#include "fs/VolumeIdentity.h"

#include <sys/stat.h>
#include <sys/statfs.h>

#include <cstdio>
#include <cstring>

namespace tarnwick {

std::string VolumeIdentity(const std::string& diskPath)
{
    struct stat folder {};
    struct statfs volume {};
    if (diskPath.empty() || stat(diskPath.c_str(), &folder) != 0 || statfs(diskPath.c_str(), &volume) != 0)
        return {};
    unsigned int fsid[2] = {};
    static_assert(sizeof fsid == sizeof volume.f_fsid);
    // f_fsid is copied as two 32-bit words; the static_assert stops the build if its size differs,
    // and the copy avoids naming its members.
    std::memcpy(fsid, &volume.f_fsid, sizeof fsid);
    char text[96];
    if (fsid[0] != 0 || fsid[1] != 0)
        std::snprintf(text, sizeof text, "fs:%08x%08x:%llu", fsid[0], fsid[1],
                      static_cast<unsigned long long>(folder.st_ino));
    else
        std::snprintf(text, sizeof text, "dev:%llx:%llu", static_cast<unsigned long long>(folder.st_dev),
                      static_cast<unsigned long long>(folder.st_ino));
    return text;
}

} // namespace tarnwick
