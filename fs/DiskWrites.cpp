#include "fs/DiskWrites.h"

#include "fs/FaultSeam.h"
#include "fs/FolderChain.h"
#include "fs/OperationWatch.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>

namespace tarnwick {

namespace {

constexpr std::size_t BufferSize = std::size_t{1} << 20;
// The most one copy_file_range call is asked for, so a stop between calls
// of a caller's own loop is never far off.
constexpr std::uint64_t KernelChunk = std::uint64_t{1} << 30;

// Errors that say a file system (or this pair of them) cannot do the
// operation at all, as opposed to a failure of this one call.
bool Refused(int code)
{
    return code == EXDEV || code == EINVAL || code == EOPNOTSUPP || code == ENOSYS || code == ENOTTY
        || code == EBADF || code == EPERM || code == ETXTBSY;
}

// Gives the anonymous file open as `fd` the name `name` in `folder`; never
// replaces anything. Returns 0 or an errno.
int LinkAnonymous(int fd, int folder, const char* name)
{
    // Directly where the kernel lets the process that made the file name
    // it (Linux 6.10 and later, or with the capability), else through /proc,
    // which needs no privilege. Remembered, so a refusal costs one call once.
    static std::atomic<bool> emptyPathRefused{false};
    if (!emptyPathRefused.load(std::memory_order_relaxed)) {
        if (linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT && errno != EPERM && errno != EINVAL)
            return errno;
        emptyPathRefused.store(true, std::memory_order_relaxed);
    }
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, self, folder, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Makes `length` bytes at `offset` of `out` read as zeros, freeing their
// blocks where the file system can punch holes; else writes zeros.
int Zero(int out, std::uint64_t offset, std::uint64_t length, char* buffer)
{
    if (length == 0)
        return 0;
    if (fallocate(out, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                  static_cast<off_t>(length))
        == 0)
        return 0;
    std::memset(buffer, 0, BufferSize);
    while (length > 0) {
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(length, BufferSize));
        if (int code = WriteAll(out, buffer, part, static_cast<off_t>(offset)))
            return code;
        offset += part;
        length -= part;
    }
    return 0;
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

int WriteAll(int fd, const char* data, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t written = pwrite(fd, data, size, offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    return 0;
}

std::string TemporaryName()
{
    // One generator per thread: copies run on the window's thread and on
    // threads of their own at once.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char name[40];
    std::snprintf(name, sizeof name, ".tarnwick-%016llx.tmp", static_cast<unsigned long long>(generator()));
    return name;
}

bool IsTemporaryName(std::string_view name)
{
    constexpr std::string_view Head = ".tarnwick-";
    constexpr std::string_view Tail = ".tmp";
    constexpr std::size_t Digits = 16;
    if (name.size() != Head.size() + Digits + Tail.size() || name.substr(0, Head.size()) != Head
        || name.substr(Head.size() + Digits) != Tail)
        return false;
    const std::string_view digits = name.substr(Head.size(), Digits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// ---- CopyMemory ----

CopyMemory::CopyMemory() = default;
CopyMemory::~CopyMemory() = default;

bool CopyMemory::Knows(const std::vector<DevicePair>& list, const DevicePair& devices)
{
    return std::find(list.begin(), list.end(), devices) != list.end();
}

bool CopyMemory::Stopped() const
{
    return m_watch && m_watch->Cancelled();
}

void CopyMemory::Copied(std::uint64_t bytes)
{
    if (m_watch)
        m_watch->AddBytes(bytes);
}

int CopyMemory::CopyWhole(int in, int out, const struct stat& source, dev_t targetDevice, std::string_view faultName)
{
    if (Stopped())
        return ECANCELED;
    if (int fault = InjectedFault(FaultPoint::WriteData, faultName))
        return fault;
    const DevicePair devices{source.st_dev, targetDevice};
    if (!Knows(m_noReflink, devices)) {
        if (ioctl(out, FICLONE, in) == 0) {
            Copied(static_cast<std::uint64_t>(source.st_size));
            return 0;
        }
        if (Refused(errno))
            m_noReflink.push_back(devices);
    }
    const auto size = static_cast<std::uint64_t>(source.st_size);
    std::uint64_t done = 0;
    // A file whose size the system does not know (as many under /proc) is
    // read to its end.
    if (size == 0)
        return ReadAndWrite(in, out, 0, 0, UINT64_MAX, done, faultName);
    // Most files have no holes: their blocks cover their size, and looking
    // for holes would cost two calls for nothing.
    if (static_cast<std::uint64_t>(source.st_blocks) * 512 >= size)
        return CopyData(in, out, 0, 0, size, done, devices, faultName);
    return CopyRange(in, out, 0, 0, size, done, faultName);
}

int CopyMemory::CopyRange(int in, int out, std::uint64_t from, std::uint64_t to, std::uint64_t count,
                          std::uint64_t& done, std::string_view faultName)
{
    done = 0;
    struct stat source {};
    struct stat target {};
    if (fstat(in, &source) != 0 || fstat(out, &target) != 0)
        return errno;
    const DevicePair devices{source.st_dev, target.st_dev};
    const auto sourceSize = static_cast<std::uint64_t>(source.st_size);
    const bool maybeSparse = S_ISREG(source.st_mode) && static_cast<std::uint64_t>(source.st_blocks) * 512 < sourceSize;
    if (!maybeSparse)
        return CopyData(in, out, from, to, count, done, devices, faultName);
    if (from >= sourceSize)
        return 0;
    const std::uint64_t end = from + std::min(count, sourceSize - from);
    // Bytes of `out` at or past its end read as zeros already.
    auto targetEnd = static_cast<std::uint64_t>(target.st_size);
    std::uint64_t at = from;
    while (at < end) {
        off_t data = lseek(in, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0)
            data = errno == ENXIO ? static_cast<off_t>(end) : static_cast<off_t>(at);
        const std::uint64_t dataAt = std::min(static_cast<std::uint64_t>(data), end);
        // The hole before the data: nothing to write past the end of `out`.
        const std::uint64_t holeStart = to + (at - from);
        const std::uint64_t holeEnd = to + (dataAt - from);
        if (holeStart < targetEnd) {
            if (!m_buffer)
                m_buffer.reset(new char[BufferSize]);
            if (int code = Zero(out, holeStart, std::min(holeEnd, targetEnd) - holeStart, m_buffer.get()))
                return code;
        }
        Copied(dataAt - at); // the hole counts as copied
        done = dataAt - from;
        if (dataAt >= end)
            break;
        off_t hole = lseek(in, static_cast<off_t>(dataAt), SEEK_HOLE);
        const std::uint64_t dataEnd = hole < 0 ? end : std::min(static_cast<std::uint64_t>(hole), end);
        std::uint64_t copied = 0;
        const int code = CopyData(in, out, dataAt, to + (dataAt - from), dataEnd - dataAt, copied, devices, faultName);
        done += copied;
        if (code != 0 || copied < dataEnd - dataAt)
            return code;
        targetEnd = std::max(targetEnd, to + (dataEnd - from));
        at = dataEnd;
    }
    // A range that ends in a hole still reaches its end.
    if (to + done > targetEnd && ftruncate(out, static_cast<off_t>(to + done)) != 0)
        return errno;
    return 0;
}

int CopyMemory::CopyData(int in, int out, std::uint64_t from, std::uint64_t to, std::uint64_t count,
                         std::uint64_t& done, const DevicePair& devices, std::string_view faultName)
{
    done = 0;
    // Watched, the kernel copies a block at a time, so a stop is never far off.
    const std::uint64_t chunk = m_watch ? BufferSize : KernelChunk;
    if (!Knows(m_noKernelCopy, devices)) {
        while (done < count) {
            if (Stopped())
                return ECANCELED;
            auto inAt = static_cast<loff_t>(from + done);
            auto outAt = static_cast<loff_t>(to + done);
            const ssize_t copied = copy_file_range(in, &inAt, out, &outAt,
                                                   static_cast<std::size_t>(std::min(count - done, chunk)), 0);
            if (copied > 0) {
                done += static_cast<std::uint64_t>(copied);
                Copied(static_cast<std::uint64_t>(copied));
                if (int fault = InjectedFault(FaultPoint::WriteData, faultName))
                    return fault;
                continue;
            }
            if (copied == 0)
                return 0; // the end of `in`
            if (errno == EINTR)
                continue;
            if (!Refused(errno))
                return errno;
            m_noKernelCopy.push_back(devices);
            break;
        }
        if (done >= count)
            return 0;
    }
    std::uint64_t rest = 0;
    const int code = ReadAndWrite(in, out, from + done, to + done, count - done, rest, faultName);
    done += rest;
    return code;
}

int CopyMemory::ReadAndWrite(int in, int out, std::uint64_t from, std::uint64_t to, std::uint64_t count,
                             std::uint64_t& done, std::string_view faultName)
{
    done = 0;
    if (!m_buffer)
        m_buffer.reset(new char[BufferSize]);
    posix_fadvise(in, static_cast<off_t>(from), 0, POSIX_FADV_SEQUENTIAL);
    while (done < count) {
        if (Stopped())
            return ECANCELED;
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, BufferSize));
        const ssize_t got = pread(in, m_buffer.get(), want, static_cast<off_t>(from + done));
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (int fault = InjectedFault(FaultPoint::WriteData, faultName))
            return fault;
        if (int code = WriteAll(out, m_buffer.get(), static_cast<std::size_t>(got), static_cast<off_t>(to + done)))
            return code;
        done += static_cast<std::uint64_t>(got);
        Copied(static_cast<std::uint64_t>(got));
    }
    return 0;
}

// ---- creating and placing ----

int CreateTemporary(int folder, std::string& temporary, mode_t mode, std::string_view forName, bool named)
{
    if (int fault = InjectedFault(FaultPoint::CreateCopy, forName)) {
        errno = fault;
        return -1;
    }
    temporary.clear();
    if (named) {
        errno = EOPNOTSUPP;
    } else if (int fault = InjectedFault(FaultPoint::AnonymousFile, forName)) {
        errno = fault;
    } else {
        const int anonymous = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (anonymous >= 0)
            return anonymous;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return -1;
    int fd = -1;
    const int code = WithTemporaryName(temporary, [&](const char* name) {
        fd = openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        return fd >= 0 ? 0 : errno;
    });
    errno = code;
    return code == 0 ? fd : -1;
}

int PutInPlace(UniqueFd& file, int folder, std::string& temporary, const std::string& name, bool replace)
{
    if (int fault = InjectedFault(FaultPoint::PutInPlace, name))
        return fault;
    if (temporary.empty()) {
        // Most copies go to a name that is free: linked there directly, the
        // file appears whole in one step and can replace nothing.
        int code = LinkAnonymous(file.Get(), folder, name.c_str());
        if (code == 0) {
            if (close(file.Release()) == 0)
                return 0;
            code = errno;
            unlinkat(folder, name.c_str(), 0);
            return code;
        }
        if (code != EEXIST || !replace)
            return code;
        const int fd = file.Get();
        if (int named = WithTemporaryName(temporary, [&](const char* n) { return LinkAnonymous(fd, folder, n); }))
            return named;
    }
    if (file.Valid() && close(file.Release()) != 0)
        return errno;
    const int code = replace ? (renameat(folder, temporary.c_str(), folder, name.c_str()) == 0 ? 0 : errno)
                             : RenameNoReplace(folder, temporary.c_str(), name.c_str());
    if (code == 0)
        temporary.clear();
    return code;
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
    std::string temporary;
    if (int step = WithTemporaryName(temporary, [&](const char* name) { return RenameOnce(folder, from, name); }))
        return step;
    if (int step = RenameOnce(folder, temporary.c_str(), to)) {
        RenameOnce(folder, temporary.c_str(), from);
        return step;
    }
    return 0;
}

TemporaryGuard::~TemporaryGuard()
{
    if (m_name && !m_name->empty())
        unlinkat(m_folder, m_name->c_str(), 0);
}

} // namespace tarnwick
