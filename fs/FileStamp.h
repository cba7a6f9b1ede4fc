#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

// The file a name leads to, as it was when a text of it was read or saved:
// a save is bound to it, so that its bytes go only where the user's file
// still is. The name's own links are part of it: a link that another
// program puts at the name (or anywhere on the way) leads the name to
// another file, however alike the two are.
struct FileStamp {
    // False when the name leads to no file (nothing there, a link that
    // leads nowhere, a folder), or the service cannot look.
    bool Known = false;
    std::uint64_t Size = 0;
    std::chrono::system_clock::time_point Time{};
    // The file itself and the folder that holds it; all zero when the
    // service cannot tell.
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::uint64_t FolderDevice = 0;
    std::uint64_t FolderInode = 0;
    // The symbolic links the name went through to reach the file, each as
    // the machine path it leads to; empty when the name is the file itself.
    std::vector<std::string> Links;

    bool operator==(const FileStamp&) const = default;
};

// What became of a file since it was stamped, as a save sees it.
enum class FileChange {
    None,     // as it was, or nothing to compare with
    Changed,  // the same file, another size or time
    Replaced, // another file stands at the name (a file renamed over it)
    Gone,     // nothing stands at the name
    Moved,    // the name leads elsewhere: through a link that was not there, or into another folder
};

// How `now` differs from `was`, the worst first: a name that leads elsewhere,
// then a name with nothing, another file, a change of size or time.
FileChange ChangeBetween(const FileStamp& was, const FileStamp& now);

// Where the name of `now` leads that the name of `was` did not: the first
// link it goes through that `was` did not, or empty when none.
std::string NewLinkTarget(const FileStamp& was, const FileStamp& now);

// Sets the stamp's file (Known, size, time, device and inode) from the
// status of the file open or looked at.
void StampStatus(FileStamp& stamp, const struct stat& info);
// Whether `info` is the status of the very file `stamp` stands for (where
// the stamp knows it), with its size and time.
bool IsStamped(const FileStamp& stamp, const struct stat& info);

// The stamp of the file the machine path `diskPath` leads to now; nothing
// is opened. Throws when it cannot be looked at (a fault injected for its
// look included).
FileStamp StampOnDisk(const std::string& diskPath);

} // namespace tarnwick
