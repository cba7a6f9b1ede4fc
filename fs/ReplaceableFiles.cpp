/*
 * Records the device, inode, kind and birth time of entries the user agreed to replace, and later
 * tells whether an entry met during a copy is still one of them. Holds matches device and inode
 * through the map, then kind, then, when the agreed entry had a birth time, reads the entry again
 * by name to compare it.
 */
#include "fs/ReplaceableFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tarnwick {

namespace {

using Entry = FileSystemService::FileIdentities::Entry;

bool ReadEntry(int folder, const char* name, Entry& entry)
{
    // statx is asked for the birth time, but a file system may not give it; stx_mask tells which
    // fields it gave, and the born fields are set only when it did.
    struct statx info {};
    if (statx(folder, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &info) != 0)
        return false;
    entry.Device = static_cast<std::uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor));
    entry.Inode = info.stx_ino;
    entry.Kind = info.stx_mode & S_IFMT;
    entry.BirthKnown = (info.stx_mask & STATX_BTIME) != 0;
    if (entry.BirthKnown) {
        entry.BornSeconds = info.stx_btime.tv_sec;
        entry.BornNanoseconds = info.stx_btime.tv_nsec;
    }
    return true;
}

} // namespace

bool EntryIdentityAt(const char* diskPath, Entry& entry)
{
    return ReadEntry(AT_FDCWD, diskPath, entry);
}

ReplaceableFiles::ReplaceableFiles(const FileSystemService::FileIdentities& files)
{
    // Keyed by device and inode; emplace keeps the first entry of any repeated pair.
    for (const Entry& entry : files.Entries)
        m_files.emplace(FileId{static_cast<dev_t>(entry.Device), static_cast<ino_t>(entry.Inode)}, entry);
}

bool ReplaceableFiles::Holds(int folder, const char* name, const struct stat& existing) const
{
    const auto found = m_files.find(IdOf(existing));
    if (found == m_files.end())
        return false;
    const Entry& agreed = found->second;
    if ((existing.st_mode & S_IFMT) != agreed.Kind)
        return false;
    // With no agreed birth time, device, inode and kind are all there is to match.
    if (!agreed.BirthKnown)
        return true;
    // Looked at again for its birth, which a plain stat does not give: it
    // must still be the entry found, and made when the agreed one was.
    Entry now;
    if (!ReadEntry(folder, name, now) || now.Device != agreed.Device || now.Inode != agreed.Inode
        || now.Kind != agreed.Kind)
        return false;
    return now.BirthKnown && now.BornSeconds == agreed.BornSeconds && now.BornNanoseconds == agreed.BornNanoseconds;
}

} // namespace tarnwick
