/*
 * Builds and compares stamps of the file a POSIX path leads to. StampOnDisk follows the name's
 * symbolic links one at a time with lstat, recording each resolved target in Links. It then fills
 * the stamp from the final file's own status through StampStatus and adds the identity of the
 * folder holding it. ChangeBetween ranks how a later stamp differs from an earlier one: new links
 * first, then absence, another folder, another file, then size or time. IsStamped checks a fresh
 * status against a stamp.
 */
#include "fs/FileStamp.h"

#include "common/PlatformError.h"
#include "fs/FaultSeam.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace tarnwick {

namespace {

std::chrono::system_clock::time_point TimeOf(const struct timespec& time)
{
    using namespace std::chrono;
    // duration_cast truncates toward the clock's tick, so on a clock coarser than nanoseconds two
    // times differing below one tick compare equal.
    return system_clock::time_point(duration_cast<system_clock::duration>(seconds(time.tv_sec) + nanoseconds(time.tv_nsec)));
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For example, "/a" gives "/", "d/a" gives "d", and a bare "a" gives ".".
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

void StampStatus(FileStamp& stamp, const struct stat& info)
{
    stamp.Known = true;
    stamp.Size = static_cast<std::uint64_t>(info.st_size);
    stamp.Time = TimeOf(info.st_mtim);
    stamp.Device = info.st_dev;
    stamp.Inode = info.st_ino;
}

bool IsStamped(const FileStamp& stamp, const struct stat& info)
{
    FileStamp now;
    StampStatus(now, info);
    // Device and inode both zero mean a stamp without identity, as the default StampOf gives; then
    // only size and time decide. A status that is not a regular file never matches.
    const bool identified = stamp.Device != 0 || stamp.Inode != 0;
    return S_ISREG(info.st_mode) && now.Size == stamp.Size && now.Time == stamp.Time
        && (!identified || (now.Device == stamp.Device && now.Inode == stamp.Inode));
}

FileChange ChangeBetween(const FileStamp& was, const FileStamp& now)
{
    if (!was.Known)
        return FileChange::None;
    // A stamp without the file's identity (a service that cannot tell it)
    // knows nothing of links and folders either: its size and time alone.
    const bool identified = was.Device != 0 || was.Inode != 0;
    // Checked before Known, so a new link that leads nowhere reports Moved rather than Gone.
    if (identified && !NewLinkTarget(was, now).empty())
        return FileChange::Moved;
    if (!now.Known)
        return FileChange::Gone;
    const bool folderKnown = was.FolderDevice != 0 || was.FolderInode != 0;
    // Only a stamp that recorded its folder can report a move into another folder.
    if (folderKnown && (now.FolderDevice != was.FolderDevice || now.FolderInode != was.FolderInode))
        return FileChange::Moved;
    if (identified && (now.Device != was.Device || now.Inode != was.Inode))
        return FileChange::Replaced;
    if (now.Size != was.Size || now.Time != was.Time)
        return FileChange::Changed;
    return FileChange::None;
}

std::string NewLinkTarget(const FileStamp& was, const FileStamp& now)
{
    // Compares links hop by hop: was [A], now [A, B] returns B; was [A, B], now [A] returns empty,
    // since a dropped link is no new target.
    for (std::size_t hop = 0; hop < now.Links.size(); ++hop)
        if (hop >= was.Links.size() || now.Links[hop] != was.Links[hop])
            return now.Links[hop];
    return {};
}

FileStamp StampOnDisk(const std::string& diskPath)
{
    FileStamp stamp;
    if (const int fault = InjectedFault(FaultPoint::Look, diskPath))
        throw ErrorFromErrno(fault);
    // The loop makes 41 lstat calls at most, so up to 40 links can be followed before the final
    // file; a 41st link ends in ELOOP.
    constexpr int MaxLinks = 40;
    std::string path = diskPath;
    for (int hop = 0; hop <= MaxLinks; ++hop) {
        struct stat own {};
        if (lstat(path.c_str(), &own) != 0) {
            // Nothing there, or a link that leads nowhere: no file, its links said.
            if (errno == ENOENT || errno == ENOTDIR)
                return stamp;
            throw ErrorFromErrno(errno);
        }
        if (S_ISLNK(own.st_mode)) {
            std::string target(PATH_MAX, '\0');
            const ssize_t length = readlink(path.c_str(), target.data(), target.size());
            if (length < 0)
                throw ErrorFromErrno(errno);
            // readlink does not terminate the text, so the string is cut to the length it reports.
            target.resize(static_cast<std::size_t>(length));
            // A relative target resolves against the link's own folder: link "/d/x" to "y" becomes
            // "/d/y".
            path = !target.empty() && target.front() == '/' ? target : FolderOf(path) + "/" + target;
            stamp.Links.push_back(path);
            continue;
        }
        // A folder at the name gives an unknown stamp, as no file.
        if (S_ISDIR(own.st_mode))
            return stamp;
        struct stat folder {};
        // stat follows links here, so the folder's identity is that of the folder actually
        // reached.
        if (stat(FolderOf(path).c_str(), &folder) != 0)
            throw ErrorFromErrno(errno, PathNotFound);
        StampStatus(stamp, own);
        stamp.FolderDevice = folder.st_dev;
        stamp.FolderInode = folder.st_ino;
        return stamp;
    }
    throw ErrorFromErrno(ELOOP);
}

} // namespace tarnwick
