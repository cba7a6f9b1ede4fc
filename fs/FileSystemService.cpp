/*
 * Default bodies for the optional virtuals of the service's interfaces, for a service that can do
 * no more. Watched operations run the plain ones and ignore the watch. Binding and limiting calls
 * do nothing, identity queries answer unknown or false, and unsupported operations throw a
 * PlatformError. CopyTo, WriteZeros and ReadEntries build generic behaviour only on the pure
 * virtual calls.
 */
#include "fs/FileSystemService.h"

#include "common/PlatformError.h"
#include "fs/MappedFile.h"

#include <algorithm>
#include <vector>

namespace tarnwick {

std::size_t BinaryFile::CopyTo(BinaryFile& target, std::uint64_t position, std::size_t count)
{
    constexpr std::size_t Chunk = 256 * 1024;
    // The buffer holds at most 256 KiB and less for a smaller count; a count of 0 copies nothing
    // and returns 0.
    std::vector<std::uint8_t> buffer(std::min(count, Chunk));
    std::size_t done = 0;
    while (done < count) {
        const std::size_t want = std::min(count - done, buffer.size());
        const std::size_t got = Read(position + done, buffer.data(), want);
        // Only the bytes actually read are written, at the same 1-based position in the target.
        target.Write(position + done, buffer.data(), got);
        done += got;
        // A short read marks the source's end: 600 KiB asked with 300 KiB left reads 256 KiB, then
        // 44 KiB, and returns 300 KiB.
        if (got < want)
            break;
    }
    return done;
}

void BinaryFile::SetLength(std::uint64_t)
{
    throw PlatformError(InvalidCall);
}

std::unique_ptr<BinaryFile> FileSystemService::ResumeReplace(const std::string&, const std::string&)
{
    // No partial content exists by default, so resuming always fails.
    throw PlatformError(FileNotFound);
}

void FileSystemService::DiscardPartial(const std::string&, const std::string&) {}

void FileSystemService::CopyFileWatched(const std::string& source, const std::string& destination, bool overwrite,
                                        OperationWatch&)
{
    CopyFile(source, destination, overwrite);
}

void FileSystemService::CopyFolderWatched(const std::string& source, const std::string& destination,
                                          bool overwrite, OperationWatch&)
{
    CopyFolder(source, destination, overwrite);
}

void FileSystemService::DeleteFolderWatched(const std::string& path, bool force, OperationWatch&)
{
    DeleteFolder(path, force);
}

void TextOutput::WriteBytes(const char* data, std::size_t size)
{
    Write(std::string(data, size));
}

void TextOutput::WriteZeros(std::uint64_t count)
{
    constexpr std::uint64_t Chunk = 256 * 1024;
    // The zeros are written as real bytes, so this default leaves no hole: 600 KiB goes out as
    // 256, 256 and 88 KiB.
    const std::string zeros(static_cast<std::size_t>(std::min(count, Chunk)), '\0');
    for (std::uint64_t done = 0; done < count;) {
        const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, zeros.size()));
        WriteBytes(zeros.data(), part);
        done += part;
    }
}

bool File::SameFile(const File&) const
{
    return false;
}

bool Folder::SubFoldersWithFiles(std::vector<std::shared_ptr<Folder>>& folders, std::vector<ListedEntry>& files) const
{
    folders = SubFolders();
    files.clear();
    // False tells the caller that `files` holds nothing and Files must still be read.
    return false;
}

bool Folder::StillThere() const
{
    return true;
}

void Folder::ReadEntries(Wanted wanted, const std::function<bool(EntryBatch&)>& batch) const
{
    EntryBatch entries;
    if (wanted.Folders) {
        for (const auto& folder : SubFolders())
            entries.Entries.push_back({folder->Name(), folder->Path(), 0, Directory, true});
        // A false return here ends the listing before Files is read at all.
        if (!entries.Entries.empty() && !batch(entries))
            return;
        entries.Entries.clear();
    }
    if (wanted.Files) {
        for (const auto& file : Files()) {
            int attributes = 0;
            if (wanted.AllAttributes) {
                try {
                    attributes = file->Attributes();
                } catch (const PlatformError&) {
                }
            }
            entries.Entries.push_back({file->Name(), file->Path(), file->Size(), attributes, false});
        }
        if (!entries.Entries.empty())
            batch(entries);
    }
}

FolderIdentity Folder::Identity() const
{
    return {};
}

VolumeId FileSystemService::VolumeOf(const std::string&)
{
    return {};
}

void FileSystemService::BindVolume(const std::string&, const VolumeId&) {}

void FileSystemService::KeepLetters(const std::string&) {}

void FileSystemService::AwaitVolume(const std::string&, std::chrono::milliseconds) {}

void FileSystemService::LimitReplacing(const std::vector<std::string>&) {}

FileSystemService::FileIdentities FileSystemService::IdentitiesOf(const std::vector<std::string>&)
{
    return {};
}

void FileSystemService::LimitReplacing(const FileIdentities&) {}

void FileSystemService::BindFolder(const std::string&, const FolderIdentity&) {}

FileStamp FileSystemService::StampOf(const std::string& path)
{
    const auto file = GetFile(path);
    // Device, inode and folder stay zero, so ChangeBetween and IsStamped compare size and time
    // alone; errors from GetFile propagate.
    FileStamp stamp;
    stamp.Size = file->Size();
    stamp.Time = file->DateLastModified();
    stamp.Known = true;
    return stamp;
}

std::unique_ptr<MappedFile> FileSystemService::MapFile(const std::string&)
{
    throw PlatformError(InvalidCall);
}

} // namespace tarnwick
