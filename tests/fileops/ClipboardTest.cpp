// Copy File, Copy Folder and Paste through the window's handlers: what the
// clipboard holds, the colours, a file pasted into two folders, folder pastes
// refused into the folder itself and below it but not into a look-alike,
// failures with their message, and the tree collapsing after a folder paste.
#include "tests/fileops/FileOpsFixture.h"

#include "toolkit/Colours.h"

#include <filesystem>

namespace tarnwick::test {
namespace {

using ClipboardTest = FileOpsTest;

TEST_F(ClipboardTest, CopyFileAndCopyFolderFillTheClipboardAndSwapTheColours)
{
    files.CreateFile("Docs/a.txt", "a");
    Start();
    EXPECT_FALSE(main->PasteBut.Enabled());

    CopyFileOf("C:\\Docs", "C:\\Docs\\a.txt");
    EXPECT_EQ(main->State.ClipItem, (ClipboardItem{ClipKind::File, "C:\\Docs\\a.txt"}));
    EXPECT_TRUE(main->PasteBut.Enabled());
    EXPECT_EQ(main->CopyBut.BackColor(), SystemColour::Highlight3D);
    EXPECT_EQ(main->FolCopyBut.BackColor(), SystemColour::ButtonFace);

    main->FolCopyBut_Click();
    EXPECT_EQ(main->State.ClipItem, (ClipboardItem{ClipKind::Folder, "C:\\Docs\\"}));
    EXPECT_TRUE(main->PasteBut.Enabled());
    EXPECT_EQ(main->FolCopyBut.BackColor(), SystemColour::Highlight3D);
    EXPECT_EQ(main->CopyBut.BackColor(), SystemColour::ButtonFace);

    main->CopyBut_Click();
    EXPECT_EQ(main->State.ClipItem, (ClipboardItem{ClipKind::File, "C:\\Docs\\a.txt"}));
    EXPECT_EQ(main->CopyBut.BackColor(), SystemColour::Highlight3D);
    EXPECT_EQ(main->FolCopyBut.BackColor(), SystemColour::ButtonFace);
}

TEST_F(ClipboardTest, AFilePastesWholeIntoEachFolderInTurnAndStaysOnTheClipboard)
{
    std::string contents;
    for (int i = 0; i < 70000; ++i)
        contents += static_cast<char>(i * 7 % 251);
    files.CreateFile("Docs/data.bin", contents);
    files.CreateDir("One");
    files.CreateFile("Two/data.bin", "an older copy, replaced");
    files.CreateFile("Two/other.txt", "stays");
    Start();
    CopyFileOf("C:\\Docs", "C:\\Docs\\data.bin");
    TakeSnapshots();

    // Two holds a file of that name: the user agrees to replace it.
    desktop.MsgAnswers = {MsgResult::Yes};
    for (const char* folder : {"One", "Two"}) {
        SCOPED_TRACE(folder);
        Open(std::string("C:\\") + folder);
        main->PasteBut_MouseUp(LeftButton, 0);
        FinishJobs(*main);
        EXPECT_EQ(files.ReadFile(std::string(folder) + "/data.bin"), contents);
        // The list shows the folder afresh, the pasted file in it.
        EXPECT_NE(main->FileList.ListItems.Find(std::string("C:\\") + folder + "\\data.bin"), nullptr);
        EXPECT_TRUE(main->PasteBut.Enabled());
        EXPECT_EQ(main->State.ClipItem, (ClipboardItem{ClipKind::File, "C:\\Docs\\data.bin"}));
    }
    ASSERT_EQ(desktop.Messages.size(), 1u);
    EXPECT_EQ(desktop.Messages[0].Title, "Replace File?");
    auto expected = driveBefore;
    expected["One/data.bin"] = contents;
    expected["Two/data.bin"] = contents;
    EXPECT_EQ(DriveNow(), expected);
    ExpectOutsideUnchanged();
}

TEST_F(ClipboardTest, ARightButtonReleasePastesAsTheLeftDoes)
{
    files.CreateFile("Docs/a.txt", "right");
    files.CreateDir("Into");
    Start();
    CopyFileOf("C:\\Docs", "C:\\Docs\\a.txt");
    Open("C:\\Into");
    main->PasteBut_MouseUp(RightButton, 0);
    FinishJobs(*main);
    EXPECT_EQ(files.ReadFile("Into/a.txt"), "right");
}

TEST_F(ClipboardTest, AFailedPasteSaysWhyAndChangesNothing)
{
    files.CreateFile("Docs/a.txt", "a");
    files.CreateFile("Docs/gone.txt", "soon gone");
    Start();
    struct Case {
        const char* what;
        const char* copied;   // the file put on the clipboard
        const char* into;     // the folder opened to paste into
        int number;
    };
    const Case cases[] = {
        {"a file that has gone since it was copied", "C:\\Docs\\gone.txt", "C:\\Docs", 53},
        {"a file onto itself", "C:\\Docs\\a.txt", "C:\\Docs", 5},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        desktop.Messages.clear();
        CopyFileOf("C:\\Docs", each.copied);
        Open(each.into);
        if (std::string(each.copied) == "C:\\Docs\\gone.txt")
            std::filesystem::remove(files.Disk("Docs/gone.txt"));
        TakeSnapshots();
        main->PasteBut_MouseUp(LeftButton, 0);
        FinishJobs(*main);
        ASSERT_EQ(desktop.Messages.size(), 1u);
        const auto& message = desktop.Messages[0];
        EXPECT_EQ(message.Title, "Couldn't Paste");
        EXPECT_EQ(message.Buttons, MsgButtons::OkOnly);
        EXPECT_EQ(message.Prompt.rfind("Tarnwick couldn't paste there. Here's ther error: ", 0), 0u) << message.Prompt;
        EXPECT_TRUE(message.Prompt.ends_with(" (" + std::to_string(each.number) + ")")) << message.Prompt;
        EXPECT_EQ(DriveNow(), driveBefore);
        ExpectOutsideUnchanged();
    }
    EXPECT_EQ(files.ReadFile("Docs/a.txt"), "a");
}

TEST_F(ClipboardTest, AFolderPasteRefusesTheFolderAndItsSubfoldersButNotALookAlike)
{
    files.CreateFile("A/top.txt", "top");
    files.CreateFile("A/B/inner.txt", "inner");
    files.CreateDir("AB");
    struct Case {
        const char* into;
        bool refused;
        const char* made; // where the copy's top file lands, relative to the drive
    };
    const Case cases[] = {
        {"C:\\A", true, ""},
        {"C:\\A\\B", true, ""},
        {"C:\\AB", false, "AB/A/top.txt"},
    };
    Start();
    for (const Case& each : cases) {
        SCOPED_TRACE(each.into);
        desktop.Beeps = 0;
        Open("C:\\A");
        main->FolCopyBut_Click();
        Open(each.into);
        TakeSnapshots();
        main->PasteBut_MouseUp(LeftButton, 0);
        FinishJobs(*main);
        EXPECT_TRUE(desktop.Messages.empty());
        if (each.refused) {
            EXPECT_EQ(desktop.Beeps, 1);
            EXPECT_EQ(DriveNow(), driveBefore);
            // Nothing happened: the tree and Paste stay as they were.
            EXPECT_TRUE(main->PasteBut.Enabled());
            EXPECT_NE(main->Tree.Nodes.Find(std::string(each.into)), nullptr);
        } else {
            EXPECT_EQ(desktop.Beeps, 0);
            EXPECT_EQ(files.ReadFile(each.made), "top");
            EXPECT_EQ(files.ReadFile("AB/A/B/inner.txt"), "inner");
            // The tree is back to its drive roots and Paste waits for the next copy.
            EXPECT_EQ(main->Tree.Nodes.Count(), 2);
            EXPECT_EQ(main->Tree.Nodes.Find("C:\\AB"), nullptr);
            EXPECT_FALSE(main->PasteBut.Enabled());
            EXPECT_FALSE(main->FolCopyBut.Enabled());
            EXPECT_FALSE(main->FolDelBut.Enabled());
            // The clipboard, the paste target and Create stay.
            EXPECT_EQ(main->State.ClipItem, (ClipboardItem{ClipKind::Folder, "C:\\A\\"}));
            EXPECT_EQ(main->State.PasteTarget, "C:\\AB\\");
            EXPECT_TRUE(main->CreateFol.Enabled());
        }
        ExpectOutsideUnchanged();
    }
}

TEST_F(ClipboardTest, AFolderPasteOverAFileOfItsNameSaysWhy)
{
    files.CreateFile("A/top.txt", "top");
    files.CreateFile("Into/A", "a file where the folder would go");
    Start();
    Open("C:\\A");
    main->FolCopyBut_Click();
    Open("C:\\Into");
    TakeSnapshots();
    main->PasteBut_MouseUp(LeftButton, 0);
    FinishJobs(*main);
    ASSERT_EQ(desktop.Messages.size(), 1u);
    EXPECT_EQ(desktop.Messages[0].Title, "Couldn't Paste");
    EXPECT_EQ(DriveNow(), driveBefore);
    // A failed paste leaves the tree as it was.
    EXPECT_TRUE(main->PasteBut.Enabled());
}

TEST_F(ClipboardTest, AFolderPasteThroughALinkIntoItselfIsRefusedWithItsMessage)
{
    // The link's path names no component of the folder, so only the service,
    // which compares the folders themselves, can tell.
    files.CreateFile("A/top.txt", "top");
    files.CreateDir("A/B");
    files.CreateLink("Link", files.Disk("A/B"));
    Start();
    Open("C:\\A");
    main->FolCopyBut_Click();
    Open("C:\\Link");
    ASSERT_EQ(main->State.PasteTarget, "C:\\Link\\");
    TakeSnapshots();
    main->PasteBut_MouseUp(LeftButton, 0);
    FinishJobs(*main);
    ASSERT_EQ(desktop.Messages.size(), 1u);
    EXPECT_EQ(desktop.Messages[0].Title, "Couldn't Paste");
    EXPECT_TRUE(desktop.Messages[0].Prompt.ends_with(" (5)")) << desktop.Messages[0].Prompt;
    EXPECT_EQ(DriveNow(), driveBefore);
    ExpectOutsideUnchanged();
}

} // namespace
} // namespace tarnwick::test
