// Copying the bytes of one open file into another: whole, or a range,
// through the kernel where the two file systems let it (clones, then
// copy_file_range), keeping holes, else by reading and writing.
#include "fs/DiskWrites.h"

#include "fs/FaultSeam.h"
#include "fs/OperationWatch.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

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

} // namespace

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

int CopyMemory::CopyWhole(int in, int out, const struct stat& source, dev_t targetDevice, std::string_view faultName,
                          std::uint64_t& copied)
{
    copied = 0;
    if (Stopped())
        return ECANCELED;
    if (int fault = InjectedFault(FaultPoint::WriteData, faultName))
        return fault;
    const DevicePair devices{source.st_dev, targetDevice};
    if (!Knows(m_noReflink, devices)) {
        if (ioctl(out, FICLONE, in) == 0) {
            // The clone takes the file as it is at that moment, whatever size
            // it was opened with.
            struct stat cloned {};
            if (fstat(out, &cloned) != 0)
                return errno;
            copied = static_cast<std::uint64_t>(cloned.st_size);
            Copied(copied);
            return 0;
        }
        if (Refused(errno))
            m_noReflink.push_back(devices);
    }
    const auto size = static_cast<std::uint64_t>(source.st_size);
    // A file whose size the system does not know (as many under /proc) is
    // read to its end.
    if (size == 0)
        return ReadAndWrite(in, out, 0, 0, UINT64_MAX, copied, faultName);
    // Most files have no holes: their blocks cover their size, and looking
    // for holes would cost two calls for nothing.
    if (static_cast<std::uint64_t>(source.st_blocks) * 512 >= size)
        return CopyData(in, out, 0, 0, size, copied, devices, faultName);
    return CopyRange(in, out, 0, 0, size, copied, faultName);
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
            if (InjectedFault(FaultPoint::SourceEnds, faultName) != 0)
                return 0;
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
        if (InjectedFault(FaultPoint::SourceEnds, faultName) != 0)
            return 0;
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

// ---- checks of a copy's source ----

int EndsAt(int in, std::uint64_t offset, std::string_view faultName)
{
    if (InjectedFault(FaultPoint::SourceEnds, faultName) != 0)
        return 0;
    char byte = 0;
    ssize_t got;
    do {
        got = pread(in, &byte, 1, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return errno;
    return got == 0 ? 0 : EOVERFLOW;
}

int CopiedAsOpened(int in, const struct stat& opened, std::uint64_t copied, std::string_view faultName)
{
    const auto size = static_cast<std::uint64_t>(opened.st_size);
    if (size != 0 && copied != size)
        return EOVERFLOW;
    if (int code = EndsAt(in, copied, faultName))
        return code;
    struct stat now {};
    if (fstat(in, &now) != 0)
        return errno;
    if (now.st_size != opened.st_size || now.st_mtim.tv_sec != opened.st_mtim.tv_sec
        || now.st_mtim.tv_nsec != opened.st_mtim.tv_nsec)
        return EOVERFLOW;
    return 0;
}

} // namespace tarnwick
