#include "fs/DosAttributes.h"

#include "common/PlatformError.h"
#include "fs/FaultSeam.h"
#include "fs/FileSystemService.h"
#include "fs/FolderChain.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace tarnwick {

namespace {

constexpr long FuseMagic = 0x65735546;
constexpr long Ntfs3Magic = 0x7366746e;
constexpr long NtfsSbMagic = 0x5346544e;

std::uint32_t LittleEndian32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::uint16_t LittleEndian16(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at])
                                      | (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::optional<std::uint32_t> ParseHex(std::string_view text)
{
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ' || text.back() == '\n'))
        text.remove_suffix(1);
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return std::nullopt;
    std::uint32_t value = 0;
    const char* first = text.data() + 2;
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(first, last, value, 16);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::string> ReadXattr(int fd, const std::string& diskPath, const char* name)
{
    char buffer[256];
    const ssize_t length = fd >= 0 ? fgetxattr(fd, name, buffer, sizeof buffer)
                                   : lgetxattr(diskPath.c_str(), name, buffer, sizeof buffer);
    if (length < 0)
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

FlagStore FlagStoreOf(int fd, const std::string& diskPath)
{
    struct statfs volume {};
    if ((fd >= 0 ? fstatfs(fd, &volume) : statfs(diskPath.c_str(), &volume)) != 0)
        return FlagStore::UserDosAttrib;
    const long type = static_cast<long>(volume.f_type);
    if (type == MSDOS_SUPER_MAGIC)
        return FlagStore::FatIoctl;
    if (type == Ntfs3Magic || type == NtfsSbMagic)
        return FlagStore::NtfsAttribute;
    if (type == FuseMagic && ReadXattr(fd, diskPath, "system.ntfs_attrib"))
        return FlagStore::NtfsAttribute;
    return FlagStore::UserDosAttrib;
}

std::optional<std::uint32_t> ParseDosAttrib(std::string_view value)
{
    const std::size_t nul = value.find('\0');
    if (nul == std::string_view::npos)
        return ParseHex(value); // the plain text form, without its terminator

    // Samba's binary form: a NUL-terminated hex string, then (aligned to 2) the
    // version and the union's level as 16-bit words, then (aligned to 4) the
    // info record. Version 1 starts with the attribute word; later versions
    // put a flags word before it.
    std::size_t at = (nul + 2) & ~std::size_t{1};
    if (at + 4 <= value.size()) {
        const std::uint16_t version = LittleEndian16(value, at);
        at = (at + 4 + 3) & ~std::size_t{3};
        const std::size_t attribAt = version == 1 ? at : at + 4;
        if (version >= 1 && version <= 5 && attribAt + 4 <= value.size()) {
            if (version >= 3) {
                // Later versions say in their first word whether the attribute is valid.
                constexpr std::uint32_t AttribValid = 0x1;
                if ((LittleEndian32(value, at) & AttribValid) == 0)
                    return ParseHex(value.substr(0, nul));
            }
            return LittleEndian32(value, attribAt);
        }
    }
    return ParseHex(value.substr(0, nul));
}

int ReadStoredFlags(const std::string& diskPath, int fd, FlagStore store)
{
    switch (store) {
    case FlagStore::FatIoctl: {
        std::uint32_t attributes = 0;
        if (fd >= 0 && ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) == 0)
            return static_cast<int>(attributes) & StoredFlagMask;
        return 0;
    }
    case FlagStore::NtfsAttribute: {
        // NTFS keeps read-only here too, and ntfs-3g may show every file as
        // writable in its permissions, so the stored flag counts as well.
        auto value = ReadXattr(fd, diskPath, "system.ntfs_attrib");
        if (value && value->size() >= 4)
            return static_cast<int>(LittleEndian32(*value, 0)) & (StoredFlagMask | ReadOnly);
        return 0;
    }
    case FlagStore::UserDosAttrib: {
        auto value = ReadXattr(fd, diskPath, "user.DOSATTRIB");
        if (!value)
            return 0;
        auto parsed = ParseDosAttrib(*value);
        return parsed ? static_cast<int>(*parsed) & StoredFlagMask : 0;
    }
    }
    return 0;
}

int ReadAttributes(const std::string& diskPath, std::string_view diskName)
{
    if (int fault = InjectedFault(FaultPoint::Look, diskPath))
        throw ErrorFromErrno(fault);
    struct stat link {};
    if (lstat(diskPath.c_str(), &link) != 0)
        throw ErrorFromErrno(errno);

    int attributes = 0;
    struct stat target = link;
    if (S_ISLNK(link.st_mode)) {
        attributes |= Shortcut;
        if (stat(diskPath.c_str(), &target) != 0)
            target = link; // a dangling link: only the link itself is there
    }
    if (S_ISDIR(target.st_mode))
        attributes |= Directory;
    if (!S_ISLNK(target.st_mode) && (target.st_mode & S_IWUSR) == 0)
        attributes |= ReadOnly;
    if (!diskName.empty() && diskName.front() == '.')
        attributes |= Hidden;

    // Stored flags and the compression flag need the file open; only regular
    // files and folders are opened, so a device or a pipe is never touched.
    UniqueFd fd;
    if (S_ISREG(target.st_mode) || S_ISDIR(target.st_mode))
        fd.Reset(open(diskPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));

    if (!S_ISLNK(link.st_mode) || fd.Valid())
        attributes |= ReadStoredFlags(diskPath, fd.Get(), FlagStoreOf(fd.Get(), diskPath));

    int flags = 0;
    if (fd.Valid() && ioctl(fd.Get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_COMPR_FL))
        attributes |= Compressed;
    return attributes;
}

bool ReportsReadOnly(int fd)
{
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if ((info.st_mode & S_IWUSR) == 0)
        return true;
    // Only NTFS keeps a read-only flag of its own beside the permissions.
    const FlagStore store = FlagStoreOf(fd);
    return store == FlagStore::NtfsAttribute && (ReadStoredFlags(std::string(), fd, store) & ReadOnly) != 0;
}

bool ReportsReadOnlyAt(int folder, const char* name)
{
    struct stat info {};
    if (fstatat(folder, name, &info, 0) != 0 || !S_ISREG(info.st_mode))
        return false;
    if ((info.st_mode & S_IWUSR) == 0)
        return true;
    const UniqueFd fd(openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return fd.Valid() && ReportsReadOnly(fd.Get());
}

} // namespace tarnwick
