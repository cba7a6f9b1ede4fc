/*
 * Provides the helpers behind the write tests: a sorted folder listing, a recursive snapshot of
 * the temporary tree with change detection, folder permissions opened to everyone, and a forked
 * child that runs an action without root. Take walks the tree through Record, keying each entry by
 * its path relative to the tree, and Changes compares two such maps. OpenFoldersToAll reuses Take
 * to find every folder, so it reaches only what Record can reach. ErrorInChildWithoutRoot reports
 * the error through the child's exit status.
 */
#include "tests/fswrite/WriteFixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tarnwick::test {

std::vector<std::string> WriteTest::Names(const std::string& relative) const
{
    std::vector<std::string> names;
    DIR* dir = opendir(m_tree.Disk(relative).c_str());
    if (!dir) {
        // An unreadable folder fails the test but still gives an empty list, so the caller's own
        // checks go on.
        ADD_FAILURE() << "cannot list " << relative;
        return names;
    }
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    // readdir gives no fixed order; sorting lets tests compare against a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Adds `folder` (a disk path) and everything below it to `snapshot`, under
// names starting with `prefix`. Links are recorded, never followed; the
// depth is bounded, so a folder bind-mounted inside itself ends the walk.
void Record(const std::string& folder, const std::string& prefix, int depth, Snapshot& snapshot)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    // Names are gathered and the handle closed before any recursion, so at most one directory
    // handle is open at a time.
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat info {};
        // lstat keeps links unfollowed; an entry that vanished since the listing is skipped.
        if (lstat(path.c_str(), &info) != 0)
            continue;
        std::ostringstream text;
        // The inode is kept beside the mode so that an entry replaced by one with equal contents
        // still shows as changed.
        text << std::oct << (info.st_mode & 0177777) << std::dec << " ino " << info.st_ino;
        if (S_ISREG(info.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            text << " [" << std::string(std::istreambuf_iterator<char>(in), {}) << "]";
        } else if (S_ISLNK(info.st_mode)) {
            char target[4096];
            const ssize_t length = readlink(path.c_str(), target, sizeof target);
            // readlink does not terminate the text; its length is used, and a failure (-1) records
            // an empty target.
            text << " -> " << std::string(target, length > 0 ? static_cast<std::size_t>(length) : 0);
        }
        snapshot[prefix + name] = text.str();
        if (S_ISDIR(info.st_mode) && depth < 12)
            Record(path, prefix + name + "/", depth + 1, snapshot);
    }
}

} // namespace

AreaTest::AreaTest()
{
    m_tree.CreateDir("drive");
    m_tree.CreateDir("outside");
    for (DriveEntry& drive : m_drives) {
        if (drive.Letter == 'C')
            drive.Root = m_tree.Disk("drive");
    }
    m_fs.Drives(); // the service reads its drive table afresh
}

Snapshot AreaTest::Take() const
{
    Snapshot snapshot;
    // Record is given the tree root, so the root folder itself never appears in the snapshot.
    Record(m_tree.Root(), "", 0, snapshot);
    return snapshot;
}

std::vector<std::string> AreaTest::Changes(const Snapshot& before, const Snapshot& after)
{
    std::vector<std::string> changed;
    // A path missing from `after` or with different text counts as changed; the second pass adds
    // paths only `after` has.
    for (const auto& [path, text] : before) {
        auto found = after.find(path);
        if (found == after.end() || found->second != text)
            changed.push_back(path);
    }
    for (const auto& [path, text] : after) {
        if (!before.count(path))
            changed.push_back(path);
    }
    std::sort(changed.begin(), changed.end());
    return changed;
}

void AreaTest::OpenFoldersToAll() const
{
    // The root is opened here because Take's snapshot does not include it.
    chmod(m_tree.Root().c_str(), 0777);
    for (const auto& [path, text] : Take()) {
        const std::string disk = m_tree.Disk(path);
        struct stat info {};
        if (lstat(disk.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            chmod(disk.c_str(), 0777);
    }
}

int ErrorInChildWithoutRoot(const std::function<void()>& action)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // Group ids are given up before the user id; once the user id is no longer root, changing
        // groups is no longer allowed.
        if (getuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
            _exit(255);
        int number = 0;
        try {
            action();
        } catch (const PlatformError& error) {
            number = error.Number();
        } catch (...) {
            // Any other exception is reported as 254.
            number = 254;
        }
        _exit(number);
    }
    int status = 0;
    // A child that did not exit normally gives 253; exit status 255 is the child's signal that
    // root could not be given up.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 253;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

} // namespace tarnwick::test
