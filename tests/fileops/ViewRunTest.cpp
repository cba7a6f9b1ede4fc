// View carries out the request of the last file click: the viewer in text
// form (locked for a read-only file), as a picture or as a raw dump in text
// form, or the browser and the player handed the file's real path as one
// argument; Run starts the selected file itself.
#include "tests/fileops/FileOpsFixture.h"

#include "tests/support/QtTestApp.h"

#include <filesystem>

namespace tarnwick::test {
namespace {

// A 2 × 1 picture in the BMP format.
std::string TinyBitmap()
{
    const unsigned char bytes[] = {
        'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, // file header
        40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0,
        0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // info header
        0, 0, 255, 0, 255, 0, 0, 0, // one row: red, green, padding
    };
    // The length is passed explicitly so the zero bytes in the table stay in the string instead of
    // ending it.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// SetUp writes two small shell scripts under Programs, so the browser and player paths set by View
// name files that exist on the test drive.
class ViewRunTest : public FileOpsTest {
protected:
    void SetUp() override
    {
        FileOpsTest::SetUp();
        files.CreateFile("Programs/web browser", "#!/bin/sh\n");
        files.CreateFile("Programs/media player", "#!/bin/sh\n");
    }

    // Selects the file and clicks View, the browser and the player found where the test put them.
    void View(const std::string& folder, const std::string& key)
    {
        // The flags and paths are set on every call, so each View sees both programs whatever an
        // earlier step changed.
        main->State.BrowserFound = true;
        main->State.BrowserPath = "C:\\Programs\\web browser";
        main->State.PlayerFound = true;
        main->State.PlayerPath = "C:\\Programs\\media player";
        Open(folder);
        Select(key);
        // An assertion failure here returns only from View, and the calling test goes on.
        ASSERT_TRUE(main->ViewBut.Visible());
        main->ViewBut_Click();
        // A text's attributes come from its drive's thread first.
        AwaitDrives(*main);
        // A picture is decoded beside the window: the loop runs until it shows.
        if (main->ViewerWindow)
            FinishJobs(*main->ViewerWindow);
        // Whatever View started, the main form's pointer must be back to the default before View
        // returns.
        EXPECT_EQ(main->Form.MousePointer(), DefaultPointer);
    }
};

TEST_F(ViewRunTest, TextOpensEditableUnlessTheFileIsReadOnly)
{
    files.CreateFile("Docs/notes.txt", "first line\r\nsecond line\r\n");
    files.CreateFile("Docs/locked.txt", "a locked line\r\n");
    Start();
    struct Case {
        const char* key;
        int attributes;
        bool editable;
    };
    // notes.txt appears twice with different attributes: Archive and Hidden still leave it
    // editable, and only ReadOnly locks the text and hides Save.
    const Case cases[] = {
        {"C:\\Docs\\notes.txt", Archive | Hidden, true},
        {"C:\\Docs\\locked.txt", ReadOnly, false},
        {"C:\\Docs\\notes.txt", 0, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.key);
        // The attributes are set through the program's own file object before View, so the viewer
        // reads them from there.
        main->State.FileSys->GetFile(each.key)->SetAttributes(each.attributes);
        View("C:\\Docs", each.key);
        ASSERT_NE(main->ViewerWindow, nullptr);
        Viewer& viewer = *main->ViewerWindow;
        // Text loads in the background; the wait ends when loading finishes or the placeholder
        // text has been replaced.
        EXPECT_TRUE(YieldUntil([&] { return viewer.Loading() == 0 || viewer.Text.Text() != "Loading..."; }));
        EXPECT_EQ(viewer.Form.Caption(), each.key);
        // Both files contain the word line, so finding it shows that the real contents were
        // loaded.
        EXPECT_NE(viewer.Text.Text().find("line"), std::string::npos) << viewer.Text.Text();
        EXPECT_EQ(viewer.SaveBut.Visible(), each.editable);
        EXPECT_EQ(viewer.Text.Locked(), !each.editable);
        EXPECT_TRUE(viewer.Form.IsShown());
    }
    main->State.FileSys->GetFile("C:\\Docs\\locked.txt")->SetAttributes(0);
    // Text is shown in the viewer and is never handed to an outside program.
    EXPECT_TRUE(desktop.Launches.empty());
}

TEST_F(ViewRunTest, OneViewerWindowServesPicturesAndRawDumps)
{
    files.CreateFile("Pics/tiny.bmp", TinyBitmap());
    files.CreateFile("Pics/data.dat", "ABC");
    Start();

    // A .bmp opens the viewer with its picture control visible and without a beep.
    View("C:\\Pics", "C:\\Pics\\tiny.bmp");
    ASSERT_NE(main->ViewerWindow, nullptr);
    Viewer* first = main->ViewerWindow.get();
    EXPECT_TRUE(first->Image1.Visible());
    EXPECT_EQ(first->Form.Caption(), "C:\\Pics\\tiny.bmp");
    EXPECT_EQ(desktop.Beeps, 0);

    // A .dat file turns View into a raw view, and the same viewer window is expected to take it.
    View("C:\\Pics", "C:\\Pics\\data.dat");
    ASSERT_EQ(main->ViewBut.Caption(), "Raw View");
    EXPECT_EQ(main->ViewerWindow.get(), first) << "the same window, reused";
    EXPECT_TRUE(YieldUntil([&] { return first->Loading() == 0; }));
    EXPECT_EQ(first->RawPath(), "C:\\Pics\\data.dat");
    // ABC is three bytes, so the raw size is 3.
    EXPECT_EQ(first->RawSize(), 3);
    EXPECT_EQ(first->RawMethod(), 2) << "the raw dump opens in text form";
    EXPECT_NE(first->Text.Text().find("ABC"), std::string::npos) << first->Text.Text();
    EXPECT_TRUE(desktop.Launches.empty());
}

// The names hold spaces, a semicolon followed by a shell command, and a leading dash; each must
// reach the program as exactly one argument with its disk path unchanged, so nothing is split or
// read as an option.
TEST_F(ViewRunTest, TheBrowserAndThePlayerGetTheRealPathWholeAsOneArgument)
{
    files.CreateFile("My Pages/a page.html", "<p>hi</p>");
    files.CreateFile("My Music/a song; rm -rf ~.mp3", "ID3");
    files.CreateFile("My Music/-v.wav", "RIFF");
    Start();
    struct Case {
        const char* folder;
        const char* key;
        const char* disk;
        const char* program;
        WindowStyle style;
    };
    const Case cases[] = {
        {"C:\\My Pages", "C:\\My Pages\\a page.html", "My Pages/a page.html", "Programs/web browser",
         WindowStyle::Maximized},
        {"C:\\My Music", "C:\\My Music\\a song; rm -rf ~.mp3", "My Music/a song; rm -rf ~.mp3",
         "Programs/media player", WindowStyle::Normal},
        {"C:\\My Music", "C:\\My Music\\-v.wav", "My Music/-v.wav", "Programs/media player", WindowStyle::Normal},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.key);
        desktop.Launches.clear();
        View(each.folder, each.key);
        ASSERT_EQ(desktop.Launches.size(), 1u);
        const auto& launch = desktop.Launches[0];
        // Program is the script's disk path, converted from the drive-letter form set in View.
        EXPECT_EQ(launch.Program, files.Disk(each.program));
        EXPECT_EQ(launch.Arguments, std::vector<std::string>{files.Disk(each.disk)});
        // The browser starts maximized and the player starts in a normal window.
        EXPECT_EQ(launch.Style, each.style);
    }
    // Three launches ran and none of them created a viewer.
    EXPECT_EQ(main->ViewerWindow, nullptr) << "no viewer for the outside programs";
    EXPECT_EQ(desktop.Beeps, 0);
    EXPECT_TRUE(desktop.Messages.empty());
}

TEST_F(ViewRunTest, AFailedViewSaysNothingAndPutsThePointerBack)
{
    files.CreateFile("Docs/gone.txt", "soon gone");
    files.CreateFile("Docs/page.htm", "<p>hi</p>");
    Start();
    // A text file that vanished before View: no file object, no viewer.
    main->State.BrowserFound = true;
    main->State.BrowserPath = "C:\\Programs\\web browser";
    Open("C:\\Docs");
    Select("C:\\Docs\\gone.txt");
    // The file stays in the list but is gone from disk when View is clicked.
    std::filesystem::remove(files.Disk("Docs/gone.txt"));
    main->ViewBut_Click();
    AwaitDrives(*main);
    EXPECT_EQ(main->Form.MousePointer(), DefaultPointer);
    // Both the form's pointer and the list's pointer must be restored after the failure.
    EXPECT_EQ(main->FileList.MousePointer(), DefaultPointer);
    EXPECT_EQ(main->ViewerWindow, nullptr);

    // A browser that cannot be started.
    desktop.FailLaunches = true;
    Select("C:\\Docs\\page.htm");
    main->ViewBut_Click();
    EXPECT_EQ(main->Form.MousePointer(), DefaultPointer);
    EXPECT_TRUE(desktop.Messages.empty());
    EXPECT_EQ(desktop.Beeps, 0);
}

TEST_F(ViewRunTest, RunStartsTheSelectedFileItselfOrBeeps)
{
    files.CreateFile("Tools/my tool.exe", "#!/bin/sh\n");
    files.CreateFile("Tools/go; echo hi.bat", "echo\r\n");
    Start();
    // Names with a space and a semicolon are each started by their own disk path, with no
    // arguments and minimized.
    for (const char* name : {"my tool.exe", "go; echo hi.bat"}) {
        SCOPED_TRACE(name);
        desktop.Launches.clear();
        Open("C:\\Tools");
        Select(std::string("C:\\Tools\\") + name);
        ASSERT_TRUE(main->RunBut.Visible());
        main->RunBut_Click();
        ASSERT_EQ(desktop.Launches.size(), 1u);
        EXPECT_EQ(desktop.Launches[0].Program, files.Disk(std::string("Tools/") + name));
        EXPECT_TRUE(desktop.Launches[0].Arguments.empty());
        EXPECT_EQ(desktop.Launches[0].Style, WindowStyle::Minimized);
    }
    EXPECT_EQ(desktop.Beeps, 0);

    // go; echo hi.bat is still selected, so with launches failing Run beeps once and shows no
    // message.
    desktop.FailLaunches = true;
    main->RunBut_Click();
    EXPECT_EQ(desktop.Beeps, 1);
    EXPECT_TRUE(desktop.Messages.empty());
}

} // namespace
} // namespace tarnwick::test
