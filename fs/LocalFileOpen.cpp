/*
 * Opens, stamps and maps files named by Windows paths. Each method first turns the path into a
 * disk location with Locate, refuses a path that names only a drive's root, and hands the disk
 * path to the matching on-disk helper.
 */
#include "common/PlatformError.h"
#include "fs/FileReplacement.h"
#include "fs/FileStamp.h"
#include "fs/LocalFileSystem.h"
#include "fs/LocalFiles.h"
#include "fs/MappedFile.h"

namespace tarnwick {

// The service's file input and output map the Windows path first.

std::unique_ptr<BinaryFile> LocalFileSystem::OpenBinary(const std::string& path, BinaryAccess access)
{
    // Locate runs first, so a drive with no mounted folder of its own, or one not ready, fails
    // here with DiskNotReady before the name is looked at.
    const DiskLocation location = Locate(path);
    // No names means the path is a drive's root, such as "C:\", which is a folder and never a
    // file.
    if (location.Windows.Names.empty())
        throw PlatformError(BadFileName);
    return OpenBinaryOnDisk(location.DiskPath, access);
}

std::unique_ptr<BinaryFile> LocalFileSystem::ResumeReplace(const std::string& path, const std::string& partialName)
{
    const DiskLocation location = Locate(path);
    if (location.Windows.Names.empty())
        throw PlatformError(BadFileName);
    // The partial name is passed on unchanged; only the path is mapped.
    return ResumeReplaceOnDisk(location.DiskPath, partialName);
}

void LocalFileSystem::DiscardPartial(const std::string& path, const std::string& partialName)
{
    const DiskLocation location = Locate(path);
    // A root yields no error here: nothing is discarded for it.
    if (!location.Windows.Names.empty())
        FileReplacement::Discard(location.DiskPath, partialName);
}

std::unique_ptr<TextInput> LocalFileSystem::OpenTextInput(const std::string& path)
{
    const DiskLocation location = Locate(path);
    if (location.Windows.Names.empty())
        throw PlatformError(BadFileName);
    return OpenTextInputOnDisk(location.DiskPath);
}

std::unique_ptr<TextOutput> LocalFileSystem::OpenTextOutput(const std::string& path)
{
    const DiskLocation location = Locate(path);
    if (location.Windows.Names.empty())
        throw PlatformError(BadFileName);
    return OpenTextOutputOnDisk(location.DiskPath);
}

FileStamp LocalFileSystem::StampOf(const std::string& path)
{
    const DiskLocation location = Locate(path);
    if (location.Windows.Names.empty())
        throw PlatformError(BadFileName);
    return StampOnDisk(location.DiskPath);
}

std::unique_ptr<MappedFile> LocalFileSystem::MapFile(const std::string& path)
{
    const DiskLocation location = Locate(path);
    if (location.Windows.Names.empty())
        throw PlatformError(BadFileName);
    return MapFileOnDisk(location.DiskPath);
}

} // namespace tarnwick
