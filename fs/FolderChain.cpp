/*
 * Provides owned descriptors and a stack of open folders for walks that work relative to each
 * other. OpenSubfolder opens a child folder without following links; with `sameMount` it refuses a
 * mount crossing in the open itself through openat2, or else opens first and asks IsMountRoot.
 * FolderChain::Enter pushes each opened level with its device and inode, refuses a folder that is
 * already on the stack, and closes the shallowest open level once more than MaxOpen are open.
 * Leave reopens a closed parent through ".." and checks its id. ListNames reads a folder's entries
 * through a fresh descriptor.
 */
#include "fs/FolderChain.h"

#include "common/PlatformError.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace tarnwick {

namespace {

// O_NOFOLLOW makes the open fail when the last name is a link, so a link to a folder is never
// entered, and O_DIRECTORY makes it fail on anything that is not a folder.
constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool IsDot(const char* name)
{
    // Only "." and ".." match; names such as ".a" or "..b" fail the second or third character
    // test.
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

// ---- UniqueFd ----

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other)
        Reset(std::exchange(other.m_fd, -1));
    return *this;
}

UniqueFd::~UniqueFd()
{
    Reset();
}

void UniqueFd::Reset(int fd)
{
    // A negative value means nothing is held, so Reset() on an empty one closes nothing.
    if (m_fd >= 0)
        close(m_fd);
    m_fd = fd;
}

FileId IdOf(const struct stat& info)
{
    return FileId{info.st_dev, info.st_ino};
}

bool IsMountRoot(int folder, const char* name)
{
    // An empty name stands for `folder` itself, which AT_EMPTY_PATH allows statx to take.
    const bool self = name[0] == '\0';
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (self ? AT_EMPTY_PATH : 0);
    struct statx info {};
    if (statx(folder, name, flags, STATX_TYPE | STATX_MNT_ID, &info) != 0)
        return false;
    // The kernel says so directly where it can (Linux 5.8 and later).
    if (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // Otherwise a mount begins where the mount id changes from the folder
    // above; "/" is the root of its mount by definition.
    struct statx above {};
    // For the folder itself the folder above is ".."; for an entry of `folder`, it is `folder`
    // itself, reached as ".".
    const char* up = self ? ".." : ".";
    if (statx(folder, up, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_INO | STATX_MNT_ID, &above) != 0)
        return false;
    if ((info.stx_mask & STATX_MNT_ID) && (above.stx_mask & STATX_MNT_ID))
        return info.stx_mnt_id != above.stx_mnt_id;
    // Without a mount id on both sides, a change of device number is the only sign left.
    return info.stx_dev_major != above.stx_dev_major || info.stx_dev_minor != above.stx_dev_minor;
}

int OpenSubfolder(int folder, const char* name, bool sameMount)
{
    if (!sameMount)
        return openat(folder, name, DirectoryFlags);
    struct open_how how {};
    how.flags = DirectoryFlags;
    how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, folder, name, &how, sizeof how);
    // Any other failure, such as EXDEV for a mount or ELOOP for a link, is the final answer; only
    // ENOSYS and EPERM fall back.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
        return static_cast<int>(fd);
    // No openat2 (before Linux 5.6, or refused by a sandbox): open, then ask.
    UniqueFd opened(openat(folder, name, DirectoryFlags));
    // The check runs on the descriptor already opened, so it concerns the very folder that was
    // opened.
    if (opened.Valid() && IsMountRoot(opened.Get(), "")) {
        opened.Reset();
        errno = EXDEV;
        return -1;
    }
    return opened.Release();
}

// ---- FolderChain ----

FolderChain::FolderChain(UniqueFd top)
{
    struct stat info {};
    FileId id;
    // If fstat fails, the top's id stays all zero.
    if (fstat(top.Get(), &info) == 0)
        id = IdOf(info);
    m_levels.push_back(Level{std::move(top), id});
}

int FolderChain::Enter(const char* name, bool sameMount)
{
    UniqueFd fd(OpenSubfolder(Current(), name, sameMount));
    if (!fd.Valid())
        return errno;
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0)
        return errno;
    // Ids stay in every level even after its descriptor is closed, so ancestors that are no longer
    // open are compared too.
    for (const Level& level : m_levels) {
        if (level.Id == IdOf(info))
            return ELOOP;
    }
    m_levels.push_back(Level{std::move(fd), IdOf(info)});
    // Keeps the number of open folders bounded, however deep the tree.
    if (m_levels.size() - m_firstOpen > MaxOpen) {
        m_levels[m_firstOpen].Fd.Reset();
        ++m_firstOpen;
    }
    return 0;
}

void FolderChain::Leave()
{
    // Requires an Enter not yet matched by a Leave, so there are at least two levels.
    const std::size_t parent = m_levels.size() - 2;
    if (!m_levels[parent].Fd.Valid()) {
        UniqueFd fd(openat(Current(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat info {};
        // A ".." that is not the recorded parent means the folder moved while the walk ran.
        if (!fd.Valid() || fstat(fd.Get(), &info) != 0 || !(IdOf(info) == m_levels[parent].Id))
            throw PlatformError(PathFileAccessError,
                                ErrorDescription(PathFileAccessError) + ": a folder was moved during the operation");
        m_levels[parent].Fd = std::move(fd);
        // Only the parent is reopened; closed levels above it are reopened in turn by later
        // Leaves, which keeps m_firstOpen as the first open level.
        m_firstOpen = parent;
    }
    m_levels.pop_back();
}

int ListNames(int folder, std::vector<std::string>& names)
{
    // A descriptor of its own, so the listing starts at the beginning.
    UniqueFd fd(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.Valid())
        return errno;
    // On success the stream takes the descriptor; on failure `fd` still owns it and closes it.
    UniqueDir dir(fdopendir(fd.Get()));
    if (!dir)
        return errno;
    fd.Release(); // the stream owns it now
    // readdir returns null both at the end and on error; clearing errno before each call tells the
    // two apart, so the end gives 0.
    errno = 0;
    while (dirent* entry = readdir(dir.get())) {
        if (!IsDot(entry->d_name))
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    return errno;
}

} // namespace tarnwick
