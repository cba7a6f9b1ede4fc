// Writing files safely: whole writes, temporary names beside their
// destination, and putting a file in place without replacing what the user
// did not agree to replace.
#include "fs/DiskWrites.h"

#include "fs/FaultSeam.h"
#include "fs/FolderChain.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <random>

namespace tarnwick {

namespace {

// Gives the anonymous file open as `fd` the name `name` in `folder`; never
// replaces anything. Returns 0 or an errno.
int LinkAnonymous(int fd, int folder, const char* name)
{
    // Directly where the kernel lets the process that made the file name
    // it (Linux 6.10 and later, or with the capability), else through /proc,
    // which needs no privilege. Remembered, so a refusal costs one call once.
    static std::atomic<bool> emptyPathRefused{false};
    if (!emptyPathRefused.load(std::memory_order_relaxed)) {
        if (linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT && errno != EPERM && errno != EINVAL)
            return errno;
        emptyPathRefused.store(true, std::memory_order_relaxed);
    }
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, self, folder, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// One rename that never replaces an existing entry: renameat2 with
// RENAME_NOREPLACE, or on file systems without the flag a hard link and an
// unlink, or (no hard links: FAT, folders) a check and a rename.
int RenameOnce(int folder, const char* from, const char* to)
{
    int code = InjectedFault(FaultPoint::NoReplaceFlag, to);
    if (code == 0)
        code = renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
    if (code == 0)
        return 0;

    if (code != EINVAL && code != ENOSYS && code != EOPNOTSUPP)
        return code;

    if (linkat(folder, from, folder, to, 0) == 0) {
        if (unlinkat(folder, from, 0) == 0)
            return 0;
        const int failed = errno;
        unlinkat(folder, to, 0);
        return failed;
    }
    if (errno == EEXIST)
        return EEXIST;
    struct stat existing {};
    if (fstatat(folder, to, &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

} // namespace

int WriteAll(int fd, const char* data, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t written = pwrite(fd, data, size, offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    return 0;
}

std::string TemporaryName()
{
    // One generator per thread: copies run on the window's thread and on
    // threads of their own at once.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char name[40];
    std::snprintf(name, sizeof name, ".tarnwick-%016llx.tmp", static_cast<unsigned long long>(generator()));
    return name;
}

bool IsTemporaryName(std::string_view name)
{
    constexpr std::string_view Head = ".tarnwick-";
    constexpr std::string_view Tail = ".tmp";
    constexpr std::size_t Digits = 16;
    if (name.size() != Head.size() + Digits + Tail.size() || name.substr(0, Head.size()) != Head
        || name.substr(Head.size() + Digits) != Tail)
        return false;
    const std::string_view digits = name.substr(Head.size(), Digits);
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// ---- creating and placing ----

int CreateTemporary(int folder, std::string& temporary, mode_t mode, std::string_view forName, bool named)
{
    if (int fault = InjectedFault(FaultPoint::CreateCopy, forName)) {
        errno = fault;
        return -1;
    }
    temporary.clear();
    if (named) {
        errno = EOPNOTSUPP;
    } else if (int fault = InjectedFault(FaultPoint::AnonymousFile, forName)) {
        errno = fault;
    } else {
        const int anonymous = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (anonymous >= 0)
            return anonymous;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return -1;
    int fd = -1;
    const int code = WithTemporaryName(temporary, [&](const char* name) {
        fd = openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        return fd >= 0 ? 0 : errno;
    });
    errno = code;
    return code == 0 ? fd : -1;
}

int NameTemporary(int fd, int folder, std::string& temporary)
{
    return WithTemporaryName(temporary, [&](const char* name) { return LinkAnonymous(fd, folder, name); });
}

int PutInPlace(UniqueFd& file, int folder, std::string& temporary, const std::string& name, bool replace)
{
    if (int fault = InjectedFault(FaultPoint::PutInPlace, name))
        return fault;
    if (temporary.empty()) {
        // Most copies go to a name that is free: linked there directly, the
        // file appears whole in one step and can replace nothing.
        int code = LinkAnonymous(file.Get(), folder, name.c_str());
        if (code == 0) {
            if (close(file.Release()) == 0)
                return 0;
            code = errno;
            unlinkat(folder, name.c_str(), 0);
            return code;
        }
        if (code != EEXIST || !replace)
            return code;
        if (int named = NameTemporary(file.Get(), folder, temporary))
            return named;
    }
    if (file.Valid() && close(file.Release()) != 0)
        return errno;
    const int code = replace ? (renameat(folder, temporary.c_str(), folder, name.c_str()) == 0 ? 0 : errno)
                             : RenameNoReplace(folder, temporary.c_str(), name.c_str());
    if (code == 0)
        temporary.clear();
    return code;
}

int RenameNoReplace(int folder, const char* from, const char* to)
{
    const int code = RenameOnce(folder, from, to);
    if (code != EEXIST)
        return code;

    // The new name may reach the file being renamed itself: a volume that
    // ignores letter case. Renaming through a temporary name changes the
    // case; a clash with another file still fails at the second step, and
    // the first is undone.
    struct stat source {};
    struct stat target {};
    if (fstatat(folder, from, &source, AT_SYMLINK_NOFOLLOW) != 0
        || fstatat(folder, to, &target, AT_SYMLINK_NOFOLLOW) != 0 || !(IdOf(source) == IdOf(target)))
        return EEXIST;
    std::string temporary;
    if (int step = WithTemporaryName(temporary, [&](const char* name) { return RenameOnce(folder, from, name); }))
        return step;
    if (int step = RenameOnce(folder, temporary.c_str(), to)) {
        RenameOnce(folder, temporary.c_str(), from);
        return step;
    }
    return 0;
}

TemporaryGuard::~TemporaryGuard()
{
    if (m_name && !m_name->empty())
        unlinkat(m_folder, m_name->c_str(), 0);
}

} // namespace tarnwick
