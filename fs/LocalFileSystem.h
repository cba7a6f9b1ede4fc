#pragma once

#include "fs/DriveBook.h"
#include "fs/DriveTable.h"
#include "fs/FileSystemService.h"
#include "fs/FolderChain.h"
#include "fs/ReplaceableFiles.h"
#include "fs/WindowsPath.h"

#include <sys/stat.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tarnwick {

// Where a folder of a drive lies, both as the program names it and on disk.
struct FolderPlace {
    DriveEntry Drive;
    std::string WindowsPath; // "C:\" for the root, "C:\A\B" below it
    std::string DiskPath;    // absolute, no trailing "/" except for "/"

    bool IsRoot() const;
    // The Windows path and the disk path of an entry of this folder.
    std::string WindowsChild(std::string_view windowsName) const;
    std::string DiskChild(std::string_view diskName) const;
};

// Where a Windows path lands on this machine.
struct DiskLocation {
    DriveEntry Drive;
    WindowsPath Windows;  // drive and names, resolved
    std::string DiskPath; // absolute path on disk
    // The disk names of Windows.Names, in the same order.
    std::vector<std::string> DiskNames;

    // The folder that holds this location (the root holds itself).
    FolderPlace Parent() const;
    FolderPlace Place() const;
};

// A file of the local file system, found through a folder listing or GetFile.
// It stands for the entry it was made for: `entry` is that entry's identity
// (a link's own, for a link) and `target` the identity of the file it
// reaches (the same for a plain file, none for a dangling link). Changes and
// the attribute report fail with 53 once another entry has taken the name.
class LocalFile final : public File {
public:
    LocalFile(std::shared_ptr<const FolderPlace> parent, std::string diskName, std::string windowsName,
              std::uint64_t size, FileId entry, FileId target);

    std::string Path() const override;
    std::string Name() const override { return m_windowsName; }
    void SetName(const std::string& newName) override;
    int Attributes() const override;
    void SetAttributes(int attributes) override;
    std::uint64_t Size() const override { return m_size; }
    std::string Type() const override;
    DateTime DateCreated() const override;
    DateTime DateLastModified() const override;
    DateTime DateLastAccessed() const override;
    bool SameFile(const File& other) const override;

    std::string DiskPath() const;
    const std::string& DiskName() const { return m_diskName; }
    const FolderPlace& ParentPlace() const { return *m_parent; }

private:
    std::shared_ptr<const FolderPlace> m_parent;
    std::string m_diskName;
    // Fails with 53 unless the entry at this file's path is still the one the
    // object was made for and still counts as a file.
    void CheckSameEntry() const;

    std::string m_windowsName;
    std::uint64_t m_size;
    FileId m_entry;
    FileId m_target;
};

// A folder of the local file system. Like a file, it stands for the entry it
// was made for (`id`, a link's own for a link); a rename fails with 76 once
// another entry has taken its name.
class LocalFolder final : public Folder {
public:
    LocalFolder(std::shared_ptr<const FolderPlace> place, FileId id);

    std::string Path() const override { return m_place->WindowsPath; }
    std::string Name() const override;
    void SetName(const std::string& newName) override;
    std::vector<std::shared_ptr<Folder>> SubFolders() const override;
    bool SubFoldersWithFiles(std::vector<std::shared_ptr<Folder>>& folders,
                             std::vector<ListedEntry>& files) const override;
    std::vector<std::shared_ptr<File>> Files() const override;
    void ReadEntries(Wanted wanted, const std::function<bool(EntryBatch&)>& batch) const override;
    bool StillThere() const override;

    const FolderPlace& Place() const { return *m_place; }
    // Notes when the folder was made, where the volume says: an inode
    // number is soon given again to a folder made in its place.
    void NoteBirth();
    FolderIdentity Identity() const override;

private:
    // The subfolders, and into `files` (when given) the files looked at to
    // tell their kind; true when every file was (see SubFoldersWithFiles).
    bool ReadSubFolders(std::vector<std::shared_ptr<Folder>>& folders, std::vector<ListedEntry>* files) const;

    std::shared_ptr<const FolderPlace> m_place;
    FileId m_id;
    // What tells it from a folder made later in its place, once noted.
    bool m_birthNoted = false;
    FolderIdentity m_noted;
};

// Whether the drive stands for a folder that is there and can be read.
bool DriveRootReady(const DriveEntry& drive);

// The file-system service of this machine: drive letters map to folders
// through a drive table, and Windows paths map to the files below them.
// One service is used by one thread at a time; the services of one factory
// share its drive book, which any thread may ask.
class LocalFileSystem final : public FileSystemService {
public:
    explicit LocalFileSystem(DriveSource drives = MachineDrives);
    // A service whose drives are those of `book`, shared with other services.
    explicit LocalFileSystem(std::shared_ptr<DriveBook> book);

    // A factory for windows that create their own service: every service it
    // makes shares one drive book of the machine, so a window and its
    // workers see the same letters.
    static FileSystemFactory Factory();
    static FileSystemFactory Factory(std::shared_ptr<DriveBook> book);
    static FileSystemFactory Factory(DriveSource drives);

    std::vector<std::shared_ptr<Drive>> Drives() override;
    std::shared_ptr<Drive> GetDrive(const std::string& drive) override;
    std::shared_ptr<Folder> GetFolder(const std::string& path) override;
    std::shared_ptr<File> GetFile(const std::string& path) override;
    bool FileExists(const std::string& path) override;
    bool FolderExists(const std::string& path) override;

    void CopyFile(const std::string& source, const std::string& destination, bool overwrite = true) override;
    void CopyFolder(const std::string& source, const std::string& destination, bool overwrite = true) override;
    void DeleteFile(const std::string& path, bool force = false) override;
    void DeleteFolder(const std::string& path, bool force = true) override;
    std::shared_ptr<Folder> CreateFolder(const std::string& path) override;
    void CopyFileWatched(const std::string& source, const std::string& destination, bool overwrite,
                         OperationWatch& watch) override;
    void CopyFolderWatched(const std::string& source, const std::string& destination, bool overwrite,
                           OperationWatch& watch) override;
    void DeleteFolderWatched(const std::string& path, bool force, OperationWatch& watch) override;

    std::unique_ptr<BinaryFile> OpenBinary(const std::string& path, BinaryAccess access) override;
    std::unique_ptr<TextInput> OpenTextInput(const std::string& path) override;
    std::unique_ptr<TextOutput> OpenTextOutput(const std::string& path) override;
    FileStamp StampOf(const std::string& path) override;
    std::unique_ptr<BinaryFile> ResumeReplace(const std::string& path, const std::string& partialName) override;
    void DiscardPartial(const std::string& path, const std::string& partialName) override;
    std::unique_ptr<MappedFile> MapFile(const std::string& path) override;
    std::string LocalPath(const std::string& path) override;
    VolumeId VolumeOf(const std::string& path) override;
    void BindVolume(const std::string& path, const VolumeId& volume) override;
    void KeepLetters(const std::string& letters) override;
    void AwaitVolume(const std::string& drive, std::chrono::milliseconds limit) override;
    void LimitReplacing(const std::vector<std::string>& paths) override;
    FileIdentities IdentitiesOf(const std::vector<std::string>& paths) override;
    void LimitReplacing(const FileIdentities& files) override;
    void BindFolder(const std::string& path, const FolderIdentity& folder) override;

    // Maps a Windows path to its place on disk, always below its drive's
    // folder. Fails with 52 for a malformed path, 76 for an unknown drive
    // letter or a drive no longer on the volume it is bound to, and 71 for a
    // drive that is not ready.
    DiskLocation Locate(const std::string& path) const { return Locate(path, true); }
    // `checkReady` false: the mapping alone, which never touches the disk;
    // it still fails with 71 for a drive the table lists without a volume.
    DiskLocation Locate(const std::string& path, bool checkReady) const;
    // Fails with 76 naming `path` unless the folder open as `fd`, found
    // through `location`, lies on the volume its drive is bound to.
    void CheckStillBound(const DiskLocation& location, int fd, const std::string& path) const;
    // The folder that `windowsPath` is bound to (BindFolder), or null.
    const FolderIdentity* BoundFolder(const std::string& windowsPath) const;
    // Opens the folder at `place` to work inside it; fails with 76 naming it
    // when it cannot. A folder bound to the one the caller confirmed is
    // opened from its parent without following a link (a link bound is
    // followed once its own entry proved the same) and must be that very
    // folder.
    UniqueFd OpenWorkFolder(const FolderPlace& place) const;

private:
    const DriveEntry& FindDrive(char letter) const;
    // Takes up the book's table when it was read again.
    void FollowBook() const;
    void TakeTable(std::shared_ptr<const DriveTable> table) const;
    // The table as a listing of the drives (or of one drive) wants it.
    void ListDrives();
    // Fails with 76 naming `path` when `drive` is bound to a volume it no longer stands for.
    void CheckBound(const DriveEntry& drive, const std::string& path) const;
    // The long operations, watched when `watch` is given.
    void CopyFileWith(const std::string& source, const std::string& destination, bool overwrite,
                      OperationWatch* watch);
    void CopyFolderWith(const std::string& source, const std::string& destination, bool overwrite,
                        OperationWatch* watch);
    void DeleteFolderWith(const std::string& path, bool force, OperationWatch* watch);

    DriveSource m_source;
    std::shared_ptr<DriveBook> m_book;
    mutable std::shared_ptr<const DriveTable> m_snapshot;
    mutable DriveTable m_drives;
    std::map<char, VolumeId> m_bound;
    std::map<std::string, FolderIdentity> m_boundFolders;
    // What copies may replace; every file when not limited.
    std::optional<ReplaceableFiles> m_replaceable;
};

} // namespace tarnwick
