/*
 * Works out where the main window's panes, buttons and labels sit, in twips. ArrangeMain starts
 * from the current layout and keeps every button's and label's width and height. It splits the
 * width between the tree and the list, and lines the buttons and labels up in a strip below them.
 */
#include "app/MainLayout.h"

namespace tarnwick {

namespace {
constexpr int ButtonStrip = 390;
constexpr int Gap = 15;
constexpr int ShortButtonDrop = 120; // short buttons sit lower so all bottoms line up
} // namespace

MainLayout InitialMainLayout()
{
    MainLayout layout;
    layout.Tree = {0, 0, 3855, 6495};
    layout.FileList = {3840, 0, 8535, 6495};
    layout.CreateFol = {0, 6480, 975, 375};
    layout.FolCopyBut = {960, 6480, 1215, 375};
    layout.PasteBut = {2160, 6480, 735, 375};
    layout.FolDelBut = {2880, 6600, 975, 255};
    layout.CopyBut = {3840, 6480, 1215, 375};
    layout.DelBut = {5160, 6600, 855, 255};
    layout.RunBut = {6120, 6480, 1575, 375};
    layout.ViewBut = {6120, 6480, 1575, 375};
    layout.Sizelbl = {10440, 6480, 1935, 200};
    layout.Attriblbl = {8400, 6720, 3975, 255};
    return layout;
}

int MainOuterWidth(int width)
{
    return width < 750 ? 720 : width;
}

MainLayout ArrangeMain(const MainLayout& current, int scaleWidth, int scaleHeight)
{
    // At the 450-twip floor the panes keep 60 twips of height (450 - 390).
    if (scaleHeight < 450)
        return current;
    MainLayout layout = current;

    layout.Tree.Height = scaleHeight - ButtonStrip;
    // Example: a width of 12000 gives a tree 4000 wide, and a list at 4015 that is 7985 wide.
    layout.Tree.Width = scaleWidth / 3;

    layout.FileList.Height = scaleHeight - ButtonStrip;
    layout.FileList.Left = layout.Tree.Width + Gap;
    layout.FileList.Width = scaleWidth - layout.Tree.Width - Gap;

    layout.CreateFol.Top = layout.Tree.Height + Gap;
    layout.FolCopyBut.Top = layout.Tree.Height + Gap;
    layout.FolDelBut.Top = layout.FolCopyBut.Top + ShortButtonDrop;
    layout.PasteBut.Top = layout.FolCopyBut.Top;

    // File buttons start under the list, but never over the folder Delete button.
    layout.CopyBut.Left = layout.Tree.Width + Gap;
    // With the starting places this is 2880 + 975 + 30 = 3885, so a tree 3000 wide moves Copy from
    // 3015 to 3885.
    const int folderButtonsEnd = layout.FolDelBut.Left + layout.FolDelBut.Width + 30;
    if (folderButtonsEnd > layout.CopyBut.Left)
        layout.CopyBut.Left = folderButtonsEnd;

    layout.CopyBut.Top = layout.FileList.Height + Gap;
    layout.DelBut.Top = layout.CopyBut.Top + ShortButtonDrop;
    layout.DelBut.Left = layout.CopyBut.Left + layout.CopyBut.Width + 120;

    layout.RunBut.Top = layout.CopyBut.Top;
    layout.RunBut.Left = layout.DelBut.Left + layout.DelBut.Width + 120;
    layout.ViewBut.Top = layout.CopyBut.Top;
    // View shares Run's place; a click on a batch file moves it to Run's right.
    layout.ViewBut.Left = layout.RunBut.Left;

    layout.Sizelbl.Top = layout.CopyBut.Top;
    layout.Sizelbl.Left = scaleWidth - layout.Sizelbl.Width - 30;

    layout.Attriblbl.Top = layout.Sizelbl.Top + layout.Sizelbl.Height;
    // Attriblbl sits flush right, just below Sizelbl, whose right edge is kept 30 twips in.
    layout.Attriblbl.Left = scaleWidth - layout.Attriblbl.Width;
    return layout;
}

} // namespace tarnwick
