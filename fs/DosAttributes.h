#pragma once

#include "fs/FileSystemService.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The DOS flags a file system may keep beside a file (hidden, system, archive)
// and the helpers that read them.

// Where a file system keeps DOS flags.
enum class FlagStore {
    FatIoctl,        // FAT: the kernel's FAT attribute ioctl
    NtfsAttribute,   // NTFS: the system.ntfs_attrib extended attribute
    UserDosAttrib,   // elsewhere: user.DOSATTRIB, as Samba keeps it
};

// The flags a flag store holds for the program: hidden, system and archive.
inline constexpr int StoredFlagMask = Hidden | System | Archive;

// Where the file open as `fd` keeps its DOS flags; when `fd` is -1 the file
// at `diskPath` is asked instead. A FUSE volume counts as NTFS when it
// answers for system.ntfs_attrib, as ntfs-3g does.
FlagStore FlagStoreOf(int fd, const std::string& diskPath = {});

// The value of the extended attribute `name`, through `fd` or, when it is -1,
// of the entry at `diskPath` itself (a link is not followed).
std::optional<std::string> ReadXattr(int fd, const std::string& diskPath, const char* name);

// Decodes a user.DOSATTRIB value: the plain text form ("0x22") or one of
// Samba's binary forms (a hex string, a version, then the attribute word).
std::optional<std::uint32_t> ParseDosAttrib(std::string_view value);

// The flags stored for `diskPath`, masked to hidden, system and archive, and
// on NTFS, where the attributes hold it, read-only.
// `fd` is an open descriptor of the file or -1 when it could not be opened.
int ReadStoredFlags(const std::string& diskPath, int fd, FlagStore store);

// The attribute value of the file at `diskPath` whose name on disk is `diskName`.
int ReadAttributes(const std::string& diskPath, std::string_view diskName);

// Whether the file open as `fd` is read-only as the attributes report it:
// its owner's write permission is off, or NTFS holds its read-only flag.
// Permissions do not bind root, so every writer asks this before changing
// or replacing a file, whoever runs the program.
bool ReportsReadOnly(int fd);

// The same for the entry `name` of the folder open as `folder`, followed
// through a link; false when nothing is there or it is not a regular file.
bool ReportsReadOnlyAt(int folder, const char* name);

} // namespace tarnwick
