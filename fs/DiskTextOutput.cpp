// The text output of files on disk: written beside the file, put in its
// place on Commit.
#include "common/PlatformError.h"
#include "fs/DiskWrites.h"
#include "fs/FileReplacement.h"
#include "fs/FileStamp.h"
#include "fs/LocalFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

namespace tarnwick {

namespace {

// Writes the new text beside the file and puts it in place on Commit; a
// failure or an abandoned output leaves the old file untouched. Saving
// through a link writes the file it points to and keeps the link; the file
// keeps its identity (see FileReplacement). The file is looked at first
// when the output is written to, looked through or committed, on whatever
// thread does that. A file the user may write in a folder they may not is
// written in place.
class DiskTextOutput final : public TextOutput {
public:
    explicit DiskTextOutput(std::string path) : m_path(std::move(path)) {}

    void Write(const std::string& text) override { WriteBytes(text.data(), text.size()); }

    void WriteBytes(const char* data, std::size_t size) override
    {
        FileReplacement& replacement = Replacement();
        if (int code = WriteAll(replacement.Descriptor(), data, size, m_written)) {
            m_spent = true;
            m_replacement.reset();
            throw ErrorFromErrno(code);
        }
        m_written += static_cast<off_t>(size);
    }

    // Zeros are skipped over; the file is given its full length at Commit.
    void WriteZeros(std::uint64_t count) override
    {
        Replacement();
        m_written += static_cast<off_t>(count);
    }

    void Commit() override
    {
        if (CommitTelling(true) == Committed::Changed)
            throw PlatformError(PathFileAccessError, "Another program changed the file since it was read");
    }

    Committed CommitTelling(bool inPlace) override
    {
        FileReplacement& replacement = Replacement();
        // Zeros skipped at the end still count in the file's length.
        struct stat info {};
        if (fstat(replacement.Descriptor(), &info) != 0
            || (info.st_size < m_written && ftruncate(replacement.Descriptor(), m_written) != 0)) {
            const int code = errno;
            m_spent = true;
            m_replacement.reset();
            throw ErrorFromErrno(code);
        }
        std::unique_ptr<FileReplacement> held = std::move(m_replacement);
        m_spent = true;
        const Committed how = held->Commit(inPlace);
        m_found = held->Found();
        if (how == Committed::NotYet || how == Committed::Changed) {
            m_replacement = std::move(held);
            m_spent = false;
        }
        return how;
    }

    void BindTo(const FileStamp& file) override
    {
        m_bound = file;
        if (m_replacement)
            m_replacement->Bind(file);
    }

    FileStamp Look() override { return StampOnDisk(m_path); }

    FileStamp Found() const override { return m_found; }

private:
    // The replacement, made on first use; a spent one fails (52).
    FileReplacement& Replacement()
    {
        if (!m_replacement) {
            if (m_spent)
                throw PlatformError(BadFileName);
            m_spent = true;
            m_replacement = std::make_unique<FileReplacement>(m_path, true, false, true);
            m_replacement->Bind(m_bound);
            m_spent = false;
        }
        return *m_replacement;
    }

    std::string m_path;
    std::unique_ptr<FileReplacement> m_replacement;
    bool m_spent = false;
    off_t m_written = 0;
    FileStamp m_bound;
    FileStamp m_found;
};

} // namespace

std::unique_ptr<TextOutput> OpenTextOutputOnDisk(const std::string& diskPath)
{
    return std::make_unique<DiskTextOutput>(diskPath);
}

} // namespace tarnwick
