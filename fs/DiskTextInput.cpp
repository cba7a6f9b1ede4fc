/*
 * Reads a disk file line by line, in 64 KiB blocks, through a descriptor opened by
 * OpenTextInputOnDisk. Eof and ReadLine both pull in new blocks through Refill, which retries
 * reads interrupted by EINTR and throws on any other error. After Close, every call sees end of
 * file.
 */
#include "common/PlatformError.h"
#include "fs/FolderChain.h"
#include "fs/LocalFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tarnwick {

namespace {

constexpr std::size_t BlockSize = 64 * 1024;

// Reads lines ending in LF, CR LF or a lone CR.
class DiskTextInput final : public TextInput {
public:
    explicit DiskTextInput(UniqueFd fd) : m_fd(std::move(fd)) {}
    ~DiskTextInput() override { Close(); }

    bool Eof() override
    {
        if (!m_fd.Valid())
            return true;
        // Eof may read a block, so it can throw on a read error.
        return m_at >= m_buffer.size() && !Refill();
    }

    std::string ReadLine() override
    {
        if (Eof())
            throw PlatformError(62, "Input past end of file");
        std::string line;
        while (true) {
            // A last line with no line end is returned as it stands once the file ends.
            if (m_at >= m_buffer.size() && !Refill())
                return line;
            const char* begin = m_buffer.data() + m_at;
            const char* end = m_buffer.data() + m_buffer.size();
            const char* stop = std::find_if(begin, end, [](char c) { return c == '\n' || c == '\r'; });
            line.append(begin, stop);
            m_at += static_cast<std::size_t>(stop - begin);
            // No line end is in this block, so the line continues in the next one; a line may span
            // many blocks.
            if (stop == end)
                continue;
            const char ending = *stop;
            ++m_at;
            // A CR LF pair split across two blocks still counts as one ending: Refill resets m_at
            // to 0, so the check looks at the new block's first byte.
            if (ending == '\r' && (m_at < m_buffer.size() || Refill()) && m_buffer[m_at] == '\n')
                ++m_at;
            return line;
        }
    }

    void Close() override { m_fd.Reset(); }

private:
    bool Refill()
    {
        if (!m_fd.Valid())
            return false;
        m_buffer.resize(BlockSize);
        ssize_t got;
        do {
            got = read(m_fd.Get(), m_buffer.data(), BlockSize);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            // On failure the buffer is emptied, so later calls do not return old data.
            m_buffer.clear();
            m_at = 0;
            throw ErrorFromErrno(errno);
        }
        m_buffer.resize(static_cast<std::size_t>(got));
        m_at = 0;
        // A read of zero bytes means end of file and leaves the buffer empty.
        return got > 0;
    }

    UniqueFd m_fd;
    std::string m_buffer;
    std::size_t m_at = 0;
};

} // namespace

std::unique_ptr<TextInput> OpenTextInputOnDisk(const std::string& diskPath)
{
    return std::make_unique<DiskTextInput>(OpenRegular(diskPath, O_RDONLY));
}

} // namespace tarnwick
