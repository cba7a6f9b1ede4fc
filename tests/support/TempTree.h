#pragma once

#include "fs/DriveTable.h"

#include <QTemporaryDir>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick::test {

// A temporary folder tree that tests build in a line or two and that is
// removed with everything below it when the test ends.
class TempTree {
public:
    TempTree();
    ~TempTree();

    // The tree's folder on disk, without a trailing "/".
    const std::string& Root() const { return m_root; }
    // The disk path of `relative` ("a/b.txt") inside the tree.
    std::string Disk(const std::string& relative) const;

    // Creates the file (and its folders) with `contents`.
    std::string CreateFile(const std::string& relative, const std::string& contents = {});
    // Creates a file of `size` bytes that holds `runs` (offset and bytes)
    // and holes everywhere else, as far as the file system keeps holes.
    std::string CreateSparseFile(const std::string& relative, std::uint64_t size,
                                 const std::vector<std::pair<std::uint64_t, std::string>>& runs);
    std::string CreateDir(const std::string& relative);
    std::string CreateLink(const std::string& relative, const std::string& target);
    std::string ReadFile(const std::string& relative) const;

    // A drive table with C: on this tree ("System") and A: not ready.
    DriveTable Drives() const;

private:
    QTemporaryDir m_dir;
    std::string m_root;
};

// Every entry below `root` by its path relative to `root`, with a file's
// contents, "<folder>" for a folder and "link to ..." for a link (not
// followed): compared before and after an operation, it shows any change.
std::map<std::string, std::string> SnapshotOf(const std::string& root);

} // namespace tarnwick::test
