/*
 * Gives each test a main window over a temporary drive and drives it through its own handlers, as
 * the user's clicks would. SetUp starts Qt and fills the folder beside the drive before any test
 * runs, and Start must come after the test has made its files. Open and Select clear EditArmed
 * around their clicks. TakeSnapshots records both trees so that DriveNow and
 * ExpectOutsideUnchanged can compare against them later.
 */
#include "tests/fileops/FileOpsFixture.h"

#include "fs/LocalFileSystem.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TreeWalk.h"


namespace tarnwick::test {

void FileOpsTest::SetUp()
{
    EnsureQtApplication();
    outside.CreateFile("keep.txt", "outside the drive");
    outside.CreateFile("Sub/deep.txt", "deeper outside");
}

void FileOpsTest::Start()
{
    const DriveTable drives = files.Drives();
    // The drive table is read once, here, and the factory hands back that same copy on every call.
    main = std::make_unique<Main>(LocalFileSystem::Factory([drives] { return drives; }), desktop);
}

TreeNode* FileOpsTest::Node(const std::string& key)
{
    return NodeOf(*main, key);
}

TreeNode* FileOpsTest::Open(const std::string& path)
{
    // Each click a first one, so none of them starts a rename.
    main->State.EditArmed = 0;
    TreeNode* node = OpenInTree(*main, path);
    // Cleared again afterwards, so the next click the test makes is also taken as a first one.
    main->State.EditArmed = 0;
    return node;
}

ListItem* FileOpsTest::Item(const std::string& key)
{
    ListItem* item = main->FileList.ListItems.Find(key);
    // EXPECT rather than ASSERT, so a missing item is reported and the test goes on with a null
    // that Select skips.
    EXPECT_NE(item, nullptr) << key;
    return item;
}

void FileOpsTest::Select(const std::string& key)
{
    main->State.EditArmed = 0;
    if (ListItem* item = Item(key))
        main->FileList_ItemClick(item);
    // Settles even when no item was found, so the window is idle before the next step either way.
    Settle(*main);
}

void FileOpsTest::CopyFileOf(const std::string& folder, const std::string& key)
{
    Open(folder);
    Select(key);
    main->CopyBut_Click();
}

std::vector<std::string> FileOpsTest::ListTexts()
{
    std::vector<std::string> texts;
    for (const auto& item : main->FileList.ListItems)
        texts.push_back(item->Text());
    return texts;
}

void FileOpsTest::TakeSnapshots()
{
    // Both snapshots are taken at once, so DriveNow and ExpectOutsideUnchanged compare against the
    // same moment.
    driveBefore = SnapshotOf(files.Root());
    outsideBefore = SnapshotOf(outside.Root());
}

void FileOpsTest::ExpectOutsideUnchanged() const
{
    EXPECT_EQ(SnapshotOf(outside.Root()), outsideBefore);
}

} // namespace tarnwick::test
