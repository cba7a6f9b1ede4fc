// A paste that ends while the user is in another folder leaves that
// folder's list and selection as the user has them.
#include "tests/fileops/BackgroundProbe.h"
#include "tests/fileops/FileOpsFixture.h"

#include <QTimer>

namespace tarnwick::test {
namespace {

using BackgroundSelectionTest = FileOpsTest;
using namespace std::chrono_literals;

TEST_F(BackgroundSelectionTest, APasteEndingElsewhereKeepsTheSelectionOfTheFolderInView)
{
    files.CreateFile("Src/big.bin", std::string(8 << 20, 'b'));
    files.CreateDir("Dst");
    files.CreateFile("Other/chosen.txt", "chosen");
    files.CreateFile("Other/more.txt", "more");
    Start();
    CopyFileOf("C:\\Src", "C:\\Src\\big.bin");
    Open("C:\\Dst");
    SlowDisk slow(FaultPoint::WriteData, 100ms);

    // While the paste runs, the user goes to another folder and picks a file.
    bool picked = false;
    QTimer::singleShot(150, [&] {
        main->Tree_NodeClick(Node("C:\\Other"));
        AwaitDrives(*main);
        main->State.EditArmed = 0;
        main->FileList_ItemClick(Item("C:\\Other\\chosen.txt"));
        AwaitDrives(*main);
        picked = main->Form.MousePointer() == Hourglass; // still pasting
    });
    main->PasteBut_MouseUp(1, 0);
    FinishJobs(*main);
    ASSERT_TRUE(picked) << "the paste ended before the user acted";
    EXPECT_EQ(files.ReadFile("Dst/big.bin").size(), 8u << 20);

    ListItem* chosen = main->FileList.ListItems.Find("C:\\Other\\chosen.txt");
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(main->FileList.SelectedItem(), chosen);
    EXPECT_EQ(main->State.SelFilePath, "C:\\Other\\chosen.txt");
    EXPECT_TRUE(main->DelBut.Enabled());
    EXPECT_TRUE(main->CopyBut.Enabled());
    EXPECT_EQ(main->Sizelbl.Caption(), "6 Bytes / 10 Bytes");
}

} // namespace
} // namespace tarnwick::test
