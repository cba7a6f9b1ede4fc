/*
 * Walks whole trees through FolderChain levels. CopyFolderContents lists a source folder, extends
 * the two display paths in place for each entry, and hands it to the link, file or subfolder copy.
 * CopySubfolder makes or merges the target folder, enters both chains, recurses, and gives
 * metadata only to folders it created. RemoveFolderContents deletes depth first, refusing mount
 * points and entering subfolders only on the same mount. Failures go to the FailureLog and the
 * walk goes on. BytesBelow sums regular file sizes, and CountBeside runs it on a thread with its
 * own stop watch, handing the total to the caller's watch.
 */
#include "fs/FolderWalks.h"

#include "common/PlatformError.h"
#include "fs/DosAttributesWrite.h"
#include "fs/FaultSeam.h"
#include "fs/FileCopy.h"
#include "fs/FileIdentity.h"
#include "fs/FolderChain.h"
#include "fs/OperationWatch.h"
#include "fs/TreeFailures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace tarnwick {

namespace {

// Copies one subfolder, creating it or merging into the folder already there.
void CopySubfolder(FolderChain& from, FolderChain& to, const std::string& name, std::string& fromPath,
                   std::string& toPath, bool overwrite, CopySession& session, FailureLog& failures)
{
    bool created = false;
    // A nonzero code means the folder was neither made nor merged; EEXIST means something other
    // than a folder holds the name.
    if (int code = MakeFolderForCopy(to.Current(), name, created)) {
        if (code == EEXIST)
            failures.Add(FileAlreadyExists, toPath);
        else
            failures.AddErrno(code, toPath, PathNotFound);
        return;
    }

    // The source is entered first, so a failure to enter the target must leave the source again to
    // keep both chains at the same depth.
    if (int code = from.Enter(name.c_str())) {
        failures.AddErrno(code, fromPath, PathNotFound);
        return;
    }

    if (int code = to.Enter(name.c_str())) {
        failures.AddErrno(code, toPath, PathNotFound);
        from.Leave();
        return;
    }
    // EnterFolder and LeaveFolder bracket the contents copy and must stay paired.
    session.EnterFolder(name);
    CopyFolderContents(from, to, fromPath, toPath, overwrite, session, failures);
    session.LeaveFolder();
    // Metadata is applied after the contents, so the mode and times written are not undone by
    // copying into the folder; a merged folder keeps its own.
    if (created)
        CopyFolderMetadata(from.Current(), to.Current());
    // The chains are left in the reverse of the order they were entered.
    to.Leave();
    from.Leave();
}

} // namespace

int MakeFolderForCopy(int parent, const std::string& name, bool& created)
{
    created = false;
    // A nonzero injected fault replaces the real mkdirat; zero means the real call runs.
    int code = InjectedFault(FaultPoint::MakeFolder, name);
    if (code == 0)
        code = mkdirat(parent, name.c_str(), S_IRWXU) == 0 ? 0 : errno;
    if (code == 0) {
        created = true;
        return 0;
    }
    if (code != EEXIST)
        return code;
    struct stat existing {};
    // Only a real folder, not a link to one, is merged and returns 0 with `created` false;
    // anything else gives EEXIST.
    if (fstatat(parent, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(existing.st_mode))
        return EEXIST;
    return 0;
}

void CopyFolderContents(FolderChain& from, FolderChain& to, std::string& fromPath, std::string& toPath,
                        bool overwrite, CopySession& session, FailureLog& failures)
{
    std::vector<std::string> names;
    if (int code = ListNames(from.Current(), names)) {
        failures.AddErrno(code, fromPath, PathNotFound);
        return;
    }
    // The paths grow for each entry and are cut back to these lengths afterwards, so one string
    // serves the whole walk, recursion included.
    const std::size_t fromLength = fromPath.size();
    const std::size_t toLength = toPath.size();
    for (const std::string& name : names) {
        if (session.Watcher() && session.Watcher()->Cancelled()) {
            failures.Add(UserInterrupt, fromPath);
            return;
        }
        fromPath = WindowsChildPath(fromPath, name);
        toPath = WindowsChildPath(toPath, name);
        struct stat info {};
        // Not following links reports a link as itself, so it is copied as a link.
        if (fstatat(from.Current(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            failures.AddErrno(errno, fromPath, FileNotFound);
        } else if (IdOf(info) == to.TopId()) {
            // The copy itself turned up inside the source: an alias the check
            // before the copy cannot see (a bind mount). Never copy it into itself.
            failures.Add(InvalidCall, fromPath);
        } else if (S_ISDIR(info.st_mode)) {
            CopySubfolder(from, to, name, fromPath, toPath, overwrite, session, failures);
        } else {
            try {
                const CopyEnd source{from.Current(), name, fromPath};
                const CopyEnd target{to.Current(), name, toPath};
                if (S_ISLNK(info.st_mode))
                    CopyLink(source, target, info, overwrite, &session);
                else if (S_ISREG(info.st_mode))
                    CopyRegularFile(source, target, overwrite, false, session);
                else // a device, a pipe or a socket is not copied
                    failures.AddSpecialFile(fromPath);
                // Only links and regular files whose copy did not throw are counted.
                if ((S_ISLNK(info.st_mode) || S_ISREG(info.st_mode)) && session.Watcher())
                    session.Watcher()->AddFile();
            } catch (const PlatformError& error) {
                // A thrown error is logged against the source path, and the loop goes on to the
                // next entry.
                failures.Add(error.Number(), fromPath);
            }
        }
        fromPath.resize(fromLength);
        toPath.resize(toLength);
    }
}

void CopyFolderMetadata(int from, int to)
{
    struct stat info {};
    if (fstat(from, &info) != 0)
        return;
    // Each step is best effort: results are not checked, so one that fails leaves the others
    // applied.
    CopyOwnerAsRoot(to, info);
    CopyExtendedAttributes(from, to);
    CopyStoredFlags(from, to);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type bits.
    fchmod(to, info.st_mode & 07777);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    futimens(to, times);
}

void RemoveFolderContents(FolderChain& chain, std::string& windowsPath, bool force, FailureLog& failures,
                          OperationWatch* watch)
{
    struct stat self {};
    // With `force`, a folder lacking full owner access gets it so its entries can be listed and
    // removed; for example, 0555 becomes 0755.
    if (force && fstat(chain.Current(), &self) == 0 && (self.st_mode & S_IRWXU) != S_IRWXU)
        fchmod(chain.Current(), (self.st_mode | S_IRWXU) & 07777);

    std::vector<std::string> names;
    if (int code = ListNames(chain.Current(), names)) {
        failures.AddErrno(code, windowsPath, PathNotFound);
        return;
    }
    const std::size_t length = windowsPath.size();
    for (const std::string& name : names) {
        if (watch && watch->Cancelled()) {
            failures.Add(UserInterrupt, windowsPath);
            return;
        }
        windowsPath = WindowsChildPath(windowsPath, name);
        struct stat info {};
        if (fstatat(chain.Current(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) // gone already is as good as removed
                failures.AddErrno(errno, windowsPath, FileNotFound);
        } else if (S_ISDIR(info.st_mode)
                   && (info.st_dev != chain.TopId().Device || IsMountRoot(chain.Current(), name.c_str()))) {
            // Another volume mounted inside the folder, or a folder from
            // elsewhere bind-mounted there (same device, other mount): its
            // files belong elsewhere, so the walk leaves them, as it leaves links.
            failures.Add(InvalidCall, windowsPath);
        } else if (S_ISDIR(info.st_mode)) {
            // Entered only on the same mount, checked again in the open itself.
            int code = chain.Enter(name.c_str(), true);
            // With `force`, a subfolder refused with EACCES gets full owner access and is entered
            // once more.
            if (code == EACCES && force && fchmodat(chain.Current(), name.c_str(), (info.st_mode | S_IRWXU) & 07777, 0) == 0)
                code = chain.Enter(name.c_str(), true);
            // EXDEV means the open itself found a mount point, which is reported like the check
            // before it.
            if (code == EXDEV) {
                failures.Add(InvalidCall, windowsPath);
            } else if (code != 0) {
                failures.AddErrno(code, windowsPath, PathNotFound);
            } else {
                // The count taken before the walk shows afterwards whether the subtree logged
                // failures.
                const std::size_t failedBefore = failures.Count();
                RemoveFolderContents(chain, windowsPath, force, failures, watch);
                // The chain is left before unlinkat, because the folder is removed by name from
                // its parent's descriptor.
                chain.Leave();
                // A walk stopped below leaves the folder: it is not empty.
                if (watch && watch->Cancelled()) {
                    windowsPath.resize(length);
                    return;
                }
                code = InjectedFault(FaultPoint::Remove, name);
                if (code == 0)
                    code = unlinkat(chain.Current(), name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
                if (code == 0 && watch)
                    watch->AddFile();
                // A folder left non-empty by a failure below was reported there.
                if (code != 0 && !(code == ENOTEMPTY && failures.Count() > failedBefore))
                    failures.AddErrno(code, windowsPath, PathNotFound);
            }
        } else if (!force && S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
            // With `force` off, a regular file without owner write access is kept and reported;
            // with `force` on, it goes to unlinkat like any other entry.
            failures.Add(PermissionDenied, windowsPath);
        } else {
            int code = InjectedFault(FaultPoint::Remove, name);
            if (code == 0)
                code = unlinkat(chain.Current(), name.c_str(), 0) == 0 ? 0 : errno;
            // ENOENT means the entry is already gone, so it is counted as removed.
            if (code != 0 && code != ENOENT)
                failures.AddErrno(code, windowsPath, FileNotFound);
            else if (watch)
                watch->AddFile();
        }
        windowsPath.resize(length);
    }
}

std::uint64_t BytesBelow(FolderChain& chain, const OperationWatch& watch)
{
    std::vector<std::string> names;
    // A folder that cannot be listed counts as 0 bytes.
    if (ListNames(chain.Current(), names) != 0)
        return 0;
    std::uint64_t bytes = 0;
    for (const std::string& name : names) {
        if (watch.Cancelled())
            break;
        struct stat info {};
        if (fstatat(chain.Current(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(info.st_mode)) {
            bytes += static_cast<std::uint64_t>(info.st_size);
        } else if (S_ISDIR(info.st_mode) && chain.Enter(name.c_str()) == 0) {
            bytes += BytesBelow(chain, watch);
            chain.Leave();
        }
    }
    return bytes;
}

CountBeside::CountBeside(int folder, OperationWatch& watch) : m_watch(watch)
{
    // A descriptor of its own keeps the thread independent of the caller's descriptor for the
    // folder.
    UniqueFd own(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!own.Valid())
        return;
    // The thread owns the descriptor through its chain and stops only on m_stop, not on the
    // caller's watch.
    m_thread = std::thread([this, &watch, fd = own.Release()] {
        FolderChain chain{UniqueFd(fd)};
        const std::uint64_t total = BytesBelow(chain, m_stop);
        // A count that was stopped never publishes its partial sum.
        if (!m_stop.Cancelled())
            watch.SetBytesTotal(total);
    });
}

void CountBeside::Finish()
{
    // Only the user's cancellation stops the count early; otherwise the join waits for the full
    // total.
    if (m_watch.Cancelled())
        m_stop.Cancel();
    if (m_thread.joinable())
        m_thread.join();
}

CountBeside::~CountBeside()
{
    // The destructor always cancels before joining, so a dropped count stops where it is and
    // publishes nothing.
    m_stop.Cancel();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace tarnwick
