#pragma once

#include "common/PlatformError.h"
#include "fs/FaultSeam.h"
#include "fs/LocalFileSystem.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tarnwick::test {

// A temporary tree as drive C: (and D: where a test maps it), with helpers to
// look at the disk directly.
class WriteTest : public ::testing::Test {
protected:
    TempTree m_tree;
    DriveTable m_drives = m_tree.Drives();
    LocalFileSystem m_fs{[this] { return m_drives; }};

    // Maps drive D: to `relative` in the tree.
    void AddDriveD(const std::string& relative)
    {
        DriveEntry d;
        d.Letter = 'D';
        d.Root = m_tree.Disk(relative);
        m_drives.push_back(d);
        m_fs.Drives(); // the service reads its drive table afresh
    }

    // "C:\a\b" for "a/b".
    static std::string Win(const std::string& relative, char drive = 'C')
    {
        std::string path{drive, ':', '\\'};
        for (char c : relative)
            path += c == '/' ? '\\' : c;
        return path;
    }

    bool Exists(const std::string& relative) const
    {
        struct stat info {};
        return lstat(m_tree.Disk(relative).c_str(), &info) == 0;
    }

    struct stat Stat(const std::string& relative) const
    {
        struct stat info {};
        EXPECT_EQ(lstat(m_tree.Disk(relative).c_str(), &info), 0) << relative;
        return info;
    }

    // The sorted names in a folder of the tree.
    std::vector<std::string> Names(const std::string& relative) const;

    // Runs `action` and gives the number of the PlatformError it throws (0
    // for none), keeping the description.
    template <typename Action>
    static int ErrorOf(Action&& action, std::string* description = nullptr)
    {
        try {
            action();
        } catch (const PlatformError& error) {
            if (description)
                *description = error.Description();
            return error.Number();
        }
        return 0;
    }
};

// What a snapshot holds for each entry below a folder, by its path relative to
// that folder: kind, permissions and inode, with a file's contents or a
// link's target, so that a file changed, replaced, added or removed shows.
using Snapshot = std::map<std::string, std::string>;

// A tree whose drive C: is its folder "drive", beside a folder "outside"
// that no drive reaches. A snapshot of the whole tree before and after an
// operation shows every change it made, inside the drive or out of it.
class AreaTest : public WriteTest {
protected:
    AreaTest();

    // "drive/a" for "a": a place on the drive, relative to the tree.
    static std::string OnDrive(const std::string& relative) { return "drive/" + relative; }

    Snapshot Take() const;
    // The paths (relative to the tree) of what differs between two snapshots.
    static std::vector<std::string> Changes(const Snapshot& before, const Snapshot& after);

    // Lets any user into every folder of the tree, for a child that gives up root.
    void OpenFoldersToAll() const;
};

// Runs `action` in a child process that gave up root (it runs as "nobody"),
// or simply in a child when the tests do not run as root. Gives the number
// of the PlatformError it threw, 0 for none, or -1 when root could not be
// given up (the caller skips).
int ErrorInChildWithoutRoot(const std::function<void()>& action);

} // namespace tarnwick::test
