#include "fs/MappedFile.h"

#include "common/PlatformError.h"
#include "fs/FolderChain.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tarnwick {

namespace {

class DiskMappedFile final : public MappedFile {
public:
    DiskMappedFile(UniqueFd fd, std::uint64_t size) : m_fd(std::move(fd)), m_size(size)
    {
        if (size == 0)
            return;
        void* at = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, m_fd.Get(), 0);
        if (at == MAP_FAILED)
            throw ErrorFromErrno(errno);
        m_data = static_cast<const char*>(at);
    }
    ~DiskMappedFile() override
    {
        if (m_data)
            munmap(const_cast<char*>(m_data), static_cast<std::size_t>(m_size));
    }

    std::string_view Bytes() const override { return {m_data ? m_data : "", static_cast<std::size_t>(m_size)}; }

    void Release(std::uint64_t offset, std::uint64_t length) const override
    {
        if (!m_data || offset >= m_size)
            return;
        // Whole pages only: a page partly outside the range may still be in use.
        const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
        const std::uint64_t start = (offset + page - 1) / page * page;
        const std::uint64_t end = std::min(offset + length, m_size) / page * page;
        if (end > start)
            madvise(const_cast<char*>(m_data) + start, static_cast<std::size_t>(end - start), MADV_DONTNEED);
    }

    void ReadsInOrder(bool inOrder) const override
    {
        if (m_data)
            madvise(const_cast<char*>(m_data), static_cast<std::size_t>(m_size),
                    inOrder ? MADV_SEQUENTIAL : MADV_NORMAL);
    }

    bool Intact() const override
    {
        struct stat info {};
        return fstat(m_fd.Get(), &info) == 0 && static_cast<std::uint64_t>(info.st_size) >= m_size;
    }

    std::uint64_t Names() const override
    {
        struct stat info {};
        return fstat(m_fd.Get(), &info) == 0 ? static_cast<std::uint64_t>(info.st_nlink) : 1;
    }

private:
    UniqueFd m_fd;
    std::uint64_t m_size;
    const char* m_data = nullptr;
};

} // namespace

std::unique_ptr<MappedFile> MapFileOnDisk(const std::string& diskPath)
{
    UniqueFd fd(open(diskPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.Valid())
        throw ErrorFromErrno(errno);
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw PlatformError(PathFileAccessError);
    return std::make_unique<DiskMappedFile>(std::move(fd), static_cast<std::uint64_t>(info.st_size));
}

} // namespace tarnwick
