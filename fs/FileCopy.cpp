#include "fs/FileCopy.h"

#include "common/PlatformError.h"
#include "fs/DosAttributes.h"
#include "fs/DosAttributesWrite.h"
#include "fs/FaultSeam.h"
#include "fs/FolderChain.h"
#include "fs/TreeFailures.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

namespace tarnwick {

std::string TemporaryName()
{
    static std::mt19937_64 generator{std::random_device{}()};
    char name[40];
    std::snprintf(name, sizeof name, ".tarnwick-%016llx.tmp", static_cast<unsigned long long>(generator()));
    return name;
}

namespace {

// Writes all of `size` bytes, or returns an errno.
int WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

// Copies the bytes of `in` to `out`: a reflink where the file system shares
// blocks, else the kernel's copy_file_range, else (another file system kind,
// or a file whose size the kernel does not know) plain reads and writes.
// Returns 0 or an errno.
int CopyBytes(int in, int out, std::string_view diskName)
{
    if (int fault = InjectedFault(FaultPoint::WriteData, diskName))
        return fault;
    if (ioctl(out, FICLONE, in) == 0)
        return 0;
    posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);

    constexpr std::size_t KernelChunk = std::size_t{1} << 30;
    bool copiedAny = false;
    while (true) {
        const ssize_t copied = copy_file_range(in, nullptr, out, nullptr, KernelChunk, 0);
        if (copied > 0) {
            copiedAny = true;
            if (int fault = InjectedFault(FaultPoint::WriteData, diskName))
                return fault;
            continue;
        }
        if (copied == 0)
            break;
        if (errno == EINTR)
            continue;
        const bool unsupported = errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS
            || errno == EBADF || errno == EPERM || errno == ETXTBSY;
        if (copiedAny || !unsupported)
            return errno;
        break;
    }

    constexpr std::size_t BufferSize = std::size_t{1} << 20;
    std::unique_ptr<char[]> buffer(new char[BufferSize]);
    while (true) {
        const ssize_t got = read(in, buffer.get(), BufferSize);
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (int fault = InjectedFault(FaultPoint::WriteData, diskName))
            return fault;
        if (int code = WriteAll(out, buffer.get(), static_cast<std::size_t>(got)))
            return code;
    }
}

// Creates the file a copy is written to in `folder`. Where the file system
// allows, it has no name until it is complete (O_TMPFILE), so even a copy
// cut short by a crash leaves nothing behind; `name` then stays empty.
// Elsewhere it is a named temporary file.
int CreateTemporary(int folder, std::string& name, mode_t mode, std::string_view forName)
{
    if (int fault = InjectedFault(FaultPoint::CreateCopy, forName)) {
        errno = fault;
        return -1;
    }
    name.clear();
    if (int fault = InjectedFault(FaultPoint::AnonymousFile, forName)) {
        errno = fault;
    } else {
        const int anonymous = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (anonymous >= 0)
            return anonymous;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TemporaryName();
        const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Gives a finished anonymous file a temporary name in `folder`; returns 0 or
// an errno. Linking through /proc needs no privilege; AT_EMPTY_PATH serves
// where /proc is not mounted.
int NameTemporary(int fd, int folder, std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int code = EEXIST;
    for (int attempt = 0; attempt < 100 && code == EEXIST; ++attempt) {
        name = TemporaryName();
        if (linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        code = errno;
        if (code == ENOENT && linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0)
            return 0;
        if (code == ENOENT)
            code = errno;
    }
    name.clear();
    return code;
}

// Removes a temporary entry unless dismissed.
class TemporaryGuard {
public:
    TemporaryGuard(int folder, std::string name) : m_folder(folder), m_name(std::move(name)) {}
    void Set(const std::string& name) { m_name = name; }
    ~TemporaryGuard()
    {
        if (!m_name.empty())
            unlinkat(m_folder, m_name.c_str(), 0);
    }
    void Dismiss() { m_name.clear(); }

private:
    int m_folder;
    std::string m_name;
};

// Puts the finished temporary entry in place of `name`.
int PutInPlace(int folder, const std::string& temporary, const std::string& name, bool overwrite)
{
    if (int fault = InjectedFault(FaultPoint::PutInPlace, name))
        return fault;
    if (!overwrite)
        return RenameNoReplace(folder, temporary.c_str(), name.c_str());
    return renameat(folder, temporary.c_str(), folder, name.c_str()) == 0 ? 0 : errno;
}

// One rename that never replaces an existing entry: renameat2 with
// RENAME_NOREPLACE, or on file systems without the flag a hard link and an
// unlink, or (no hard links: FAT, folders) a check and a rename.
int RenameOnce(int folder, const char* from, const char* to)
{
    int code = InjectedFault(FaultPoint::NoReplaceFlag, to);
    if (code == 0)
        code = renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
    if (code == 0)
        return 0;

    if (code != EINVAL && code != ENOSYS && code != EOPNOTSUPP)
        return code;

    // A file system without RENAME_NOREPLACE: a hard link cannot replace
    // anything; where there are no hard links (FAT, folders), check first.
    if (linkat(folder, from, folder, to, 0) == 0) {
        if (unlinkat(folder, from, 0) == 0)
            return 0;
        const int failed = errno;
        unlinkat(folder, to, 0);
        return failed;
    }
    if (errno == EEXIST)
        return EEXIST;
    struct stat existing {};
    if (fstatat(folder, to, &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

} // namespace

void CopyLink(const CopyEnd& from, const CopyEnd& to, const struct stat& info, bool overwrite)
{
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    while (true) {
        const ssize_t length = readlinkat(from.Folder, from.DiskName.c_str(), target.data(), target.size());
        if (length < 0)
            throw NamedError(errno, from.WindowsPath, FileNotFound);
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            break;
        }
        target.resize(target.size() * 2);
    }

    struct stat existing {};
    if (fstatat(to.Folder, to.DiskName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(existing.st_mode) || !overwrite)
            throw NamedNumber(FileAlreadyExists, to.WindowsPath);
        if (ReportsReadOnlyAt(to.Folder, to.DiskName.c_str()))
            throw NamedNumber(PermissionDenied, to.WindowsPath);
    }
    std::string temporary;
    int code = EEXIST;
    for (int attempt = 0; attempt < 100 && code == EEXIST; ++attempt) {
        temporary = TemporaryName();
        code = symlinkat(target.c_str(), to.Folder, temporary.c_str()) == 0 ? 0 : errno;
    }
    if (code != 0)
        throw NamedError(code, to.WindowsPath, PathNotFound);
    TemporaryGuard guard(to.Folder, temporary);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    utimensat(to.Folder, temporary.c_str(), times, AT_SYMLINK_NOFOLLOW);
    if (int code = PutInPlace(to.Folder, temporary, to.DiskName, overwrite))
        throw NamedError(code, to.WindowsPath, PathNotFound);
    guard.Dismiss();
}

int RenameNoReplace(int folder, const char* from, const char* to)
{
    const int code = RenameOnce(folder, from, to);
    if (code != EEXIST)
        return code;

    // The new name may reach the file being renamed itself: a volume that
    // ignores letter case. Renaming through a temporary name changes the
    // case; a clash with another file still fails at the second step, and
    // the first is undone.
    struct stat source {};
    struct stat target {};
    if (fstatat(folder, from, &source, AT_SYMLINK_NOFOLLOW) != 0
        || fstatat(folder, to, &target, AT_SYMLINK_NOFOLLOW) != 0 || !(IdOf(source) == IdOf(target)))
        return EEXIST;
    const std::string temporary = TemporaryName();
    if (int step = RenameOnce(folder, from, temporary.c_str()))
        return step;
    if (int step = RenameOnce(folder, temporary.c_str(), to)) {
        RenameOnce(folder, temporary.c_str(), from);
        return step;
    }
    return 0;
}

void CopyRegularFile(const CopyEnd& from, const CopyEnd& to, bool overwrite, bool followSource)
{
    int code = InjectedFault(FaultPoint::OpenSource, from.DiskName);
    UniqueFd source;
    if (code == 0) {
        // O_NONBLOCK: a pipe given as the source must not hang the open; it
        // changes nothing for a regular file.
        source.Reset(openat(from.Folder, from.DiskName.c_str(),
                            O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followSource ? 0 : O_NOFOLLOW)));
        code = source.Valid() ? 0 : errno;
    }
    if (code != 0)
        throw NamedError(code, from.WindowsPath, FileNotFound);
    struct stat info {};
    if (fstat(source.Get(), &info) != 0)
        throw NamedError(errno, from.WindowsPath, FileNotFound);
    if (!S_ISREG(info.st_mode))
        throw NamedNumber(FileNotFound, from.WindowsPath);

    // The destination may be the source reached another way: compare the
    // files themselves, through a link and without following it.
    struct stat existing {};
    const bool exists = fstatat(to.Folder, to.DiskName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists) {
        struct stat followed {};
        const bool sameFile = IdOf(existing) == IdOf(info)
            || (fstatat(to.Folder, to.DiskName.c_str(), &followed, 0) == 0 && IdOf(followed) == IdOf(info));
        if (sameFile)
            throw NamedNumber(InvalidCall, to.WindowsPath, " (the source and the destination are the same file)");
        if (S_ISDIR(existing.st_mode) || !overwrite)
            throw NamedNumber(FileAlreadyExists, to.WindowsPath);
        // A file the attributes report read-only is kept, as a delete
        // without force keeps it, even where root could write it.
        if (ReportsReadOnlyAt(to.Folder, to.DiskName.c_str()))
            throw NamedNumber(PermissionDenied, to.WindowsPath);
    }

    std::string temporary;
    UniqueFd copy(CreateTemporary(to.Folder, temporary, S_IRUSR | S_IWUSR, to.DiskName));
    if (!copy.Valid())
        throw NamedError(errno, to.WindowsPath, PathNotFound);
    TemporaryGuard guard(to.Folder, temporary);

    // A read error (EIO) is the source's fault; anything else the destination's.
    if (int code = CopyBytes(source.Get(), copy.Get(), to.DiskName))
        throw NamedError(code, code == EIO ? from.WindowsPath : to.WindowsPath, FileNotFound);
    fchmod(copy.Get(), info.st_mode & 07777);
    CopyStoredFlags(source.Get(), copy.Get());
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    futimens(copy.Get(), times);
    if (temporary.empty()) {
        if (int code = NameTemporary(copy.Get(), to.Folder, temporary))
            throw NamedError(code, to.WindowsPath, PathNotFound);
        guard.Set(temporary);
    }
    // Some file systems report a full disk only when the file is closed.
    if (close(copy.Release()) != 0)
        throw NamedError(errno, to.WindowsPath, PathNotFound);

    // The destination may have been made read-only while the copy ran.
    if (ReportsReadOnlyAt(to.Folder, to.DiskName.c_str()))
        throw NamedNumber(PermissionDenied, to.WindowsPath);
    if (int code = PutInPlace(to.Folder, temporary, to.DiskName, overwrite))
        throw NamedError(code, to.WindowsPath, PathNotFound);
    guard.Dismiss();
}

} // namespace tarnwick
