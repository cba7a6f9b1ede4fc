// A volume keeps its letter while mounted; one that goes away leaves its
// letter not ready while the window refers to it, so a volume mounted
// meanwhile takes another letter, and nothing confirmed on the first one
// reaches it.
#include "tests/fileops/FileOpsFixture.h"

#include "fs/DriveBook.h"
#include "fs/LocalFileSystem.h"

#include <mutex>

namespace tarnwick::test {
namespace {

class DriveLettersHeldTest : public FileOpsTest {
protected:
    // The machine's volumes as the book reads them: mount points in `places`.
    DriveTable Read()
    {
        std::lock_guard lock(m_mutex);
        DriveTable table{DriveEntry('C', files.Root(), true, "System", VolumeAt(files.Root()))};
        char letter = 'D';
        for (const std::string& place : m_places)
            table.push_back(DriveEntry(letter++, volumes.Disk(place), true, place, VolumeAt(volumes.Disk(place))));
        return table;
    }
    void Mounted(std::vector<std::string> places)
    {
        std::lock_guard lock(m_mutex);
        m_places = std::move(places);
    }
    std::vector<std::string> Roots()
    {
        std::vector<std::string> texts;
        for (const auto& node : main->Tree.Nodes)
            if (!node->Parent())
                texts.push_back(node->Text());
        return texts;
    }

    TempTree volumes;
    std::mutex m_mutex;
    std::vector<std::string> m_places;
};

TEST_F(DriveLettersHeldTest, AGoneVolumesLetterIsHeldWhileTheWindowRefersToIt)
{
    volumes.CreateFile("one/photos/p.jpg", "one");
    volumes.CreateFile("two/photos/p.jpg", "two");
    volumes.CreateFile("three/photos/p.jpg", "three");
    Mounted({"one", "two"});
    auto book = std::make_shared<DriveBook>([this] { return Read(); }, [] { return false; });
    main = std::make_unique<Main>(LocalFileSystem::Factory(book), desktop);
    ASSERT_EQ(Roots(), (std::vector<std::string>{"C: System", "D: one", "E: two"}));
    main->Tree_NodeClick(Node("D:"));
    Settle(*main);
    main->State.EditArmed = 0;
    main->Tree_NodeClick(Node("D:\\photos"));
    Settle(*main);
    const auto before = SnapshotOf(volumes.Root());

    // The first volume goes, a third comes: E: stays E:, D: waits not ready.
    Mounted({"two", "three"});
    main->Form_KeyDown(KeyF5, 0);
    // The drives are read on their threads: the roots follow their answers.
    Settle(*main);
    EXPECT_EQ(Roots(), (std::vector<std::string>{"C: System", "D: (Not Ready)", "E: two", "F: three"}));

    desktop.MsgAnswers = {MsgResult::Yes};
    main->FolDelBut_Click();
    FinishJobs(*main);
    ASSERT_EQ(desktop.Messages.size(), 2u);
    EXPECT_EQ(desktop.Messages[1].Prompt, "The folder couldn't be fully deleted, but may be half deleted. Here's "
                                          "the error: Path not found: D:\\photos (76)");
    EXPECT_EQ(SnapshotOf(volumes.Root()), before);

    // Nothing refers to D: any more: the letter is free again.
    main->Tree_NodeClick(Node("C:"));
    Settle(*main);
    main->Form_KeyDown(KeyF5, 0);
    Settle(*main);
    EXPECT_EQ(Roots(), (std::vector<std::string>{"C: System", "E: two", "F: three"}));
}

} // namespace
} // namespace tarnwick::test
