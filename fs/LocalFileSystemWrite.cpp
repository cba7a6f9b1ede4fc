#include "fs/LocalFileSystem.h"

#include "common/PlatformError.h"
#include "fs/DosAttributes.h"
#include "fs/DosAttributesWrite.h"
#include "fs/FaultSeam.h"
#include "fs/FileCopy.h"
#include "fs/FolderChain.h"
#include "fs/FolderWalks.h"
#include "fs/OperationWatch.h"
#include "fs/TreeFailures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace tarnwick {

// The operations that change the disk. Error numbers: 52 for a name that is
// not a valid name, 53 for a missing file, 76 for a missing folder, 58 for a
// name that is taken, 61 for a full disk, 70 for a refusal by permissions or
// for a read-only file deleted without force, and 5 for an operation that
// cannot be done at all (a folder into itself, a file onto itself, a drive's
// root). Each error's description names the file: "File not found: C:\a.txt".

namespace {

UniqueFd OpenFolder(const std::string& diskPath)
{
    return UniqueFd(open(diskPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool EndsWithSeparator(const std::string& path)
{
    return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

// Where a copy goes: a folder and the new entry's name in it.
struct CopyTarget {
    DiskLocation Location; // the destination as given
    FolderPlace Folder;
    std::string DiskName;
    std::string WindowsPath;
};

// A destination ending in "\" (or a drive) is the folder to copy into, under
// the source's own name; any other destination is the new entry's full path.
CopyTarget ResolveTarget(const LocalFileSystem& service, const std::string& destination, const DiskLocation& from)
{
    const DiskLocation to = service.Locate(destination);
    CopyTarget target;
    target.Location = to;
    if (EndsWithSeparator(destination) || to.Windows.Names.empty()) {
        target.Folder = to.Place();
        target.DiskName = from.DiskNames.back();
        target.WindowsPath = target.Folder.WindowsChild(from.Windows.Names.back());
    } else {
        target.Folder = to.Parent();
        target.DiskName = to.DiskNames.back();
        target.WindowsPath = to.Windows.Text();
    }
    return target;
}

// Whether the mount that begins at the folder open as `folder` shows a folder
// below its volume's root (a bind mount of a subfolder), from the mount table;
// true when the table does not say, so that the caller takes the careful way.
bool ShowsASubfolder(int folder)
{
    struct statx info {};
    if (statx(folder, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) != 0 || (info.stx_mask & STATX_MNT_ID) == 0)
        return true;
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        // "id parent major:minor root mount-point ..."
        std::istringstream fields(line);
        std::uint64_t id = 0;
        std::string parent, device, root;
        if (fields >> id >> parent >> device >> root && id == info.stx_mnt_id)
            return root != "/";
    }
    return true;
}

// Whether a folder with one of the identities in `wanted` lies anywhere
// below the current folder of `chain`; the walk crosses mounts, as a copy does.
bool HoldsFolder(FolderChain& chain, const std::vector<FileId>& wanted)
{
    std::vector<std::string> names;
    if (ListNames(chain.Current(), names) != 0)
        return false;
    for (const std::string& name : names) {
        struct stat info {};
        if (fstatat(chain.Current(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode))
            continue;
        if (std::find(wanted.begin(), wanted.end(), IdOf(info)) != wanted.end())
            return true;
        if (chain.Enter(name.c_str()) != 0)
            continue;
        const bool found = HoldsFolder(chain, wanted);
        chain.Leave();
        if (found)
            return true;
    }
    return false;
}

// Renames the entry `oldDisk` of `folder` to the Windows name `newName`;
// returns the new name on disk. The entry must still be the one an object was
// made for: the identity `expected`, a folder or not as `folder` says;
// anything else at the name fails with 76 for a folder, 53 for a file.
std::string RenameEntry(const FolderPlace& folder, const std::string& oldDisk, const std::string& oldWindowsPath,
                        const std::string& newName, const FileId& expected, bool isFolder)
{
    if (!IsValidName(newName))
        throw NamedNumber(BadFileName, newName);
    const int missing = isFolder ? PathNotFound : FileNotFound;
    const std::string newDisk = DiskNameFromWindows(newName);
    const std::string newWindowsPath = folder.WindowsChild(newName);
    UniqueFd fd = OpenFolder(folder.DiskPath);
    if (!fd.Valid())
        throw NamedError(errno, folder.WindowsPath, PathNotFound);
    struct stat info {};
    if (fstatat(fd.Get(), oldDisk.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        throw NamedError(errno, oldWindowsPath, missing);
    struct stat followed {};
    const bool nowFolder = fstatat(fd.Get(), oldDisk.c_str(), &followed, 0) == 0 && S_ISDIR(followed.st_mode);
    if (!(IdOf(info) == expected) || nowFolder != isFolder)
        throw NamedNumber(missing, oldWindowsPath);
    int code = InjectedFault(FaultPoint::PutInPlace, newDisk);
    if (code == 0)
        code = RenameNoReplace(fd.Get(), oldDisk.c_str(), newDisk.c_str());
    if (code != 0)
        throw NamedError(code, code == EEXIST ? newWindowsPath : oldWindowsPath, missing);
    // Another entry may have taken the old name between the check and the
    // rename: what was renamed then is not ours, and goes back.
    struct stat renamed {};
    if (fstatat(fd.Get(), newDisk.c_str(), &renamed, AT_SYMLINK_NOFOLLOW) == 0 && !(IdOf(renamed) == expected)) {
        RenameNoReplace(fd.Get(), newDisk.c_str(), oldDisk.c_str());
        throw NamedNumber(missing, oldWindowsPath);
    }
    return newDisk;
}

} // namespace

void LocalFile::SetName(const std::string& newName)
{
    if (newName == m_windowsName)
        return;
    m_diskName = RenameEntry(*m_parent, m_diskName, Path(), newName, m_entry, false);
    m_windowsName = newName;
}

void LocalFile::SetAttributes(int attributes)
{
    CheckSameEntry();
    // The change lands on the file the entry reached when the object was made.
    SetFileAttributes(DiskPath(), m_diskName, attributes, Path(), &m_target);
}

void LocalFolder::SetName(const std::string& newName)
{
    if (m_place->IsRoot())
        throw NamedNumber(InvalidCall, m_place->WindowsPath, " (a drive's root has no name to change)");
    if (newName == Name())
        return;
    const std::size_t slash = m_place->DiskPath.rfind('/');
    const std::size_t backslash = m_place->WindowsPath.rfind('\\');
    auto parent = std::make_shared<FolderPlace>();
    parent->Drive = m_place->Drive;
    parent->DiskPath = slash == 0 ? "/" : m_place->DiskPath.substr(0, slash);
    parent->WindowsPath = m_place->WindowsPath.substr(0, backslash == 2 ? 3 : backslash);
    const std::string oldDisk = m_place->DiskPath.substr(slash + 1);

    const std::string newDisk = RenameEntry(*parent, oldDisk, m_place->WindowsPath, newName, m_id, true);
    auto place = std::make_shared<FolderPlace>();
    place->Drive = m_place->Drive;
    place->WindowsPath = parent->WindowsChild(newName);
    place->DiskPath = parent->DiskChild(newDisk);
    m_place = std::move(place);
}

void LocalFileSystem::CopyFile(const std::string& source, const std::string& destination, bool overwrite)
{
    CopyFileWith(source, destination, overwrite, nullptr);
}

void LocalFileSystem::CopyFileWatched(const std::string& source, const std::string& destination, bool overwrite,
                                      OperationWatch& watch)
{
    CopyFileWith(source, destination, overwrite, &watch);
}

void LocalFileSystem::CopyFolder(const std::string& source, const std::string& destination, bool overwrite)
{
    CopyFolderWith(source, destination, overwrite, nullptr);
}

void LocalFileSystem::CopyFolderWatched(const std::string& source, const std::string& destination, bool overwrite,
                                        OperationWatch& watch)
{
    CopyFolderWith(source, destination, overwrite, &watch);
}

void LocalFileSystem::CopyFileWith(const std::string& source, const std::string& destination, bool overwrite,
                                   OperationWatch* watch)
{
    const DiskLocation from = Locate(source);
    if (from.Windows.Names.empty())
        throw NamedNumber(FileNotFound, from.Windows.Text());
    const CopyTarget target = ResolveTarget(*this, destination, from);

    const FolderPlace fromFolder = from.Parent();
    UniqueFd fromFd = OpenFolder(fromFolder.DiskPath);
    if (!fromFd.Valid())
        throw NamedError(errno, fromFolder.WindowsPath, PathNotFound);
    CheckStillBound(from, fromFd.Get(), from.Windows.Text());
    struct stat sourceInfo {};
    if (fstatat(fromFd.Get(), from.DiskNames.back().c_str(), &sourceInfo, 0) != 0)
        throw NamedError(errno, from.Windows.Text(), FileNotFound);
    if (S_ISDIR(sourceInfo.st_mode))
        throw NamedNumber(FileNotFound, from.Windows.Text());
    UniqueFd toFd = OpenWorkFolder(target.Folder);
    CheckStillBound(target.Location, toFd.Get(), target.Folder.WindowsPath);

    CopySession session;
    session.LimitReplacing(m_replaceable ? &*m_replaceable : nullptr);
    if (watch) {
        session.Watch(watch);
        if (S_ISREG(sourceInfo.st_mode))
            watch->SetBytesTotal(static_cast<std::uint64_t>(sourceInfo.st_size));
    }
    CopyRegularFile(CopyEnd{fromFd.Get(), from.DiskNames.back(), from.Windows.Text()},
                    CopyEnd{toFd.Get(), target.DiskName, target.WindowsPath}, overwrite, true, session);
}

void LocalFileSystem::CopyFolderWith(const std::string& source, const std::string& destination, bool overwrite,
                                     OperationWatch* watch)
{
    const DiskLocation from = Locate(source);
    if (from.Windows.Names.empty())
        throw NamedNumber(InvalidCall, from.Windows.Text(), " (a drive's root cannot be copied as a folder)");
    const CopyTarget target = ResolveTarget(*this, destination, from);

    UniqueFd fromFd = OpenFolder(from.DiskPath);
    if (!fromFd.Valid())
        throw NamedError(errno, from.Windows.Text(), PathNotFound);
    CheckStillBound(from, fromFd.Get(), from.Windows.Text());
    struct stat sourceInfo {};
    if (fstat(fromFd.Get(), &sourceInfo) != 0)
        throw NamedError(errno, from.Windows.Text(), PathNotFound);
    const FileId sourceId = IdOf(sourceInfo);

    UniqueFd toParent = OpenWorkFolder(target.Folder);
    CheckStillBound(target.Location, toParent.Get(), target.Folder.WindowsPath);

    // Refuses a destination inside the source, however its path is spelled,
    // before anything is created: climb from the destination to the system's
    // root, comparing folders. Above a bind mount of a subfolder, ".." leads
    // to the mount point, not to the folder's real parent, so the real
    // ancestors are out of the climb's sight: such a folder is looked for
    // among the source's own folders instead.
    {
        const std::string why = " (a folder cannot be copied into itself)";
        std::vector<FileId> bindRoots;
        UniqueFd climb(openat(toParent.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        while (climb.Valid()) {
            struct stat here {};
            if (fstat(climb.Get(), &here) != 0)
                break;
            if (IdOf(here) == sourceId)
                throw NamedNumber(InvalidCall, target.WindowsPath, why);
            if (IsMountRoot(climb.Get(), "") && ShowsASubfolder(climb.Get()))
                bindRoots.push_back(IdOf(here));
            UniqueFd up(openat(climb.Get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct stat above {};
            if (!up.Valid() || fstat(up.Get(), &above) != 0 || IdOf(above) == IdOf(here))
                break;
            climb = std::move(up);
        }
        struct stat existing {};
        if (fstatat(toParent.Get(), target.DiskName.c_str(), &existing, 0) == 0 && IdOf(existing) == sourceId)
            throw NamedNumber(InvalidCall, target.WindowsPath, why);
        if (!bindRoots.empty()) {
            FolderChain search(UniqueFd(openat(fromFd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
            if (HoldsFolder(search, bindRoots))
                throw NamedNumber(InvalidCall, target.WindowsPath, why);
        }
    }

    // The total for the progress is counted beside the copy, not before it.
    std::optional<CountBeside> counting;
    if (watch)
        counting.emplace(fromFd.Get(), *watch);

    bool created = false;
    if (int code = MakeFolderForCopy(toParent.Get(), target.DiskName, created)) {
        if (code == EEXIST)
            throw NamedNumber(FileAlreadyExists, target.WindowsPath);
        throw NamedError(code, target.WindowsPath, PathNotFound);
    }
    UniqueFd toFd(openat(toParent.Get(), target.DiskName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!toFd.Valid())
        throw NamedError(errno, target.WindowsPath, PathNotFound);

    CopySession session;
    session.LimitReplacing(m_replaceable ? &*m_replaceable : nullptr);
    session.Watch(watch);
    session.KeepLinksBelow(UniqueFd(openat(toFd.Get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC)));
    FolderChain fromChain(std::move(fromFd));
    FolderChain toChain(std::move(toFd));
    std::string fromPath = from.Windows.Text();
    std::string toPath = target.WindowsPath;
    FailureLog failures;
    CopyFolderContents(fromChain, toChain, fromPath, toPath, overwrite, session, failures);
    if (counting)
        counting->Finish();
    if (created)
        CopyFolderMetadata(fromChain.Current(), toChain.Current());
    // Stopped by the user: that, rather than a failure on the way, is what
    // the copy ends with.
    if (watch && watch->Cancelled() && !failures.Empty())
        throw NamedNumber(UserInterrupt, target.WindowsPath);
    failures.ThrowIfAny();
}

} // namespace tarnwick
