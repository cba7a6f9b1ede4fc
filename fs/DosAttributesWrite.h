#pragma once

#include "fs/DosAttributes.h"
#include "fs/FolderChain.h"

#include <string>
#include <string_view>

namespace tarnwick {

// Writing the DOS flags where the reading side finds them: the FAT ioctl,
// NTFS's system.ntfs_attrib, or user.DOSATTRIB in its plain text form.

// Gives the copy open as `to` the stored flags of the file open as `from`, as
// far as the copy's file system can keep them; a copy never fails for them.
void CopyStoredFlags(int from, int to);

// Sets read-only, hidden, system and archive of the file at `diskPath` (whose
// name on disk is `diskName`) to those in `attributes`; other bits are
// ignored. Read-only is the owner's write permission; the other three go to
// the file system's flag store. On failure nothing is changed and the
// PlatformError names `windowsPath`. With `expected`, a file at `diskPath`
// (followed through a link) that is not that one fails with 53, unchanged.
void SetFileAttributes(const std::string& diskPath, std::string_view diskName, int attributes,
                       const std::string& windowsPath, const FileId* expected = nullptr);

} // namespace tarnwick
