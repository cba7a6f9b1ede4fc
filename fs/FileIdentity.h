#pragma once

#include <sys/stat.h>

namespace tarnwick {

// What makes a file the same file to its user beyond its bytes: its extended
// attributes (tags, download origins, security labels, access lists) and its
// owner and group. Each step is as far as the file systems and the process's
// rights allow; none fails a copy or a save.

// Copies the extended attributes of the file or folder open as `from` onto
// the one open as `to`: every user.* attribute, and the security.*,
// trusted.* and system.posix_acl_* ones where the process may set them. An
// attribute either side cannot keep is skipped.
void CopyExtendedAttributes(int from, int to);

// Gives the copy open as `to` (or, with `name`, the entry `name` of the
// folder open as `to`, not followed) the owner and group in `info`, when
// the program runs as root; otherwise the copy stays the user's own.
void CopyOwnerAsRoot(int to, const struct stat& info, const char* name = nullptr);

// Gives the new content of a saved file, open as `to`, the identity of the
// file it replaces (open as `from`, described by `info`): its extended
// attributes, its owner and group as far as the process may set them, and
// its permissions. Ownership goes first, since a change of owner clears
// set-user-ID bits and file capabilities. Returns false when the owner or
// the group could not be given: the new content then cannot stand in for
// the file, and the caller writes it over the file instead.
bool KeepIdentity(int from, int to, const struct stat& info);

} // namespace tarnwick
