// The local service's drives bound to volumes, its services sharing one
// drive book, and the identities that tell a file or a folder from another
// one that took its name.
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

namespace tarnwick {

bool LocalFile::SameFile(const File& other) const
{
    const auto* local = dynamic_cast<const LocalFile*>(&other);
    return local && local->m_entry == m_entry && !(m_entry == FileId{});
}

LocalFolder::Birth LocalFolder::BirthOf(const std::string& diskPath, FileId& id)
{
    Birth birth;
    struct stat own {};
    if (lstat(diskPath.c_str(), &own) != 0)
        return birth;
    id = IdOf(own);
    birth.Known = true;
    // A link, or a folder this user may not open, is told by its inode alone.
    UniqueFd fd(S_ISDIR(own.st_mode) ? open(diskPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1);
    struct statx info {};
    if (!fd.Valid() || statx(fd.Get(), "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &info) != 0
        || info.stx_ino != own.st_ino)
        return birth;
    // A number the volume gives each inode anew (ext4, tmpfs, XFS): an
    // inode number freed and given again gets another one.
    unsigned int generation = 0;
    if (ioctl(fd.Get(), FS_IOC_GETVERSION, &generation) == 0)
        birth.Generation = generation;
    if ((info.stx_mask & STATX_BTIME) != 0) {
        birth.Seconds = info.stx_btime.tv_sec;
        birth.Nanoseconds = info.stx_btime.tv_nsec;
    }
    return birth;
}

void LocalFolder::NoteBirth()
{
    FileId id;
    const Birth birth = BirthOf(m_place->DiskPath, id);
    if (id == m_id)
        m_birth = birth;
}

bool LocalFolder::StillThere() const
{
    FileId id;
    const Birth birth = BirthOf(m_place->DiskPath, id);
    if (!birth.Known || !(id == m_id))
        return false;
    return !m_birth.Known || birth == m_birth;
}

FileSystemFactory LocalFileSystem::Factory()
{
    return Factory(std::make_shared<DriveBook>());
}

FileSystemFactory LocalFileSystem::Factory(std::shared_ptr<DriveBook> book)
{
    return [book]() -> std::unique_ptr<FileSystemService> { return std::make_unique<LocalFileSystem>(book); };
}

FileSystemFactory LocalFileSystem::Factory(DriveSource drives)
{
    return [drives]() -> std::unique_ptr<FileSystemService> { return std::make_unique<LocalFileSystem>(drives); };
}

void LocalFileSystem::FollowBook() const
{
    if (!m_book)
        return;
    std::shared_ptr<const DriveTable> table = m_book->Current();
    if (table != m_snapshot) {
        m_snapshot = std::move(table);
        m_drives = *m_snapshot;
    }
}

// ---- volumes bound to letters ----

VolumeId LocalFileSystem::VolumeOf(const std::string& path)
{
    try {
        // The drive as it stands now, however the table is kept.
        if (m_book)
            FollowBook();
        else
            m_drives = m_source();
        const DriveEntry& drive = FindDrive(ParseWindowsPath(path).Drive);
        if (!drive.Mounted || drive.Root.empty())
            return {};
        // A table that does not say (a test's) is asked of the disk.
        return drive.Volume.Known() ? drive.Volume : VolumeAt(drive.Root);
    } catch (const PlatformError&) {
        return {};
    }
}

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

void LocalFileSystem::KeepLetters(const std::string& letters)
{
    if (m_book)
        m_book->Keep(letters);
}

void LocalFileSystem::LimitReplacing(const std::vector<std::string>& paths)
{
    std::set<FileId> files;
    for (const std::string& path : paths) {
        try {
            struct stat info {};
            if (lstat(Locate(path).DiskPath.c_str(), &info) == 0)
                files.insert(IdOf(info));
        } catch (const PlatformError&) {
        }
    }
    m_replaceable = std::move(files);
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
