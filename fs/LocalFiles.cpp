#include "fs/LocalFiles.h"

#include "common/PlatformError.h"
#include "fs/DiskWrites.h"
#include "fs/DosAttributes.h"
#include "fs/DosAttributesWrite.h"
#include "fs/FaultSeam.h"
#include "fs/FileIdentity.h"
#include "fs/FileReplacement.h"
#include "fs/FolderChain.h"
#include "fs/MappedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace tarnwick {

UniqueFd OpenRegular(const std::string& diskPath, int flags, mode_t mode)
{
    if (int fault = InjectedFault(FaultPoint::Look, diskPath))
        throw ErrorFromErrno(fault);
    UniqueFd fd(open(diskPath.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode));
    if (!fd.Valid())
        throw ErrorFromErrno(errno);
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw PlatformError(PathFileAccessError);
    fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

namespace {

constexpr std::size_t WindowSize = 64 * 1024;

void ThrowIfFailed(int code)
{
    if (code != 0)
        throw ErrorFromErrno(code);
}

// Binary access with one read window and one pending write run, so that
// byte-at-a-time callers cost a memory access, not a system call.
class DiskBinaryFile final : public BinaryFile {
public:
    // `diskPath` names the file for the reads a test may make fail: whole
    // for a read of a file to be shown, by its name in its folder for the
    // fault seam's reads of a copy's source.
    DiskBinaryFile(UniqueFd fd, std::string diskPath)
        : m_own(std::move(fd))
        , m_fd(m_own.Get())
        , m_diskPath(std::move(diskPath))
        , m_faultName(m_diskPath.substr(m_diskPath.rfind('/') + 1))
    {
        m_opened = fstat(m_fd, &m_openedAs) == 0;
    }

    // A new content written beside a file, which Close puts in its place;
    // dropped without Close, the new content goes and the file stays.
    explicit DiskBinaryFile(std::unique_ptr<FileReplacement> replacement)
        : m_fd(replacement->Descriptor())
        , m_replacement(std::move(replacement))
    {
    }

    ~DiskBinaryFile() override
    {
        if (m_replacement)
            return;
        try {
            Close();
        } catch (const PlatformError&) {
        }
    }

    std::string PartialName() const override { return m_replacement ? m_replacement->PartialName() : std::string(); }
    void KeepPartial() override
    {
        if (!m_replacement)
            return;
        Flush();
        m_replacement->Keep();
    }

    void GiveIdentityTo(BinaryFile& target) override
    {
        auto* disk = dynamic_cast<DiskBinaryFile*>(&target);
        CheckOpen();
        if (!disk || !disk->m_replacement || disk->m_fd < 0)
            return;
        disk->Flush();
        struct stat info {};
        struct stat made {};
        if (fstat(m_fd, &info) != 0 || fstat(disk->m_fd, &made) != 0)
            throw ErrorFromErrno(errno);
        const int to = disk->m_fd;
        // The owner first: a change of owner clears set-user-ID bits and
        // capabilities; the times last, once nothing else changes the file.
        if (made.st_uid != info.st_uid || made.st_gid != info.st_gid)
            CopyOwnerAsRoot(to, info);
        CopyExtendedAttributes(m_fd, to);
        fchmod(to, info.st_mode & 07777);
        CopyStoredFlags(m_fd, to);
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        futimens(to, times);
        disk->m_replacement->KeepOwnIdentity();
    }

    bool ChangedSinceOpened() override
    {
        CheckOpen();
        struct stat now {};
        if (!m_opened || fstat(m_fd, &now) != 0)
            return false;
        return now.st_size != m_openedAs.st_size || now.st_mtim.tv_sec != m_openedAs.st_mtim.tv_sec
               || now.st_mtim.tv_nsec != m_openedAs.st_mtim.tv_nsec;
    }

    void SetLength(std::uint64_t length) override
    {
        CheckOpen();
        Flush();
        m_window.clear();
        if (ftruncate(m_fd, static_cast<off_t>(length)) != 0)
            throw ErrorFromErrno(errno);
    }

    void Sync() override
    {
        CheckOpen();
        Flush();
        if (fdatasync(m_fd) != 0)
            throw ErrorFromErrno(errno);
    }

    std::size_t Read(std::uint64_t position, std::uint8_t* buffer, std::size_t count) override
    {
        CheckOpen();
        if (position == 0)
            throw PlatformError(BadFileName);
        Flush();
        std::size_t done = 0;
        std::uint64_t offset = position - 1;
        // A read of a window or more past what the window holds goes straight
        // into the caller's buffer: one system call, no second copy.
        if (count >= WindowSize && !InWindow(offset))
            return ReadDirect(offset, buffer, count);
        while (done < count) {
            if (!InWindow(offset) && !Fill(offset))
                break;
            const std::size_t at = static_cast<std::size_t>(offset - m_windowStart);
            const std::size_t take = std::min(count - done, m_window.size() - at);
            std::memcpy(buffer + done, m_window.data() + at, take);
            done += take;
            offset += take;
        }
        if (done < count)
            m_eof = true;
        return done;
    }

    bool ReadByte(std::uint64_t position, std::uint8_t& byte) override
    {
        const std::uint64_t offset = position - 1;
        if (position != 0 && m_pending.empty() && InWindow(offset)) {
            byte = m_window[static_cast<std::size_t>(offset - m_windowStart)];
            return true;
        }
        return Read(position, &byte, 1) == 1;
    }

    void Write(std::uint64_t position, const std::uint8_t* buffer, std::size_t count) override
    {
        CheckOpen();
        if (position == 0)
            throw PlatformError(BadFileName);
        const std::uint64_t offset = position - 1;
        if (!m_pending.empty() && offset != m_pendingStart + m_pending.size())
            Flush();
        // A write of a window or more goes straight to the file after what
        // is pending, without being gathered first.
        if (count >= WindowSize) {
            Flush();
            m_window.clear();
            ThrowIfFailed(WriteAll(m_fd, reinterpret_cast<const char*>(buffer), count, static_cast<off_t>(offset)));
            return;
        }
        if (m_pending.empty())
            m_pendingStart = offset;
        m_pending.insert(m_pending.end(), buffer, buffer + count);
        // Keep the read window honest about bytes written over it.
        m_window.clear();
        if (m_pending.size() >= WindowSize)
            Flush();
    }

    void WriteByte(std::uint64_t position, std::uint8_t byte) override { Write(position, &byte, 1); }

    bool Eof() const override { return m_eof; }

    int Descriptor() const { return m_fd; }

    std::size_t CopyTo(BinaryFile& target, std::uint64_t position, std::size_t count) override
    {
        auto* disk = dynamic_cast<DiskBinaryFile*>(&target);
        if (!disk || disk == this)
            return BinaryFile::CopyTo(target, position, count);
        CheckOpen();
        disk->CheckOpen();
        if (position == 0)
            throw PlatformError(BadFileName);
        Flush();
        disk->Flush();
        disk->m_window.clear();
        // Inside the system where it can, holes kept; what the target's file
        // system refused once is not asked again for the next run.
        std::uint64_t done = 0;
        ThrowIfFailed(disk->m_memory.CopyRange(m_fd, disk->m_fd, position - 1, position - 1, count, done, m_faultName));
        if (done < count)
            m_eof = true;
        return static_cast<std::size_t>(done);
    }

    std::uint64_t Length() override
    {
        CheckOpen();
        Flush();
        struct stat info {};
        if (fstat(m_fd, &info) != 0)
            throw ErrorFromErrno(errno);
        return static_cast<std::uint64_t>(info.st_size);
    }

    void Close() override
    {
        if (m_fd < 0)
            return;
        std::unique_ptr<FileReplacement> replacement = std::move(m_replacement);
        try {
            Flush();
        } catch (...) {
            m_fd = -1;
            m_own.Reset();
            throw;
        }
        m_fd = -1;
        if (replacement) {
            replacement->Commit();
            return;
        }
        if (close(m_own.Release()) != 0 && errno != EINTR)
            throw ErrorFromErrno(errno);
    }

private:
    // The file as it was opened, for ChangedSinceOpened.
    struct stat m_openedAs {};
    bool m_opened = false;

    void CheckOpen() const
    {
        if (m_fd < 0)
            throw PlatformError(BadFileName);
    }

    bool InWindow(std::uint64_t offset) const
    {
        return offset >= m_windowStart && offset < m_windowStart + m_window.size();
    }

    // How many of `count` bytes from `offset` a read may ask for: those
    // before a block a test made unreadable; none, with its errno, at it.
    std::size_t Readable(std::uint64_t offset, std::size_t count) const
    {
        const ReadFault fault = m_diskPath.empty() ? ReadFault{} : InjectedReadFault(m_diskPath, offset, count);
        if (fault.Code == 0)
            return count;
        if (fault.At == offset)
            throw ErrorFromErrno(fault.Code);
        return static_cast<std::size_t>(fault.At - offset);
    }

    std::size_t ReadDirect(std::uint64_t offset, std::uint8_t* buffer, std::size_t count)
    {
        std::size_t done = 0;
        while (done < count) {
            if (InjectedFault(FaultPoint::SourceEnds, m_faultName) != 0)
                break;
            const std::size_t want = Readable(offset + done, count - done);
            const ssize_t got = pread(m_fd, buffer + done, want, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw ErrorFromErrno(errno);
            if (got == 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        if (done < count)
            m_eof = true;
        return done;
    }

    // Reads the window that starts at `offset`; false at the real end of the file.
    bool Fill(std::uint64_t offset)
    {
        if (InjectedFault(FaultPoint::SourceEnds, m_faultName) != 0) {
            m_window.clear();
            return false;
        }
        const std::size_t want = Readable(offset, WindowSize);
        m_window.resize(want);
        ssize_t got;
        do {
            got = pread(m_fd, m_window.data(), want, static_cast<off_t>(offset));
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            m_window.clear();
            throw ErrorFromErrno(errno);
        }
        m_window.resize(static_cast<std::size_t>(got));
        m_windowStart = offset;
        return got > 0;
    }

    void Flush()
    {
        if (m_pending.empty())
            return;
        std::vector<std::uint8_t> pending;
        pending.swap(m_pending);
        const auto end = static_cast<off_t>(m_pendingStart + pending.size());
        // Zeros written past the end of the file make it longer without
        // taking room: a hole, as a copy of a sparse file's tail needs.
        struct stat info {};
        if (std::all_of(pending.begin(), pending.end(), [](std::uint8_t byte) { return byte == 0; })
            && fstat(m_fd, &info) == 0 && static_cast<off_t>(m_pendingStart) >= info.st_size) {
            if (ftruncate(m_fd, end) != 0)
                throw ErrorFromErrno(errno);
            return;
        }
        ThrowIfFailed(WriteAll(m_fd, reinterpret_cast<const char*>(pending.data()), pending.size(),
                               static_cast<off_t>(m_pendingStart)));
    }

    UniqueFd m_own;
    int m_fd;
    std::string m_diskPath;
    std::string m_faultName;
    std::unique_ptr<FileReplacement> m_replacement;
    CopyMemory m_memory;
    bool m_eof = false;
    std::vector<std::uint8_t> m_window;
    std::uint64_t m_windowStart = 0;
    std::vector<std::uint8_t> m_pending;
    std::uint64_t m_pendingStart = 0;
};

} // namespace

std::unique_ptr<BinaryFile> OpenBinaryOnDisk(const std::string& diskPath, BinaryAccess access)
{
    if (access == BinaryAccess::Read)
        return std::make_unique<DiskBinaryFile>(OpenRegular(diskPath, O_RDONLY), diskPath);
    // As a text save, into a new file beside the one named that Close puts
    // in its place; a copy need not wait for the disk, as cp does not.
    if (access == BinaryAccess::Replace || access == BinaryAccess::ReplaceResumable)
        return std::make_unique<DiskBinaryFile>(
            std::make_unique<FileReplacement>(diskPath, false, access == BinaryAccess::ReplaceResumable));
    // Opened without truncating, so a file the attributes report read-only
    // is refused untouched, even where root could write it; emptied after.
    auto file = std::make_unique<DiskBinaryFile>(OpenRegular(diskPath, O_RDWR | O_CREAT), diskPath);
    if (ReportsReadOnly(file->Descriptor()))
        throw PlatformError(PermissionDenied);
    if (access == BinaryAccess::WriteNew && ftruncate(file->Descriptor(), 0) != 0)
        throw ErrorFromErrno(errno);
    return file;
}


std::unique_ptr<BinaryFile> ResumeReplaceOnDisk(const std::string& diskPath, const std::string& partialName)
{
    return std::make_unique<DiskBinaryFile>(FileReplacement::Reopen(diskPath, partialName));
}

} // namespace tarnwick
