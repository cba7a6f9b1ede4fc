// Drives that come and go while the window is open: a volume mounted under
// a scratch mount point adds its root, unmounted it goes, and a drive that
// was not ready becomes ready, all without a refresh.
#include "tests/browsing/BrowsingFixture.h"

#include "fs/LocalFileSystem.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScratchMount.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace tarnwick::test {
namespace {

// C: on the tree; D: the folder mnt/stick, ready while something is mounted
// there; then every other folder under mnt/ with a mount on it.
DriveTable ScratchDrives(const std::string& root)
{
    const auto device = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_dev : static_cast<dev_t>(-1);
    };
    const std::string places = root + "/mnt";
    const dev_t own = device(places);
    DriveTable drives{{'C', root, true, "System"}, {'D', places + "/stick", device(places + "/stick") != own, "Stick"}};
    std::vector<std::string> others;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(places, error))
        if (entry.path().filename() != "stick" && device(entry.path().string()) != own)
            others.push_back(entry.path().string());
    std::sort(others.begin(), others.end());
    for (const std::string& other : others)
        drives.push_back({static_cast<char>('D' + drives.size() - 1), other, true, std::filesystem::path(other).filename().string()});
    return drives;
}

std::vector<std::string> Roots(const Main& main)
{
    std::vector<std::string> roots;
    for (const auto& node : main.Tree.Nodes)
        if (!node->Parent())
            roots.push_back(node->Text());
    return roots;
}

TEST(DrivesTest, VolumesMountedAndUnmountedAddAndRemoveTheirRoots)
{
    EnsureQtApplication();
    TempTree tree;
    tree.CreateDir("mnt/stick");
    tree.CreateDir("mnt/share");
    tree.CreateDir("Docs");
    // The first mount moves the test into a mount namespace of its own; the
    // window must watch that namespace's table, so it starts after.
    ScratchMount first(tree.Disk("mnt/early"), "tmpfs", "size=64k");
    if (!first.Mounted())
        GTEST_SKIP() << first.Why();
    ScriptedDesktop desktop;
    const std::string root = tree.Root();
    Main main(LocalFileSystem::Factory([root] { return ScratchDrives(root); }), desktop);
    ASSERT_EQ(Roots(main), (std::vector<std::string>{"C: System", "D: (Not Ready)", "E: early"}));
    const auto shown = [&](const std::vector<std::string>& roots) { return YieldUntil([&] { return Roots(main) == roots; }); };

    // Opened before, the drive that is not ready lists nothing.
    main.Tree_NodeClick(main.Tree.Nodes.Find("D:"));
    Settle(main);
    {
        ScratchMount stick(tree.Disk("mnt/stick"), "tmpfs", "size=64k");
        ASSERT_TRUE(stick.Mounted()) << stick.Why();
        std::filesystem::create_directories(tree.Disk("mnt/stick/Photos"));
        ASSERT_TRUE(shown({"C: System", "D: Stick", "E: early"})) << ::testing::PrintToString(Roots(main));
        TreeNode* d = main.Tree.Nodes.Find("D:");
        main.Tree_NodeClick(d);
        Settle(main);
        ASSERT_NE(main.Tree.Nodes.Find("D:\\Photos"), nullptr);

        ScratchMount share(tree.Disk("mnt/share"), "tmpfs", "size=64k");
        ASSERT_TRUE(share.Mounted()) << share.Why();
        ASSERT_TRUE(shown({"C: System", "D: Stick", "E: early", "F: share"})) << ::testing::PrintToString(Roots(main));
        EXPECT_NE(main.Tree.Nodes.Find("D:\\Photos"), nullptr) << "a drive that stays keeps what was opened on it";
    }
    // Both unmounted as the scope ends.
    ASSERT_TRUE(shown({"C: System", "D: (Not Ready)", "E: early"})) << ::testing::PrintToString(Roots(main));
    EXPECT_EQ(main.Tree.Nodes.Find("D:\\Photos"), nullptr);
    EXPECT_EQ(main.FileList.ListItems.Count(), 0) << "nothing of the stick stays listed";
    EXPECT_EQ(desktop.EndRequests, 0);
}

} // namespace
} // namespace tarnwick::test
