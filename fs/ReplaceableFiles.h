#pragma once

#include "fs/FileSystemService.h"
#include "fs/FolderChain.h"

#include <sys/stat.h>

#include <map>

namespace tarnwick {

// The identity of the entry at `diskPath`, not followed, as a question about
// replacing it saw it; false when nothing is there.
bool EntryIdentityAt(const char* diskPath, FileSystemService::FileIdentities::Entry& entry);

// The files a copy may replace, each as it was when the user agreed to
// replace it (see FileSystemService::LimitReplacing). An entry is one of
// them only when it is the same entry (device and inode), of the same kind,
// made when it was: an inode number freed by a removal is soon given again
// to whatever is made in its place, a link among them.
class ReplaceableFiles {
public:
    explicit ReplaceableFiles(const FileSystemService::FileIdentities& files);

    // Whether the entry `name` of the folder open as `folder`, found there
    // as `existing` (not followed), is one of them.
    bool Holds(int folder, const char* name, const struct stat& existing) const;

private:
    std::map<FileId, FileSystemService::FileIdentities::Entry> m_files;
};

} // namespace tarnwick
