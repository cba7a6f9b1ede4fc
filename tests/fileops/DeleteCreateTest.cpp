// The two Deletes with their questions and failure messages, the drive's
// root that is never deleted, and Create with its input box, its name check
// and its failure message.
#include "tests/fileops/FileOpsFixture.h"

#include <filesystem>

namespace tarnwick::test {
namespace {

using DeleteCreateTest = FileOpsTest;

// Compared character for character with the prompt, so its wording has to match the window's
// exactly; the window adds two line breaks and the file's full path after it.
const char* const FileQuestion =
    "Do you really want to delete this file? Remember that this is deleting, not recycling, and the file will be gone "
    "permanantly.";
const char* const FolderQuestion =
    "Do you really want to delete this folder? All it's contents will be lost, including read only files.";

// Checks a failure message by its edges only: the title, a single OK button, a prompt that starts
// with `prefix` (rfind at 0 returns 0 only for a prefix) and ends with the number in brackets,
// e.g. 70 needs the prompt to end in " (70)". The error's own wording in between is left free.
void ExpectFailure(const ScriptedDesktop::Message& message, const std::string& prefix, const std::string& title,
                   int number)
{
    EXPECT_EQ(message.Title, title);
    EXPECT_EQ(message.Buttons, MsgButtons::OkOnly);
    EXPECT_EQ(message.Prompt.rfind(prefix, 0), 0u) << message.Prompt;
    EXPECT_TRUE(message.Prompt.ends_with(" (" + std::to_string(number) + ")")) << message.Prompt;
}

TEST_F(DeleteCreateTest, DeletingAFileAsksFirstAndNoKeepsIt)
{
    files.CreateFile("Docs/a.txt", "a");
    files.CreateFile("Docs/b.txt", "b");
    Start();
    Open("C:\\Docs");
    Select("C:\\Docs\\a.txt");
    TakeSnapshots();

    // Scripted replies are used one per question, so this No answers only the first Delete's
    // question.
    desktop.MsgAnswers = {MsgResult::No};
    main->DelBut_Click();
    FinishJobs(*main);
    ASSERT_EQ(desktop.Messages.size(), 1u);
    // The question names the file on a line of its own.
    EXPECT_EQ(desktop.Messages[0].Prompt, std::string(FileQuestion) + "\n\nC:\\Docs\\a.txt");
    EXPECT_EQ(desktop.Messages[0].Buttons, MsgButtons::YesNo);
    EXPECT_EQ(desktop.Messages[0].Title, "Really Delete?");
    EXPECT_EQ(DriveNow(), driveBefore);

    desktop.MsgAnswers = {MsgResult::Yes};
    main->DelBut_Click();
    FinishJobs(*main);
    // Messages are not cleared between the two clicks: two questions and no failure message make
    // two.
    EXPECT_EQ(desktop.Messages.size(), 2u);
    auto expected = driveBefore;
    expected.erase("Docs/a.txt");
    EXPECT_EQ(DriveNow(), expected);
    // Listed afresh: the file has gone from the list and the file buttons are reset.
    EXPECT_EQ(ListTexts(), std::vector<std::string>{"b.txt"});
    EXPECT_FALSE(main->DelBut.Enabled());
    // Only b.txt is left, one file of one byte.
    EXPECT_EQ(main->Sizelbl.Caption(), "1 Files: 1 Bytes");
    ExpectOutsideUnchanged();
}

TEST_F(DeleteCreateTest, AFileThatCannotBeDeletedSaysWhyAndStays)
{
    files.CreateFile("Docs/locked.txt", "read only");
    files.CreateFile("Docs/gone.txt", "gone");
    Start();
    struct Case {
        const char* key;
        int number;
    };
    // Each case selects a file the window still lists, then breaks it in its own way before Delete
    // is confirmed.
    const Case cases[] = {
        {"C:\\Docs\\locked.txt", 70}, // read-only, and deleting a file never forces
        {"C:\\Docs\\gone.txt", 53},   // removed behind the window's back
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.key);
        Open("C:\\Docs");
        Select(each.key);
        // The locked file is made read-only through the window's own file object; the other is
        // removed from disk only after it was selected, so the window still believes it is there.
        if (std::string(each.key).ends_with("locked.txt"))
            main->State.SelFile->SetAttributes(ReadOnly);
        else
            std::filesystem::remove(files.Disk("Docs/gone.txt"));
        TakeSnapshots();
        // Cleared on each round, so index 1 below is always the failure that follows this round's
        // question.
        desktop.Messages.clear();
        desktop.MsgAnswers = {MsgResult::Yes};
        main->DelBut_Click();
        FinishJobs(*main);
        ASSERT_EQ(desktop.Messages.size(), 2u);
        ExpectFailure(desktop.Messages[1], "The file couldn't be deleted. Here's the error: ", "Couldn't Delete File!",
                      each.number);
        EXPECT_EQ(DriveNow(), driveBefore);
    }
    // The read-only file kept its contents through the failed delete; its attribute is then set
    // back to 0 so it no longer carries ReadOnly.
    EXPECT_EQ(files.ReadFile("Docs/locked.txt"), "read only");
    main->State.FileSys->GetFile("C:\\Docs\\locked.txt")->SetAttributes(0);
}

TEST_F(DeleteCreateTest, DeletingAFolderAsksFirstAndTakesEverythingInIt)
{
    files.CreateFile("Old/a.txt", "a");
    files.CreateFile("Old/Sub/b.txt", "b");
    files.CreateFile("Keep/c.txt", "c");
    Start();
    Open("C:\\Old");
    // A read-only file inside goes too.
    main->State.FileSys->GetFile("C:\\Old\\Sub\\b.txt")->SetAttributes(ReadOnly);
    TakeSnapshots();

    desktop.MsgAnswers = {MsgResult::No};
    main->FolDelBut_Click();
    FinishJobs(*main);
    ASSERT_EQ(desktop.Messages.size(), 1u);
    EXPECT_EQ(desktop.Messages[0].Prompt, std::string(FolderQuestion) + "\n\nC:\\Old");
    EXPECT_EQ(desktop.Messages[0].Buttons, MsgButtons::YesNo);
    EXPECT_EQ(desktop.Messages[0].Title, "Really Delete?");
    EXPECT_EQ(DriveNow(), driveBefore);
    // After No the path keeps its trailing backslash; after Yes it is left as "C:\\Old" with none,
    // which is why Create's prompt below reads "made in C:\\Old".
    EXPECT_EQ(main->State.FolderPath, "C:\\Old\\");

    desktop.MsgAnswers = {MsgResult::Yes};
    main->FolDelBut_Click();
    FinishJobs(*main);
    EXPECT_EQ(desktop.Messages.size(), 2u);
    // Snapshots map folders to "<folder>" and files to their contents; only Keep and its file
    // remain.
    EXPECT_EQ(DriveNow(), (std::map<std::string, std::string>{{"Keep", "<folder>"}, {"Keep/c.txt", "c"}}));
    // The tree is back to its roots; Create stays, pointing at the deleted folder.
    EXPECT_EQ(main->Tree.Nodes.Count(), 2);
    EXPECT_FALSE(main->FolDelBut.Enabled());
    EXPECT_FALSE(main->PasteBut.Enabled());
    EXPECT_TRUE(main->CreateFol.Enabled());
    EXPECT_EQ(main->State.FolderPath, "C:\\Old");
    ExpectOutsideUnchanged();

    // Create there now fails with its message, and nothing is made.
    desktop.InputAnswers = {"New"};
    main->CreateFol_Click();
    FinishJobs(*main);
    ASSERT_EQ(desktop.Inputs.size(), 1u);
    EXPECT_EQ(desktop.Inputs[0].Prompt, "Please type a name for your folder, which will be made in C:\\Old");
    ASSERT_EQ(desktop.Messages.size(), 3u);
    EXPECT_EQ(desktop.Messages[2].Title, "Couldn't make folder");
    // The name is followed directly by "could", as the window builds the prompt; Old is gone, so
    // the error is 76.
    EXPECT_EQ(desktop.Messages[2].Prompt.rfind("The folder Newcould not be created in C:\\Old. Here's why: ", 0), 0u)
        << desktop.Messages[2].Prompt;
    EXPECT_TRUE(desktop.Messages[2].Prompt.ends_with(" (76)")) << desktop.Messages[2].Prompt;
    EXPECT_FALSE(std::filesystem::exists(files.Disk("Old")));
}

// Yes is answered, yet the root is refused with 5 after the question, leaving both files in place.
TEST_F(DeleteCreateTest, ADrivesRootIsNeverDeleted)
{
    files.CreateFile("Docs/a.txt", "a");
    files.CreateFile("top.txt", "top");
    Start();
    Open("C:\\");
    TakeSnapshots();
    desktop.MsgAnswers = {MsgResult::Yes};
    main->FolDelBut_Click();
    FinishJobs(*main);
    ASSERT_EQ(desktop.Messages.size(), 2u);
    ExpectFailure(desktop.Messages[1],
                  "The folder couldn't be fully deleted, but may be half deleted. Here's the error: ",
                  "Couldn't Delete!", 5);
    EXPECT_EQ(DriveNow(), driveBefore);
    ExpectOutsideUnchanged();
}

TEST_F(DeleteCreateTest, AFolderThatHasGoneSaysWhy)
{
    files.CreateDir("Gone");
    Start();
    Open("C:\\Gone");
    // The folder goes after the window opened it, so the window's tree still shows it when Delete
    // runs.
    std::filesystem::remove(files.Disk("Gone"));
    TakeSnapshots();
    desktop.MsgAnswers = {MsgResult::Yes};
    main->FolDelBut_Click();
    FinishJobs(*main);
    ASSERT_EQ(desktop.Messages.size(), 2u);
    ExpectFailure(desktop.Messages[1],
                  "The folder couldn't be fully deleted, but may be half deleted. Here's the error: ",
                  "Couldn't Delete!", 76);
    EXPECT_EQ(DriveNow(), driveBefore);
    // A failure leaves the tree as it was.
    EXPECT_TRUE(main->FolDelBut.Enabled());
}

TEST_F(DeleteCreateTest, CreateMakesOneFolderInTheCurrentFolderOrSaysWhyNot)
{
    files.CreateFile("Docs/a.txt", "a");
    files.CreateDir("Docs/Exists");
    files.CreateFile("Docs/taken", "a file of that name");
    struct Case {
        std::string answer;
        const char* made;  // the folder made, relative to the drive, or ""
        int number;        // the error shown, or 0 for none
    };
    // One name makes a folder; "Exists" is already a folder and passes silently; "taken" is a
    // file, giving 58; blanks, dot names and names with either slash give 52.
    const Case cases[] = {
        {"New Folder", "Docs/New Folder", 0},
        {"Exists", "", 0},      // there already: nothing said
        {"", "", 0},            // an empty answer or a cancel
        {"taken", "", 58},
        {"   ", "", 52},
        {".", "", 52},
        {"..", "", 52},
        {"..\\Up", "", 52},
        {"Sub\\Deeper", "", 52},
        {"a/b", "", 52},
    };
    Start();
    for (const Case& each : cases) {
        SCOPED_TRACE("'" + each.answer + "'");
        Open("C:\\Docs");
        // Paste is enabled by hand before each case so the check below can tell whether Create
        // disabled it.
        main->PasteBut.SetEnabled(true);
        desktop.Messages.clear();
        desktop.Inputs.clear();
        desktop.InputAnswers = {each.answer};
        TakeSnapshots();
        main->CreateFol_Click();
        FinishJobs(*main);
        ASSERT_EQ(desktop.Inputs.size(), 1u);
        EXPECT_EQ(desktop.Inputs[0].Prompt, "Please type a name for your folder, which will be made in C:\\Docs\\");
        EXPECT_EQ(desktop.Inputs[0].Title, "Name for Folder");
        EXPECT_EQ(desktop.Inputs[0].DefaultText, "New Folder");
        auto expected = driveBefore;
        // A non-empty `made` marks the one case that should add a folder.
        if (each.made[0] != '\0')
            expected[each.made] = "<folder>";
        EXPECT_EQ(DriveNow(), expected);
        if (each.number != 0) {
            ASSERT_EQ(desktop.Messages.size(), 1u);
            ExpectFailure(desktop.Messages[0],
                          "The folder " + each.answer + "could not be created in C:\\Docs\\. Here's why: ",
                          "Couldn't make folder", each.number);
            // For 52 the whole prompt is fixed, so it is compared in full, error text included.
            if (each.number == 52) {
                EXPECT_EQ(desktop.Messages[0].Prompt, "The folder " + each.answer
                                                          + "could not be created in C:\\Docs\\. Here's why: Bad "
                                                            "file name or number (52)");
            }
        } else {
            EXPECT_TRUE(desktop.Messages.empty());
        }
        // Only a folder made collapses the tree and disables Paste.
        EXPECT_EQ(main->PasteBut.Enabled(), each.made[0] == '\0');
        EXPECT_EQ(main->Tree.Nodes.Find("C:\\Docs") == nullptr, each.made[0] != '\0');
        ExpectOutsideUnchanged();
    }
    // Across all cases no refusal beeps; every one is said by message or not at all.
    EXPECT_EQ(desktop.Beeps, 0);
}

} // namespace
} // namespace tarnwick::test
