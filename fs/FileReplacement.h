#pragma once

#include "fs/FileStamp.h"
#include "fs/FileSystemService.h"
#include "fs/FolderChain.h"

#include <sys/stat.h>

#include <memory>
#include <string>

namespace tarnwick {

// A new content for a file, written beside it and put in its place: the one
// way the service replaces a file's content, for text saves and for binary
// replaces alike.
//
// The new content goes to a file of its own beside the target (without a
// name where the file system allows), so until Commit the target is as it
// was, and a replacement dropped without Commit leaves nothing behind.
// Commit keeps the file's identity:
// - a file with one name is replaced in one step (a rename), the new file
//   first given the old one's extended attributes (user.* with the DOS
//   flags, security.* and the rest where the process may set them), its
//   stored flags, its owner and group where the process may set them, and
//   its permissions;
// - a file with more than one name (hard links) keeps its one inode: once
//   the new content is safely on disk beside it, it is written over the
//   file in place, room for it taken first, so every name sees it and the
//   attributes, owner and permissions stay untouched. Such a write is not
//   atomic: a crash during it leaves the file part old, part new.
//
// A replacement bound to the file its name led to (Bind) puts its content
// only there: right before the content takes the name, or is written over
// the file, the name must still lead to that very file, as it was, through
// the links it went through then and no other. The new content trades
// places with the file (renameat2's RENAME_EXCHANGE), and the file, now
// under the temporary name, is looked at once more: a file another program
// wrote to, or put at the name, in the meantime goes back under its name.
class FileReplacement {
public:
    // Follows `diskPath` through its links to the file to replace, or to the
    // place where a link that leads nowhere yet says it is to be created.
    // Refuses (75) anything but a regular file there, and (70) a file the
    // attributes report read-only or the user may not write. With
    // `durable`, the new content reaches the disk before Commit returns.
    // With `named`, the new content has a name beside the target from the
    // start (see PartialName), so that a copy cut short can be taken up again.
    // With `inPlaceWhereLocked`, a file the user may write in a folder they
    // may not write is written in place, its new content kept meanwhile in
    // the temporary folder ($TMPDIR, else /tmp or /var/tmp).
    FileReplacement(const std::string& diskPath, bool durable, bool named = false, bool inPlaceWhereLocked = false);
    // Takes up again the named new content `partialName` left beside the
    // target by an earlier replacement (see Keep): refuses (53) a name the
    // service did not give, or anything there but a regular file of this
    // user's with one name.
    static std::unique_ptr<FileReplacement> Reopen(const std::string& diskPath, const std::string& partialName);
    // Removes a new content left beside the target, when it is one.
    static void Discard(const std::string& diskPath, const std::string& partialName);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The new content's file, open for reading and writing.
    int Descriptor() const { return m_file.Get(); }
    // Puts the new content in place; checks the target again first, since
    // it may have been made read-only, or turned into something else, since
    // it was opened. A file that did not exist is created without replacing
    // one made meanwhile (58). Throws on failure, the target unchanged
    // (except for a failure part way through writing over a file with
    // several names). Either way the replacement is spent, except when
    // `inPlace` is false and the content would be written in place: then
    // nothing is done and the answer is NotYet, or when the replacement is
    // bound and the name no longer leads to its file as it was: then
    // nothing is put in place and the answer is Changed (see Found). The
    // answer is how the content was put in place, the one thing a caller
    // that maps the file may go by.
    Committed Commit(bool inPlace = true);
    // Binds the replacement to the file `file` stamps (see above); an
    // unknown stamp binds nothing.
    void Bind(const FileStamp& file) { m_bound = file; }
    // After a commit: the file as it left it; after one that answered
    // Changed: what the name leads to instead.
    const FileStamp& Found() const { return m_found; }
    // The name of the new content beside the target, or empty when it has none.
    const std::string& PartialName() const { return m_temporary; }
    // Dropped after this, the replacement leaves its named new content
    // where it is, to be taken up again with Reopen.
    void Keep() { m_keep = true; }
    // The new content was given an identity of its own (a copy's source's):
    // Commit puts it in place as it is, without the replaced file's.
    void KeepOwnIdentity() { m_ownIdentity = true; }

private:
    FileReplacement() = default;
    void OpenTarget(const std::string& diskPath);
    // Writes the new content over the file open as `old`; gives the file's
    // status once written.
    struct stat WriteInPlace(int old);
    // Where the folder may not be written: the new content's file made in
    // the temporary folder, without a name. Throws `code` when none can be made.
    void StageElsewhere(int code);
    // The check of a bound replacement before anything is put in place:
    // Changed when the name no longer leads to the file bound to.
    bool NameLeadsToBound();
    // Puts the new content in place of the bound file by trading places
    // with it, and looks at the file traded once more (see above).
    Committed TradePlaces(UniqueFd& file);
    // The same where the file system cannot trade places: the file is given
    // a second name first, looked at, replaced, and looked at again.
    Committed ReplaceKeepingAside(const struct stat& ours);
    // The new content (`ours`), back under its temporary name after the
    // file stayed, is opened again for another commit; `file` is the file
    // that stayed, for Found where the name cannot be looked at.
    Committed KeepForAnotherCommit(const struct stat& ours, const struct stat& file);
    // The content `ours` took the name: Found is the file now there.
    Committed Placed(const struct stat& ours);
    // The file the name leads to now, for Found; `fallback` where it cannot be looked at.
    FileStamp LookAgain(const FileStamp& fallback) const;
    // Found once the content is in place, `status` being the file's.
    FileStamp Left(const struct stat& status) const;

    std::string m_diskPath;
    FileStamp m_bound;
    FileStamp m_found;
    bool m_staged = false;

    UniqueFd m_folder;
    std::string m_name;
    bool m_existed = false;
    bool m_durable = false;
    bool m_keep = false;
    bool m_ownIdentity = false;
    std::string m_temporary;
    UniqueFd m_file;
};

} // namespace tarnwick
