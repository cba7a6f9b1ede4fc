// The main window's layout: the arithmetic on its own, then the window
// following its size.
#include "app/Main.h"
#include "app/MainLayout.h"
#include "fs/LocalFileSystem.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(MainLayoutTest, OuterWidthBelow750Becomes720)
{
    const std::pair<int, int> cases[] = {{0, 720}, {100, 720}, {720, 720}, {749, 720}, {750, 750}, {12330, 12330}};
    for (const auto& [width, expected] : cases) {
        SCOPED_TRACE(width);
        EXPECT_EQ(MainOuterWidth(width), expected);
    }
}

TEST(MainLayoutTest, ATypicalWindowFollowsEveryStep)
{
    const MainLayout laid = ArrangeMain(InitialMainLayout(), 9000, 5000);
    EXPECT_EQ(laid.Tree, (Bounds{0, 0, 3000, 4610}));
    EXPECT_EQ(laid.FileList, (Bounds{3015, 0, 5985, 4610}));
    EXPECT_EQ(laid.CreateFol, (Bounds{0, 4625, 975, 375}));
    EXPECT_EQ(laid.FolCopyBut, (Bounds{960, 4625, 1215, 375}));
    EXPECT_EQ(laid.PasteBut, (Bounds{2160, 4625, 735, 375}));
    EXPECT_EQ(laid.FolDelBut, (Bounds{2880, 4745, 975, 255}));
    // 3015 is less than the folder Delete's right edge plus 30 (3885).
    EXPECT_EQ(laid.CopyBut, (Bounds{3885, 4625, 1215, 375}));
    EXPECT_EQ(laid.DelBut, (Bounds{5220, 4745, 855, 255}));
    EXPECT_EQ(laid.RunBut, (Bounds{6195, 4625, 1575, 375}));
    EXPECT_EQ(laid.ViewBut, (Bounds{6195, 4625, 1575, 375}));
    EXPECT_EQ(laid.Sizelbl, (Bounds{7035, 4625, 1935, 200}));
    EXPECT_EQ(laid.Attriblbl, (Bounds{5025, 4825, 3975, 255}));
}

struct WidthCase {
    int scaleWidth;
    int treeWidth;
    int listLeft;
    int listWidth;
    int copyLeft;
};

TEST(MainLayoutTest, PanesShareTheWidthAndFileButtonsClearTheFolderButtons)
{
    const WidthCase cases[] = {
        {9000, 3000, 3015, 5985, 3885},    // a third exactly
        {9001, 3000, 3015, 5986, 3885},    // the whole part of a third
        {12330, 4110, 4125, 8205, 4125},   // wide: file buttons start under the list
        {11616, 3872, 3887, 7729, 3887},   // the list starts just past the folder buttons
        {11615, 3871, 3886, 7729, 3886},   // one twip more than the limit
        {11610, 3870, 3885, 7725, 3885},   // exactly at the limit
        {11609, 3869, 3884, 7725, 3885},   // just narrower: Copy File moves right
        {720, 240, 255, 465, 3885},        // narrow
    };
    for (const WidthCase& each : cases) {
        SCOPED_TRACE(each.scaleWidth);
        const MainLayout laid = ArrangeMain(InitialMainLayout(), each.scaleWidth, 6000);
        EXPECT_EQ(laid.Tree.Width, each.treeWidth);
        EXPECT_EQ(laid.FileList.Left, each.listLeft);
        EXPECT_EQ(laid.FileList.Width, each.listWidth);
        EXPECT_EQ(laid.CopyBut.Left, each.copyLeft);
        EXPECT_EQ(laid.Sizelbl.Left, each.scaleWidth - 1935 - 30);
        EXPECT_EQ(laid.Attriblbl.Left, each.scaleWidth - 3975);
    }
}

TEST(MainLayoutTest, BelowAHeightOf450NothingMoves)
{
    const MainLayout start = InitialMainLayout();
    for (int height : {0, 1, 449}) {
        SCOPED_TRACE(height);
        EXPECT_EQ(ArrangeMain(start, 9000, height), start);
    }
    EXPECT_NE(ArrangeMain(start, 9000, 450), start);
    EXPECT_EQ(ArrangeMain(start, 9000, 450).Tree.Height, 60);
}

TEST(MainLayoutTest, ViewReturnsToRunsPlaceAndLeftsOfFolderButtonsStay)
{
    MainLayout moved = InitialMainLayout();
    moved.ViewBut.Left = 99999; // beside Run, as for a batch file
    moved.CreateFol.Left = 5;
    const MainLayout laid = ArrangeMain(moved, 9000, 5000);
    EXPECT_EQ(laid.ViewBut.Left, laid.RunBut.Left);
    EXPECT_EQ(laid.CreateFol.Left, 5);
    EXPECT_EQ(laid.FolDelBut.Left, 2880);
    EXPECT_EQ(laid.PasteBut.Left, 2160);
}

class WindowLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::EnsureQtApplication();
        main = std::make_unique<Main>(LocalFileSystem::Factory([this] { return files.Drives(); }), desktop);
        main->Show();
        ASSERT_TRUE(test::YieldUntil([&] { return main->Form.IsShown(); }));
    }

    test::TempTree files;
    test::ScriptedDesktop desktop;
    std::unique_ptr<Main> main;
};

TEST_F(WindowLayoutTest, TheWindowLaysItselfOutWhenResized)
{
    // On screen and framed, the outer size is still the one set.
    EXPECT_EQ(main->Form.Width(), 12330);
    EXPECT_EQ(main->Form.Height(), 6870);
    // The frame's share of the outer size, whatever the platform draws.
    const int frameWidth = main->Form.Width() - main->Form.ScaleWidth();
    const int frameHeight = main->Form.Height() - main->Form.ScaleHeight();
    main->Form.Move(0, 0, 9000 + frameWidth, 4995 + frameHeight); // whole pixels
    ASSERT_TRUE(test::YieldUntil([&] { return main->Tree.Width() == 3000; }))
        << main->Form.ScaleWidth() << " wide, tree " << main->Tree.Width();
    EXPECT_EQ(main->CurrentLayout(), ArrangeMain(InitialMainLayout(), 9000, 4995));

    main->Form.SetWidth(600);
    ASSERT_TRUE(test::YieldUntil([&] { return main->Form.ScaleWidth() == 720 - frameWidth; }));
    EXPECT_EQ(main->Form.Width(), 720);
    EXPECT_TRUE(test::YieldUntil([&] { return main->Tree.Width() == (720 - frameWidth) / 3; }));
    EXPECT_EQ(main->CopyBut.Left(), 3885);

    const MainLayout before = main->CurrentLayout();
    main->Form.SetHeight(300 + frameHeight);
    ASSERT_TRUE(test::YieldUntil([&] { return main->Form.ScaleHeight() == 300; }));
    test::YieldUntil([] { return false; }, 50); // let any late resize through
    EXPECT_EQ(main->CurrentLayout(), before);
}

} // namespace
} // namespace tarnwick
