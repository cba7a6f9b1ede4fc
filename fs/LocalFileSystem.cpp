#include "fs/LocalFileSystem.h"

#include "fs/FaultSeam.h"

#include "common/PlatformError.h"
#include "fs/DosAttributes.h"
#include "fs/TreeFailures.h"

#include <QMimeDatabase>
#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace tarnwick {

namespace {

DateTime ToDateTime(std::int64_t seconds, std::int64_t nanoseconds)
{
    using namespace std::chrono;
    return DateTime(duration_cast<system_clock::duration>(seconds * 1s + nanoseconds * 1ns));
}

// Whether the table gives the drive a folder of its own to map names
// below: a mounted volume at an absolute path.
bool HasOwnRoot(const DriveEntry& drive)
{
    return drive.Mounted && !drive.Root.empty() && drive.Root.front() == '/';
}

struct statx StatX(const std::string& diskPath, unsigned mask)
{
    struct statx info {};
    if (const int fault = InjectedFault(FaultPoint::Look, diskPath))
        throw ErrorFromErrno(fault);
    if (statx(AT_FDCWD, diskPath.c_str(), 0, mask, &info) != 0)
        throw ErrorFromErrno(errno);
    return info;
}

// Reads a folder once, handing each folder or file entry to the callbacks
// with the identity of the entry itself (a link's own) and, for a file, of
// what it reaches. Folders are looked at one by one only when
// `identifyFolders` asks for it. Names that have no Windows name are skipped
// (see WindowsNameFromDisk). Without `WantFiles` the files are not asked
// for their sizes: a listing of subfolders alone costs no call per file.
template <bool WantFiles = true, typename OnFolder, typename OnFile>
void ReadFolder(const FolderPlace& place, bool identifyFolders, OnFolder onFolder, OnFile onFile)
{
    if (const int fault = InjectedFault(FaultPoint::Look, place.DiskPath))
        throw ErrorFromErrno(fault, PathNotFound);
    UniqueDir dir(opendir(place.DiskPath.c_str()));
    if (!dir)
        throw ErrorFromErrno(errno, PathNotFound);
    const int fd = dirfd(dir.get());
    while (dirent* entry = readdir(dir.get())) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        std::string_view diskName(name);
        auto windowsName = WindowsNameFromDisk(diskName);
        if (!windowsName)
            continue;

        struct stat info {};
        FileId entryId;
        FileId targetId;
        bool haveInfo = false;
        unsigned char type = entry->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            // A link counts as what it points to; a dangling one as a file.
            struct stat own {};
            if (fstatat(fd, name, &own, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // vanished while listing
            entryId = IdOf(own);
            info = own;
            if (S_ISLNK(own.st_mode) && fstatat(fd, name, &info, 0) != 0)
                info = own;
            else
                targetId = IdOf(info);
            haveInfo = true;
            type = S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
        }
        if (type == DT_DIR) {
            if (identifyFolders && !haveInfo) {
                if (fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                entryId = IdOf(info);
            }
            onFolder(diskName, std::move(*windowsName), entryId);
        } else if constexpr (WantFiles) {
            if (!haveInfo) {
                if (fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                entryId = targetId = IdOf(info);
            }
            onFile(diskName, std::move(*windowsName), static_cast<std::uint64_t>(info.st_size), entryId, targetId);
        }
    }
}

} // namespace

// ---- FolderPlace and DiskLocation ----

bool FolderPlace::IsRoot() const
{
    return WindowsPath.size() == 3;
}

std::string FolderPlace::WindowsChild(std::string_view windowsName) const
{
    std::string path;
    path.reserve(WindowsPath.size() + 1 + windowsName.size());
    path = WindowsPath;
    if (path.back() != '\\')
        path += '\\';
    path.append(windowsName);
    return path;
}

std::string FolderPlace::DiskChild(std::string_view diskName) const
{
    std::string path;
    path.reserve(DiskPath.size() + 1 + diskName.size());
    path = DiskPath;
    if (path.back() != '/')
        path += '/';
    path.append(diskName);
    return path;
}

FolderPlace DiskLocation::Place() const
{
    return FolderPlace{Drive, Windows.Text(), DiskPath};
}

FolderPlace DiskLocation::Parent() const
{
    if (Windows.Names.empty())
        return Place();
    WindowsPath parentWindows = Windows;
    parentWindows.Names.pop_back();
    std::string disk = DiskPath.substr(0, DiskPath.size() - DiskNames.back().size());
    if (disk.size() > 1 && disk.back() == '/')
        disk.pop_back();
    return FolderPlace{Drive, parentWindows.Text(), disk};
}

// ---- LocalFile ----

LocalFile::LocalFile(std::shared_ptr<const FolderPlace> parent, std::string diskName, std::string windowsName,
                     std::uint64_t size, FileId entry, FileId target)
    : m_parent(std::move(parent)), m_diskName(std::move(diskName)), m_windowsName(std::move(windowsName)),
      m_size(size), m_entry(entry), m_target(target)
{
}

void LocalFile::CheckSameEntry() const
{
    const std::string disk = DiskPath();
    struct stat own {};
    if (lstat(disk.c_str(), &own) != 0)
        throw NamedError(errno, Path(), FileNotFound);
    struct stat followed {};
    if (!(IdOf(own) == m_entry) || (stat(disk.c_str(), &followed) == 0 && S_ISDIR(followed.st_mode)))
        throw NamedNumber(FileNotFound, Path());
}

std::string LocalFile::Path() const
{
    return m_parent->WindowsChild(m_windowsName);
}

std::string LocalFile::DiskPath() const
{
    return m_parent->DiskChild(m_diskName);
}

int LocalFile::Attributes() const
{
    // Another entry that took the name (a folder, say) is not reported as this file.
    CheckSameEntry();
    return ReadAttributes(DiskPath(), m_diskName);
}

std::string LocalFile::Type() const
{
    // The name decides first, as users expect of a file's type; content is
    // only sniffed for a name without an extension.
    static const QMimeDatabase database;
    const QString path = QString::fromUtf8(DiskPath().c_str());
    const std::size_t dot = m_windowsName.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot != 0 && dot + 1 < m_windowsName.size();
    const QMimeType type =
        database.mimeTypeForFile(path, hasExtension ? QMimeDatabase::MatchExtension : QMimeDatabase::MatchDefault);
    if (type.isValid() && !type.isDefault() && !type.comment().isEmpty())
        return type.comment().toStdString();
    if (!hasExtension)
        return "File";
    std::string extension = m_windowsName.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return extension + " File";
}

DateTime LocalFile::DateCreated() const
{
    const struct statx info = StatX(DiskPath(), STATX_BTIME);
    if ((info.stx_mask & STATX_BTIME) == 0)
        throw PlatformError(PathFileAccessError);
    return ToDateTime(info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
}

DateTime LocalFile::DateLastModified() const
{
    const struct statx info = StatX(DiskPath(), STATX_MTIME);
    return ToDateTime(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
}

DateTime LocalFile::DateLastAccessed() const
{
    const struct statx info = StatX(DiskPath(), STATX_ATIME);
    return ToDateTime(info.stx_atime.tv_sec, info.stx_atime.tv_nsec);
}

// ---- LocalFolder ----

LocalFolder::LocalFolder(std::shared_ptr<const FolderPlace> place, FileId id) : m_place(std::move(place)), m_id(id)
{
}

std::string LocalFolder::Name() const
{
    if (m_place->IsRoot())
        return "";
    return m_place->WindowsPath.substr(m_place->WindowsPath.rfind('\\') + 1);
}

std::vector<std::shared_ptr<File>> LocalFolder::Files() const
{
    std::vector<std::shared_ptr<File>> files;
    ReadFolder(
        *m_place, false, [](std::string_view, std::string, const FileId&) {},
        [&](std::string_view diskName, std::string windowsName, std::uint64_t size, const FileId& entry,
            const FileId& target) {
            files.push_back(std::make_shared<LocalFile>(m_place, std::string(diskName), std::move(windowsName), size,
                                                        entry, target));
        });
    return files;
}

// ---- LocalFileSystem ----

DiskLocation LocalFileSystem::Locate(const std::string& path, bool checkReady) const
{
    FollowBook();
    DiskLocation location;
    location.Windows = ParseWindowsPath(path);
    location.Drive = FindDrive(location.Windows.Drive);
    CheckBound(location.Drive, location.Windows.Text());
    // A drive without a volume has no folder of its own: whatever stands at
    // its mount point (or at "/", for no root at all) belongs to another
    // drive. Told from the table alone, so the mapping never waits on a disk.
    if (!HasOwnRoot(location.Drive) || (checkReady && !DriveRootReady(location.Drive)))
        throw PlatformError(DiskNotReady);

    location.DiskPath = location.Drive.Root;
    location.DiskNames.reserve(location.Windows.Names.size());
    for (const std::string& name : location.Windows.Names) {
        location.DiskNames.push_back(DiskNameFromWindows(name));
        if (location.DiskPath.back() != '/')
            location.DiskPath += '/';
        location.DiskPath += location.DiskNames.back();
    }
    return location;
}

std::shared_ptr<Folder> LocalFileSystem::GetFolder(const std::string& path)
{
    const DiskLocation location = Locate(path);
    if (const int fault = InjectedFault(FaultPoint::Look, location.DiskPath))
        throw ErrorFromErrno(fault, PathNotFound);
    struct stat info {};
    if (stat(location.DiskPath.c_str(), &info) != 0)
        throw ErrorFromErrno(errno, PathNotFound);
    if (!S_ISDIR(info.st_mode))
        throw PlatformError(PathNotFound);
    struct stat own {};
    if (lstat(location.DiskPath.c_str(), &own) != 0)
        throw ErrorFromErrno(errno, PathNotFound);
    auto folder = std::make_shared<LocalFolder>(std::make_shared<FolderPlace>(location.Place()), IdOf(own));
    folder->NoteBirth();
    return folder;
}

std::shared_ptr<File> LocalFileSystem::GetFile(const std::string& path)
{
    const DiskLocation location = Locate(path);
    if (location.Windows.Names.empty())
        throw PlatformError(FileNotFound);
    if (const int fault = InjectedFault(FaultPoint::Look, location.DiskPath))
        throw ErrorFromErrno(fault, FileNotFound);
    struct stat own {};
    if (lstat(location.DiskPath.c_str(), &own) != 0)
        throw ErrorFromErrno(errno, FileNotFound);
    // A link counts as what it points to; a dangling one as a file.
    struct stat info = own;
    FileId target = IdOf(own);
    if (S_ISLNK(own.st_mode)) {
        if (stat(location.DiskPath.c_str(), &info) == 0) {
            target = IdOf(info);
        } else {
            info = own;
            target = FileId{};
        }
    }
    if (S_ISDIR(info.st_mode))
        throw PlatformError(FileNotFound);
    return std::make_shared<LocalFile>(std::make_shared<FolderPlace>(location.Parent()), location.DiskNames.back(),
                                       location.Windows.Names.back(), static_cast<std::uint64_t>(info.st_size),
                                       IdOf(own), target);
}

std::string LocalFileSystem::LocalPath(const std::string& path)
{
    // A mapping of names alone: the window asks it on its own thread (for
    // its watch, for a program to launch), where a drive that stopped
    // answering must not hold it. Whoever opens the path meets the drive;
    // a drive the table lists without a volume fails here (71).
    return Locate(path, false).DiskPath;
}

bool LocalFileSystem::FileExists(const std::string& path)
{
    try {
        const DiskLocation location = Locate(path);
        if (InjectedFault(FaultPoint::Look, location.DiskPath) != 0)
            return false;
        struct stat info {};
        return !location.Windows.Names.empty() && stat(location.DiskPath.c_str(), &info) == 0
            && !S_ISDIR(info.st_mode);
    } catch (const PlatformError&) {
        return false;
    }
}

bool LocalFileSystem::FolderExists(const std::string& path)
{
    try {
        const DiskLocation location = Locate(path);
        if (InjectedFault(FaultPoint::Look, location.DiskPath) != 0)
            return false;
        struct stat info {};
        return stat(location.DiskPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    } catch (const PlatformError&) {
        return false;
    }
}

} // namespace tarnwick
