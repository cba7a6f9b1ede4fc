#pragma once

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

// Which store a file system of type `fsType` (statfs f_type) uses.
FlagStore FlagStoreFor(long fsType, const std::string& diskPath);

// Decodes a user.DOSATTRIB value: the plain text form ("0x22") or one of
// Samba's binary forms (a hex string, a version, then the attribute word).
std::optional<std::uint32_t> ParseDosAttrib(std::string_view value);

// The flags stored for `diskPath`, masked to hidden, system and archive, and
// on NTFS, where the attributes hold it, read-only.
// `fd` is an open descriptor of the file or -1 when it could not be opened.
int ReadStoredFlags(const std::string& diskPath, int fd, FlagStore store);

// The attribute value of the file at `diskPath` whose name on disk is `diskName`.
int ReadAttributes(const std::string& diskPath, std::string_view diskName);

} // namespace tarnwick
