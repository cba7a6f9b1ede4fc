#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

// Open folders for walks that work relative to them (openat, fstatat,
// unlinkat, mkdirat), never follow a link, and so reach any depth, whatever
// the longest path the system takes in one call.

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

// A directory stream, closed when it goes out of scope.
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// What makes a file itself: equal for every path that reaches the same file,
// whatever its spelling, links or drive letters.
struct FileId {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const FileId&) const = default;
    auto operator<=>(const FileId&) const = default;
};
FileId IdOf(const struct stat& info);

// Whether the entry `name` of the folder open as `folder` (or, for an empty
// `name`, that folder itself) is where a mount begins: another volume, or a
// bind mount of any folder, one of the same file system included. Mounts are
// told by the kernel's mount identity, never by device numbers, which a bind
// mount shares with the folder around it.
bool IsMountRoot(int folder, const char* name);

// Opens the subfolder `name` of the folder open as `folder` without following
// a link; with `sameMount`, a subfolder where a mount begins is refused with
// EXDEV in the same step (openat2 with RESOLVE_NO_XDEV), so a mount made
// between a check and the open cannot slip through. Returns the descriptor,
// or -1 with errno set.
int OpenSubfolder(int folder, const char* name, bool sameMount);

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
    // mount of a folder inside itself). With `sameMount`, a subfolder where a
    // mount begins is not entered (EXDEV).
    int Enter(const char* name, bool sameMount = false);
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

} // namespace tarnwick
