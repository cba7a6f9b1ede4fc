// The main window as it starts: its controls, drive roots, the About item,
// the browser and player lookup, and start-up that survives a failing service.
#include "app/ExternalPrograms.h"
#include "app/Main.h"
#include "fs/LocalFileSystem.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/TempTree.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using test::ScriptedDesktop;
using test::TempTree;

// Start builds Main without showing it, so the tests read the state the constructor leaves.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureQtApplication(); }

    std::unique_ptr<Main> Start()
    {
        // The drives are read when Main's constructor calls the factory, so files made beforehand
        // are visible to start-up.
        return std::make_unique<Main>(LocalFileSystem::Factory([this] { return files.Drives(); }), desktop);
    }

    TempTree files;
    ScriptedDesktop desktop;
};

TEST_F(StartupTest, ControlsStartWithTheirCaptionsPlacesAndTips)
{
    const auto main = Start();
    EXPECT_EQ(main->Form.Caption(), "Tarnwick");
    EXPECT_EQ(main->Form.Width(), 12330);
    EXPECT_EQ(main->Form.Height(), 6870);
    EXPECT_TRUE(main->Form.KeyPreview());
    // The tree's right edge is 0+3855=3855 and the list starts at 3840, so the two panes overlap
    // by 15.
    EXPECT_EQ(main->Tree.GetBounds(), (Bounds{0, 0, 3855, 6495}));
    EXPECT_EQ(main->FileList.GetBounds(), (Bounds{3840, 0, 8535, 6495}));

    // The button is held by reference, so the table is valid only while main lives.
    struct ButtonCase {
        const Button& button;
        const char* caption;
        bool graphical;
        Bounds bounds;
        bool enabled;
        bool visible;
        const char* tip;
    };
    // Only Run and View start enabled, and both start hidden in the same place; every tip is
    // compared character for character.
    const ButtonCase buttons[] = {
        {main->CreateFol, "Create", false, {0, 6480, 975, 375}, false, true,
         "Make a new folder in the currently selected folder"},
        {main->FolCopyBut, "Copy Folder", true, {960, 6480, 1215, 375}, false, true,
         "Copy the last selected folder for Pasting into another folder"},
        {main->PasteBut, "Paste", false, {2160, 6480, 735, 375}, false, true,
         "Paste a file of folder into the currently selected folder"},
        {main->FolDelBut, "Delete", false, {2880, 6600, 975, 255}, false, true, "Delete the last selected folder"},
        {main->CopyBut, "Copy File", true, {3840, 6480, 1215, 375}, false, true,
         "Copy the file for Pasting into anoth folder"},
        {main->DelBut, "Delete", false, {5160, 6600, 855, 255}, false, true,
         "Permanantly delete th last selected file"},
        {main->RunBut, "Run", false, {6120, 6480, 1575, 375}, true, false, ""},
        {main->ViewBut, "View", false, {6120, 6480, 1575, 375}, true, false, "View the curently selected file"},
    };
    for (const ButtonCase& each : buttons) {
        SCOPED_TRACE(each.caption);
        EXPECT_EQ(each.button.Caption(), each.caption);
        EXPECT_EQ(each.button.Graphical(), each.graphical);
        EXPECT_EQ(each.button.GetBounds(), each.bounds);
        EXPECT_EQ(each.button.Enabled(), each.enabled);
        EXPECT_EQ(each.button.Visible(), each.visible);
        EXPECT_EQ(each.button.ToolTipText(), each.tip);
    }

    // Both labels are right-aligned and end at the same x: 10440+1935 = 8400+3975 = 12375.
    EXPECT_EQ(main->Sizelbl.GetBounds(), (Bounds{10440, 6480, 1935, 200}));
    EXPECT_EQ(main->Sizelbl.GetAlignment(), Alignment::Right);
    EXPECT_TRUE(main->Sizelbl.Transparent());
    EXPECT_EQ(main->Sizelbl.ToolTipText(), "Size of selected file/selected folder");
    EXPECT_EQ(main->Attriblbl.GetBounds(), (Bounds{8400, 6720, 3975, 255}));
    EXPECT_EQ(main->Attriblbl.GetAlignment(), Alignment::Right);
    EXPECT_TRUE(main->Attriblbl.Transparent());
    EXPECT_EQ(main->Attriblbl.GetFont(), (Font{"Small Fonts", 6.75, false}));
    EXPECT_EQ(main->Attriblbl.ToolTipText(), "Attributes of last selected file");
}

TEST_F(StartupTest, DriveRootsAndTheAboutItem)
{
    const auto main = Start();
    // The TempTree gives two drives: A: is reported not ready, and C: shows its volume name after
    // the letter.
    ASSERT_EQ(main->Tree.Nodes.Count(), 2);
    EXPECT_EQ(main->Tree.Nodes(1)->Key(), "A:");
    EXPECT_EQ(main->Tree.Nodes(1)->Text(), "A: (Not Ready)");
    EXPECT_EQ(main->Tree.Nodes(2)->Key(), "C:");
    EXPECT_EQ(main->Tree.Nodes(2)->Text(), "C: System");
    EXPECT_EQ(main->Tree.Nodes(2)->Parent(), nullptr);

    // The list starts with a single About entry keyed "ABOUT".
    ASSERT_EQ(main->FileList.ListItems.Count(), 1);
    EXPECT_EQ(main->FileList.ListItems(1)->Key(), "ABOUT");
    EXPECT_EQ(main->FileList.ListItems(1)->Text(), "About this software");

    // Apart from the file system service, every field of the browser state starts empty or zero.
    const BrowserState& state = main->State;
    ASSERT_NE(state.FileSys, nullptr);
    EXPECT_EQ(state.CurFolder, nullptr);
    EXPECT_EQ(state.SelFile, nullptr);
    for (const std::string* text : {&state.SelFilePath, &state.FolderPath, &state.PasteTarget})
        EXPECT_EQ(*text, "");
    EXPECT_EQ(state.ClipItem, ClipboardItem{});
    EXPECT_EQ(state.View, ViewRequest{});
    EXPECT_EQ(state.LastNodeIndex, 0);
    EXPECT_EQ(state.LastItemIndex, 0);
    EXPECT_EQ(state.EditArmed, 0);
}

// Which helper programs exist under C:, and what start-up makes of them.
struct ProgramCase {
    const char* name;
    std::vector<std::string> present; // disk paths under the drive's root
    bool browserFound;
    const char* browserPath;
    bool playerFound;
    const char* playerPath;
};

// Each ProgramCase runs on a fresh StartupTest fixture.
class ProgramLookupTest : public StartupTest, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(ProgramLookupTest, BrowserAndPlayerAreTakenFromTheFirstPlaceThatHasThem)
{
    // The files are created before Start, because the lookup happens during construction.
    for (const std::string& path : GetParam().present)
        files.CreateFile(path, "#!/bin/sh\n");
    const auto main = Start();
    EXPECT_EQ(main->State.BrowserFound, GetParam().browserFound);
    EXPECT_EQ(main->State.BrowserPath, GetParam().browserPath);
    EXPECT_EQ(main->State.PlayerFound, GetParam().playerFound);
    EXPECT_EQ(main->State.PlayerPath, GetParam().playerPath);
}

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Places, ProgramLookupTest,
    ::testing::Values(
        ProgramCase{"none", {}, false, "", false, ""},
        ProgramCase{"browserFirst", {"usr/bin/x-www-browser"}, true, "C:\\usr\\bin\\x-www-browser", false, ""},
        ProgramCase{"playerFirst", {"usr/bin/vlc"}, false, "", true, "C:\\usr\\bin\\vlc"},
        ProgramCase{"secondPlaceServesBoth", {"usr/bin/xdg-open"}, true, "C:\\usr\\bin\\xdg-open", true,
                    "C:\\usr\\bin\\xdg-open"},
        ProgramCase{"firstPlaceWins",
                    {"usr/bin/x-www-browser", "usr/bin/vlc", "usr/bin/xdg-open"},
                    true, "C:\\usr\\bin\\x-www-browser", true, "C:\\usr\\bin\\vlc"},
        // A folder of that name is not a program.
        ProgramCase{"folderIsNotAFile", {"usr/bin/x-www-browser/inside"}, false, "", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, PlacesAreTheDesktopsBrowserAndPlayerThenTheOpener)
{
    EXPECT_EQ(BrowserPlaces(), (std::vector<std::string>{"C:\\usr\\bin\\x-www-browser", "C:\\usr\\bin\\xdg-open"}));
    EXPECT_EQ(PlayerPlaces(), (std::vector<std::string>{"C:\\usr\\bin\\vlc", "C:\\usr\\bin\\xdg-open"}));
}

// A drive that fails in chosen ways.
class FaultyDrive final : public Drive {
public:
    // Readiness and volume name can each be made to throw, so each failure is tried on its own
    // drive.
    FaultyDrive(std::string letter, bool readyFails, bool nameFails)
        : m_letter(std::move(letter)), m_readyFails(readyFails), m_nameFails(nameFails) {}
    std::string DriveLetter() const override { return m_letter; }
    bool IsReady() const override
    {
        if (m_readyFails)
            throw PlatformError(71);
        return true;
    }
    std::string VolumeName() const override
    {
        if (m_nameFails)
            throw PlatformError(71);
        return "Data";
    }

private:
    std::string m_letter;
    bool m_readyFails, m_nameFails;
};

// A service whose drives fail and which finds no file; nothing else is used at start-up.
class FaultyService final : public FileSystemService {
public:
    // drivesFail is read on every Drives call, so it can be set after construction, as the second
    // block does.
    bool drivesFail = false;
    std::vector<std::shared_ptr<Drive>> Drives() override
    {
        if (drivesFail)
            throw PlatformError(71);
        // D fails its readiness check, E fails its name, and F works and is named "Data".
        return {std::make_shared<FaultyDrive>("D", true, false), std::make_shared<FaultyDrive>("E", false, true),
                std::make_shared<FaultyDrive>("F", false, false)};
    }
    // Every other call throws except FolderExists, which returns false, so any start-up lookup
    // through this service finds nothing.
    std::shared_ptr<Drive> GetDrive(const std::string&) override { throw PlatformError(68, "Device unavailable"); }
    std::shared_ptr<Folder> GetFolder(const std::string&) override { throw PlatformError(76); }
    std::shared_ptr<File> GetFile(const std::string&) override { throw PlatformError(53); }
    bool FileExists(const std::string&) override { throw PlatformError(52); }
    bool FolderExists(const std::string&) override { return false; }
    void CopyFile(const std::string&, const std::string&, bool) override { throw PlatformError(53); }
    void CopyFolder(const std::string&, const std::string&, bool) override { throw PlatformError(76); }
    void DeleteFile(const std::string&, bool) override { throw PlatformError(53); }
    void DeleteFolder(const std::string&, bool) override { throw PlatformError(76); }
    std::shared_ptr<Folder> CreateFolder(const std::string&) override { throw PlatformError(76); }
    std::unique_ptr<BinaryFile> OpenBinary(const std::string&, BinaryAccess) override { throw PlatformError(53); }
    std::unique_ptr<TextInput> OpenTextInput(const std::string&) override { throw PlatformError(53); }
    std::unique_ptr<TextOutput> OpenTextOutput(const std::string&) override { throw PlatformError(53); }
    std::string LocalPath(const std::string&) override { throw PlatformError(76); }
};

// Each block builds and destroys its own Main, so the failures stay separate; the shared desktop
// then counts end requests across all three.
TEST_F(StartupTest, FailuresWhileStartingNeverEndTheProgram)
{
    {
        SCOPED_TRACE("a drive that fails to tell its state or name is not ready");
        Main main([] { return std::make_unique<FaultyService>(); }, desktop);
        ASSERT_EQ(main.Tree.Nodes.Count(), 3);
        // E answers ready but its name throws, and it is still listed as not ready, the same as D.
        EXPECT_EQ(main.Tree.Nodes(1)->Text(), "D: (Not Ready)");
        EXPECT_EQ(main.Tree.Nodes(2)->Text(), "E: (Not Ready)");
        EXPECT_EQ(main.Tree.Nodes(3)->Text(), "F: Data");
        EXPECT_FALSE(main.State.BrowserFound) << "a failing look-up finds nothing";
        EXPECT_FALSE(main.State.PlayerFound);
    }
    {
        SCOPED_TRACE("the drive list cannot be read");
        Main main(
            [] {
                auto service = std::make_unique<FaultyService>();
                service->drivesFail = true;
                return service;
            },
            desktop);
        // When Drives throws, the tree stays empty but the About item is still listed.
        EXPECT_EQ(main.Tree.Nodes.Count(), 0);
        EXPECT_EQ(main.FileList.ListItems.Count(), 1);
    }
    {
        SCOPED_TRACE("the service cannot be created");
        // The return type is spelled out because a lambda whose body is only a throw would
        // otherwise return void.
        Main main([]() -> std::unique_ptr<FileSystemService> { throw PlatformError(429, "Can't create object"); },
                  desktop);
        EXPECT_EQ(main.State.FileSys, nullptr);
        EXPECT_EQ(main.Tree.Nodes.Count(), 0);
        EXPECT_EQ(main.FileList.ListItems(1)->Key(), "ABOUT");
        // With no service, RefreshTree adds nothing and lets no exception out.
        main.RefreshTree();
        EXPECT_EQ(main.Tree.Nodes.Count(), 0);
    }
    EXPECT_EQ(desktop.EndRequests, 0);
}

TEST_F(StartupTest, ClosingTheWindowEndsTheProgram)
{
    const auto main = Start();
    main->Show();
    ASSERT_TRUE(test::YieldUntil([&] { return main->Form.IsShown(); }));
    // Closing a shown window makes exactly one end request, compared with none from the failed
    // start-ups.
    main->Form.Close();
    EXPECT_EQ(desktop.EndRequests, 1);
}

} // namespace
} // namespace tarnwick
