// A click on a file: the kinds table through the window, the View request,
// the place of View, Raw View, the size and attribute labels, the About item,
// and a file that has vanished.
#include "tests/browsing/BrowsingFixture.h"

#include "tests/support/QtTestApp.h"
#include "tests/support/WidgetEvents.h"

#include <QWidget>

#include <filesystem>

namespace tarnwick::test {
namespace {

using FileClickTest = BrowsingTest;

constexpr int RunLeft = 6120;
// View stands at RunLeft when alone and moves 1575 to the right, to BesideRun, only when Run is
// visible too. run.bat is the one case with both.
constexpr int BesideRun = 6120 + 1575;

// The browser and player flags decide whether page.html and song.aiff get their own View or fall
// back to Raw View. Raw View has a size limit: 1073741823 bytes still gets it, but 1073741824 and
// 2147483648 get no View at all. huge.txt at 2147483648 keeps its TXT View, so the limit applies
// only to raw viewing.
TEST_F(FileClickTest, TheKindsTableDecidesRunViewAndRawView)
{
    struct Case {
        const char* name;
        std::uint64_t size;
        bool browser;
        bool player;
        bool run;
        const char* view; // caption of a visible View button, or "" when hidden
        const char* request;
        int viewLeft;
    };
    const Case cases[] = {
        {"run.bat", 10, false, false, true, "View", "TXT ", BesideRun},
        {"tool.exe", 10, false, false, true, "", "", RunLeft},
        {"photo.JPG", 10, false, false, false, "View", "PIC ", RunLeft},
        {"photo.jpeg", 10, false, false, false, "View", "PIC ", RunLeft},
        {"song.aiff", 10, false, true, false, "View", "MED ", RunLeft},
        {"song.aiff", 10, false, false, false, "Raw View", "RAW ", RunLeft},
        {"page.html", 10, true, false, false, "View", "HTM ", RunLeft},
        {"page.html", 10, false, false, false, "Raw View", "RAW ", RunLeft},
        {"abc", 3, false, false, false, "Raw View", "RAW ", RunLeft},
        {"huge.dat", 2147483648ULL, false, false, false, "", "", RunLeft},
        {"under.dat", 1073741823ULL, false, false, false, "Raw View", "RAW ", RunLeft},
        {"at.dat", 1073741824ULL, false, false, false, "", "", RunLeft},
        {"huge.txt", 2147483648ULL, false, false, false, "View", "TXT ", RunLeft},
    };
    files.CreateDir("Kinds");
    // song.aiff and page.html appear twice in the table, so their second rows reuse the file made
    // by the first.
    for (const Case& each : cases)
        MakeSparseFile(files.Disk(std::string("Kinds/") + each.name), each.size);
    main = Start();
    Open("C:\\Kinds");

    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(each.name) + (each.browser ? " browser" : "") + (each.player ? " player" : ""));
        main->State.BrowserFound = each.browser;
        main->State.PlayerFound = each.player;
        // A fresh listing before each, as the user would see it.
        main->PopulateFileList("C:\\Kinds\\");
        Settle(*main);
        // Clearing the View button's tag keeps the previous case's value from being taken for this
        // one's.
        main->ViewBut.SetTag("");
        main->State.LastItemIndex = 0; // a first click, not the second that renames
        const std::string key = std::string("C:\\Kinds\\") + each.name;
        main->FileList_ItemClick(Item(key));
        Settle(*main);

        EXPECT_EQ(main->RunBut.Visible(), each.run);
        EXPECT_EQ(main->ViewBut.Visible(), each.view[0] != '\0');
        if (each.view[0] != '\0') {
            EXPECT_EQ(main->ViewBut.Caption(), each.view);
            EXPECT_EQ(main->State.View, RequestFor(each.request, key));
        }
        // This position is checked even when View is hidden, so the hidden rows expect RunLeft.
        EXPECT_EQ(main->ViewBut.Left(), each.viewLeft);
        EXPECT_EQ(main->State.SelFilePath, key);
        ASSERT_NE(main->State.SelFile, nullptr);
        EXPECT_EQ(main->State.SelFile->Path(), key);
        EXPECT_TRUE(main->CopyBut.Enabled());
        EXPECT_TRUE(main->DelBut.Enabled());
        EXPECT_EQ(desktop.Beeps, 0);
    }
}

TEST_F(FileClickTest, TheLabelsShowTheFileSizeOverTheFolderTotalAndItsAttributes)
{
    // The folder totals 3072 + 44000 = 47072 bytes, about 45.97 KB, which the label shows as 46
    // KB. The small file's 3072 bytes show as 3 KB.
    files.CreateFile("Docs/small.txt", std::string(3072, 's'));
    files.CreateFile("Docs/other.txt", std::string(44000, 'o'));
    main = Start();
    Open("C:\\Docs");
    ASSERT_EQ(main->Sizelbl.Caption(), "2 Files: 46 KB");

    struct Case {
        int attributes;
        const char* words;
    };
    // The words always come in the order Archive, System, Hidden, Read-Only, each followed by a
    // blank, however the flags are combined. No flags gives an empty caption.
    const Case cases[] = {
        {Archive, "Archive "},
        {0, ""},
        {Archive | Hidden | ReadOnly, "Archive Hidden Read-Only "},
        {System | Hidden, "System Hidden "},
        {ReadOnly, "Read-Only "},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.attributes);
        main->State.FileSys->GetFile("C:\\Docs\\small.txt")->SetAttributes(each.attributes);
        main->State.LastItemIndex = 0; // each click a first one
        main->FileList_ItemClick(Item("C:\\Docs\\small.txt"));
        Settle(*main);
        EXPECT_EQ(main->Attriblbl.Caption(), each.words);
        // Changing the attributes leaves the size label as it was.
        EXPECT_EQ(main->Sizelbl.Caption(), "3 KB / 46 KB");
    }
    // The last case left the file Read-Only, so its attributes are set back to none.
    main->State.FileSys->GetFile("C:\\Docs\\small.txt")->SetAttributes(0);
}

TEST_F(FileClickTest, TheAboutItemOpensTheAboutBoxAndSelectsNoFile)
{
    main = Start();
    // The callback closes the About box as soon as it is shown, so the click can return. seen
    // records that the box did appear.
    const auto seen = WhenModalShown([](QWidget* modal) { modal->close(); });
    main->FileList_ItemClick(Item("ABOUT"));
    Settle(*main);
    EXPECT_TRUE(*seen);
    EXPECT_EQ(main->State.SelFilePath, "");
    EXPECT_EQ(main->State.SelFile, nullptr);
    EXPECT_FALSE(main->CopyBut.Enabled());
    // The About item leaves the rename armed as it was and selects no file.
    EXPECT_EQ(main->State.EditArmed, 1);
}

TEST_F(FileClickTest, AFileThatVanishedEndsTheClickWithABeepKeepingWhatWasSet)
{
    files.CreateFile("Docs/gone.txt", "g");
    main = Start();
    Open("C:\\Docs");
    // The file is removed after the listing, so its item is still there but looking the file up
    // fails.
    std::filesystem::remove(files.Disk("Docs/gone.txt"));

    main->FileList_ItemClick(Item("C:\\Docs\\gone.txt"));
    Settle(*main);
    EXPECT_EQ(desktop.Beeps, 1);
    EXPECT_TRUE(desktop.Messages.empty());
    // The path, View and Copy are set before the lookup fails and stay set. SelFile is left null,
    // and LastItemIndex is never updated, so a following click counts as a first click.
    EXPECT_EQ(main->State.SelFilePath, "C:\\Docs\\gone.txt");
    EXPECT_TRUE(main->ViewBut.Visible()) << "set before the failure";
    EXPECT_TRUE(main->CopyBut.Enabled());
    EXPECT_EQ(main->State.SelFile, nullptr);
    EXPECT_EQ(main->State.LastItemIndex, 0) << "not reached";
}

} // namespace
} // namespace tarnwick::test
