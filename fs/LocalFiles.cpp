#include "fs/LocalFiles.h"

#include "common/PlatformError.h"
#include "fs/DosAttributes.h"
#include "fs/FileCopy.h"
#include "fs/FolderChain.h"
#include "fs/LocalFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace tarnwick {

namespace {

constexpr std::size_t WindowSize = 64 * 1024;

// Opens a regular file; anything else (a pipe, a device) is refused so that a
// byte-by-byte reader can never block on it or read forever.
int OpenRegular(const std::string& diskPath, int flags, mode_t mode = 0666)
{
    const int fd = open(diskPath.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0)
        throw ErrorFromErrno(errno);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        throw PlatformError(PathFileAccessError);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void WriteAll(int fd, const char* data, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t written = pwrite(fd, data, size, offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw ErrorFromErrno(errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
}

void CheckReplaceable(int folder, const std::string& name);

// Opens a new file under a free temporary name in `folder`, for writing
// beside a file that it is to replace; `name` receives the name taken.
int OpenTemporary(int folder, mode_t mode, std::string& name)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = TemporaryName();
        const int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fchmod(fd, mode);
            return fd;
        }
        if (errno != EEXIST)
            throw ErrorFromErrno(errno);
    }
    throw PlatformError(PathFileAccessError);
}

mode_t CurrentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Binary access with one read window and one pending write run, so that
// byte-at-a-time callers cost a memory access, not a system call.
class DiskBinaryFile final : public BinaryFile {
public:
    explicit DiskBinaryFile(int fd) : m_fd(fd) {}

    // A file written under a temporary name in `folder`, which Close renames
    // to `name`; dropped without Close, the temporary file goes.
    DiskBinaryFile(int fd, UniqueFd folder, std::string temporary, std::string name)
        : m_fd(fd)
        , m_folder(std::move(folder))
        , m_temporary(std::move(temporary))
        , m_name(std::move(name))
    {
    }

    ~DiskBinaryFile() override
    {
        if (m_folder.Valid()) {
            if (m_fd >= 0) {
                close(m_fd);
                unlinkat(m_folder.Get(), m_temporary.c_str(), 0);
            }
            return;
        }
        try {
            Close();
        } catch (const PlatformError&) {
        }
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
            WriteAll(m_fd, reinterpret_cast<const char*>(buffer), count, static_cast<off_t>(offset));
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
        loff_t from = static_cast<loff_t>(position - 1);
        loff_t to = from;
        std::size_t done = 0;
        while (done < count) {
            const ssize_t copied = copy_file_range(m_fd, &from, disk->m_fd, &to, count - done, 0);
            if (copied > 0) {
                done += static_cast<std::size_t>(copied);
                continue;
            }
            if (copied == 0)
                break;
            if (errno == EINTR)
                continue;
            // Between file systems or kinds of file the kernel cannot copy
            // itself: read and write the rest.
            const bool unsupported = errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS
                || errno == EBADF;
            if (!unsupported)
                throw ErrorFromErrno(errno);
            return done + BinaryFile::CopyTo(target, position + done, count - done);
        }
        if (done < count)
            m_eof = true;
        return done;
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
        try {
            Flush();
        } catch (...) {
            close(m_fd);
            m_fd = -1;
            if (m_folder.Valid())
                unlinkat(m_folder.Get(), m_temporary.c_str(), 0);
            throw;
        }
        const int result = close(m_fd);
        m_fd = -1;
        if (result != 0 && errno != EINTR)
            throw ErrorFromErrno(errno);
        if (m_folder.Valid())
            PutInPlace();
    }

private:
    void CheckOpen() const
    {
        if (m_fd < 0)
            throw PlatformError(BadFileName);
    }

    bool InWindow(std::uint64_t offset) const
    {
        return offset >= m_windowStart && offset < m_windowStart + m_window.size();
    }

    std::size_t ReadDirect(std::uint64_t offset, std::uint8_t* buffer, std::size_t count)
    {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t got = pread(m_fd, buffer + done, count - done, static_cast<off_t>(offset + done));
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
        m_window.resize(WindowSize);
        ssize_t got;
        do {
            got = pread(m_fd, m_window.data(), WindowSize, static_cast<off_t>(offset));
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
        WriteAll(m_fd, reinterpret_cast<const char*>(pending.data()), pending.size(),
                 static_cast<off_t>(m_pendingStart));
    }

    // Looked at again before the rename: the file named may have been made
    // read-only, or turned into something else, since the copy began.
    void PutInPlace()
    {
        try {
            CheckReplaceable(m_folder.Get(), m_name);
        } catch (...) {
            unlinkat(m_folder.Get(), m_temporary.c_str(), 0);
            throw;
        }
        if (renameat(m_folder.Get(), m_temporary.c_str(), m_folder.Get(), m_name.c_str()) != 0) {
            const int code = errno;
            unlinkat(m_folder.Get(), m_temporary.c_str(), 0);
            throw ErrorFromErrno(code);
        }
    }

    int m_fd;
    UniqueFd m_folder;
    std::string m_temporary;
    std::string m_name;
    bool m_eof = false;
    std::vector<std::uint8_t> m_window;
    std::uint64_t m_windowStart = 0;
    std::vector<std::uint8_t> m_pending;
    std::uint64_t m_pendingStart = 0;
};

// Reads lines ending in LF, CR LF or a lone CR.
class DiskTextInput final : public TextInput {
public:
    explicit DiskTextInput(int fd) : m_fd(fd) {}
    ~DiskTextInput() override { Close(); }

    bool Eof() override
    {
        if (m_fd < 0)
            return true;
        return m_at >= m_buffer.size() && !Refill();
    }

    std::string ReadLine() override
    {
        if (Eof())
            throw PlatformError(62, "Input past end of file");
        std::string line;
        while (true) {
            if (m_at >= m_buffer.size() && !Refill())
                return line;
            const char* begin = m_buffer.data() + m_at;
            const char* end = m_buffer.data() + m_buffer.size();
            const char* stop = std::find_if(begin, end, [](char c) { return c == '\n' || c == '\r'; });
            line.append(begin, stop);
            m_at += static_cast<std::size_t>(stop - begin);
            if (stop == end)
                continue;
            const char ending = *stop;
            ++m_at;
            if (ending == '\r' && (m_at < m_buffer.size() || Refill()) && m_buffer[m_at] == '\n')
                ++m_at;
            return line;
        }
    }

    void Close() override
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

private:
    bool Refill()
    {
        if (m_fd < 0)
            return false;
        m_buffer.resize(WindowSize);
        ssize_t got;
        do {
            got = read(m_fd, m_buffer.data(), WindowSize);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            m_buffer.clear();
            m_at = 0;
            throw ErrorFromErrno(errno);
        }
        m_buffer.resize(static_cast<std::size_t>(got));
        m_at = 0;
        return got > 0;
    }

    int m_fd;
    std::string m_buffer;
    std::size_t m_at = 0;
};

// Where a save lands: a folder and the name of the file in it.
struct SaveTarget {
    std::string Folder;
    std::string Name;
};

// Follows `path` through its links to the file a save writes. A link whose
// file does not exist yet leads to where that file is to be created, so the
// save creates it and the link stays; that file's folder must exist (76).
SaveTarget ResolveSaveTarget(std::string path)
{
    constexpr int MaxLinks = 40;
    for (int hop = 0; hop < MaxLinks; ++hop) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved)) {
            const std::string full = resolved;
            const std::size_t slash = full.rfind('/');
            return SaveTarget{slash == 0 ? "/" : full.substr(0, slash), full.substr(slash + 1)};
        }
        if (errno != ENOENT)
            throw ErrorFromErrno(errno);
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
        const std::string name = path.substr(slash + 1);
        struct stat own {};
        if (lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
            std::string target(PATH_MAX, '\0');
            const ssize_t length = readlink(path.c_str(), target.data(), target.size());
            if (length < 0)
                throw ErrorFromErrno(errno);
            target.resize(static_cast<std::size_t>(length));
            path = !target.empty() && target.front() == '/' ? target : folder + "/" + target;
            continue;
        }
        if (!realpath(folder.c_str(), resolved))
            throw ErrorFromErrno(errno, PathNotFound);
        if (name.empty() || name == "." || name == "..")
            throw PlatformError(PathFileAccessError);
        return SaveTarget{resolved, name};
    }
    throw ErrorFromErrno(ELOOP);
}

// Refuses to replace what is at `name` in the folder open as `folder`: 75 for
// anything but a regular file, 70 for a file the attributes report read-only
// (root included) or one the user may not write.
void CheckReplaceable(int folder, const std::string& name)
{
    struct stat existing {};
    if (fstatat(folder, name.c_str(), &existing, 0) != 0)
        return;
    if (!S_ISREG(existing.st_mode))
        throw PlatformError(PathFileAccessError);
    if (faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0 || ReportsReadOnlyAt(folder, name.c_str()))
        throw PlatformError(PermissionDenied);
}

// Writes into a temporary file beside the target and renames it into place on
// Commit; a failure or an abandoned output leaves the old file untouched.
// Saving through a link writes the file it points to and keeps the link.
class DiskTextOutput final : public TextOutput {
public:
    explicit DiskTextOutput(const std::string& path)
    {
        const SaveTarget target = ResolveSaveTarget(path);
        m_name = target.Name;
        m_folder.Reset(open(target.Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!m_folder.Valid())
            throw ErrorFromErrno(errno, PathNotFound);

        CheckReplaceable(m_folder.Get(), m_name);
        struct stat existing {};
        mode_t mode = 0666 & ~CurrentUmask();
        m_existed = fstatat(m_folder.Get(), m_name.c_str(), &existing, 0) == 0;
        if (m_existed)
            mode = existing.st_mode & 07777;

        m_fd = OpenTemporary(m_folder.Get(), mode, m_temporary);
    }

    ~DiskTextOutput() override
    {
        if (m_fd >= 0) {
            close(m_fd);
            unlinkat(m_folder.Get(), m_temporary.c_str(), 0);
        }
    }

    void Write(const std::string& text) override
    {
        if (m_fd < 0)
            throw PlatformError(BadFileName);
        try {
            WriteAll(m_fd, text.data(), text.size(), m_written);
        } catch (...) {
            Abandon();
            throw;
        }
        m_written += static_cast<off_t>(text.size());
    }

    void Commit() override
    {
        if (m_fd < 0)
            throw PlatformError(BadFileName);
        if (fsync(m_fd) != 0 || close(m_fd) != 0) {
            const int code = errno;
            m_fd = -1;
            unlinkat(m_folder.Get(), m_temporary.c_str(), 0);
            throw ErrorFromErrno(code);
        }
        m_fd = -1;
        // Looked at again: the file may have been made read-only, or have
        // turned into something else, since the output was opened. A file
        // that did not exist is created without replacing one made meanwhile.
        int code = 0;
        try {
            CheckReplaceable(m_folder.Get(), m_name);
        } catch (...) {
            unlinkat(m_folder.Get(), m_temporary.c_str(), 0);
            throw;
        }
        if (m_existed)
            code = renameat(m_folder.Get(), m_temporary.c_str(), m_folder.Get(), m_name.c_str()) == 0 ? 0 : errno;
        else
            code = RenameNoReplace(m_folder.Get(), m_temporary.c_str(), m_name.c_str());
        if (code != 0) {
            unlinkat(m_folder.Get(), m_temporary.c_str(), 0);
            throw code == EEXIST ? PlatformError(FileAlreadyExists) : ErrorFromErrno(code);
        }
    }

private:
    void Abandon()
    {
        close(m_fd);
        m_fd = -1;
        unlinkat(m_folder.Get(), m_temporary.c_str(), 0);
    }

    UniqueFd m_folder;
    std::string m_name;
    bool m_existed = false;
    std::string m_temporary;
    int m_fd = -1;
    off_t m_written = 0;
};

} // namespace

std::unique_ptr<BinaryFile> OpenBinaryOnDisk(const std::string& diskPath, BinaryAccess access)
{
    if (access == BinaryAccess::Read)
        return std::make_unique<DiskBinaryFile>(OpenRegular(diskPath, O_RDONLY));
    if (access == BinaryAccess::Replace) {
        // As a text save: through a link to the file it points to, into a
        // temporary file beside it that Close renames into place.
        const SaveTarget target = ResolveSaveTarget(diskPath);
        UniqueFd folder(open(target.Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.Valid())
            throw ErrorFromErrno(errno, PathNotFound);
        CheckReplaceable(folder.Get(), target.Name);
        struct stat existing {};
        mode_t mode = 0666 & ~CurrentUmask();
        if (fstatat(folder.Get(), target.Name.c_str(), &existing, 0) == 0)
            mode = existing.st_mode & 07777;
        std::string temporary;
        const int fd = OpenTemporary(folder.Get(), mode, temporary);
        return std::make_unique<DiskBinaryFile>(fd, std::move(folder), std::move(temporary), target.Name);
    }
    // Opened without truncating, so a file the attributes report read-only
    // is refused untouched, even where root could write it; emptied after.
    auto file = std::make_unique<DiskBinaryFile>(OpenRegular(diskPath, O_RDWR | O_CREAT));
    if (ReportsReadOnly(file->Descriptor()))
        throw PlatformError(PermissionDenied);
    if (access == BinaryAccess::WriteNew && ftruncate(file->Descriptor(), 0) != 0)
        throw ErrorFromErrno(errno);
    return file;
}

std::unique_ptr<TextInput> OpenTextInputOnDisk(const std::string& diskPath)
{
    return std::make_unique<DiskTextInput>(OpenRegular(diskPath, O_RDONLY));
}

std::unique_ptr<TextOutput> OpenTextOutputOnDisk(const std::string& diskPath)
{
    return std::make_unique<DiskTextOutput>(diskPath);
}

// The service's file input and output map the Windows path first.

std::unique_ptr<BinaryFile> LocalFileSystem::OpenBinary(const std::string& path, BinaryAccess access)
{
    const DiskLocation location = Locate(path);
    if (location.Windows.Names.empty())
        throw PlatformError(BadFileName);
    return OpenBinaryOnDisk(location.DiskPath, access);
}

std::unique_ptr<TextInput> LocalFileSystem::OpenTextInput(const std::string& path)
{
    const DiskLocation location = Locate(path);
    if (location.Windows.Names.empty())
        throw PlatformError(BadFileName);
    return OpenTextInputOnDisk(location.DiskPath);
}

std::unique_ptr<TextOutput> LocalFileSystem::OpenTextOutput(const std::string& path)
{
    const DiskLocation location = Locate(path);
    if (location.Windows.Names.empty())
        throw PlatformError(BadFileName);
    return OpenTextOutputOnDisk(location.DiskPath);
}

} // namespace tarnwick
