#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fs/FileStamp.h"
#include "fs/FolderIdentity.h"
#include "fs/VolumeId.h"

namespace tarnwick {

class OperationWatch;

// Texts in and out of the service are UTF-8 std::strings; a name that is not
// valid UTF-8 on disk is carried byte for byte, so it always maps back to the
// same file. Paths are Windows paths: "C:\Dir\file.txt".
using DateTime = std::chrono::system_clock::time_point;

// Attribute bits of a file, as the service reports them.
enum FileAttribute : int {
    ReadOnly = 1,
    Hidden = 2,
    System = 4,
    Volume = 8,
    Directory = 16,
    Archive = 32,
    Shortcut = 64,
    Compressed = 128,
};

// A drive of the machine: a letter, whether a medium can be read, its label.
class Drive {
public:
    virtual ~Drive() = default;
    virtual std::string DriveLetter() const = 0;
    virtual bool IsReady() const = 0;
    // Fails with 71 "Disk not ready" when the drive is not ready.
    virtual std::string VolumeName() const = 0;
};

// A file found by the service. Every access may fail with a PlatformError.
class File {
public:
    virtual ~File() = default;
    virtual std::string Path() const = 0;
    virtual std::string Name() const = 0;
    // Renames in place; the object then stands for the renamed file.
    virtual void SetName(const std::string& newName) = 0;
    virtual int Attributes() const = 0;
    // Changes read-only, hidden, system and archive; other bits are ignored.
    virtual void SetAttributes(int attributes) = 0;
    virtual std::uint64_t Size() const = 0;
    virtual std::string Type() const = 0;
    virtual DateTime DateCreated() const = 0;
    virtual DateTime DateLastModified() const = 0;
    virtual DateTime DateLastAccessed() const = 0;
    // Whether `other` stands for the same file as this one, whatever its
    // name now (a file renamed by another program); false when the service
    // cannot tell.
    virtual bool SameFile(const File& other) const;
};

// What a streamed listing reads (Folder::ReadEntries).
struct Wanted {
    bool Folders = true; // the subfolders, as SubFolders lists them
    bool Files = true;   // the files with their sizes, as Files lists them
    // Each entry's whole attribute value, as File::Attributes reports it (a
    // few more calls per entry); otherwise the bits its status tells:
    // Directory, Shortcut, ReadOnly, and Hidden for a name that starts with
    // a dot.
    bool AllAttributes = false;
    // The names before anything is looked up: first, one batch that is not
    // sized (EntryBatch::Sized) holds, without sizes, the entries whose kind
    // the folder's read tells, as soon as every name is read, and nothing is
    // looked up until the receiver returns from it; then the listing goes on
    // as without, every entry coming again, sized. A service that reads
    // names and sizes together gives sized batches alone.
    bool NamesFirst = false;
};

// One entry of a streamed listing: plain values, no object of the service.
struct ListedEntry {
    std::string Name;        // as Name() gives it
    std::string Path;        // as Path() gives it
    std::uint64_t Size = 0;  // a file's size; 0 for a folder
    int Attributes = 0;      // see Wanted::AllAttributes
    bool IsFolder = false;
};

// Entries of a streamed listing, handed over as they come; the receiver may
// move them out.
struct EntryBatch {
    std::vector<ListedEntry> Entries;
    // False for names given first (Wanted::NamesFirst): sizes 0, and of the
    // attributes Directory and Hidden alone.
    bool Sized = true;
};

// A folder found by the service; its collections are read afresh on each call.
class Folder {
public:
    virtual ~Folder() = default;
    // Full path, without a trailing "\" except for a drive's root ("C:\").
    virtual std::string Path() const = 0;
    // The folder's own name; empty for a drive's root.
    virtual std::string Name() const = 0;
    virtual void SetName(const std::string& newName) = 0;
    virtual std::vector<std::shared_ptr<Folder>> SubFolders() const = 0;
    virtual std::vector<std::shared_ptr<File>> Files() const = 0;
    // The subfolders, as SubFolders gives them, read in one pass with the
    // files where the folder's read does not tell an entry's kind (a share
    // that gives none): each entry is then looked at once, and the files so
    // looked at come in `files`, sized, as ReadEntries gives them without
    // Wanted::AllAttributes. True when `files` holds every file of the
    // folder; false when the read told the kind of some (those were not
    // looked at) or the service reads files apart.
    virtual bool SubFoldersWithFiles(std::vector<std::shared_ptr<Folder>>& folders,
                                     std::vector<ListedEntry>& files) const;
    // The folder's entries in batches as they are read: the subfolders and
    // files that SubFolders and Files give, with the same names, paths and
    // sizes, in no set order (the batches of a service that reads several
    // entries at once come as each is done). `batch` returning false stops
    // the listing at once, for a listing no longer wanted; a call still
    // waiting on the disk then ends by itself, touching nothing of the
    // caller's. Fails as SubFolders and Files do when the folder cannot be
    // read.
    virtual void ReadEntries(Wanted wanted, const std::function<bool(EntryBatch&)>& batch) const;
    // Whether the folder at this object's path is still the one the object
    // was made for: false once it was removed, or removed and made again.
    // True when the service cannot tell.
    virtual bool StillThere() const;
    // The identity of the folder this object was made for, for binding an
    // action the user confirmed on it (see FileSystemService::BindFolder);
    // unknown when the service cannot tell.
    virtual FolderIdentity Identity() const;
};

// A file opened for access by 1-based byte position.
class BinaryFile {
public:
    virtual ~BinaryFile() = default;
    // Reads up to `count` bytes from `position` (1-based) into `buffer` and
    // returns how many were really there; a short read marks the end of file.
    virtual std::size_t Read(std::uint64_t position, std::uint8_t* buffer, std::size_t count) = 0;
    // Reads the one byte at `position`, or returns false past the end of the file.
    virtual bool ReadByte(std::uint64_t position, std::uint8_t& byte) = 0;
    virtual void Write(std::uint64_t position, const std::uint8_t* buffer, std::size_t count) = 0;
    virtual void WriteByte(std::uint64_t position, std::uint8_t byte) = 0;
    // True once a read has reached past the last byte of the file.
    virtual bool Eof() const = 0;
    virtual std::uint64_t Length() = 0;
    // Writes what is still buffered and closes; also done by the destructor,
    // which swallows errors: call Close to see them.
    virtual void Close() = 0;
    // Copies `count` bytes from `position` (1-based) of this file to the same
    // position of `target` and returns how many there were (fewer at the end
    // of this file). Two files on disk copy inside the system, without the
    // bytes passing through the program; any others read and write.
    virtual std::size_t CopyTo(BinaryFile& target, std::uint64_t position, std::size_t count);
    // For a file opened with ReplaceResumable: the name of the new content
    // beside the file it replaces; empty for any other.
    virtual std::string PartialName() const { return {}; }
    // Dropped without Close after this, a resumable new content stays where
    // it is (see FileSystemService::ResumeReplace) instead of being removed.
    virtual void KeepPartial() {}
    // Hands everything written so far to the disk and waits until it is
    // there, so that it outlasts a failure of the machine. A file written
    // only through CopyTo may be synced from another thread meanwhile.
    virtual void Sync() {}
    // Cuts the file to `length` bytes, or lengthens it with zeros (a hole
    // where the file system keeps holes). A file that cannot fails with 5.
    virtual void SetLength(std::uint64_t length);
    // For a file opened for reading: gives the new content `target` (opened
    // with Replace or ReplaceResumable, all its bytes written) this file's
    // identity, as a copy keeps it: its permissions, its owner and group
    // when the program runs as root, its times, extended attributes (access
    // lists among them) and stored flags. The target's Close then puts it in
    // place as it is, rather than with the identity of a file it replaces.
    // Each step is as far as the file systems allow; a file that has no
    // such identity gives nothing.
    virtual void GiveIdentityTo(BinaryFile& target) { (void)target; }
    // For a file opened for reading: true when its size or modification
    // time is no longer what it was when it was opened.
    virtual bool ChangedSinceOpened() { return false; }
};

enum class BinaryAccess {
    Read,        // an existing file, read only
    WriteNew,    // created empty; an existing file of that name is replaced
    ReadWrite,   // created when missing, kept otherwise
    // Written as a new file beside the one named; Close puts it in place,
    // replacing a file of that name. Until then, and when the object is
    // dropped without a successful Close, the named file stays as it was.
    // The file keeps its identity (extended attributes, owner, permissions,
    // other names), as a text output's Commit keeps it.
    Replace,
    // As Replace, but the new content has a name of its own beside the file
    // from the start, so a copy cut short (even by a crash) can go on later.
    ReplaceResumable,
};

// A file read as text, one line at a time.
class TextInput {
public:
    virtual ~TextInput() = default;
    // True when no line is left.
    virtual bool Eof() = 0;
    // The next line without its line end (LF, CR LF or a lone CR).
    virtual std::string ReadLine() = 0;
    virtual void Close() = 0;
};

// How a commit put a file's new content in place.
enum class Committed {
    // A new file took the old one's place: what was open or mapped of the old
    // file stays as it was.
    Replaced,
    // Written over the old file itself (a file of several names, or one
    // whose owner a new file cannot take): what is mapped of it changed.
    WrittenInPlace,
    // Nothing done: the content must be written in place, which the caller
    // did not allow this time; the output stays ready for another commit.
    NotYet,
    // Nothing done: the name no longer leads to the file the output is
    // bound to (see TextOutput::BindTo), or that file changed; the output
    // stays ready for another commit, and Found says what stands there now.
    Changed,
};

// A file written as text. The old contents stay in place until Commit
// succeeds, so a failure never leaves half a file.
class TextOutput {
public:
    virtual ~TextOutput() = default;
    virtual void Write(const std::string& text) = 0;
    // Writes `size` bytes as they stand.
    virtual void WriteBytes(const char* data, std::size_t size);
    // Writes `count` zero bytes; on disk they become a hole where the file
    // system keeps holes, so a sparse file saved stays sparse.
    virtual void WriteZeros(std::uint64_t count);
    // Replaces the file's content with what was written; the file keeps its
    // extended attributes (the DOS flags among them), owner and group where
    // the process may set them, permissions and other names.
    virtual void Commit() = 0;
    // As Commit, and says how the content was put in place. Without
    // `inPlace`, a content that would be written over the file in place is
    // not (NotYet), so a caller reading the file from a map can first stop
    // reading it.
    virtual Committed CommitTelling(bool inPlace)
    {
        (void)inPlace;
        Commit();
        return Committed::Replaced;
    }
    // Binds the output to the file `file` stamps (as its text was read or
    // last saved): from then on a commit puts the content in place only
    // while the name leads to that very file, as it was then, and never
    // writes through a link put at the name since. Otherwise CommitTelling
    // does nothing and answers Changed, and Commit fails. An unknown stamp
    // binds nothing.
    virtual void BindTo(const FileStamp& file) { (void)file; }
    // The file the name leads to now, for asking before anything is written;
    // unknown from an output that cannot tell. Throws when the name cannot
    // be looked at.
    virtual FileStamp Look() { return {}; }
    // After a commit that put the content in place: the file as it left it.
    // After one that answered Changed: what the name leads to instead.
    virtual FileStamp Found() const { return {}; }
};

// The platform's file-system service: drives, folders and files by their
// Windows paths, and the operations the program performs on them.
class MappedFile;

class FileSystemService {
public:
    virtual ~FileSystemService() = default;

    // Every drive, in drive-letter order.
    virtual std::vector<std::shared_ptr<Drive>> Drives() = 0;
    // Accepts "C", "C:" or a path that starts with the drive.
    virtual std::shared_ptr<Drive> GetDrive(const std::string& drive) = 0;
    virtual std::shared_ptr<Folder> GetFolder(const std::string& path) = 0;
    virtual std::shared_ptr<File> GetFile(const std::string& path) = 0;
    virtual bool FileExists(const std::string& path) = 0;
    virtual bool FolderExists(const std::string& path) = 0;

    // Copies the file into the folder `destination` (ending in "\") under its own name.
    virtual void CopyFile(const std::string& source, const std::string& destination, bool overwrite = true) = 0;
    // Copies the folder and everything below into `destination` (ending in "\")
    // as a subfolder of the same name.
    virtual void CopyFolder(const std::string& source, const std::string& destination, bool overwrite = true) = 0;
    virtual void DeleteFile(const std::string& path, bool force = false) = 0;
    virtual void DeleteFolder(const std::string& path, bool force = true) = 0;
    virtual std::shared_ptr<Folder> CreateFolder(const std::string& path) = 0;

    // The long operations again, for a caller that shows their progress and
    // lets the user stop them: the operation adds what it has done to
    // `watch` and, once the watch is cancelled, stops at the next block of a
    // copy or the next file and fails with 18, leaving things as a failure
    // there would. A service that cannot report runs the plain operation.
    virtual void CopyFileWatched(const std::string& source, const std::string& destination, bool overwrite,
                                 OperationWatch& watch);
    virtual void CopyFolderWatched(const std::string& source, const std::string& destination, bool overwrite,
                                   OperationWatch& watch);
    virtual void DeleteFolderWatched(const std::string& path, bool force, OperationWatch& watch);

    virtual std::unique_ptr<BinaryFile> OpenBinary(const std::string& path, BinaryAccess access) = 0;
    virtual std::unique_ptr<TextInput> OpenTextInput(const std::string& path) = 0;
    // Opens a text output that replaces the file's content on Commit. The
    // local service looks at the disk only once the output is written to,
    // looked through or committed.
    virtual std::unique_ptr<TextOutput> OpenTextOutput(const std::string& path) = 0;
    // The stamp of the file at `path` now, for binding a save to it (see
    // TextOutput::BindTo): a service that cannot tell the file's identity
    // gives its size and time alone. Throws when it cannot be looked at.
    virtual FileStamp StampOf(const std::string& path);
    // Opens again, as ReplaceResumable opened it, the new content named
    // `partialName` left beside `path`; fails (53) for anything else.
    virtual std::unique_ptr<BinaryFile> ResumeReplace(const std::string& path, const std::string& partialName);
    // Removes the new content named `partialName` left beside `path`, if it is one.
    virtual void DiscardPartial(const std::string& path, const std::string& partialName);
    // The file's bytes mapped into memory (see MappedFile), for reading a
    // file of any size without reading it whole. A service that cannot map
    // files fails with 5.
    virtual std::unique_ptr<MappedFile> MapFile(const std::string& path);

    // The machine's own path for a Windows path, for handing a program or a
    // file to a launched program, which knows nothing of drive letters.
    virtual std::string LocalPath(const std::string& path) = 0;

    // Drive letters bound to volumes, for actions the user confirmed on what
    // a drive showed then: the volume the drive of `path` stands for now
    // (unknown for a drive that is not ready, or a service that cannot tell).
    virtual VolumeId VolumeOf(const std::string& path);
    // Binds the drive of `path` to `volume`: from then on every operation of
    // this service on that drive fails with 76, naming the path it was given,
    // unless the drive still stands for that very volume, so that nothing on
    // a volume that took the letter meanwhile is touched. An unknown volume
    // binds nothing.
    virtual void BindVolume(const std::string& path, const VolumeId& volume);
    // The letters the caller still refers to: a volume that goes away from
    // one of them leaves it not ready rather than free for another volume.
    virtual void KeepLetters(const std::string& letters);
    // Waits, `limit` at most, while the volume of the drive `drive` ("D:")
    // is still being identified (a share far away that answers slowly), so
    // that what is asked of the drive next takes its answer; returns at once
    // when nothing is under way. For the drive's own thread: it waits as
    // long as the volume does.
    virtual void AwaitVolume(const std::string& drive, std::chrono::milliseconds limit);

    // What a copy with overwrite set may replace, for a copy the user agreed
    // to replace those files for: from now on only the files at `paths` as
    // they are at this call (each by its identity). Any other file in a
    // copy's way, one that another program put there meanwhile included,
    // fails that file's copy with 58 and stays as it is.
    virtual void LimitReplacing(const std::vector<std::string>& paths);
    // The same limit to files whose identities were taken earlier, with
    // IdentitiesOf on any service of the machine: a question asked between
    // the two does not let a file saved meanwhile under one of the names
    // be replaced, nor a link, a file or a folder another program made
    // there, even on the inode number the file it removed had.
    struct FileIdentities {
        // One entry at a name, not followed: a link's own, for a link.
        struct Entry {
            std::uint64_t Device = 0;
            std::uint64_t Inode = 0;
            std::uint32_t Kind = 0; // its type bits (S_IFMT): a file, a link
            // When it was made, where the volume says (BirthKnown).
            bool BirthKnown = false;
            std::int64_t BornSeconds = 0;
            std::uint32_t BornNanoseconds = 0;
        };
        std::vector<Entry> Entries;
    };
    virtual FileIdentities IdentitiesOf(const std::vector<std::string>& paths);
    virtual void LimitReplacing(const FileIdentities& files);
    // Binds the folder at `path` to the folder the user confirmed (its
    // Identity then): from then on a delete of that folder or a copy into it
    // fails with 76, naming the path and touching nothing, unless the folder
    // the operation opens there is that very folder, so that nothing is done
    // to a folder another program made under its name meanwhile. A drive's
    // root is bound by its volume (BindVolume); an unknown identity binds
    // nothing.
    virtual void BindFolder(const std::string& path, const FolderIdentity& folder);
};

// Creates a service; windows receive one from whoever creates them and call it
// where they need a service of their own. It may throw a PlatformError.
using FileSystemFactory = std::function<std::unique_ptr<FileSystemService>()>;

} // namespace tarnwick
