#pragma once

#include <cstdint>

namespace tarnwick {

// What tells a folder from another one made later at its path: its entry's
// device and inode (a link's own, for a link to a folder) and, where it
// could be read from the open folder, the inode's generation and the time it
// was made, since an inode number freed is soon given again to a folder made
// in its place. All zero when unknown.
struct FolderIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    // Whether the birth below was read; without it the inode alone tells.
    bool BirthKnown = false;
    std::uint64_t Generation = 0;
    std::int64_t BornSeconds = 0;
    std::uint32_t BornNanoseconds = 0;

    bool Known() const { return Device != 0 || Inode != 0; }
    bool operator==(const FolderIdentity&) const = default;
};

// The identity of the entry at `diskPath` (not followed), with the birth of
// a folder this process may open; unknown when nothing is there.
FolderIdentity FolderIdentityAt(const char* diskPath);

// Whether the folder open as `fd` is the one `confirmed` stands for.
bool IsConfirmedFolder(int fd, const FolderIdentity& confirmed);

// Whether the entry `name` of the folder open as `parent` (not followed) is
// the one `confirmed` stands for, as far as its entry tells without opening
// it: the inode and, where known, the time it was made.
bool IsConfirmedEntry(int parent, const char* name, const FolderIdentity& confirmed);

} // namespace tarnwick
