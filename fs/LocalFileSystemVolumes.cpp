// The local service's drives bound to volumes, and the identities that tell
// a file or a folder from another one that took its name.
#include "fs/LocalFileSystem.h"

#include "common/PlatformError.h"
#include "fs/TreeFailures.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace tarnwick {

bool LocalFile::SameFile(const File& other) const
{
    const auto* local = dynamic_cast<const LocalFile*>(&other);
    return local && local->m_entry == m_entry && !(m_entry == FileId{});
}

void LocalFolder::NoteBirth()
{
    const FolderIdentity now = FolderIdentityAt(m_place->DiskPath.c_str());
    if (now.Device == static_cast<std::uint64_t>(m_id.Device) && now.Inode == static_cast<std::uint64_t>(m_id.Inode)) {
        m_noted = now;
        m_birthNoted = true;
    }
}

bool LocalFolder::StillThere() const
{
    const FolderIdentity now = FolderIdentityAt(m_place->DiskPath.c_str());
    if (!now.Known() || now.Device != static_cast<std::uint64_t>(m_id.Device)
        || now.Inode != static_cast<std::uint64_t>(m_id.Inode))
        return false;
    return !m_birthNoted || now == m_noted;
}

FolderIdentity LocalFolder::Identity() const
{
    FolderIdentity identity = m_birthNoted ? m_noted : FolderIdentity{};
    identity.Device = static_cast<std::uint64_t>(m_id.Device);
    identity.Inode = static_cast<std::uint64_t>(m_id.Inode);
    return identity;
}

// ---- volumes bound to letters ----

void LocalFileSystem::BindVolume(const std::string& path, const VolumeId& volume)
{
    if (!volume.Known())
        return;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(ParseWindowsPath(path).Drive)));
    if (const auto bound = m_bound.find(letter); bound != m_bound.end() && !(bound->second == volume)) {
        // Bound twice to two volumes: one of them is not there, and nothing may go on.
        bound->second = VolumeId{~0ULL, ~0ULL, ~0ULL};
        return;
    }
    m_bound[letter] = volume;
}

void LocalFileSystem::LimitReplacing(const std::vector<std::string>& paths)
{
    LimitReplacing(IdentitiesOf(paths));
}

FileSystemService::FileIdentities LocalFileSystem::IdentitiesOf(const std::vector<std::string>& paths)
{
    FileIdentities files;
    for (const std::string& path : paths) {
        try {
            FileIdentities::Entry entry;
            if (EntryIdentityAt(Locate(path).DiskPath.c_str(), entry))
                files.Entries.push_back(entry);
        } catch (const PlatformError&) {
        }
    }
    return files;
}

void LocalFileSystem::LimitReplacing(const FileIdentities& files)
{
    m_replaceable.emplace(files);
}

void LocalFileSystem::BindFolder(const std::string& path, const FolderIdentity& folder)
{
    if (!folder.Known())
        return;
    WindowsPath parsed;
    try {
        parsed = ParseWindowsPath(path);
    } catch (const PlatformError&) {
        return;
    }
    if (parsed.Names.empty())
        return;
    const std::string key = parsed.Text();
    if (const auto bound = m_boundFolders.find(key); bound != m_boundFolders.end() && !(bound->second == folder)) {
        // Bound twice to two folders: one of them is not there, and nothing may go on.
        bound->second = FolderIdentity{~0ULL, ~0ULL};
        return;
    }
    m_boundFolders[key] = folder;
}

const FolderIdentity* LocalFileSystem::BoundFolder(const std::string& windowsPath) const
{
    if (m_boundFolders.empty())
        return nullptr;
    const auto bound = m_boundFolders.find(windowsPath);
    return bound == m_boundFolders.end() ? nullptr : &bound->second;
}

UniqueFd LocalFileSystem::OpenWorkFolder(const FolderPlace& place) const
{
    const FolderIdentity* confirmed = place.IsRoot() ? nullptr : BoundFolder(place.WindowsPath);
    if (!confirmed) {
        UniqueFd fd(open(place.DiskPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd.Valid())
            throw NamedError(errno, place.WindowsPath, PathNotFound);
        return fd;
    }
    const std::size_t slash = place.DiskPath.rfind('/');
    const std::string parentPath = slash == 0 ? "/" : place.DiskPath.substr(0, slash);
    const std::string name = place.DiskPath.substr(slash + 1);
    UniqueFd parent(open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.Valid())
        throw NamedError(errno, place.WindowsPath, PathNotFound);
    if (!IsConfirmedEntry(parent.Get(), name.c_str(), *confirmed))
        throw NamedNumber(PathNotFound, place.WindowsPath);
    struct stat entry {};
    if (fstatat(parent.Get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        throw NamedError(errno, place.WindowsPath, PathNotFound);
    if (S_ISLNK(entry.st_mode)) {
        // A link the user went into: the link itself was confirmed, and the
        // folder it leads to is opened while it is still that link.
        UniqueFd fd(openat(parent.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd.Valid())
            throw NamedError(errno, place.WindowsPath, PathNotFound);
        if (!IsConfirmedEntry(parent.Get(), name.c_str(), *confirmed))
            throw NamedNumber(PathNotFound, place.WindowsPath);
        return fd;
    }
    UniqueFd fd(OpenSubfolder(parent.Get(), name.c_str(), false));
    if (!fd.Valid() && (errno == ELOOP || errno == ENOTDIR))
        throw NamedNumber(PathNotFound, place.WindowsPath);
    if (!fd.Valid())
        throw NamedError(errno, place.WindowsPath, PathNotFound);
    if (!IsConfirmedFolder(fd.Get(), *confirmed))
        throw NamedNumber(PathNotFound, place.WindowsPath);
    return fd;
}

void LocalFileSystem::CheckBound(const DriveEntry& drive, const std::string& path) const
{
    const auto bound = m_bound.find(drive.Letter);
    if (bound == m_bound.end())
        return;
    if (!drive.Mounted || drive.Root.empty() || !(VolumeAt(drive.Root) == bound->second))
        throw NamedNumber(PathNotFound, path);
}

void LocalFileSystem::CheckStillBound(const DiskLocation& location, int fd, const std::string& path) const
{
    const auto bound = m_bound.find(location.Drive.Letter);
    if (bound == m_bound.end())
        return;
    // On the volume's own mount it is the volume; on another mount it is
    // either a mount inside the volume or a volume that came meanwhile, which
    // its root tells.
    if (!OnVolumeMount(fd, bound->second))
        CheckBound(location.Drive, path);
}

} // namespace tarnwick
