// What the user confirmed on a drive is bound to the volume the drive stood
// for then: a folder's Delete, a Paste into a folder and a Paste of what the
// clipboard holds fail with "Path not found" and touch nothing when the
// volume went away or another came to its letter meanwhile. The other
// volume is a folder the drive table's fake points the letter at, or, where
// the test may mount, a real file system mounted at the same place.
#include "tests/fileops/FileOpsFixture.h"

#include "fs/LocalFileSystem.h"
#include "tests/support/ScratchMount.h"

#include <filesystem>
#include <memory>
#include <mutex>

namespace tarnwick::test {
namespace {

// How the volume behind D: is replaced.
enum class Swap { TableFake, RealMount };

class VolumeBindingTest : public FileOpsTest, public ::testing::WithParamInterface<Swap> {
protected:
    void StartWithDriveD()
    {
        m_table = files.Drives();
        DriveEntry d;
        d.Letter = 'D';
        d.Label = "Photos";
        if (GetParam() == Swap::RealMount) {
            m_mount = std::make_unique<ScratchMount>(volumes.Disk("place"), "tmpfs", "size=1m");
            if (!m_mount->Mounted())
                GTEST_SKIP() << m_mount->Why();
            d.Root = volumes.Disk("place");
            Fill("place", "first");
        } else {
            d.Root = volumes.Disk("one");
            Fill("one", "first");
            Fill("two", "second");
        }
        m_table.push_back(d);
        main = std::make_unique<Main>(LocalFileSystem::Factory([this] {
                                          std::lock_guard lock(m_mutex);
                                          return m_table;
                                      }),
                                      desktop);
    }

    void Fill(const std::string& folder, const std::string& which)
    {
        volumes.CreateFile(folder + "/photos/" + which + ".jpg", which + " volume's photo");
        volumes.CreateFile(folder + "/photos/shared.jpg", "the " + which + " volume's own shared.jpg");
    }

    // Another volume stands at D: from now on.
    void ReplaceVolume()
    {
        if (GetParam() == Swap::RealMount) {
            m_mount.reset();
            m_mount = std::make_unique<ScratchMount>(volumes.Disk("place"), "tmpfs", "size=1m");
            ASSERT_TRUE(m_mount->Mounted()) << m_mount->Why();
            Fill("place", "second");
        } else {
            std::lock_guard lock(m_mutex);
            m_table.back().Root = volumes.Disk("two");
        }
        volumesBefore = SnapshotOf(volumes.Root());
    }

    void OpenOn(const std::string& drive, const std::vector<std::string>& names)
    {
        main->State.EditArmed = 0;
        std::string key = drive;
        main->Tree_NodeClick(Node(key));
        Settle(*main);
        for (const std::string& name : names) {
            key += "\\" + name;
            main->Tree_NodeClick(Node(key));
            Settle(*main);
        }
        main->State.EditArmed = 0;
    }

    void ExpectNothingTouched(const std::string& message)
    {
        ASSERT_FALSE(desktop.Messages.empty());
        EXPECT_EQ(desktop.Messages.back().Prompt, message);
        EXPECT_EQ(SnapshotOf(volumes.Root()), volumesBefore);
        EXPECT_EQ(DriveNow(), driveBefore);
        ExpectOutsideUnchanged();
    }

    TempTree volumes;
    std::mutex m_mutex;
    DriveTable m_table;
    std::unique_ptr<ScratchMount> m_mount;
    std::map<std::string, std::string> volumesBefore;
};

TEST_P(VolumeBindingTest, AFolderDeleteConfirmedWhileAnotherVolumeTookTheLetterDeletesNothing)
{
    files.CreateFile("keep/k.txt", "k");
    StartWithDriveD();
    if (IsSkipped())
        return;
    OpenOn("D:", {"photos"});
    ASSERT_EQ(main->State.FolderPath, "D:\\photos\\");
    TakeSnapshots();

    desktop.MsgAnswers = {MsgResult::Yes};
    desktop.WhileAsking = [this] { ReplaceVolume(); };
    main->FolDelBut_Click();
    FinishJobs(*main);
    ASSERT_EQ(desktop.Messages.size(), 2u);
    ExpectNothingTouched("The folder couldn't be fully deleted, but may be half deleted. Here's the error: "
                         "Path not found: D:\\photos (76)");
}

TEST_P(VolumeBindingTest, APasteIntoAFolderOfAVolumeThatWasReplacedCopiesNothing)
{
    files.CreateFile("src/new.txt", "to paste");
    StartWithDriveD();
    if (IsSkipped())
        return;
    OpenOn("C:", {"src"});
    Select("C:\\src\\new.txt");
    main->CopyBut_Click();
    OpenOn("D:", {"photos"});
    TakeSnapshots();

    ReplaceVolume();
    main->PasteBut_MouseUp(1, 0);
    FinishJobs(*main);
    ExpectNothingTouched("Tarnwick couldn't paste there. Here's ther error: Path not found: D:\\photos (76)");
    // Nor is anything queued in its place.
    main->PasteBut_MouseUp(1, 1);
    FinishJobs(*main);
    ExpectNothingTouched("Tarnwick couldn't paste there. Here's ther error: Path not found: D:\\photos (76)");
}

TEST_P(VolumeBindingTest, TheClipboardsFileOrFolderIsTakenFromItsOwnVolumeOnly)
{
    files.CreateDir("dest");
    StartWithDriveD();
    if (IsSkipped())
        return;
    struct Case {
        const char* what;
        bool folder;
        const char* named;
    };
    for (const Case& c : {Case{"a file", false, "D:\\photos\\shared.jpg"}, Case{"a folder", true, "D:\\photos"}}) {
        SCOPED_TRACE(c.what);
        OpenOn("D:", {"photos"});
        if (c.folder) {
            main->FolCopyBut_Click();
        } else {
            Select("D:\\photos\\shared.jpg");
            main->CopyBut_Click();
        }
        OpenOn("C:", {"dest"});
        TakeSnapshots();
        ReplaceVolume();
        main->PasteBut_MouseUp(1, 0);
        FinishJobs(*main);
        ExpectNothingTouched(std::string("Tarnwick couldn't paste there. Here's ther error: Path not found: ") + c.named
                             + " (76)");
        // The first volume back for the next case.
        if (GetParam() == Swap::RealMount) {
            std::filesystem::remove_all(volumes.Disk("place/photos"));
            Fill("place", "first");
        } else {
            std::lock_guard lock(m_mutex);
            m_table.back().Root = volumes.Disk("one");
        }
        main->RefreshTree();
    }
}

// Without a question open: a click on a folder node read from the first
// volume lists nothing of the volume that took the letter, and leaves no
// folder for the folder commands; a click on the root reads the drive anew.
TEST_P(VolumeBindingTest, ANodeOfAReplacedVolumeListsNothingOfTheOther)
{
    StartWithDriveD();
    if (IsSkipped())
        return;
    OpenOn("D:", {});
    OpenOn("C:", {});
    ReplaceVolume();
    main->State.EditArmed = 0;
    main->Tree_NodeClick(Node("D:\\photos"));
    Settle(*main);
    EXPECT_EQ(main->FileList.ListItems.Count(), 0);
    EXPECT_EQ(main->State.FolderPath, "");
    EXPECT_FALSE(main->FolDelBut.Enabled());
    EXPECT_EQ(desktop.Beeps, 1);

    main->State.EditArmed = 0;
    main->Tree_NodeClick(Node("D:"));
    Settle(*main);
    OpenOn("D:", {"photos"});
    EXPECT_NE(main->FileList.ListItems.Find("D:\\photos\\second.jpg"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeBindingTest, ::testing::Values(Swap::TableFake, Swap::RealMount),
                         [](const ::testing::TestParamInfo<Swap>& info) {
                             return info.param == Swap::TableFake ? std::string("TableFake") : std::string("RealMount");
                         });

} // namespace
} // namespace tarnwick::test
