/*
 * Builds throwaway folder trees for tests on top of a QTemporaryDir whose path is kept as a
 * std::string root. Each helper takes a path relative to that root and creates any missing parent
 * folders first. The destructor gives write permission back and then removes the tree itself with
 * std::filesystem. SnapshotOf turns any tree into a map from entry to content, so a test can
 * compare a tree before and after an operation.
 */
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarnwick::test {

namespace {

// Gives write permission back to everything below `path`, so that a test
// that made files read-only still leaves nothing behind.
void MakeWritable(const std::filesystem::path& path)
{
    // Errors end the walk quietly instead of throwing, since it runs from a destructor.
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(path, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Links are skipped because chmod follows them and would change their targets.
        if (!it->is_symlink())
            chmod(it->path().c_str(), 0755);
    }
}

} // namespace

// m_root is read from m_dir here, which works only because m_dir is declared before m_root.
TempTree::TempTree() : m_root(m_dir.path().toStdString())
{
    if (!m_dir.isValid())
        ADD_FAILURE() << "could not create a temporary folder";
}

TempTree::~TempTree()
{
    // The root is made writable first so the walk below can enter it.
    chmod(m_root.c_str(), 0755);
    MakeWritable(m_root);
    // QTemporaryDir cannot remove names that are not valid UTF-8; this can.
    std::error_code error;
    std::filesystem::remove_all(m_root, error);
}

std::string TempTree::Disk(const std::string& relative) const
{
    // An empty relative path gives the root itself, with no trailing slash.
    return relative.empty() ? m_root : m_root + "/" + relative;
}

std::string TempTree::CreateFile(const std::string& relative, const std::string& contents)
{
    const std::filesystem::path path = Disk(relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << contents;
    return path.string();
}

std::string TempTree::CreateSparseFile(const std::string& relative, std::uint64_t size,
                                       const std::vector<std::pair<std::uint64_t, std::string>>& runs)
{
    // CreateFile makes an empty file and its folders first, because opening with in|out needs a
    // file that already exists.
    const std::string path = CreateFile(relative);
    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    for (const auto& [offset, bytes] : runs) {
        // Seeking past the end leaves a gap, which reads back as zeros and may be kept as a hole.
        out.seekp(static_cast<std::streamoff>(offset));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    out.close();
    // resize_file sets the final length: it grows the file with a hole after the last run, or cuts
    // off a run that reaches past size. Size 4096 with a single run at offset 100 gives a
    // 4096-byte file.
    std::filesystem::resize_file(path, size);
    return path;
}

std::string TempTree::CreateDir(const std::string& relative)
{
    std::filesystem::create_directories(Disk(relative));
    return Disk(relative);
}

std::string TempTree::CreateLink(const std::string& relative, const std::string& target)
{
    const std::filesystem::path path = Disk(relative);
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::create_symlink(target, path);
    return path.string();
}

std::string TempTree::ReadFile(const std::string& relative) const
{
    std::ifstream in(Disk(relative), std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

DriveTable TempTree::Drives() const
{
    // A: has no root and is marked unmounted, so it acts as a drive that is not ready.
    DriveEntry floppy;
    floppy.Letter = 'A';
    floppy.Mounted = false;
    DriveEntry system;
    system.Letter = 'C';
    system.Root = m_root;
    system.Label = "System";
    return {floppy, system};
}

std::map<std::string, std::string> SnapshotOf(const std::string& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    // Unlike the destructor's walk, this iterator throws on error, so an unreadable tree fails the
    // test.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        // The link check comes before is_directory because is_directory follows links, and a link
        // to a folder would otherwise be recorded as a folder.
        if (entry.is_symlink()) {
            entries[relative] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            entries[relative] = "<folder>";
        } else if (!entry.is_regular_file()) {
            // A pipe would block a read: its kind alone.
            entries[relative] = "<special>";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream contents;
            contents << in.rdbuf();
            entries[relative] = contents.str();
        }
    }
    return entries;
}

} // namespace tarnwick::test
