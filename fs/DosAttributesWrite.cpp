#include "fs/DosAttributesWrite.h"

#include "common/PlatformError.h"
#include "fs/FaultSeam.h"
#include "fs/FileSystemService.h"
#include "fs/FolderChain.h"

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

namespace tarnwick {

namespace {

constexpr const char* NtfsAttrib = "system.ntfs_attrib";
constexpr const char* DosAttrib = "user.DOSATTRIB";

// What a flag store held before a change, so a later failure can put it back.
struct StoredState {
    FlagStore Store = FlagStore::UserDosAttrib;
    bool Written = false;
    std::uint32_t FatWord = 0;
    std::optional<std::string> Value; // the extended attribute, absent if there was none
};

// The text Samba and Wine both read: "0x" and the attribute word in hex.
std::string DosAttribText(std::uint32_t value)
{
    char text[16];
    const int length = std::snprintf(text, sizeof text, "0x%x", value);
    return std::string(text, static_cast<std::size_t>(length));
}

// Writes `flags` (hidden, system, archive) to the store, keeping every other
// bit the store holds. Stores that keep read-only too get `readOnly`, so they
// agree with the permission bits. Returns 0 or an errno; `state` records
// what to restore.
int ApplyStoredFlags(int fd, FlagStore store, int flags, bool readOnly, std::string_view diskName,
                     StoredState& state)
{
    state.Store = store;
    switch (store) {
    case FlagStore::FatIoctl: {
        std::uint32_t word = 0;
        if (ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &word) != 0)
            return errno;
        std::uint32_t wanted = (word & ~std::uint32_t(ATTR_RO | ATTR_HIDDEN | ATTR_SYS | ATTR_ARCH))
            | static_cast<std::uint32_t>(flags) | (readOnly ? ATTR_RO : 0);
        if (wanted == word)
            return 0;
        if (int fault = InjectedFault(FaultPoint::StoreFlags, diskName))
            return fault;
        if (ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &wanted) != 0)
            return errno;
        state.FatWord = word;
        state.Written = true;
        return 0;
    }
    case FlagStore::NtfsAttribute: {
        state.Value = ReadXattr(fd, {}, NtfsAttrib);
        if (!state.Value || state.Value->size() < 4)
            return state.Value ? EINVAL : errno;
        std::string value = *state.Value;
        const auto byte = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(value[i])); };
        std::uint32_t word = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
        // NTFS keeps read-only among its attributes; ntfs-3g ignores chmod
        // unless mounted with permissions, so the attribute is what counts.
        const std::uint32_t wanted = (word & ~std::uint32_t(StoredFlagMask | ReadOnly))
            | static_cast<std::uint32_t>(flags) | (readOnly ? ReadOnly : 0);
        if (wanted == word)
            return 0;
        for (int i = 0; i < 4; ++i)
            value[i] = static_cast<char>((wanted >> (8 * i)) & 0xff);
        if (int fault = InjectedFault(FaultPoint::StoreFlags, diskName))
            return fault;
        if (fsetxattr(fd, NtfsAttrib, value.data(), value.size(), 0) != 0)
            return errno;
        state.Written = true;
        return 0;
    }
    case FlagStore::UserDosAttrib: {
        state.Value = ReadXattr(fd, {}, DosAttrib);
        if (!state.Value && errno != ENODATA && errno != ENOTSUP)
            return errno;
        // A file without the attribute and without flags needs none: read-only
        // lives in the permissions, and volumes that cannot keep extended
        // attributes still take a read-only change.
        if (!state.Value && flags == 0)
            return 0;
        const std::uint32_t old = state.Value ? ParseDosAttrib(*state.Value).value_or(0) : 0;
        const std::uint32_t wanted = (old & ~std::uint32_t(StoredFlagMask | ReadOnly))
            | static_cast<std::uint32_t>(flags) | (readOnly ? ReadOnly : 0);
        if (state.Value && wanted == old && ParseDosAttrib(*state.Value))
            return 0;
        if (int fault = InjectedFault(FaultPoint::StoreFlags, diskName))
            return fault;
        const std::string text = DosAttribText(wanted);
        if (fsetxattr(fd, DosAttrib, text.data(), text.size(), 0) != 0)
            return errno;
        state.Written = true;
        return 0;
    }
    }
    return 0;
}

void RestoreStoredFlags(int fd, const StoredState& state)
{
    if (!state.Written)
        return;
    switch (state.Store) {
    case FlagStore::FatIoctl: {
        std::uint32_t word = state.FatWord;
        ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &word);
        return;
    }
    case FlagStore::NtfsAttribute:
        if (state.Value)
            fsetxattr(fd, NtfsAttrib, state.Value->data(), state.Value->size(), 0);
        return;
    case FlagStore::UserDosAttrib:
        if (state.Value)
            fsetxattr(fd, DosAttrib, state.Value->data(), state.Value->size(), 0);
        else
            fremovexattr(fd, DosAttrib);
        return;
    }
}

// The error for a flag store that refused a change.
PlatformError StoreError(int code, const std::string& windowsPath)
{
    int number = ErrorFromErrno(code).Number();
    std::string why;
    if (code == ENOTSUP || code == EOPNOTSUPP || code == ENOTTY) {
        number = PathFileAccessError;
        why = " (this volume cannot keep the hidden, system and archive flags)";
    } else if (code == EPERM || code == EACCES) {
        number = PermissionDenied;
        why = " (the system refused to change the hidden, system or archive flag)";
    }
    return PlatformError(number, ErrorDescription(number) + ": " + windowsPath + why);
}

} // namespace

void CopyStoredFlags(int from, int to)
{
    const FlagStore fromStore = FlagStoreOf(from);
    const FlagStore toStore = FlagStoreOf(to);
    if (fromStore == FlagStore::UserDosAttrib && toStore == FlagStore::UserDosAttrib) {
        // Same form on both sides: copy the value whole, with Samba's extra bits.
        if (auto value = ReadXattr(from, {}, DosAttrib))
            fsetxattr(to, DosAttrib, value->data(), value->size(), 0);
        return;
    }
    const int flags = ReadStoredFlags(std::string(), from, fromStore);
    if (flags == 0)
        return;
    struct stat info {};
    const bool readOnly = fstat(to, &info) == 0 && (info.st_mode & S_IWUSR) == 0;
    StoredState ignored;
    ApplyStoredFlags(to, toStore, flags, readOnly, {}, ignored);
}

void SetFileAttributes(const std::string& diskPath, std::string_view diskName, int attributes,
                       const std::string& windowsPath, const FileId* expected)
{
    const PlatformError notFound(FileNotFound, ErrorDescription(FileNotFound) + ": " + windowsPath);
    struct stat info {};
    if (stat(diskPath.c_str(), &info) != 0 || (expected && !(IdOf(info) == *expected)))
        throw notFound;

    const int wanted = attributes & (ReadOnly | StoredFlagMask);
    const bool wantReadOnly = (wanted & ReadOnly) != 0;
    const bool dotName = !diskName.empty() && diskName.front() == '.';
    if (dotName && (wanted & Hidden) == 0)
        throw PlatformError(InvalidCall, ErrorDescription(InvalidCall) + ": " + windowsPath
                                             + " (a name that starts with \".\" is always hidden)");

    // Only regular files and folders are opened, as on the reading side.
    UniqueFd fd;
    if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))
        fd.Reset(open(diskPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));

    // What was opened is checked again: the name may have changed hands since.
    struct stat opened {};
    if (fd.Valid() && expected && (fstat(fd.Get(), &opened) != 0 || !(IdOf(opened) == *expected)))
        throw notFound;

    StoredState state;
    if (fd.Valid()) {
        const FlagStore store = FlagStoreOf(fd.Get());
        int flags = wanted & StoredFlagMask;
        if (dotName) // hidden by its name: the stored flag stays as it is
            flags = (flags & ~Hidden) | (ReadStoredFlags(diskPath, fd.Get(), store) & Hidden);
        if (int code = ApplyStoredFlags(fd.Get(), store, flags, wantReadOnly, diskName, state))
            throw StoreError(code, windowsPath);
        if (fstat(fd.Get(), &info) != 0)
            info.st_mode = 0;
    } else if ((wanted & StoredFlagMask) != 0) {
        throw StoreError(ENOTSUP, windowsPath);
    }

    const bool readOnly = (info.st_mode & S_IWUSR) == 0;
    if (readOnly == wantReadOnly)
        return;
    const mode_t mode = wantReadOnly ? (info.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH))
                                     : (info.st_mode | S_IWUSR);
    int code = InjectedFault(FaultPoint::ChangeMode, diskName);
    if (code == 0) {
        const int result = fd.Valid() ? fchmod(fd.Get(), mode & 07777) : chmod(diskPath.c_str(), mode & 07777);
        code = result == 0 ? 0 : errno;
    }
    if (code != 0) {
        RestoreStoredFlags(fd.Get(), state);
        const PlatformError error = ErrorFromErrno(code);
        throw PlatformError(error.Number(), error.Description() + ": " + windowsPath);
    }
}

} // namespace tarnwick
