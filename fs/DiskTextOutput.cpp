// The text output of files on disk: written beside the file, put in its
// place on Commit.
#include "common/PlatformError.h"
#include "fs/DiskWrites.h"
#include "fs/FileReplacement.h"
#include "fs/LocalFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace tarnwick {

namespace {

// Writes the new text beside the file and puts it in place on Commit; a
// failure or an abandoned output leaves the old file untouched. Saving
// through a link writes the file it points to and keeps the link; the file
// keeps its identity (see FileReplacement).
class DiskTextOutput final : public TextOutput {
public:
    explicit DiskTextOutput(const std::string& path)
        : m_replacement(std::make_unique<FileReplacement>(path, true))
    {
    }

    void Write(const std::string& text) override { WriteBytes(text.data(), text.size()); }

    void WriteBytes(const char* data, std::size_t size) override
    {
        if (!m_replacement)
            throw PlatformError(BadFileName);
        if (int code = WriteAll(m_replacement->Descriptor(), data, size, m_written)) {
            m_replacement.reset();
            throw ErrorFromErrno(code);
        }
        m_written += static_cast<off_t>(size);
    }

    // Zeros are skipped over; the file is given its full length at Commit.
    void WriteZeros(std::uint64_t count) override
    {
        if (!m_replacement)
            throw PlatformError(BadFileName);
        m_written += static_cast<off_t>(count);
    }

    void Commit() override { CommitTelling(true); }

    Committed CommitTelling(bool inPlace) override
    {
        if (!m_replacement)
            throw PlatformError(BadFileName);
        // Zeros skipped at the end still count in the file's length.
        struct stat info {};
        if (fstat(m_replacement->Descriptor(), &info) != 0
            || (info.st_size < m_written && ftruncate(m_replacement->Descriptor(), m_written) != 0)) {
            const int code = errno;
            m_replacement.reset();
            throw ErrorFromErrno(code);
        }
        std::unique_ptr<FileReplacement> replacement = std::move(m_replacement);
        const Committed how = replacement->Commit(inPlace);
        if (how == Committed::NotYet)
            m_replacement = std::move(replacement);
        return how;
    }

private:
    std::unique_ptr<FileReplacement> m_replacement;
    off_t m_written = 0;
};

} // namespace

std::unique_ptr<TextOutput> OpenTextOutputOnDisk(const std::string& diskPath)
{
    return std::make_unique<DiskTextOutput>(diskPath);
}

} // namespace tarnwick
