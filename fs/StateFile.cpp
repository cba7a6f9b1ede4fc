#include "fs/StateFile.h"

#include "fs/DiskWrites.h"
#include "fs/FolderChain.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace tarnwick {

namespace {

constexpr std::size_t MostStateBytes = 8 * 1024 * 1024;

// Creates each missing folder of `path` (a folder), private to the user.
bool MakeFolders(const std::string& path)
{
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
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + "/tarnwick";
}

bool WriteStateFile(const std::string& path, const std::string& content)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    const std::string folderPath = path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    UniqueFd folder(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid()) {
        if (!MakeFolders(folderPath))
            return false;
        folder.Reset(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.Valid())
            return false;
    }
    std::string temporary;
    UniqueFd file(CreateTemporary(folder.Get(), temporary, S_IRUSR | S_IWUSR, name));
    if (!file.Valid())
        return false;
    TemporaryGuard guard(folder.Get(), temporary);
    if (WriteAll(file.Get(), content.data(), content.size(), 0) != 0)
        return false;
    return PutInPlace(file, folder.Get(), temporary, name, true) == 0;
}

std::optional<std::string> ReadStateFile(const std::string& path)
{
    UniqueFd file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file.Valid() || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)
        || static_cast<std::size_t>(info.st_size) > MostStateBytes)
        return std::nullopt;
    std::string content(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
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

void RemoveStateFile(const std::string& path)
{
    unlink(path.c_str());
}

namespace {

constexpr const char* LockSuffix = ".lock";

// Opens (creating it) and locks the lock file `path`; -1 when it is held by
// a run still going, or cannot be opened.
int LockFile(const std::string& path, bool create)
{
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

std::unique_ptr<StateFileClaim> StateFileClaim::Claim(const std::string& folder, const std::string& base)
{
    if (folder.empty() || folder.front() != '/' || !MakeFolders(folder))
        return nullptr;
    std::unique_ptr<StateFileClaim> claim(new StateFileClaim);
    claim->m_folder = folder;
    claim->m_base = base;
    static std::mt19937_64 generator{std::random_device{}()};
    constexpr int Attempts = 20;
    for (int attempt = 0; attempt < Attempts && claim->m_lock < 0; ++attempt) {
        char id[24];
        std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(generator()));
        claim->m_path = folder + "/" + base + "-" + id;
        claim->m_lock = LockFile(claim->m_path + LockSuffix, true);
    }
    return claim->m_lock < 0 ? nullptr : std::move(claim);
}

StateFileClaim::~StateFileClaim()
{
    for (const auto& [path, lock] : m_taken)
        close(lock);
    struct stat info {};
    if (lstat(m_path.c_str(), &info) != 0)
        unlink((m_path + LockSuffix).c_str());
    close(m_lock);
}

std::vector<std::string> StateFileClaim::TakeOver()
{
    std::vector<std::string> taken;
    DIR* folder = opendir(m_folder.c_str());
    if (!folder)
        return taken;
    const std::string head = m_base + "-";
    const std::string suffix = LockSuffix;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() <= head.size() + suffix.size() || name.compare(0, head.size(), head) != 0
            || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string path = m_folder + "/" + name.substr(0, name.size() - suffix.size());
        if (path == m_path)
            continue;
        const int lock = LockFile(path + LockSuffix, false);
        if (lock < 0)
            continue;
        m_taken.emplace_back(path, lock);
        taken.push_back(path);
    }
    closedir(folder);
    return taken;
}

void StateFileClaim::Forget()
{
    for (const auto& [path, lock] : m_taken) {
        unlink(path.c_str());
        unlink((path + LockSuffix).c_str());
        close(lock);
    }
    m_taken.clear();
}

} // namespace tarnwick
