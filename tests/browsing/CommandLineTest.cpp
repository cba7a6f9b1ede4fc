// The command line: options, folders of any bytes, a loop of links, and
// more folders than one.
#include "tests/browsing/BrowsingFixture.h"

#include "app/CommandLine.h"
#include "fs/StartPath.h"

#include <unistd.h>

namespace tarnwick::test {
namespace {

using CommandLineTest = BrowsingTest;

// Each case goes through ReadCommandLine on its own. An option still counts after a folder, so
// "-h", "/tmp" gives help and keeps the folder. Everything after "--" is a folder, even "--help".
// A name that is not UTF-8 passes through with its bytes unchanged.
TEST(CommandLine, OptionsBeforeADoubleDashFoldersAfterIt)
{
    struct Case {
        std::vector<std::string> arguments;
        bool help;
        bool version;
        std::vector<std::string> folders;
    };
    const Case cases[] = {
        {{}, false, false, {}},
        {{"--help"}, true, false, {}},
        {{"-h", "/tmp"}, true, false, {"/tmp"}},
        {{"--version"}, false, true, {}},
        {{"/a", "/b"}, false, false, {"/a", "/b"}},
        {{"--", "--help", "-h"}, false, false, {"--help", "-h"}},
        {{"caf\xE9"}, false, false, {"caf\xE9"}},
    };
    for (const Case& c : cases) {
        const CommandLine line = ReadCommandLine(c.arguments);
        EXPECT_EQ(line.Help, c.help);
        EXPECT_EQ(line.Version, c.version);
        EXPECT_EQ(line.Folders, c.folders);
    }
    // rfind from position 0 can only match at the start, so this checks that the usage text begins
    // with that line.
    EXPECT_EQ(UsageText().rfind("Usage: tarnwick", 0), 0u);
}

TEST_F(CommandLineTest, AFolderWhoseNameIsNotUtf8OpensAsTheTreeShowsIt)
{
    const std::string name = "caf\xE9";
    files.CreateFile(name + "/inside.txt", "x");
    main = Start();
    const DriveTable drives = files.Drives();
    const std::string given = files.Disk(name);
    // The on-disk path is turned into the window's own path through the drive table, while the
    // given path is kept to name the folder in any message.
    main->OpenAt(StartPathFor(given, drives, "/"), given);
    Settle(*main);
    EXPECT_TRUE(desktop.Messages.empty()) << desktop.Messages.front().Prompt;
    ASSERT_NE(main->Tree.SelectedItem(), nullptr);
    // The listed folder is the highlighted node's key plus a backslash, so tree and list agree on
    // the same bytes.
    EXPECT_EQ(main->State.FolderPath, main->Tree.SelectedItem()->Key() + "\\");
    ASSERT_EQ(main->FileList.ListItems.Count(), 1);
    EXPECT_EQ(main->FileList.ListItems(1)->Text(), "inside.txt");
}

TEST_F(CommandLineTest, ALoopOfLinksIsNamedAsSuch)
{
    // Each link points at the other, so resolving either one never ends. The message quotes the
    // given name, not the C: path, and carries the system's text for that error.
    ASSERT_EQ(symlink("loop-b", files.Disk("loop-a").c_str()), 0);
    ASSERT_EQ(symlink("loop-a", files.Disk("loop-b").c_str()), 0);
    main = Start();
    main->OpenAt("C:\\loop-a", "given");
    Settle(*main);
    ASSERT_EQ(desktop.Messages.size(), 1u);
    EXPECT_EQ(desktop.Messages[0].Prompt,
              "Tarnwick could not open \"given\": Too many levels of symbolic links. It starts with the drives alone.");
}

TEST_F(CommandLineTest, TheFoldersAfterTheFirstAreSaidToBeIgnored)
{
    files.CreateDir("First");
    main = Start();
    main->OpenAt("C:\\First", "/first");
    Settle(*main);
    // This is called after OpenAt, so the first folder stays open while every other one is quoted
    // in a single message.
    main->IgnoredAtStart({"/second", "/third"});
    ASSERT_EQ(desktop.Messages.size(), 1u);
    EXPECT_EQ(desktop.Messages[0].Prompt, "Tarnwick opens one folder at a time: it ignored \"/second\", \"/third\".");
    EXPECT_EQ(main->State.FolderPath, "C:\\First\\");
}

} // namespace
} // namespace tarnwick::test
