#pragma once

#include "fs/DiskWrites.h"
#include "fs/DosAttributes.h"
#include "fs/FolderChain.h"
#include "fs/ReplaceableFiles.h"

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

namespace tarnwick {

class OperationWatch;

// Copying single entries safely: a copy is written beside its destination
// and put in place when complete, and a rename never replaces anything.

// One end of a copy: a folder open on disk, an entry's name in it, and the
// entry's Windows path for messages.
struct CopyEnd {
    int Folder = -1;
    std::string DiskName;
    std::string WindowsPath;
};

// What the files of one copy operation share: what the destination's file
// system refused (asked once, not for every file) and one buffer, and, in a
// folder copy, the files already copied with more than one name, so that
// their other names become names of the same copy, as the source has them.
class CopySession {
public:
    CopyMemory Memory;

    // Reports the copy's progress to `watch`, which may stop it (see
    // OperationWatch); none by default.
    void Watch(OperationWatch* watch)
    {
        m_watch = watch;
        Memory.Watch(watch);
    }
    OperationWatch* Watcher() const { return m_watch; }

    // With `files` given, a copy with overwrite set replaces only a file
    // that is one of them (by identity); anything else in its way is a
    // clash (58). All by default.
    void LimitReplacing(const ReplaceableFiles* files) { m_replaceable = files; }
    bool LimitsReplacing() const { return m_replaceable != nullptr; }
    // Whether the entry `name` of the folder open as `folder`, found there
    // as `existing` (not followed), may be replaced.
    bool MayReplace(int folder, const std::string& name, const struct stat& existing) const
    {
        return !m_replaceable || m_replaceable->Holds(folder, name.c_str(), existing);
    }

    // Keeps hard links below the folder open as `top`, the copy's top folder.
    void KeepLinksBelow(UniqueFd top) { m_top = std::move(top); }
    // The walk's place in the copy: the names of the folders from the top.
    void EnterFolder(const std::string& name) { m_folders.push_back(name); }
    void LeaveFolder() { m_folders.pop_back(); }

    // Makes `to` another name of the copy already made of the source file
    // `source`; false (nothing changed) when there is none or it cannot be
    // linked, and the file is copied instead.
    bool LinkToCopy(const struct stat& source, const CopyEnd& to, bool exists);
    // Notes that the file `source` was copied to the file `copy` at `to`.
    void NoteCopy(const struct stat& source, const struct stat& copy, const CopyEnd& to);
    bool KeepsLinks() const { return m_top.Valid(); }

    // Whether the stored flags of a file open as `from` (on `fromDevice`)
    // travel with its extended attributes to `to`: both volumes keep them
    // as user.DOSATTRIB. Asked once per volume.
    bool FlagsTravelAsAttributes(int from, dev_t fromDevice, int to, dev_t toDevice);

private:
    FlagStore StoreOf(int fd, dev_t device);

    struct FirstCopy {
        std::string Path; // from the top, "/"-separated
        FileId Id;
    };
    UniqueFd m_top;
    std::vector<std::string> m_folders;
    std::map<FileId, FirstCopy> m_copies;
    std::map<dev_t, FlagStore> m_stores;
    OperationWatch* m_watch = nullptr;
    const ReplaceableFiles* m_replaceable = nullptr;
};

// Copies a regular file. The copy is written to a temporary file beside the
// destination and put in place, so a failure leaves an existing destination
// as it was and nothing else behind. Holes stay holes; modified time,
// permissions, extended attributes, stored flags and, for root, owner and
// group go with it. A source that gives fewer or more bytes than it had
// when it was opened fails the copy (62, see CopiedAsOpened), which leaves
// nothing. Refuses (5) when the destination is the source itself,
// however reached; an existing folder there, or any existing entry when
// `overwrite` is false or the session may not replace it, is a clash (58),
// also when it comes while the copy runs. A pipe, socket or device given as
// the source is refused (75, see SpecialFileError). `followSource`: a link
// given as the source is copied as the file it points to.
void CopyRegularFile(const CopyEnd& from, const CopyEnd& to, bool overwrite, bool followSource, CopySession& session);

// Copies a symbolic link as a link, with the same target; never follows it.
// What it may replace is as for CopyRegularFile, by `session` when given.
void CopyLink(const CopyEnd& from, const CopyEnd& to, const struct stat& info, bool overwrite,
              const CopySession* session = nullptr);

} // namespace tarnwick
