#pragma once

#include "PlatformError.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {

// Building blocks of the operations that change the disk. They work relative
// to open folders (openat, fstatat, unlinkat, mkdirat), never follow a link
// inside a tree, and so reach any depth, whatever the longest path the
// system takes in one call.

// An open file descriptor, closed when it goes out of scope.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    void Reset(int fd = -1);
    // Gives up ownership without closing.
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

// What makes a file itself: equal for every path that reaches the same file,
// whatever its spelling, links or drive letters.
struct FileId {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const FileId&) const = default;
};
FileId IdOf(const struct stat& info);

// The error for a failure with errno `code` at the file named `windowsPath`:
// "Permission denied: C:\A\b.txt". `missing` is the number for ENOENT.
PlatformError NamedError(int code, const std::string& windowsPath, int missing);
PlatformError NamedNumber(int number, const std::string& windowsPath, const std::string& why = {});

// Collects what a walk could not do, so it can go on and fail at the end with
// the first failure, named.
class FailureLog {
public:
    void Add(int number, const std::string& windowsPath);
    void AddErrno(int code, const std::string& windowsPath, int missing);
    bool Empty() const { return m_count == 0; }
    std::size_t Count() const { return m_count; }
    // Throws the first failure, saying how many more there were.
    void ThrowIfAny() const;

private:
    int m_number = 0;
    std::string m_path;
    std::size_t m_count = 0;
};

// The folders from the top of a walk down to the one being worked on, each
// opened from its parent without following links. Only the deepest few stay
// open; a closed one is opened again through ".." on the way back up and
// checked to be the same folder.
class FolderChain {
public:
    explicit FolderChain(UniqueFd top);

    int Current() const { return m_levels.back().Fd.Get(); }
    const FileId& CurrentId() const { return m_levels.back().Id; }
    const FileId& TopId() const { return m_levels.front().Id; }
    // Opens the subfolder `name` of the current folder; returns 0 or an
    // errno, ELOOP for a folder that is one of its own ancestors (a bind
    // mount of a folder inside itself).
    int Enter(const char* name);
    // Returns to the parent; fails with 75 when the parent is no longer the
    // folder the walk came from (moved while the walk ran).
    void Leave();

private:
    struct Level {
        UniqueFd Fd;
        FileId Id;
    };
    static constexpr std::size_t MaxOpen = 48;

    std::vector<Level> m_levels;
    std::size_t m_firstOpen = 0;
};

// The names in the folder open as `folder`, without "." and "..".
// Returns 0 or an errno.
int ListNames(int folder, std::vector<std::string>& names);

// The Windows path of the entry `diskName` in the folder `windowsFolder`.
std::string WindowsChildPath(const std::string& windowsFolder, std::string_view diskName);

// Renames without ever replacing an existing entry (renameat2 with
// RENAME_NOREPLACE; on file systems without the flag, a hard link and an
// unlink, or a check and a rename). A new name that reaches the same file
// (a change of letter case on a volume that ignores case) goes through a
// temporary name. Returns 0 or an errno (EEXIST for a clash).
int RenameNoReplace(int folder, const char* from, const char* to);

// One end of a copy: a folder open on disk, an entry's name in it, and the
// entry's Windows path for messages.
struct CopyEnd {
    int Folder = -1;
    std::string DiskName;
    std::string WindowsPath;
};

// Copies a regular file. The copy is written to a temporary file beside the
// destination and renamed into place, so a failure leaves an existing
// destination as it was and nothing else behind. Modified time, permissions
// and stored flags go with it. Refuses (5) when the destination is the source
// itself, however reached; an existing folder there, or any existing entry
// when `overwrite` is false, is a clash (58). `followSource`: a link given
// as the source is copied as the file it points to.
void CopyRegularFile(const CopyEnd& from, const CopyEnd& to, bool overwrite, bool followSource);

// Copies the contents of the folder open as `from` into the one open as
// `to`, merging with what is there; links are copied as links. Failures are
// logged (naming the source) and the copy goes on.
void CopyFolderContents(FolderChain& from, FolderChain& to, std::string& fromPath, std::string& toPath,
                        bool overwrite, FailureLog& failures);

// Gives the folder open as `to` the permissions, times and stored flags of
// the one open as `from`.
void CopyFolderMetadata(int from, int to);

// Removes everything in the folder open as `chain`, logging what it cannot
// remove and going on. With `force` off, read-only files stay (70).
void RemoveFolderContents(FolderChain& chain, std::string& windowsPath, bool force, FailureLog& failures);

} // namespace tarnwick
