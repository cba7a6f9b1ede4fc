#include "fs/FileReplacement.h"

#include "common/PlatformError.h"
#include "fs/DiskWrites.h"
#include "fs/DosAttributes.h"
#include "fs/DosAttributesWrite.h"
#include "fs/FaultSeam.h"
#include "fs/FileIdentity.h"
#include "fs/FileStamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace tarnwick {

namespace {

// Where a save lands: a folder and the name of the file in it.
struct SaveTarget {
    std::string Folder;
    std::string Name;
};

// Follows `path` through its links to the file a save writes. A link whose
// file does not exist yet leads to where that file is to be created, so the
// save creates it and the link stays; that file's folder must exist (76).
SaveTarget ResolveSaveTarget(std::string path)
{
    constexpr int MaxLinks = 40;
    for (int hop = 0; hop < MaxLinks; ++hop) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved)) {
            const std::string full = resolved;
            const std::size_t slash = full.rfind('/');
            return SaveTarget{slash == 0 ? "/" : full.substr(0, slash), full.substr(slash + 1)};
        }
        if (errno != ENOENT)
            throw ErrorFromErrno(errno);
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
        const std::string name = path.substr(slash + 1);
        struct stat own {};
        if (lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
            std::string target(PATH_MAX, '\0');
            const ssize_t length = readlink(path.c_str(), target.data(), target.size());
            if (length < 0)
                throw ErrorFromErrno(errno);
            target.resize(static_cast<std::size_t>(length));
            path = !target.empty() && target.front() == '/' ? target : folder + "/" + target;
            continue;
        }
        if (!realpath(folder.c_str(), resolved))
            throw ErrorFromErrno(errno, PathNotFound);
        if (name.empty() || name == "." || name == "..")
            throw PlatformError(PathFileAccessError);
        return SaveTarget{resolved, name};
    }
    throw ErrorFromErrno(ELOOP);
}

// Refuses to replace what is at `name` in the folder open as `folder`: 75 for
// anything but a regular file, 70 for a file the attributes report read-only
// (root included) or one the user may not write.
void CheckReplaceable(int folder, const std::string& name)
{
    struct stat existing {};
    if (fstatat(folder, name.c_str(), &existing, 0) != 0)
        return;
    if (!S_ISREG(existing.st_mode))
        throw PlatformError(PathFileAccessError);
    if (faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0 || ReportsReadOnlyAt(folder, name.c_str()))
        throw PlatformError(PermissionDenied);
}

mode_t CurrentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

void FileReplacement::OpenTarget(const std::string& diskPath)
{
    m_diskPath = diskPath;
    const SaveTarget target = ResolveSaveTarget(diskPath);
    m_name = target.Name;
    m_folder.Reset(open(target.Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_folder.Valid())
        throw ErrorFromErrno(errno, PathNotFound);
    CheckReplaceable(m_folder.Get(), m_name);
    struct stat existing {};
    m_existed = fstatat(m_folder.Get(), m_name.c_str(), &existing, 0) == 0;
}

FileReplacement::FileReplacement(const std::string& diskPath, bool durable, bool named, bool inPlaceWhereLocked)
    : m_durable(durable)
{
    OpenTarget(diskPath);
    struct stat existing {};
    const bool existed = fstatat(m_folder.Get(), m_name.c_str(), &existing, 0) == 0;
    m_file.Reset(CreateTemporary(m_folder.Get(), m_temporary, S_IRUSR | S_IWUSR, m_name, named));
    if (!m_file.Valid()) {
        // A folder the user may not write: a file they may write there is
        // written in place, from a content kept elsewhere meanwhile.
        const int code = errno;
        if (!inPlaceWhereLocked || named || !existed || !S_ISREG(existing.st_mode) || (code != EACCES && code != EPERM))
            throw ErrorFromErrno(code);
        StageElsewhere(code);
    }
    // Until Commit gives it the old file's identity, a new file has the
    // permissions a new file gets.
    fchmod(m_file.Get(), (existed ? existing.st_mode : 0666 & ~CurrentUmask()) & 07777);
}

std::unique_ptr<FileReplacement> FileReplacement::Reopen(const std::string& diskPath, const std::string& partialName)
{
    if (!IsTemporaryName(partialName))
        throw PlatformError(FileNotFound);
    std::unique_ptr<FileReplacement> replacement(new FileReplacement);
    replacement->OpenTarget(diskPath);
    replacement->m_file.Reset(openat(replacement->m_folder.Get(), partialName.c_str(),
                                     O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // A link or a folder of that name is not a partial copy either.
    if (!replacement->m_file.Valid())
        throw errno == ELOOP || errno == EISDIR ? PlatformError(FileNotFound) : ErrorFromErrno(errno, FileNotFound);
    // Only a file this program could have left there: a regular file of
    // this user's, with no other name that a write to it would reach.
    struct stat info {};
    if (fstat(replacement->m_file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1
        || info.st_uid != geteuid())
        throw PlatformError(FileNotFound);
    replacement->m_temporary = partialName;
    return replacement;
}

void FileReplacement::Discard(const std::string& diskPath, const std::string& partialName)
{
    if (!IsTemporaryName(partialName))
        return;
    const SaveTarget target = ResolveSaveTarget(diskPath);
    UniqueFd folder(open(target.Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (folder.Valid() && fstatat(folder.Get(), partialName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == geteuid())
        unlinkat(folder.Get(), partialName.c_str(), 0);
}

FileReplacement::~FileReplacement()
{
    if (!m_temporary.empty() && !m_keep)
        unlinkat(m_folder.Get(), m_temporary.c_str(), 0);
}

Committed FileReplacement::Commit(bool mayWriteInPlace)
{
    if (!m_file.Valid())
        throw PlatformError(BadFileName);
    // Whatever happens, the replacement is spent: its file is closed here,
    // and a name it has goes with the replacement unless it was put in place.
    UniqueFd file = std::move(m_file);

    // Bound, nothing is written unless the name still leads to the file as
    // it was; the content stays for another commit.
    if (m_bound.Known && !NameLeadsToBound()) {
        m_file = std::move(file);
        return Committed::Changed;
    }
    CheckReplaceable(m_folder.Get(), m_name);
    UniqueFd old(openat(m_folder.Get(), m_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const bool there = old.Valid() || errno != ENOENT;
    struct stat info {};
    const bool regular = old.Valid() && fstat(old.Get(), &info) == 0 && S_ISREG(info.st_mode);
    if (m_bound.Known && there && !(regular && IsStamped(m_bound, info))) {
        // Changed since the look, or the name was found through links
        // that since led elsewhere: looked at afresh.
        FileStamp now = m_bound;
        if (regular)
            StampStatus(now, info);
        m_found = LookAgain(now);
        if (ChangeBetween(m_bound, m_found) == FileChange::None)
            throw PlatformError(PathFileAccessError, "Another program moved the file during the save");
        m_file = std::move(file);
        return Committed::Changed;
    }
    // Written over the file when it has other names, when the new file
    // cannot take its owner and group (a user saving a file of another user
    // that they may write), or when its folder takes no new file.
    const bool inPlace = m_staged
                         || (regular && !m_ownIdentity
                             && (info.st_nlink > 1 || InjectedFault(FaultPoint::ChangeOwner, m_name) != 0
                                 || !KeepIdentity(old.Get(), file.Get(), info)));
    if (inPlace && !mayWriteInPlace) {
        // Not spent: the caller commits again once it may.
        m_file = std::move(file);
        return Committed::NotYet;
    }
    if (inPlace && !regular)
        throw PlatformError(PermissionDenied);
    if ((m_durable || inPlace) && fsync(file.Get()) != 0)
        throw ErrorFromErrno(errno);
    if (inPlace) {
        // Bound, the file is looked at once more right before it is written.
        struct stat now {};
        if (m_bound.Known && (fstat(old.Get(), &now) != 0 || !IsStamped(m_bound, now))) {
            FileStamp changed = m_bound;
            StampStatus(changed, now);
            m_found = LookAgain(changed);
            m_file = std::move(file);
            return Committed::Changed;
        }
        m_file = std::move(file);
        const struct stat written = WriteInPlace(old.Get());
        m_file.Reset();
        // The new content has done its work; a named one goes now.
        if (!m_temporary.empty())
            unlinkat(m_folder.Get(), m_temporary.c_str(), 0);
        m_temporary.clear();
        m_found = Left(written);
        return Committed::WrittenInPlace;
    }
    if (regular && !m_ownIdentity)
        CopyStoredFlags(old.Get(), file.Get());
    old.Reset();
    if (m_bound.Known && regular)
        return TradePlaces(file);
    struct stat ours {};
    if (fstat(file.Get(), &ours) != 0)
        throw ErrorFromErrno(errno);
    // Bound to a file that is gone, the content takes the free name and
    // replaces nothing that came meanwhile.
    if (int code = PutInPlace(file, m_folder.Get(), m_temporary, m_name, m_existed && !m_bound.Known))
        throw code == EEXIST ? PlatformError(FileAlreadyExists) : ErrorFromErrno(code);
    return Placed(ours);
}

struct stat FileReplacement::WriteInPlace(int old)
{
    struct stat before {};
    struct stat now {};
    struct stat content {};
    UniqueFd target(openat(m_folder.Get(), m_name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!target.Valid())
        throw ErrorFromErrno(errno);
    // The file opened for writing must be the one looked at.
    if (fstat(old, &before) != 0 || fstat(target.Get(), &now) != 0 || !(IdOf(before) == IdOf(now))
        || fstat(m_file.Get(), &content) != 0)
        throw PlatformError(PathFileAccessError);
    const auto size = static_cast<std::uint64_t>(content.st_size);
    // Room for the whole content first, so that a full disk fails before a
    // byte of the file has changed.
    if (content.st_size > now.st_size && fallocate(target.Get(), 0, 0, content.st_size) != 0
        && errno != EOPNOTSUPP && errno != ENOSYS)
        throw ErrorFromErrno(errno);
    CopyMemory memory;
    std::uint64_t done = 0;
    if (int code = memory.CopyRange(m_file.Get(), target.Get(), 0, 0, size, done))
        throw ErrorFromErrno(code);
    if (done != size)
        throw PlatformError(PathFileAccessError);
    if (ftruncate(target.Get(), content.st_size) != 0)
        throw ErrorFromErrno(errno);
    if (m_durable && fsync(target.Get()) != 0)
        throw ErrorFromErrno(errno);
    struct stat written {};
    if (fstat(target.Get(), &written) != 0 || close(target.Release()) != 0)
        throw ErrorFromErrno(errno);
    return written;
}

} // namespace tarnwick
