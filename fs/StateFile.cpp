#include "fs/StateFile.h"

#include "fs/DiskWrites.h"
#include "fs/FolderChain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

std::string StateFilePath(const std::string& name)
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
    return folder + "/tarnwick/" + name;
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

} // namespace tarnwick
