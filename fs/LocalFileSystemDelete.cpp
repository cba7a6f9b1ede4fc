#include "fs/LocalFileSystem.h"

#include "common/PlatformError.h"
#include "fs/DosAttributes.h"
#include "fs/FaultSeam.h"
#include "fs/FileIdentity.h"
#include "fs/FolderChain.h"
#include "fs/FolderIdentity.h"
#include "fs/FolderWalks.h"
#include "fs/OperationWatch.h"
#include "fs/TreeFailures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tarnwick {

// Deleting files and folders and creating folders; the error numbers are
// those of the other operations that change the disk.

namespace {

UniqueFd OpenFolder(const std::string& diskPath)
{
    return UniqueFd(open(diskPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

void LocalFileSystem::DeleteFile(const std::string& path, bool force)
{
    const DiskLocation location = Locate(path);
    const std::string windowsPath = location.Windows.Text();
    if (location.Windows.Names.empty())
        throw NamedNumber(FileNotFound, windowsPath);
    const FolderPlace folder = location.Parent();
    UniqueFd fd = OpenFolder(folder.DiskPath);
    if (!fd.Valid())
        throw NamedError(errno, folder.WindowsPath, FileNotFound);

    const char* name = location.DiskNames.back().c_str();
    struct stat info {};
    if (fstatat(fd.Get(), name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        throw NamedError(errno, windowsPath, FileNotFound);
    // A link counts as what it points to, as in the listings: a link to a
    // folder is a folder, and a file is read-only by its target's permissions.
    struct stat target = info;
    if (S_ISLNK(info.st_mode) && fstatat(fd.Get(), name, &target, 0) != 0)
        target = info;
    if (S_ISDIR(target.st_mode))
        throw NamedNumber(FileNotFound, windowsPath);
    // Read-only as the listings show it: the permissions, or on NTFS its attribute.
    if (!force && (ReadAttributes(location.DiskPath, location.DiskNames.back()) & ReadOnly) != 0)
        throw NamedNumber(PermissionDenied, windowsPath);

    int code = InjectedFault(FaultPoint::Remove, location.DiskNames.back());
    if (code == 0)
        code = unlinkat(fd.Get(), name, 0) == 0 ? 0 : errno;
    if (code != 0)
        throw NamedError(code, windowsPath, FileNotFound);
}

void LocalFileSystem::DeleteFolder(const std::string& path, bool force)
{
    DeleteFolderWith(path, force, nullptr);
}

void LocalFileSystem::DeleteFolderWatched(const std::string& path, bool force, OperationWatch& watch)
{
    DeleteFolderWith(path, force, &watch);
}

void LocalFileSystem::DeleteFolderWith(const std::string& path, bool force, OperationWatch* watch)
{
    const DiskLocation location = Locate(path);
    const std::string windowsPath = location.Windows.Text();
    const std::string rootWhy = " (a drive's root cannot be deleted)";
    if (location.Windows.Names.empty())
        throw NamedNumber(InvalidCall, windowsPath, rootWhy);
    const FolderPlace parent = location.Parent();
    UniqueFd parentFd = OpenFolder(parent.DiskPath);
    if (!parentFd.Valid())
        throw NamedError(errno, parent.WindowsPath, PathNotFound);
    CheckStillBound(location, parentFd.Get(), windowsPath);

    const std::string& diskName = location.DiskNames.back();
    // The folder the caller confirmed, when it bound one: anything else at
    // its name now (made again, or a link put there) is left alone.
    const FolderIdentity* confirmed = BoundFolder(windowsPath);
    if (confirmed && !IsConfirmedEntry(parentFd.Get(), diskName.c_str(), *confirmed))
        throw NamedNumber(PathNotFound, windowsPath);
    struct stat info {};
    if (fstatat(parentFd.Get(), diskName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        throw NamedError(errno, windowsPath, PathNotFound);
    if (S_ISLNK(info.st_mode)) {
        // A link to a folder is removed as a link; what it points to stays.
        struct stat target {};
        if (fstatat(parentFd.Get(), diskName.c_str(), &target, 0) != 0 || !S_ISDIR(target.st_mode))
            throw NamedNumber(PathNotFound, windowsPath);
        int code = InjectedFault(FaultPoint::Remove, diskName);
        if (code == 0)
            code = unlinkat(parentFd.Get(), diskName.c_str(), 0) == 0 ? 0 : errno;
        if (code != 0)
            throw NamedError(code, windowsPath, PathNotFound);
        return;
    }
    if (!S_ISDIR(info.st_mode))
        throw NamedNumber(PathNotFound, windowsPath);
    // A folder that is some drive's root, reached by another path, stays too.
    for (const DriveEntry& drive : m_drives) {
        struct stat root {};
        if (!drive.Root.empty() && stat(drive.Root.c_str(), &root) == 0 && IdOf(root) == IdOf(info))
            throw NamedNumber(InvalidCall, windowsPath, rootWhy);
    }

    // A folder where a mount begins (another volume, or a folder bind-mounted
    // here) holds files that belong elsewhere: refused before anything goes.
    if (IsMountRoot(parentFd.Get(), diskName.c_str()))
        throw NamedNumber(InvalidCall, windowsPath);
    UniqueFd fd(OpenSubfolder(parentFd.Get(), diskName.c_str(), true));
    if (!fd.Valid() && errno == EACCES && force
        && fchmodat(parentFd.Get(), diskName.c_str(), (info.st_mode | S_IRWXU) & 07777, 0) == 0)
        fd.Reset(OpenSubfolder(parentFd.Get(), diskName.c_str(), true));
    if (!fd.Valid() && errno == EXDEV)
        throw NamedNumber(InvalidCall, windowsPath);
    if (!fd.Valid())
        throw NamedError(errno, windowsPath, PathNotFound);
    if (confirmed && !IsConfirmedFolder(fd.Get(), *confirmed))
        throw NamedNumber(PathNotFound, windowsPath);
    struct stat emptied {};
    if (fstat(fd.Get(), &emptied) != 0)
        throw NamedError(errno, windowsPath, PathNotFound);

    FolderChain chain(std::move(fd));
    std::string walkPath = windowsPath;
    FailureLog failures;
    RemoveFolderContents(chain, walkPath, force, failures, watch);
    // Stopped by the user between two entries: the rest stays.
    if (watch && watch->Cancelled() && !failures.Empty())
        throw NamedNumber(UserInterrupt, windowsPath);
    if (failures.Empty()) {
        int code = InjectedFault(FaultPoint::Remove, diskName);
        // The name goes only while it still names the folder emptied: one
        // moved there meanwhile stays.
        struct stat now {};
        if (code == 0 && fstatat(parentFd.Get(), diskName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0
            && !(IdOf(now) == IdOf(emptied)))
            code = ENOENT;
        if (code == 0)
            code = unlinkat(parentFd.Get(), diskName.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
        if (code != 0)
            failures.AddErrno(code, windowsPath, PathNotFound);
    }
    failures.ThrowIfAny();
}

std::shared_ptr<Folder> LocalFileSystem::CreateFolder(const std::string& path)
{
    const DiskLocation location = Locate(path);
    const std::string windowsPath = location.Windows.Text();
    for (const std::string& name : location.Windows.Names) {
        if (!IsValidName(name))
            throw NamedNumber(BadFileName, windowsPath);
    }
    if (location.Windows.Names.empty())
        throw NamedNumber(FileAlreadyExists, windowsPath);
    const FolderPlace parent = location.Parent();
    UniqueFd fd = OpenFolder(parent.DiskPath);
    if (!fd.Valid())
        throw NamedError(errno, parent.WindowsPath, PathNotFound);
    CheckStillBound(location, fd.Get(), windowsPath);

    const std::string& diskName = location.DiskNames.back();
    int code = InjectedFault(FaultPoint::MakeFolder, diskName);
    if (code == 0)
        code = mkdirat(fd.Get(), diskName.c_str(), 0777) == 0 ? 0 : errno;
    if (code != 0)
        throw NamedError(code, windowsPath, PathNotFound);
    struct stat info {};
    if (fstatat(fd.Get(), diskName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        throw NamedError(errno, windowsPath, PathNotFound);
    return std::make_shared<LocalFolder>(std::make_shared<FolderPlace>(location.Place()), IdOf(info));
}

} // namespace tarnwick
