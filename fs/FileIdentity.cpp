#include "fs/FileIdentity.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

namespace {

// The namespaces a copy carries. Others (system.* beyond the access lists)
// belong to the file system that made them.
bool Carried(std::string_view name)
{
    return name.starts_with("user.") || name.starts_with("security.") || name.starts_with("trusted.")
        || name == "system.posix_acl_access" || name == "system.posix_acl_default";
}

// The names of the attributes of the file open as `fd`, NUL-separated; empty
// when it has none or its file system keeps none.
std::vector<char> AttributeNames(int fd)
{
    std::vector<char> names(1024);
    while (true) {
        const ssize_t length = flistxattr(fd, names.data(), names.size());
        if (length >= 0) {
            names.resize(static_cast<std::size_t>(length));
            return names;
        }
        if (errno != ERANGE)
            return {};
        const ssize_t needed = flistxattr(fd, nullptr, 0);
        if (needed < 0)
            return {};
        names.resize(static_cast<std::size_t>(needed) + 1);
    }
}

} // namespace

void CopyExtendedAttributes(int from, int to)
{
    const std::vector<char> names = AttributeNames(from);
    std::vector<char> value(256);
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        at += std::strlen(name) + 1;
        if (!Carried(name))
            continue;
        ssize_t length = fgetxattr(from, name, value.data(), value.size());
        if (length < 0 && errno == ERANGE) {
            const ssize_t needed = fgetxattr(from, name, nullptr, 0);
            if (needed < 0)
                continue;
            value.resize(static_cast<std::size_t>(needed) + 1);
            length = fgetxattr(from, name, value.data(), value.size());
        }
        // Whatever either side cannot do is skipped, as cp -a skips it.
        if (length >= 0)
            fsetxattr(to, name, value.data(), static_cast<std::size_t>(length), 0);
    }
}

void CopyOwnerAsRoot(int to, const struct stat& info, const char* name)
{
    if (geteuid() != 0)
        return;
    if (name)
        fchownat(to, name, info.st_uid, info.st_gid, AT_SYMLINK_NOFOLLOW);
    else
        fchown(to, info.st_uid, info.st_gid);
}

bool KeepIdentity(int from, int to, const struct stat& info)
{
    struct stat own {};
    if (fstat(to, &own) != 0)
        return false;
    // A user may give a file a group of theirs, root any owner.
    if ((own.st_uid != info.st_uid || own.st_gid != info.st_gid) && fchown(to, info.st_uid, info.st_gid) != 0)
        return false;
    CopyExtendedAttributes(from, to);
    fchmod(to, info.st_mode & 07777);
    return true;
}

} // namespace tarnwick
