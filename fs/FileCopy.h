#pragma once

#include <sys/stat.h>

#include <string>

namespace tarnwick {

// Copying and renaming single entries safely: a copy is written beside its
// destination and renamed into place, and a rename never replaces anything.

// A fresh name for a temporary entry beside a file that it is to replace; at
// most a few dozen bytes, whatever that file's name.
std::string TemporaryName();

// Renames without ever replacing an existing entry (renameat2 with
// RENAME_NOREPLACE; on file systems without the flag, a hard link and an
// unlink, or a check and a rename). A new name that reaches the same file
// (a change of letter case on a volume that ignores case) goes through a
// temporary name. Returns 0 or an errno (EEXIST for a clash).
int RenameNoReplace(int folder, const char* from, const char* to);

// One end of a copy: a folder open on disk, an entry's name in it, and the
// entry's Windows path for messages.
struct CopyEnd {
    int Folder = -1;
    std::string DiskName;
    std::string WindowsPath;
};

// Copies a regular file. The copy is written to a temporary file beside the
// destination and renamed into place, so a failure leaves an existing
// destination as it was and nothing else behind. Modified time, permissions
// and stored flags go with it. Refuses (5) when the destination is the source
// itself, however reached; an existing folder there, or any existing entry
// when `overwrite` is false, is a clash (58). `followSource`: a link given
// as the source is copied as the file it points to.
void CopyRegularFile(const CopyEnd& from, const CopyEnd& to, bool overwrite, bool followSource);

// Copies a symbolic link as a link, with the same target; never follows it.
void CopyLink(const CopyEnd& from, const CopyEnd& to, const struct stat& info, bool overwrite);

} // namespace tarnwick
