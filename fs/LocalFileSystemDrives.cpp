// The local service's drives: its drive table, taken from a drive book
// shared with the other services of one program, or read from a source of
// its own each time the drives are listed.
#include "fs/LocalFileSystem.h"

#include "fs/FaultSeam.h"

#include "common/PlatformError.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace tarnwick {

namespace {

// A drive as the drive table describes it.
class LocalDrive final : public Drive {
public:
    explicit LocalDrive(DriveEntry entry) : m_entry(std::move(entry)) {}

    std::string DriveLetter() const override { return std::string(1, m_entry.Letter); }

    bool IsReady() const override { return DriveRootReady(m_entry); }

    std::string VolumeName() const override
    {
        if (!IsReady())
            throw PlatformError(DiskNotReady);
        return m_entry.Label;
    }

private:
    DriveEntry m_entry;
};

} // namespace

bool DriveRootReady(const DriveEntry& drive)
{
    if (!drive.Mounted || drive.Root.empty())
        return false;
    if (InjectedFault(FaultPoint::Look, drive.Root) != 0)
        return false;
    struct stat info {};
    return stat(drive.Root.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && access(drive.Root.c_str(), R_OK | X_OK) == 0;
}

LocalFileSystem::LocalFileSystem(DriveSource drives) : m_source(std::move(drives)), m_drives(m_source()) {}

LocalFileSystem::LocalFileSystem(std::shared_ptr<DriveBook> book) : m_book(std::move(book))
{
    FollowBook();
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

void LocalFileSystem::TakeTable(std::shared_ptr<const DriveTable> table) const
{
    if (table != m_snapshot) {
        m_snapshot = std::move(table);
        m_drives = *m_snapshot;
    }
}

void LocalFileSystem::FollowBook() const
{
    if (m_book)
        TakeTable(m_book->Current());
}

void LocalFileSystem::ListDrives()
{
    // A listing looks again: a medium taken out or put back since the last
    // look must show. The book reads the machine again only when it changed.
    if (m_book)
        TakeTable(m_book->Refresh());
    else
        m_drives = m_source();
}

std::vector<std::shared_ptr<Drive>> LocalFileSystem::Drives()
{
    ListDrives();
    DriveTable sorted = m_drives;
    std::sort(sorted.begin(), sorted.end(), [](const DriveEntry& a, const DriveEntry& b) { return a.Letter < b.Letter; });
    std::vector<std::shared_ptr<Drive>> drives;
    drives.reserve(sorted.size());
    for (const DriveEntry& entry : sorted)
        drives.push_back(std::make_shared<LocalDrive>(entry));
    return drives;
}

const DriveEntry& LocalFileSystem::FindDrive(char letter) const
{
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (const DriveEntry& entry : m_drives) {
        if (entry.Letter == upper)
            return entry;
    }
    throw PlatformError(PathNotFound);
}

std::shared_ptr<Drive> LocalFileSystem::GetDrive(const std::string& drive)
{
    if (drive.empty() || !std::isalpha(static_cast<unsigned char>(drive[0])))
        throw PlatformError(InvalidCall);
    if (drive.size() > 1 && drive[1] != ':')
        throw PlatformError(InvalidCall);
    ListDrives();
    return std::make_shared<LocalDrive>(FindDrive(drive[0]));
}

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

void LocalFileSystem::KeepLetters(const std::string& letters)
{
    if (m_book)
        m_book->Keep(letters);
}

void LocalFileSystem::AwaitVolume(const std::string& drive, std::chrono::milliseconds limit)
{
    if (!m_book || drive.empty())
        return;
    // A drive the table counts as not ready whose volume is still being
    // identified: its answer is awaited here, and the table, read again at
    // the next look, takes it.
    FollowBook();
    try {
        const DriveEntry& entry = FindDrive(drive[0]);
        if (!entry.Mounted && !entry.Root.empty())
            m_book->AwaitVolume(entry.Root, limit);
    } catch (const PlatformError&) {
    }
}

} // namespace tarnwick
