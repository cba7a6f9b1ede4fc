// Folders watched under several keys: keys that reach one folder (a link to
// it, the same folder bind-mounted elsewhere) share one watch, and every key
// hears what happens in it, as it asked.
#include "tests/fs/FolderWatchFixture.h"
#include "tests/support/ScratchMount.h"

#include <sys/inotify.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace tarnwick {
namespace {

using FolderWatchTest = test::FolderWatchFixture;

// The events the system watches `folder` for, per watch this process has on it.
std::vector<std::uint32_t> MasksOn(const std::string& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return {};
    std::ostringstream inode;
    inode << "ino:" << std::hex << info.st_ino << " ";
    std::vector<std::uint32_t> masks;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fdinfo")) {
        std::ifstream lines(entry.path());
        for (std::string line; std::getline(lines, line);) {
            const auto mask = line.find(" mask:");
            if (line.starts_with("inotify wd:") && line.find(inode.str()) != std::string::npos && mask != std::string::npos)
                masks.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(mask + 6), nullptr, 16)));
        }
    }
    return masks;
}

TEST_F(FolderWatchTest, KeysThatReachOneFolderShareItsWatchAndEachHearsIt)
{
    struct Case {
        const char* what;
        bool bind; // the second place is a bind mount of the folder, else a link to it
    };
    for (const Case& c : {Case{"a link to the folder", false}, Case{"the folder bind-mounted elsewhere", true}}) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_tree.Disk("w"));
        const std::string folder = OldDir("w/stick");
        const std::string other = m_tree.Disk("w/drive");
        std::unique_ptr<test::ScratchMount> mount;
        if (c.bind) {
            mount = std::make_unique<test::ScratchMount>(other, "bind", folder);
            if (!mount->Mounted()) {
                std::cout << "skipped: " << mount->Why() << "\n";
                continue;
            }
        } else {
            m_tree.CreateLink("w/drive", folder);
        }
        WatchOnly({{"C:\\media\\stick", folder}, {"D:", other}}, {{"E:", other}});
        EXPECT_EQ(m_watch->Watched(), (std::vector<std::string>{"C:\\media\\stick", "D:", "E:"}));

        // A file: the two keys watched whole hear it; the one watched for
        // its subfolders alone hears a file made, not one written.
        m_tree.CreateFile("w/stick/a.txt", "a");
        EXPECT_EQ(What(HeardBy("D:")), "C:\\media\\stick files; D: files; E: files; ");
        m_tree.CreateFile("w/stick/a.txt", "written again");
        EXPECT_EQ(What(HeardBy("D:")), "C:\\media\\stick files; D: files; ");
        m_tree.CreateDir("w/stick/sub");
        EXPECT_EQ(What(HeardBy("E:")), "C:\\media\\stick folders; D: folders; E: folders; ");

        // One key let go: the other keeps hearing, through the same watch.
        WatchOnly({{"D:", other}});
        EXPECT_EQ(m_watch->Watched(), (std::vector<std::string>{"D:"}));
        m_tree.CreateFile("w/stick/b.txt", "b");
        EXPECT_EQ(What(HeardBy("D:")), "D: files; ");

        WatchOnly({{"C:\\media\\stick", folder}, {"D:", other}});
        mount.reset();
        std::filesystem::remove_all(m_tree.Disk("w"));
        EXPECT_EQ(What(HeardBy("C:\\media\\stick")).find("C:\\media\\stick files folders gone; "), 0u);
        WatchOnly({});
    }
}

// A folder's watch is set to what its keys want now: a folder no longer
// open stops hearing its files written, and one opened again hears them.
TEST_F(FolderWatchTest, AFoldersWatchFollowsWhatItsKeysWantNow)
{
    const std::string folder = OldDir("a");
    const auto written = [&] {
        const std::vector<std::uint32_t> masks = MasksOn(folder);
        EXPECT_EQ(masks.size(), 1u);
        return !masks.empty() && (masks.front() & IN_MODIFY) != 0;
    };
    WatchOnly({{"C:\\a", folder}});
    EXPECT_TRUE(written());
    WatchOnly({}, {{"C:\\a", folder}});
    EXPECT_FALSE(written());
    m_tree.CreateFile("a/x.txt", "x");
    m_tree.CreateFile("a/x.txt", "written again");
    EXPECT_EQ(What(HeardBy("C:\\a")), "C:\\a files; ") << "a file made, not one written";
    WatchOnly({{"C:\\a", folder}});
    EXPECT_TRUE(written());
    m_tree.CreateFile("a/x.txt", "written once more");
    EXPECT_EQ(What(HeardBy("C:\\a")), "C:\\a files; ");
}

} // namespace
} // namespace tarnwick
