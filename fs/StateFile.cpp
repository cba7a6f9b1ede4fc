/*
 * Keeps the program's state files. WriteStateFile replaces a file whole through a synced temporary
 * and a rename, ReadStateFile reads a regular file whole, and KeepAsUnreadable and RemoveStateFile
 * set a file aside or drop it. StateFileClaim gives each run a randomly named file, guarded by an
 * exclusive flock on a sibling ".lock" file that is made before the file itself. A later run's
 * TakeOver locks the files of runs whose locks are free, and Forget removes them except the ones
 * kept.
 */
#include "fs/StateFile.h"

#include "fs/DiskWrites.h"
#include "fs/FolderChain.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>

namespace tarnwick {

namespace {

// The largest state file ReadStateFile accepts, 1 GiB.
constexpr std::size_t MostStateBytes = std::size_t{1} << 30;

// Creates each missing folder of `path` (a folder), private to the user.
bool MakeFolders(const std::string& path)
{
    // Makes each prefix in turn, searching from position 1 so the leading slash is skipped: "/a/b"
    // tries "/a", then "/a/b". An entry that already exists counts as made.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

} // namespace

std::string StateFolderPath()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string folder;
    // The base directory specification: a relative path is to be ignored.
    if (state && state[0] == '/') {
        folder = state;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return {};
        folder = std::string(home) + "/.local/state";
    }
    // Trailing slashes are dropped but a lone "/" is kept, so "/s//" gives "/s/tarnwick".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + "/tarnwick";
}

int WriteStateFile(const std::string& path, const std::string& content)
{
    const std::size_t slash = path.rfind('/');
    // A bare name, or a file directly in "/", has no folder part to open here, so both are
    // refused.
    if (slash == std::string::npos || slash == 0)
        return EINVAL;
    const std::string folderPath = path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    UniqueFd folder(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The folder is made only when opening it fails, and is then opened again.
    if (!folder.Valid()) {
        if (!MakeFolders(folderPath))
            return errno;
        folder.Reset(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.Valid())
            return errno;
    }
    std::string temporary;
    UniqueFd file(CreateTemporary(folder.Get(), temporary, S_IRUSR | S_IWUSR, name));
    if (!file.Valid())
        return errno;
    TemporaryGuard guard(folder.Get(), temporary);
    if (int code = WriteAll(file.Get(), content.data(), content.size(), 0))
        return code;
    // On the disk before it takes the name, and the name on the disk after.
    if (fsync(file.Get()) != 0)
        return errno;
    if (int code = PutInPlace(file, folder.Get(), temporary, name, true))
        return code;
    return fsync(folder.Get()) == 0 ? 0 : errno;
}

std::optional<std::string> ReadStateFile(const std::string& path)
{
    // O_NOFOLLOW refuses a link at the last name. O_NONBLOCK keeps the open of a FIFO from waiting
    // for a writer, and the S_ISREG test then refuses it.
    UniqueFd file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file.Valid() || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)
        || static_cast<std::size_t>(info.st_size) > MostStateBytes)
        return std::nullopt;
    std::string content(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    // Reads at offsets up to the size fstat gave. EINTR is retried; end of file or an error stops
    // the loop, and the content is cut to the bytes read.
    while (got < content.size()) {
        const ssize_t read = pread(file.Get(), content.data() + got, content.size() - got, static_cast<off_t>(got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        got += static_cast<std::size_t>(read);
    }
    content.resize(got);
    return content;
}

bool StateFileExists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

std::string KeepAsUnreadable(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // A slash at 0 means the file sits in the root folder.
    UniqueFd folder(open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid())
        return {};
    const std::string name = path.substr(slash + 1);
    constexpr int Attempts = 100;
    // Tries "<name>.unreadable", then "-2" up to "-100" after it. Only EEXIST moves on to the next
    // name; any other failure gives up at once.
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        const std::string kept = name + ".unreadable" + (attempt == 1 ? "" : "-" + std::to_string(attempt));
        const int code = RenameNoReplace(folder.Get(), name.c_str(), kept.c_str());
        if (code == 0) {
            fsync(folder.Get());
            return path.substr(0, slash + 1) + kept;
        }
        if (code != EEXIST)
            return {};
    }
    return {};
}

void RemoveStateFile(const std::string& path)
{
    // When nothing was removed, including when there was no file, there is nothing to sync.
    if (unlink(path.c_str()) != 0)
        return;
    const std::size_t slash = path.rfind('/');
    UniqueFd folder(open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid())
        fsync(folder.Get());
}

namespace {

constexpr const char* LockSuffix = ".lock";

// Opens (creating it) and locks the lock file `path`; -1 when it is held by
// a run still going, or cannot be opened.
int LockFile(const std::string& path, bool create)
{
    // With `create`, O_EXCL fails on an existing file, so only one program makes a given lock;
    // without it, only an existing lock is opened. LOCK_NB makes a lock held elsewhere fail at
    // once instead of waiting.
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0), 0600);
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::unique_ptr<StateFileClaim> StateFileClaim::Claim(const std::string& folder, const std::string& base,
                                                      int* error)
{
    const auto fail = [error](int code) -> std::unique_ptr<StateFileClaim> {
        if (error)
            *error = code;
        return nullptr;
    };
    if (folder.empty() || folder.front() != '/')
        return fail(EINVAL);
    if (!MakeFolders(folder))
        return fail(errno);
    std::unique_ptr<StateFileClaim> claim(new StateFileClaim);
    claim->m_folder = folder;
    claim->m_base = base;
    // One generator per process, seeded once. Each attempt draws a 64-bit id printed as 16
    // lowercase hex digits, the form IsStateFileName accepts.
    static std::mt19937_64 generator{std::random_device{}()};
    constexpr int Attempts = 20;
    int code = 0;
    // Only the lock file is made here. An id whose lock already exists fails on O_EXCL and another
    // id is drawn, up to 20 times, and the last attempt's errno is reported.
    for (int attempt = 0; attempt < Attempts && claim->m_lock < 0; ++attempt) {
        char id[24];
        std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(generator()));
        claim->m_path = folder + "/" + base + "-" + id;
        claim->m_lock = LockFile(claim->m_path + LockSuffix, true);
        code = errno;
    }
    if (claim->m_lock < 0)
        return fail(code);
    return claim;
}

StateFileClaim::~StateFileClaim()
{
    // Locks of runs taken over are closed, but their files stay, so a run that ends without Forget
    // leaves them for the next run.
    for (const auto& [path, lock] : m_taken)
        close(lock);
    struct stat info {};
    // The own lock file is removed only when no state file was written. It is unlinked before the
    // lock is let go, so no other run can lock it in between and then lose it to this unlink.
    if (lstat(m_path.c_str(), &info) != 0)
        unlink((m_path + LockSuffix).c_str());
    close(m_lock);
}

namespace {

// True for "<head><16 hex digits>", the name Claim gives a state file.
bool IsStateFileName(const std::string& name, const std::string& head)
{
    constexpr std::size_t Digits = 16;
    // The name must be `head` followed by exactly 16 lowercase hex digits, as Claim writes them;
    // an id with capitals or another length does not match.
    if (name.size() != head.size() + Digits || name.compare(0, head.size(), head) != 0)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(head.size()), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

std::vector<std::string> StateFileClaim::TakeOver()
{
    std::vector<std::string> taken;
    DIR* folder = opendir(m_folder.c_str());
    if (!folder)
        return taken;
    const std::string head = m_base + "-";
    const std::string suffix = LockSuffix;
    std::set<std::string> files;
    std::set<std::string> locks;
    // Names ending in ".lock" whose stem is a state file name go to `locks`, and other state file
    // names go to `files`. The sets hold each name once, in sorted order.
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            const std::string file = name.substr(0, name.size() - suffix.size());
            if (IsStateFileName(file, head))
                locks.insert(file);
        } else if (IsStateFileName(name, head)) {
            files.insert(name);
        }
    }
    closedir(folder);
    const std::string own = m_path.substr(m_path.rfind('/') + 1);
    // Each other run's lock is opened without creating it and locked without waiting; a run still
    // going holds it, so its files are skipped. A lock with no state file beside it is taken too,
    // so that Forget removes it.
    for (const std::string& name : locks) {
        if (name == own)
            continue;
        const std::string path = m_folder + "/" + name;
        const int lock = LockFile(path + LockSuffix, false);
        if (lock < 0)
            continue;
        m_taken.emplace_back(path, lock);
        taken.push_back(path);
    }
    // A state file without its lock (the lock file removed by hand, or lost)
    // belongs to no run that is going: a run makes its lock before its file.
    // Its lock is made afresh, so that two programs starting at once do not
    // both take it.
    for (const std::string& name : files) {
        if (name == own || locks.count(name))
            continue;
        const std::string path = m_folder + "/" + name;
        const int lock = LockFile(path + LockSuffix, true);
        if (lock < 0)
            continue;
        m_taken.emplace_back(path, lock);
        taken.push_back(path);
    }
    return taken;
}

void StateFileClaim::Keep(const std::string& path)
{
    m_kept.push_back(path);
}

void StateFileClaim::Forget()
{
    for (const auto& [path, lock] : m_taken) {
        // Kept paths are matched by the exact string TakeOver returned. The lock file is unlinked
        // before its lock is closed, as in the destructor.
        if (std::find(m_kept.begin(), m_kept.end(), path) == m_kept.end())
            unlink(path.c_str());
        unlink((path + LockSuffix).c_str());
        close(lock);
    }
    m_taken.clear();
    m_kept.clear();
    // One folder sync makes all the removals last after a failure of the machine.
    const UniqueFd folder(open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid())
        fsync(folder.Get());
}

} // namespace tarnwick
