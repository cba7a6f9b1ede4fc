#include "fs/FileCopy.h"

#include "common/PlatformError.h"
#include "fs/DosAttributes.h"
#include "fs/DosAttributesWrite.h"
#include "fs/FaultSeam.h"
#include "fs/FileIdentity.h"
#include "fs/TreeFailures.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace tarnwick {

namespace {

// Checks what is at the destination before a copy goes there; returns
// whether something is. See CopyRegularFile for the refusals.
bool CheckDestination(const CopyEnd& to, const struct stat& source, bool overwrite, const CopySession& session)
{
    struct stat existing {};
    if (fstatat(to.Folder, to.DiskName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // The destination may be the source reached another way: compare the
    // files themselves, through a link and without following it.
    struct stat followed {};
    const bool sameFile = IdOf(existing) == IdOf(source)
        || (S_ISLNK(existing.st_mode) && fstatat(to.Folder, to.DiskName.c_str(), &followed, 0) == 0
            && IdOf(followed) == IdOf(source));
    if (sameFile)
        throw NamedNumber(InvalidCall, to.WindowsPath, " (the source and the destination are the same file)");
    if (S_ISDIR(existing.st_mode) || !overwrite || !session.MayReplace(to.Folder, to.DiskName, existing))
        throw NamedNumber(FileAlreadyExists, to.WindowsPath);
    // A file the attributes report read-only is kept, as a delete without
    // force keeps it, even where root could write it.
    if (ReportsReadOnlyAt(to.Folder, to.DiskName.c_str()))
        throw NamedNumber(PermissionDenied, to.WindowsPath);
    return true;
}

// Whether the entry now at the destination may be replaced by the copy
// ready beside it: one that came while the copy ran is replaced only when
// the session allows it and it is not read-only; otherwise the error.
int MayReplaceNow(const CopyEnd& to, bool overwrite, const CopySession* session)
{
    struct stat existing {};
    if (!overwrite || fstatat(to.Folder, to.DiskName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0
        || S_ISDIR(existing.st_mode) || (session && !session->MayReplace(to.Folder, to.DiskName, existing)))
        return EEXIST;
    if (ReportsReadOnlyAt(to.Folder, to.DiskName.c_str()))
        return EACCES;
    return 0;
}

// Puts the finished copy, named `temporary`, in the place of the file at the
// destination in one step (an exchange of the two names), then looks at what
// it took the place of: a file the session may not replace (another
// program's, saved there since the last look) goes back under its name, and
// the copy fails with EEXIST. Without the exchange, a plain rename replaces.
int ExchangeInPlace(UniqueFd& file, const CopyEnd& to, std::string& temporary, const CopySession& session)
{
    if (int fault = InjectedFault(FaultPoint::PutInPlace, to.DiskName))
        return fault;
    if (file.Valid() && close(file.Release()) != 0)
        return errno;
    if (renameat2(to.Folder, temporary.c_str(), to.Folder, to.DiskName.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
        if (renameat(to.Folder, temporary.c_str(), to.Folder, to.DiskName.c_str()) != 0)
            return errno;
        temporary.clear();
        return 0;
    }
    struct stat replaced {};
    if (fstatat(to.Folder, temporary.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(replaced.st_mode)
        && session.MayReplace(to.Folder, temporary, replaced) && !ReportsReadOnlyAt(to.Folder, temporary.c_str())) {
        unlinkat(to.Folder, temporary.c_str(), 0);
        temporary.clear();
        return 0;
    }
    // Not ours to replace: both names back as they were.
    renameat2(to.Folder, temporary.c_str(), to.Folder, to.DiskName.c_str(), RENAME_EXCHANGE);
    return EEXIST;
}

// Opens the folder at `path` below `top` without leaving it: no link, no
// "..", no mount crossed on the way; -1 when it cannot.
int OpenBelow(int top, const std::string& path)
{
    struct open_how how {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
    return static_cast<int>(syscall(SYS_openat2, top, path.c_str(), &how, sizeof how));
}

} // namespace

// ---- CopySession ----

void CopySession::NoteCopy(const struct stat& source, const struct stat& copy, const CopyEnd& to)
{
    std::string path;
    for (const std::string& folder : m_folders)
        path += folder + "/";
    m_copies.emplace(IdOf(source), FirstCopy{path + to.DiskName, IdOf(copy)});
}

bool CopySession::LinkToCopy(const struct stat& source, const CopyEnd& to, bool exists)
{
    const auto found = m_copies.find(IdOf(source));
    if (found == m_copies.end())
        return false;
    const std::string& path = found->second.Path;
    const std::size_t slash = path.rfind('/');
    UniqueFd folder(OpenBelow(m_top.Get(), slash == std::string::npos ? "." : path.substr(0, slash)));
    const std::string name = path.substr(slash + 1);
    struct stat first {};
    if (!folder.Valid() || fstatat(folder.Get(), name.c_str(), &first, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISREG(first.st_mode) || !(IdOf(first) == found->second.Id))
        return false;
    struct stat existing {};
    if (exists && fstatat(to.Folder, to.DiskName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0
        && IdOf(existing) == found->second.Id)
        return true; // already a name of that copy
    if (!exists)
        return linkat(folder.Get(), name.c_str(), to.Folder, to.DiskName.c_str(), 0) == 0;
    // Linked beside the name, then renamed over it, as a copy is.
    std::string temporary;
    if (WithTemporaryName(temporary, [&](const char* n) {
            return linkat(folder.Get(), name.c_str(), to.Folder, n, 0) == 0 ? 0 : errno;
        }))
        return false;
    TemporaryGuard guard(to.Folder, temporary);
    if (renameat(to.Folder, temporary.c_str(), to.Folder, to.DiskName.c_str()) != 0)
        return false;
    guard.Dismiss();
    return true;
}

FlagStore CopySession::StoreOf(int fd, dev_t device)
{
    if (const auto found = m_stores.find(device); found != m_stores.end())
        return found->second;
    const FlagStore store = FlagStoreOf(fd);
    // A FUSE volume answers file by file (see FlagStoreOf).
    constexpr long FuseMagic = 0x65735546;
    struct statfs volume {};
    if (fstatfs(fd, &volume) == 0 && static_cast<long>(volume.f_type) != FuseMagic)
        m_stores.emplace(device, store);
    return store;
}

bool CopySession::FlagsTravelAsAttributes(int from, dev_t fromDevice, int to, dev_t toDevice)
{
    return StoreOf(from, fromDevice) == FlagStore::UserDosAttrib && StoreOf(to, toDevice) == FlagStore::UserDosAttrib;
}

// ---- copies ----

void CopyLink(const CopyEnd& from, const CopyEnd& to, const struct stat& info, bool overwrite,
              const CopySession* session)
{
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    while (true) {
        const ssize_t length = readlinkat(from.Folder, from.DiskName.c_str(), target.data(), target.size());
        if (length < 0)
            throw NamedError(errno, from.WindowsPath, FileNotFound);
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            break;
        }
        target.resize(target.size() * 2);
    }

    struct stat existing {};
    if (fstatat(to.Folder, to.DiskName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(existing.st_mode) || !overwrite
            || (session && !session->MayReplace(to.Folder, to.DiskName, existing)))
            throw NamedNumber(FileAlreadyExists, to.WindowsPath);
        if (ReportsReadOnlyAt(to.Folder, to.DiskName.c_str()))
            throw NamedNumber(PermissionDenied, to.WindowsPath);
    }
    std::string temporary;
    if (int code = WithTemporaryName(temporary, [&](const char* name) {
            return symlinkat(target.c_str(), to.Folder, name) == 0 ? 0 : errno;
        }))
        throw NamedError(code, to.WindowsPath, PathNotFound);
    TemporaryGuard guard(to.Folder, temporary);
    CopyOwnerAsRoot(to.Folder, info, temporary.c_str());
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    utimensat(to.Folder, temporary.c_str(), times, AT_SYMLINK_NOFOLLOW);
    // Put in place without replacing; what came meanwhile only as a copy would.
    UniqueFd none;
    int placed = PutInPlace(none, to.Folder, temporary, to.DiskName, false);
    if (placed == EEXIST && (placed = MayReplaceNow(to, overwrite, session)) == 0)
        placed = PutInPlace(none, to.Folder, temporary, to.DiskName, true);
    if (placed != 0)
        throw NamedError(placed, to.WindowsPath, PathNotFound);
    guard.Dismiss();
}

void CopyRegularFile(const CopyEnd& from, const CopyEnd& to, bool overwrite, bool followSource, CopySession& session)
{
    int code = InjectedFault(FaultPoint::OpenSource, from.DiskName);
    UniqueFd source;
    if (code == 0) {
        // O_NONBLOCK: a pipe given as the source must not hang the open; it
        // changes nothing for a regular file.
        source.Reset(openat(from.Folder, from.DiskName.c_str(),
                            O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followSource ? 0 : O_NOFOLLOW)));
        code = source.Valid() ? 0 : errno;
    }
    if (code != 0) {
        // A socket cannot be opened at all (ENXIO): it is no missing file
        // nor a drive that is not ready, but a file no copy can take.
        struct stat what {};
        if (fstatat(from.Folder, from.DiskName.c_str(), &what, followSource ? 0 : AT_SYMLINK_NOFOLLOW) == 0
            && !S_ISREG(what.st_mode) && !S_ISDIR(what.st_mode) && !S_ISLNK(what.st_mode))
            throw NamedSpecialFile(from.WindowsPath);
        throw NamedError(code, from.WindowsPath, FileNotFound);
    }
    struct stat info {};
    if (fstat(source.Get(), &info) != 0)
        throw NamedError(errno, from.WindowsPath, FileNotFound);
    if (S_ISDIR(info.st_mode))
        throw NamedNumber(FileNotFound, from.WindowsPath);
    if (!S_ISREG(info.st_mode))
        throw NamedSpecialFile(from.WindowsPath);

    const bool exists = CheckDestination(to, info, overwrite, session);
    // Another name of a file already copied in this folder copy: one more
    // name of that copy.
    const bool linked = session.KeepsLinks() && info.st_nlink > 1;
    if (linked && session.LinkToCopy(info, to, exists))
        return;

    // Made with its final permissions where nothing would take them away:
    // writing to a file clears set-user-ID bits, so those come at the end.
    const mode_t mode = info.st_mode & 07777;
    // A copy that replaces only a file the user agreed to is named from the
    // start, so that it can change places with that file in one step.
    const bool exchange = exists && overwrite && session.LimitsReplacing();
    std::string temporary;
    UniqueFd copy(
        CreateTemporary(to.Folder, temporary, (mode & 07000) ? S_IRUSR | S_IWUSR : mode, to.DiskName, exchange));
    if (!copy.Valid())
        throw NamedError(errno, to.WindowsPath, PathNotFound);
    TemporaryGuard guard(to.Folder, temporary);
    struct stat made {};
    if (fstat(copy.Get(), &made) != 0)
        throw NamedError(errno, to.WindowsPath, PathNotFound);

    // A read error (EIO) is the source's fault; anything else the destination's.
    std::uint64_t copied = 0;
    if (int code = session.Memory.CopyWhole(source.Get(), copy.Get(), info, made.st_dev, to.DiskName, copied))
        throw NamedError(code, code == EIO ? from.WindowsPath : to.WindowsPath, FileNotFound);
    // A source that gave fewer or more bytes than it had when it was opened
    // (cut short or written to meanwhile, or on a share that lists it wrong)
    // gives no copy: the bytes taken would pass for the whole file.
    if (int code = CopiedAsOpened(source.Get(), info, copied, to.DiskName)) {
        if (code == EOVERFLOW)
            throw NamedNumber(InputPastEndOfFile, from.WindowsPath);
        throw NamedError(code, from.WindowsPath, FileNotFound);
    }
    // The owner first: a change of owner clears set-user-ID bits and
    // capabilities. Each step only where something differs.
    const bool owned = made.st_uid == info.st_uid && made.st_gid == info.st_gid;
    if (!owned)
        CopyOwnerAsRoot(copy.Get(), info);
    CopyExtendedAttributes(source.Get(), copy.Get());
    if (!owned || (made.st_mode & 07777) != mode)
        fchmod(copy.Get(), mode);
    if (!session.FlagsTravelAsAttributes(source.Get(), info.st_dev, copy.Get(), made.st_dev))
        CopyStoredFlags(source.Get(), copy.Get());
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    futimens(copy.Get(), times);

    // A name that was free is taken without replacing anything; a file that
    // is there, or came meanwhile, is replaced only if it is not read-only
    // (it may have been made so while the copy ran).
    int placed = exists ? EEXIST : PutInPlace(copy, to.Folder, temporary, to.DiskName, false);
    if (placed == EEXIST && overwrite) {
        placed = MayReplaceNow(to, overwrite, &session);
        if (placed == EACCES)
            throw NamedNumber(PermissionDenied, to.WindowsPath);
        if (placed == 0)
            placed = exchange && !temporary.empty() ? ExchangeInPlace(copy, to, temporary, session)
                                                    : PutInPlace(copy, to.Folder, temporary, to.DiskName, true);
    }
    if (placed == EEXIST)
        throw NamedNumber(FileAlreadyExists, to.WindowsPath);
    if (placed != 0)
        throw NamedError(placed, to.WindowsPath, PathNotFound);
    guard.Dismiss();
    if (linked)
        session.NoteCopy(info, made, to);
}

} // namespace tarnwick
