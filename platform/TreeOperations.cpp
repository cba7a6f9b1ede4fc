/*
 * Copies and removes folder trees through descriptors rather than full paths. A FolderChain holds
 * the chain of folders from the top down to the one being worked on; it opens each level by name
 * from the level above without following links, refuses a folder already in the chain, and limits
 * how many descriptors stay open. Files and links are built under a temporary name beside the
 * target and then renamed into place, and a TemporaryGuard removes the leftover if any step
 * throws. Walks log each failure in a FailureLog and go on, so the caller can call ThrowIfAny at
 * the end. InjectedFault comes before each step, and a nonzero result is treated as that step's
 * errno.
 */
#include "TreeOperations.h"

#include "DosAttributesWrite.h"
#include "FaultSeam.h"
#include "WindowsPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>

namespace tarnwick {

namespace {

// O_NOFOLLOW makes opening a link that is named as a folder fail instead of following it, so a
// walk stays inside the tree.
constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// A name for a temporary entry beside the destination; at most a few dozen
// bytes, whatever the destination's name.
std::string TemporaryName()
{
    // The generator is seeded once per process. Names are ".tarnwick-" plus 16 hex digits plus
    // ".tmp", which is 30 characters and fits the 40-byte buffer.
    static std::mt19937_64 generator{std::random_device{}()};
    char name[40];
    std::snprintf(name, sizeof name, ".tarnwick-%016llx.tmp", static_cast<unsigned long long>(generator()));
    return name;
}

bool IsDot(const char* name)
{
    // True only for "." and ".."; names such as "..." or ".a" are real entries.
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Writes all of `size` bytes, or returns an errno.
int WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            // A write cut short by a signal is retried, and a short write continues from where it
            // stopped.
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
    // A reflink shares the blocks in one call. Any failure, such as another file system or a
    // different volume, falls through to the kernel copy.
    if (ioctl(out, FICLONE, in) == 0)
        return 0;
    posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);

    // Copies up to 1 GiB per call and keeps going until a call returns 0.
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
        // A 0 at the first call also leads to the read loop below, which handles files whose size
        // the kernel reports as 0. After a full copy, that loop reads end of file at once and
        // returns 0.
        if (copied == 0)
            break;
        if (errno == EINTR)
            continue;
        const bool unsupported = errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS
            || errno == EBADF || errno == EPERM || errno == ETXTBSY;
        // Only a refusal at the first call falls back to reads and writes. Once bytes have moved,
        // any error is returned as it is.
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
        // The fault check runs before each write, so a forced failure can leave a partly written
        // copy.
        if (int fault = InjectedFault(FaultPoint::WriteData, diskName))
            return fault;
        if (int code = WriteAll(out, buffer.get(), static_cast<std::size_t>(got)))
            return code;
    }
}

// Creates a temporary file in `folder`; returns its descriptor and name.
int CreateTemporary(int folder, std::string& name, mode_t mode, std::string_view forName)
{
    if (int fault = InjectedFault(FaultPoint::CreateCopy, forName)) {
        // errno is set so the caller reads a forced failure the same way as a real openat failure.
        errno = fault;
        return -1;
    }
    // O_EXCL never opens an entry that already exists. Only a name clash is retried, up to 100
    // times, and after that the result is -1 with EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TemporaryName();
        const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Removes a temporary entry unless dismissed.
class TemporaryGuard {
public:
    TemporaryGuard(int folder, std::string name) : m_folder(folder), m_name(std::move(name)) {}
    ~TemporaryGuard()
    {
        // The guard does not own m_folder; it only unlinks the name in it, and it ignores the
        // result.
        if (!m_name.empty())
            unlinkat(m_folder, m_name.c_str(), 0);
    }
    // Called once the temporary entry has been renamed into place, so the destructor leaves that
    // name alone.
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
    // Without overwrite, a target that appeared after the caller's existence check is still not
    // replaced; with overwrite, renameat replaces the target in one step.
    if (!overwrite)
        return RenameNoReplace(folder, temporary.c_str(), name.c_str());
    return renameat(folder, temporary.c_str(), folder, name.c_str()) == 0 ? 0 : errno;
}

void CopyLink(const CopyEnd& from, const CopyEnd& to, const struct stat& info, bool overwrite)
{
    // The buffer is one byte longer than st_size, or 256 when st_size is 0. A result shorter than
    // the buffer proves the target was not cut off.
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    while (true) {
        const ssize_t length = readlinkat(from.Folder, from.DiskName.c_str(), target.data(), target.size());
        if (length < 0)
            throw NamedError(errno, from.WindowsPath, FileNotFound);
        // readlinkat truncates without reporting it, so a result that fills the buffer causes it
        // to double and the link to be read again.
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            break;
        }
        target.resize(target.size() * 2);
    }

    struct stat existing {};
    if (fstatat(to.Folder, to.DiskName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        // An existing folder is never replaced, and any other existing entry is replaced only with
        // overwrite. A missing target goes ahead.
        if (S_ISDIR(existing.st_mode) || !overwrite)
            throw NamedNumber(FileAlreadyExists, to.WindowsPath);
    }
    std::string temporary;
    int code = EEXIST;
    // symlinkat has no exclusive flag of its own, so a clash on the random name is retried in the
    // same way as in CreateTemporary.
    for (int attempt = 0; attempt < 100 && code == EEXIST; ++attempt) {
        temporary = TemporaryName();
        code = symlinkat(target.c_str(), to.Folder, temporary.c_str()) == 0 ? 0 : errno;
    }
    if (code != 0)
        throw NamedError(code, to.WindowsPath, PathNotFound);
    TemporaryGuard guard(to.Folder, temporary);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    // AT_SYMLINK_NOFOLLOW sets the times on the link itself, not its target; a failure here is
    // ignored.
    utimensat(to.Folder, temporary.c_str(), times, AT_SYMLINK_NOFOLLOW);
    if (int code = PutInPlace(to.Folder, temporary, to.DiskName, overwrite))
        throw NamedError(code, to.WindowsPath, PathNotFound);
    guard.Dismiss();
}

// Copies one subfolder, creating it or merging into the folder already there.
void CopySubfolder(FolderChain& from, FolderChain& to, const std::string& name, std::string& fromPath,
                   std::string& toPath, bool overwrite, FailureLog& failures)
{
    bool created = false;
    int code = InjectedFault(FaultPoint::MakeFolder, name);
    if (code == 0)
        code = mkdirat(to.Current(), name.c_str(), S_IRWXU) == 0 ? 0 : errno;
    if (code == 0) {
        created = true;
    } else if (code == EEXIST) {
        struct stat existing {};
        if (fstatat(to.Current(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(existing.st_mode)) {
            failures.Add(FileAlreadyExists, toPath);
            return;
        }
    } else {
        failures.AddErrno(code, toPath, PathNotFound);
        return;
    }

    // Entering can fail with ELOOP when the subfolder is already in the chain, which stops a loop
    // through a bind mount.
    if (int code = from.Enter(name.c_str())) {
        failures.AddErrno(code, fromPath, PathNotFound);
        return;
    }

    if (int code = to.Enter(name.c_str())) {
        failures.AddErrno(code, toPath, PathNotFound);
        // The source chain is left here so that both chains stay at the same depth.
        from.Leave();
        return;
    }
    CopyFolderContents(from, to, fromPath, toPath, overwrite, failures);
    // Metadata comes after the contents because adding entries changes a folder's times. A folder
    // that already existed keeps its own mode, flags and times.
    if (created)
        CopyFolderMetadata(from.Current(), to.Current());
    // The destination is left before the source, the reverse of the order they were entered.
    to.Leave();
    from.Leave();
}

} // namespace

// ---- UniqueFd ----

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    // The guard stops a self-move from closing its own descriptor through Reset.
    if (this != &other)
        Reset(std::exchange(other.m_fd, -1));
    return *this;
}

UniqueFd::~UniqueFd()
{
    Reset();
}

void UniqueFd::Reset(int fd)
{
    // The old descriptor is closed before the new one is taken, and the result of close is
    // ignored.
    if (m_fd >= 0)
        close(m_fd);
    m_fd = fd;
}

FileId IdOf(const struct stat& info)
{
    // Device and inode together name one file, whatever path or link reaches it.
    return FileId{info.st_dev, info.st_ino};
}

// ---- Errors ----

PlatformError NamedNumber(int number, const std::string& windowsPath, const std::string& why)
{
    // `why` is appended right after the path, so it must bring its own leading space, as in " (and
    // 2 more)".
    return PlatformError(number, ErrorDescription(number) + ": " + windowsPath + why);
}

PlatformError NamedError(int code, const std::string& windowsPath, int missing)
{
    // Callers pass FileNotFound as `missing` for a file and PathNotFound for a folder or a
    // destination.
    return NamedNumber(ErrorFromErrno(code, missing).Number(), windowsPath);
}

void FailureLog::Add(int number, const std::string& windowsPath)
{
    // Only the first failure's number and path are kept; later failures only raise the count.
    if (m_count++ == 0) {
        m_number = number;
        m_path = windowsPath;
    }
}

void FailureLog::AddErrno(int code, const std::string& windowsPath, int missing)
{
    Add(ErrorFromErrno(code, missing).Number(), windowsPath);
}

void FailureLog::ThrowIfAny() const
{
    if (m_count == 0)
        return;
    std::string more;
    // Example: three failures add " (and 2 more)" after the first failure's path.
    if (m_count > 1)
        more = " (and " + std::to_string(m_count - 1) + " more)";
    throw NamedNumber(m_number, m_path, more);
}

// ---- FolderChain ----

FolderChain::FolderChain(UniqueFd top)
{
    struct stat info {};
    FileId id;
    // If fstat fails, the top keeps a default FileId, and the loop checks and TopId compare
    // against that.
    if (fstat(top.Get(), &info) == 0)
        id = IdOf(info);
    m_levels.push_back(Level{std::move(top), id});
}

int FolderChain::Enter(const char* name)
{
    UniqueFd fd(openat(Current(), name, DirectoryFlags));
    if (!fd.Valid())
        return errno;
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0)
        return errno;
    // Every level is checked, including ones whose descriptor was closed, because their ids are
    // kept.
    for (const Level& level : m_levels) {
        if (level.Id == IdOf(info))
            return ELOOP;
    }
    m_levels.push_back(Level{std::move(fd), IdOf(info)});
    // Keeps the number of open folders bounded, however deep the tree.
    if (m_levels.size() - m_firstOpen > MaxOpen) {
        m_levels[m_firstOpen].Fd.Reset();
        ++m_firstOpen;
    }
    return 0;
}

void FolderChain::Leave()
{
    // Leave must follow a successful Enter, so that at least two levels exist.
    const std::size_t parent = m_levels.size() - 2;
    if (!m_levels[parent].Fd.Valid()) {
        UniqueFd fd(openat(Current(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat info {};
        // A parent that was closed is reopened through ".." and accepted only if it is still the
        // folder that was recorded. Otherwise the tree moved during the walk and the operation
        // stops.
        if (!fd.Valid() || fstat(fd.Get(), &info) != 0 || !(IdOf(info) == m_levels[parent].Id))
            throw PlatformError(PathFileAccessError,
                                ErrorDescription(PathFileAccessError) + ": a folder was moved during the operation");
        m_levels[parent].Fd = std::move(fd);
        // Levels above the reopened parent stay closed, so it becomes the first open level.
        m_firstOpen = parent;
    }
    m_levels.pop_back();
}

// ---- Helpers ----

int ListNames(int folder, std::vector<std::string>& names)
{
    // A descriptor of its own, so the listing starts at the beginning.
    const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // On success, fdopendir takes the descriptor and DirCloser closes it; on failure, the
    // descriptor is still ours and is closed below.
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    if (!dir) {
        const int code = errno;
        close(fd);
        return code;
    }
    // errno is cleared before each readdir so that a null result with errno 0 means the end, and a
    // nonzero errno means a read error.
    errno = 0;
    while (dirent* entry = readdir(dir.get())) {
        if (!IsDot(entry->d_name))
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    return errno;
}

std::string WindowsChildPath(const std::string& windowsFolder, std::string_view diskName)
{
    std::string path = windowsFolder;
    // The separator is added only when missing, so "C:\" and "a" give "C:\a".
    if (path.empty() || path.back() != '\\')
        path += '\\';
    // A disk name that has no Windows name is shown as it is on disk.
    const auto windowsName = WindowsNameFromDisk(diskName);
    path += windowsName ? *windowsName : std::string(diskName);
    return path;
}

int RenameNoReplace(int folder, const char* from, const char* to)
{
    int code = InjectedFault(FaultPoint::NoReplaceFlag, to);
    if (code == 0)
        code = renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
    if (code == 0)
        return 0;

    if (code == EEXIST) {
        // The new name may reach the file being renamed itself: a volume that
        // ignores letter case. Renaming through a temporary name changes the
        // case; a clash with another file still fails at the second step.
        struct stat source {};
        struct stat target {};
        // The case-only path is taken only when both names lead to the same inode; a real clash
        // stays EEXIST.
        if (fstatat(folder, from, &source, AT_SYMLINK_NOFOLLOW) != 0
            || fstatat(folder, to, &target, AT_SYMLINK_NOFOLLOW) != 0 || !(IdOf(source) == IdOf(target)))
            return EEXIST;
        const std::string temporary = TemporaryName();
        if (int step = RenameNoReplace(folder, from, temporary.c_str()))
            return step;
        if (int step = RenameNoReplace(folder, temporary.c_str(), to)) {
            // If the second step fails, the file is moved back to its old name, so it is not left
            // under the temporary name. The result is ignored.
            renameat(folder, temporary.c_str(), folder, from);
            return step;
        }
        return 0;
    }
    // EINVAL, ENOSYS and EOPNOTSUPP mean the flag is not supported, so only they lead to the
    // fallback below.
    if (code != EINVAL && code != ENOSYS && code != EOPNOTSUPP)
        return code;

    // A file system without RENAME_NOREPLACE: a hard link cannot replace
    // anything; where there are no hard links (FAT, folders), check first.
    if (linkat(folder, from, folder, to, 0) == 0) {
        // If the old name cannot be removed, the new link is removed again, so the file stays
        // under its original name only.
        if (unlinkat(folder, from, 0) == 0)
            return 0;
        const int failed = errno;
        unlinkat(folder, to, 0);
        return failed;
    }
    // A link that fails with EEXIST proves that the target exists.
    if (errno == EEXIST)
        return EEXIST;
    struct stat existing {};
    // Linking failed for another reason, so existence is checked by stat, and only a clear ENOENT
    // lets the plain rename go ahead.
    if (fstatat(folder, to, &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

void CopyRegularFile(const CopyEnd& from, const CopyEnd& to, bool overwrite, bool followSource)
{
    int code = InjectedFault(FaultPoint::OpenSource, from.DiskName);
    UniqueFd source;
    if (code == 0) {
        // O_NOFOLLOW unless followSource, so a link found during a tree walk is never read as the
        // file it points to.
        source.Reset(openat(from.Folder, from.DiskName.c_str(),
                            O_RDONLY | O_NOCTTY | O_CLOEXEC | (followSource ? 0 : O_NOFOLLOW)));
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
        // The same-file case is checked before overwrite is considered, so even with overwrite a
        // file is never copied onto itself.
        if (sameFile)
            throw NamedNumber(InvalidCall, to.WindowsPath, " (the source and the destination are the same file)");
        if (S_ISDIR(existing.st_mode) || !overwrite)
            throw NamedNumber(FileAlreadyExists, to.WindowsPath);
    }

    std::string temporary;
    // The temporary copy is created readable and writable by the owner only; the source's mode is
    // applied after the bytes are written.
    UniqueFd copy(CreateTemporary(to.Folder, temporary, S_IRUSR | S_IWUSR, to.DiskName));
    if (!copy.Valid())
        throw NamedError(errno, to.WindowsPath, PathNotFound);
    TemporaryGuard guard(to.Folder, temporary);

    if (int code = CopyBytes(source.Get(), copy.Get(), to.DiskName))
        throw NamedError(code, code == EIO ? from.WindowsPath : to.WindowsPath, FileNotFound);
    // Mode, flags and times are set only after the bytes are written, because writing would change
    // the times; failures here are ignored.
    fchmod(copy.Get(), info.st_mode & 07777);
    CopyStoredFlags(source.Get(), copy.Get());
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    futimens(copy.Get(), times);
    // Some file systems report a full disk only when the file is closed.
    if (close(copy.Release()) != 0)
        throw NamedError(errno, to.WindowsPath, PathNotFound);

    // If the rename fails, the guard removes the temporary file as the function throws.
    if (int code = PutInPlace(to.Folder, temporary, to.DiskName, overwrite))
        throw NamedError(code, to.WindowsPath, PathNotFound);
    guard.Dismiss();
}

void CopyFolderContents(FolderChain& from, FolderChain& to, std::string& fromPath, std::string& toPath,
                        bool overwrite, FailureLog& failures)
{
    std::vector<std::string> names;
    // All names are listed before any are copied, so entries created during the copy are not
    // walked in this folder.
    if (int code = ListNames(from.Current(), names)) {
        failures.AddErrno(code, fromPath, PathNotFound);
        return;
    }
    // fromPath and toPath are buffers shared by the whole walk. Each entry extends them and they
    // are cut back to these lengths at the end of the loop.
    const std::size_t fromLength = fromPath.size();
    const std::size_t toLength = toPath.size();
    for (const std::string& name : names) {
        fromPath = WindowsChildPath(fromPath, name);
        toPath = WindowsChildPath(toPath, name);
        struct stat info {};
        if (fstatat(from.Current(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            failures.AddErrno(errno, fromPath, FileNotFound);
        } else if (IdOf(info) == to.TopId()) {
            // The copy itself turned up inside the source: an alias the check
            // before the copy cannot see (a bind mount). Never copy it into itself.
            failures.Add(InvalidCall, fromPath);
        } else if (S_ISDIR(info.st_mode)) {
            CopySubfolder(from, to, name, fromPath, toPath, overwrite, failures);
        } else {
            try {
                const CopyEnd source{from.Current(), name, fromPath};
                const CopyEnd target{to.Current(), name, toPath};
                if (S_ISLNK(info.st_mode))
                    CopyLink(source, target, info, overwrite);
                else if (S_ISREG(info.st_mode))
                    CopyRegularFile(source, target, overwrite, false);
                else // a device, a pipe or a socket is not copied
                    failures.Add(PathFileAccessError, fromPath);
            } catch (const PlatformError& error) {
                // A copy error is logged under the source path with its number only; the named
                // message is dropped.
                failures.Add(error.Number(), fromPath);
            }
        }
        fromPath.resize(fromLength);
        toPath.resize(toLength);
    }
}

void CopyFolderMetadata(int from, int to)
{
    struct stat info {};
    // If fstat fails, nothing is copied. Each later step ignores its own result.
    if (fstat(from, &info) != 0)
        return;
    CopyStoredFlags(from, to);
    fchmod(to, info.st_mode & 07777);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    futimens(to, times);
}

void RemoveFolderContents(FolderChain& chain, std::string& windowsPath, bool force, FailureLog& failures)
{
    struct stat self {};
    // With force, a folder missing any owner rwx bit gets all three, so its entries can be listed
    // and removed. Example: 0555 becomes 0755.
    if (force && fstat(chain.Current(), &self) == 0 && (self.st_mode & S_IRWXU) != S_IRWXU)
        fchmod(chain.Current(), (self.st_mode | S_IRWXU) & 07777);

    std::vector<std::string> names;
    if (int code = ListNames(chain.Current(), names)) {
        failures.AddErrno(code, windowsPath, PathNotFound);
        return;
    }
    const std::size_t length = windowsPath.size();
    for (const std::string& name : names) {
        windowsPath = WindowsChildPath(windowsPath, name);
        struct stat info {};
        if (fstatat(chain.Current(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) // gone already is as good as removed
                failures.AddErrno(errno, windowsPath, FileNotFound);
        } else if (S_ISDIR(info.st_mode)) {
            int code = chain.Enter(name.c_str());
            // With force, an EACCES on entering is retried once, after adding owner rwx to that
            // subfolder.
            if (code == EACCES && force && fchmodat(chain.Current(), name.c_str(), (info.st_mode | S_IRWXU) & 07777, 0) == 0)
                code = chain.Enter(name.c_str());
            if (code != 0) {
                failures.AddErrno(code, windowsPath, PathNotFound);
            } else {
                // The count is saved so that a failure reported further down can be told apart
                // from one at this folder.
                const std::size_t failedBefore = failures.Count();
                RemoveFolderContents(chain, windowsPath, force, failures);
                // The chain leaves the subfolder before removing it, because it is removed by name
                // from its parent.
                chain.Leave();
                code = InjectedFault(FaultPoint::Remove, name);
                if (code == 0)
                    code = unlinkat(chain.Current(), name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
                // A folder left non-empty by a failure below was reported there.
                if (code != 0 && !(code == ENOTEMPTY && failures.Count() > failedBefore))
                    failures.AddErrno(code, windowsPath, PathNotFound);
            }
        } else if (!force && S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
            failures.Add(PermissionDenied, windowsPath);
        } else {
            int code = InjectedFault(FaultPoint::Remove, name);
            if (code == 0)
                code = unlinkat(chain.Current(), name.c_str(), 0) == 0 ? 0 : errno;
            // An entry that is already gone counts as removed.
            if (code != 0 && code != ENOENT)
                failures.AddErrno(code, windowsPath, FileNotFound);
        }
        windowsPath.resize(length);
    }
}

} // namespace tarnwick
