// A replacement bound to the file its name led to: the look before the
// content is put in place, the trade of places with the file and the look
// after it, the same where the file system cannot trade places, and the
// content kept outside a folder the user may not write.
#include "fs/FileReplacement.h"

#include "common/PlatformError.h"
#include "fs/DiskWrites.h"
#include "fs/FaultSeam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tarnwick {

namespace {

// A failure that leaves another program's file under a temporary name
// beside the user's, where the user finds it.
PlatformError KeptBeside(const std::string& kept, const std::string& why)
{
    return PlatformError(PathFileAccessError, "Another program changed the file during the save; " + why +
                                                  ", so its file is kept beside it as " + kept);
}

} // namespace

bool FileReplacement::NameLeadsToBound()
{
    m_found = StampOnDisk(m_diskPath);
    const FileChange change = ChangeBetween(m_bound, m_found);
    // A file that is gone is written anew, replacing nothing.
    return change == FileChange::None || change == FileChange::Gone;
}

FileStamp FileReplacement::LookAgain(const FileStamp& fallback) const
{
    try {
        return StampOnDisk(m_diskPath);
    } catch (const PlatformError&) {
        return fallback;
    }
}

Committed FileReplacement::Placed(const struct stat& ours)
{
    // The file as the name holds it now, while that is still the content
    // put there (a share may date it as it is closed).
    struct stat now {};
    const bool same = fstatat(m_folder.Get(), m_name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0
                      && now.st_dev == ours.st_dev && now.st_ino == ours.st_ino;
    m_found = Left(same ? now : ours);
    return Committed::Replaced;
}

FileStamp FileReplacement::Left(const struct stat& status) const
{
    // The links and the folder as bound, or, where the stamp bound to did
    // not know them, as the name leads now.
    FileStamp left = m_bound.Device != 0 || m_bound.Inode != 0 ? m_bound : LookAgain(m_bound);
    StampStatus(left, status);
    return left;
}

Committed FileReplacement::KeepForAnotherCommit(const struct stat& ours, const struct stat& file)
{
    struct stat back {};
    m_file.Reset(openat(m_folder.Get(), m_temporary.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!m_file.Valid() || fstat(m_file.Get(), &back) != 0 || back.st_dev != ours.st_dev
        || back.st_ino != ours.st_ino) {
        // Not the content any more: whatever has the temporary name stays.
        m_file.Reset();
        const std::string kept = std::move(m_temporary);
        m_temporary.clear();
        throw KeptBeside(kept, "it changed it again while the file was put back");
    }
    FileStamp stayed = m_bound;
    StampStatus(stayed, file);
    m_found = LookAgain(stayed);
    return Committed::Changed;
}

Committed FileReplacement::TradePlaces(UniqueFd& file)
{
    struct stat ours {};
    if (fstat(file.Get(), &ours) != 0)
        throw ErrorFromErrno(errno);
    // The new content needs a name to trade places with the file.
    if (m_temporary.empty())
        if (int code = NameTemporary(file.Get(), m_folder.Get(), m_temporary))
            throw ErrorFromErrno(code);
    // Some file systems report a full disk only as the file is closed.
    if (close(file.Release()) != 0)
        throw ErrorFromErrno(errno);
    if (int fault = InjectedFault(FaultPoint::PutInPlace, m_name))
        throw ErrorFromErrno(fault);
    const int folder = m_folder.Get();
    int code = InjectedFault(FaultPoint::ExchangeFlag, m_name);
    if (code == 0)
        code = renameat2(folder, m_temporary.c_str(), folder, m_name.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
    if (code == EINVAL || code == ENOSYS || code == EOPNOTSUPP)
        return ReplaceKeepingAside(ours);
    if (code == ENOENT) {
        // Removed meanwhile: the content takes the free name, replacing nothing.
        if (int placed = RenameNoReplace(folder, m_temporary.c_str(), m_name.c_str()))
            throw placed == EEXIST ? PlatformError(FileAlreadyExists) : ErrorFromErrno(placed);
        m_temporary.clear();
        return Placed(ours);
    }
    if (code != 0)
        throw ErrorFromErrno(code);
    // The file now has the temporary name and is looked at once more: the
    // one bound to, unchanged until it left the name, goes.
    struct stat traded {};
    const bool looked = fstatat(folder, m_temporary.c_str(), &traded, AT_SYMLINK_NOFOLLOW) == 0;
    if (looked && IsStamped(m_bound, traded)) {
        unlinkat(folder, m_temporary.c_str(), 0);
        m_temporary.clear();
        return Placed(ours);
    }
    // Another program's file, or its write, came after the look: it goes
    // back under its name, and the content waits for another commit.
    if (renameat2(folder, m_temporary.c_str(), folder, m_name.c_str(), RENAME_EXCHANGE) != 0) {
        const int failed = errno;
        const std::string kept = std::move(m_temporary);
        m_temporary.clear();
        throw KeptBeside(kept, "it could not be put back (" + ErrorFromErrno(failed).Text() + ")");
    }
    return KeepForAnotherCommit(ours, looked ? traded : ours);
}

Committed FileReplacement::ReplaceKeepingAside(const struct stat& ours)
{
    const int folder = m_folder.Get();
    // A second name keeps the file while the content takes its name.
    std::string aside;
    const int linked = WithTemporaryName(aside, [&](const char* name) {
        return linkat(folder, m_name.c_str(), folder, name, 0) == 0 ? 0 : errno;
    });
    if (linked == ENOENT) {
        if (int placed = RenameNoReplace(folder, m_temporary.c_str(), m_name.c_str()))
            throw placed == EEXIST ? PlatformError(FileAlreadyExists) : ErrorFromErrno(placed);
        m_temporary.clear();
        return Placed(ours);
    }
    TemporaryGuard guard(folder, aside);
    // Without a second name (a file system without hard links), the file
    // is looked at where it stands, and a change after that look is not seen.
    const std::string& looked = linked == 0 ? aside : m_name;
    struct stat before {};
    if (fstatat(folder, looked.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0 || !IsStamped(m_bound, before))
        return KeepForAnotherCommit(ours, before);
    if (renameat(folder, m_temporary.c_str(), folder, m_name.c_str()) != 0)
        throw ErrorFromErrno(errno);
    m_temporary.clear();
    struct stat after {};
    if (linked != 0 || fstatat(folder, aside.c_str(), &after, AT_SYMLINK_NOFOLLOW) != 0 || IsStamped(m_bound, after))
        return Placed(ours);
    // Written to as it was replaced: the content steps aside again and the
    // file goes back under its name.
    if (int moved = WithTemporaryName(m_temporary, [&](const char* name) {
            return RenameNoReplace(folder, m_name.c_str(), name);
        }))
        throw ErrorFromErrno(moved);
    if (int back = RenameNoReplace(folder, aside.c_str(), m_name.c_str())) {
        guard.Dismiss();
        throw KeptBeside(aside, "it could not be put back (" + ErrorFromErrno(back).Text() + ")");
    }
    aside.clear();
    return KeepForAnotherCommit(ours, after);
}

void FileReplacement::StageElsewhere(int code)
{
    std::vector<std::string> folders;
    if (const char* own = std::getenv("TMPDIR"); own && *own)
        folders.emplace_back(own);
    folders.emplace_back("/tmp");
    folders.emplace_back("/var/tmp");
    for (const std::string& path : folders) {
        UniqueFd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.Valid())
            continue;
        std::string name;
        UniqueFd staged(CreateTemporary(folder.Get(), name, S_IRUSR | S_IWUSR, m_name));
        if (!staged.Valid())
            continue;
        // A named one loses its name at once: the descriptor is all the
        // replacement needs, and nothing is left behind.
        if (!name.empty())
            unlinkat(folder.Get(), name.c_str(), 0);
        m_file = std::move(staged);
        m_staged = true;
        return;
    }
    throw ErrorFromErrno(code);
}

} // namespace tarnwick
