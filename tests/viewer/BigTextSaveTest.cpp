// Saving texts shown from a map of the file: a file changed on disk asks
// first (texts of any size), a file of two names is written in place and
// read anew, a file cut short while shown is not saved from what is gone, a
// full disk says so, and a character the code page cannot hold asks to
// write the file in UTF-8.
#include "tests/viewer/BigTextFixture.h"

#include "tests/support/ScratchMount.h"
#include "tests/support/WidgetEvents.h"

#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace tarnwick {
namespace {

using test::Differs;
using test::HolesKept;
using test::Mapped;
using test::Piece;
using test::Raw;
using test::Type;
using test::WritePieces;

// Adds nothing to BigTextFixture; each test below works through its files, desktop record of
// messages, snapshots and opened viewers.
class BigTextSaveTest : public test::BigTextFixture {};

TEST_F(BigTextSaveTest, ASaveOverAFileChangedOnDiskAsksAndNoLeavesIt)
{
    // Each case writes "last\n" after `size` zeros, so one file is small enough to be read whole
    // and the other is big enough to be shown from a map.
    const struct {
        const char* name;
        std::uint64_t size; // zeros after the text
    } sizes[] = {{"a small file read whole", 0}, {"a big file shown from a map", Mapped}};
    for (const auto& each : sizes) {
        SCOPED_TRACE(each.name);
        // The index in the table names the file, giving "log0.txt" and "log1.txt", so the second
        // case never opens the first case's file.
        const std::string name = std::string("log") + std::to_string(&each - sizes) + ".txt";
        const std::vector<Piece> original = {{0, "first\nsecond\n"}, {each.size, "last\n"}};
        WritePieces(files.Disk(name), original);
        const auto viewer = OpenEditable(name);
        viewer->Text.SetCaret({0, 5});
        Type(viewer->Text.Widget(), "!");
        // Another program adds a line, as to a growing log.
        {
            // The stream closes at the end of the block, so the added line is on disk before the
            // save looks at the file.
            std::ofstream log(files.Disk(name), std::ios::binary | std::ios::app);
            log << "added\n";
        }
        // The append lands after "last\n", so the file now on disk is the original pieces with
        // "added\n" on the end of the last one.
        std::vector<Piece> grown = original;
        grown[1].Bytes += "added\n";
        // Taken after the append, so the snapshot check below catches only what the save itself
        // writes.
        const auto before = Snapshot();

        // The queued answer is given to the next question the save asks.
        desktop.MsgAnswers = {MsgResult::No};
        viewer->SaveBut_Click();
        test::FinishJobs(*viewer);
        // Only the question is shown: a No brings no second message and no write.
        ASSERT_EQ(desktop.Messages.size(), 1u);
        EXPECT_EQ(desktop.Messages[0].Buttons, MsgButtons::YesNo);
        EXPECT_EQ(desktop.Messages[0].Title, "Tarnwick");
        EXPECT_NE(desktop.Messages[0].Prompt.find("C:\\" + name), std::string::npos);
        EXPECT_EQ(Snapshot(), before);
        EXPECT_TRUE(viewer->HasUnsavedEdits());
        // An empty result from Differs means the disk matches the pieces, so the other program's
        // line is still there.
        EXPECT_EQ(Differs(files.Disk(name), grown), "");

        // Yes writes the text as shown over it; a later save does not ask.
        desktop.MsgAnswers = {MsgResult::Yes};
        // After this save the count is 2, the first question and this one, so Yes writes without a
        // further message.
        viewer->SaveBut_Click();
        test::FinishJobs(*viewer);
        ASSERT_EQ(desktop.Messages.size(), 2u);
        // The text as shown replaces the file whole, so "added\n" is gone and only the typed "!"
        // differs from the original.
        std::vector<Piece> saved = original;
        saved[0].Bytes = "first!\nsecond\n";
        EXPECT_EQ(Differs(files.Disk(name), saved), "");
        // The caret now stands after "!", so "?" follows it; the count staying at 2 shows the
        // written file became the base the next save compares with.
        Type(viewer->Text.Widget(), "?");
        viewer->SaveBut_Click();
        test::FinishJobs(*viewer);
        EXPECT_EQ(desktop.Messages.size(), 2u);
        saved[0].Bytes = "first!?\nsecond\n";
        EXPECT_EQ(Differs(files.Disk(name), saved), "");
        // Cleared so that the next case counts its messages from zero.
        desktop.Messages.clear();
    }
}

TEST_F(BigTextSaveTest, AFileOfTwoNamesIsSavedUnderBothAndShownFromItsNewBytes)
{
    const std::vector<Piece> original = {{0, "one\ntwo\n"}, {Mapped, "three\n"}};
    WritePieces(files.Disk("a.txt"), original);
    // A hard link: b.txt is a second name of the same file, not a copy.
    ASSERT_EQ(link(files.Disk("a.txt").c_str(), files.Disk("b.txt").c_str()), 0);
    struct stat before {};
    ASSERT_EQ(stat(files.Disk("a.txt").c_str(), &before), 0);
    files.CreateFile("c.txt", "beside\n");
    // Everything but the two names is snapshotted, to check that the save leaves no other file
    // behind or beside them.
    auto around = Snapshot();
    around.erase("in:a.txt");
    around.erase("in:b.txt");
    const auto viewer = OpenEditable("a.txt");
    // A line removed: the file gets shorter than the map of it.
    viewer->Text.Replace({0, 0}, {1, 0}, "");
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    EXPECT_TRUE(desktop.Messages.empty());
    const std::vector<Piece> saved = {{0, "two\n"}, {Mapped, "three\n"}};
    EXPECT_EQ(Differs(files.Disk("a.txt"), saved), "");
    EXPECT_EQ(Differs(files.Disk("b.txt"), saved), "");
    struct stat after {};
    ASSERT_EQ(stat(files.Disk("a.txt").c_str(), &after), 0);
    // The same inode means the bytes were written into the file itself, which is why b.txt shows
    // them too.
    EXPECT_EQ(after.st_ino, before.st_ino);
    auto now = Snapshot();
    now.erase("in:a.txt");
    now.erase("in:b.txt");
    EXPECT_EQ(now, around);
    // What is shown is the file as saved, and saves again as it should.
    ASSERT_EQ(viewer->Text.LineCount(), 3u);
    EXPECT_EQ(viewer->Text.Line(0), "two");
    EXPECT_TRUE(viewer->Text.Line(1).ends_with("three"));
    EXPECT_FALSE(viewer->HasUnsavedEdits());
    // Inserts "!" at the end of "two"; the result is read through b.txt, so the second save also
    // writes in place.
    viewer->Text.Replace({0, 3}, {0, 3}, "!");
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    EXPECT_EQ(Differs(files.Disk("b.txt"), {{0, "two!\n"}, {Mapped, "three\n"}}), "");
}

TEST_F(BigTextSaveTest, AFileCutShortWhileShownReadsAsZerosAndIsNotSavedFromWhatIsGone)
{
    // Five lines: "first", "second", zeros ending in "middle", zeros ending in "end", and an empty
    // last line.
    const std::vector<Piece> original = {{0, "first\nsecond\n"}, {Mapped / 2, "middle\n"}, {Mapped / 2, "end\n"}};
    WritePieces(files.Disk("rotated.log"), original);
    const auto viewer = OpenEditable("rotated.log");
    ASSERT_EQ(viewer->Text.LineCount(), 5u);
    viewer->Text.Replace({0, 5}, {0, 5}, "!");
    // The log is rotated: cut to its first bytes, as by copytruncate.
    ASSERT_EQ(truncate(files.Disk("rotated.log").c_str(), 4096), 0);
    // Taken after the cut, so the check below shows the save did not write over the shortened
    // file.
    const auto before = Snapshot();
    // Lines past the cut read as NULs; nothing stops the program.
    const std::string_view end = viewer->Text.Line(3);
    EXPECT_EQ(end.find_first_not_of('\0'), std::string_view::npos);
    LongTextView& view = ViewOf(*viewer);
    test::PressKey(&view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_FALSE(view.grab().isNull());
    // Save asks about the change, and then refuses to write what it can no longer read.
    desktop.MsgAnswers = {MsgResult::Yes};
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    ASSERT_EQ(desktop.Messages.size(), 2u);
    EXPECT_EQ(desktop.Messages[1].Buttons, MsgButtons::OkOnly);
    EXPECT_NE(desktop.Messages[1].Prompt.find("C:\\rotated.log"), std::string::npos);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(viewer->HasUnsavedEdits());
}

TEST_F(BigTextSaveTest, AFullDiskSaysSoAndLeavesTheFileAsItWas)
{
    // A 100 MB tmpfs gives a disk that a second copy of the text cannot fit on; without the mount
    // the test is skipped with its reason.
    test::ScratchMount small(files.Disk("small"), "tmpfs", "size=100m");
    if (!small.Mounted())
        GTEST_SKIP() << small.Why();
    // 70 MB of text, no holes: a second copy of it does not fit.
    std::string text;
    // Lines are added until the text reaches Mapped bytes, so it is shown from a map.
    for (int i = 0; text.size() < Mapped; ++i)
        text += "line " + std::to_string(i) + " of a text that fills the disk twice over, almost\n";
    files.CreateFile("small/full.txt", text);
    // The viewer is given its own path form with a backslash, while files.Disk takes a slash.
    const auto viewer = OpenEditable("small\\full.txt");
    ASSERT_FALSE(viewer->Text.Locked());
    viewer->Text.Replace({0, 0}, {0, 0}, "edited ");
    const auto before = Snapshot();
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    ASSERT_EQ(desktop.Messages.size(), 1u);
    EXPECT_EQ(desktop.Messages[0].Buttons, MsgButtons::OkOnly);
    EXPECT_NE(desktop.Messages[0].Prompt.find("(61)"), std::string::npos) << desktop.Messages[0].Prompt;
    // After the failed write the file, the pending edits, the unlocked text and the enabled Save
    // are all as they were before it.
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(viewer->HasUnsavedEdits());
    EXPECT_FALSE(viewer->Text.Locked());
    EXPECT_TRUE(viewer->SaveBut.Enabled());
}

TEST_F(BigTextSaveTest, ACharacterTheCodePageCannotHoldAsksAndYesWritesTheFileInUtf8)
{
    constexpr std::uint64_t Far = 16ull << 20;
    // Western code page bytes sit both at the start and far into the file, so a save in UTF-8 must
    // rewrite both, not just the edited line.
    const std::vector<Piece> original = {{0, "caf\xE9\r\nx\n"}, {Far - 9, "\xE9t\xE9\n"}, {Mapped - Far - 4, "\ntail"}};
    WritePieces(files.Disk("west.txt"), original);
    const auto viewer = OpenEditable("west.txt");
    viewer->Text.SetCaret({0, 4});
    Type(viewer->Text.Widget(), "\xC5\x82"); // not in the Western code page
    const auto before = Snapshot();

    // No keeps the file in its code page, and so unwritten.
    desktop.MsgAnswers = {MsgResult::No};
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    ASSERT_EQ(desktop.Messages.size(), 1u);
    EXPECT_EQ(desktop.Messages[0].Buttons, MsgButtons::YesNo);
    EXPECT_NE(desktop.Messages[0].Prompt.find("UTF-8"), std::string::npos);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(viewer->HasUnsavedEdits());

    desktop.MsgAnswers = {MsgResult::Yes};
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    ASSERT_EQ(desktop.Messages.size(), 2u);
    // Every \xE9 becomes \xC3\xA9, the far one too; the runs of zeros between pieces keep their
    // lengths.
    std::vector<Piece> utf8 = {
        {0, "caf\xC3\xA9\xC5\x82\r\nx\n"}, {Far - 9, "\xC3\xA9t\xC3\xA9\n"}, {Mapped - Far - 4, "\ntail"}};
    EXPECT_EQ(Differs(files.Disk("west.txt"), utf8), "");
    // Read anew as UTF-8: the next save writes UTF-8 without asking.
    EXPECT_EQ(viewer->Text.Line(0), "caf\xC3\xA9\xC5\x82");
    viewer->Text.SetCaret({0, 5});
    Type(viewer->Text.Widget(), "!");
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    // The count stays at 2: the file is now read as UTF-8, so no question is asked.
    EXPECT_EQ(desktop.Messages.size(), 2u);
    utf8[0].Bytes = "caf\xC3\xA9\xC5\x82!\r\nx\n";
    EXPECT_EQ(Differs(files.Disk("west.txt"), utf8), "");
}

TEST_F(BigTextSaveTest, AnotherFileAskedForDuringASaveIsNotShownOverIt)
{
    std::string text;
    for (int i = 0; text.size() < Mapped; ++i)
        text += "line " + std::to_string(i) + " of a text big enough to be saved beside the window\n";
    files.CreateFile("big.txt", text);
    files.CreateFile("other.txt", "other\n");
    const auto viewer = OpenEditable("big.txt");
    viewer->Text.Replace({0, 0}, {0, 0}, "edited ");
    bool ranDuringSave = false;
    // A zero timer runs only when the save lets events through, so the load is asked for while the
    // save is under way.
    QTimer::singleShot(0, [&] {
        ranDuringSave = true;
        std::int16_t editable = -1;
        viewer->LoadTextFile("C:\\other.txt", editable);
        test::FinishJobs(*viewer);
    });
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    ASSERT_TRUE(ranDuringSave);
    EXPECT_TRUE(desktop.Messages.empty());
    // The save path, the shown line and the bytes on disk all still belong to big.txt: the load
    // asked for during the save did not replace it.
    EXPECT_EQ(viewer->SavePath(), "C:\\big.txt");
    EXPECT_EQ(viewer->Text.Line(0), "edited line 0 of a text big enough to be saved beside the window");
    // One piece with no zeros: the whole text plus the seven bytes typed at the front.
    EXPECT_EQ(Differs(files.Disk("big.txt"), {{0, "edited " + text}}), "");
}

TEST_F(BigTextSaveTest, ABigFileOpenedThroughALinkIsSavedThroughItAndTheLinkStays)
{
    const std::vector<Piece> original = {{0, "one\n"}, {Mapped, "two\n"}};
    WritePieces(files.Disk("real.txt"), original);
    files.CreateLink("link.txt", "real.txt");
    files.CreateFile("beside.txt", "beside\n");
    // The target is left out, as it is the one file the save should change.
    auto before = Snapshot();
    before.erase("in:real.txt");
    const auto viewer = OpenEditable("link.txt");
    viewer->Text.Replace({0, 3}, {0, 3}, "!");
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    EXPECT_TRUE(desktop.Messages.empty());
    struct stat link {};
    // lstat looks at the link itself, so this checks it is still a symbolic link and was not
    // replaced by a regular file.
    ASSERT_EQ(lstat(files.Disk("link.txt").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(Differs(files.Disk("real.txt"), {{0, "one!\n"}, {Mapped, "two\n"}}), "");
    auto after = Snapshot();
    after.erase("in:real.txt");
    EXPECT_EQ(after, before);
}

TEST_F(BigTextSaveTest, AFileThatGrowsWhileItsLinesAreFoundAsksAtSave)
{
    std::string start;
    for (int i = 0; i < 2000; ++i)
        start += "line " + std::to_string(i) + "\n";
    // Two gigabytes of zeros after the start keep lines being found long enough for the file to
    // grow meanwhile.
    WritePieces(files.Disk("growing.log"), {{0, start}, {2ull << 30, "last\n"}});
    if (std::string why; !HolesKept(files.Disk("growing.log"), why))
        GTEST_SKIP() << why;
    const auto viewer = Open();
    bool grown = false;
    QTimer poll;
    // Every 5 ms; once a source exists but is not Complete, a line is appended exactly once, while
    // the lines are still being found.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const LongTextSource* source = viewer->Text.Store().Source();
        if (grown || !source || source->Complete())
            return;
        grown = true;
        std::ofstream(files.Disk("growing.log"), std::ios::binary | std::ios::app) << "added\n";
    });
    poll.start(5);
    std::int16_t editable = -1;
    viewer->LoadTextFile("C:\\growing.log", editable);
    test::FinishJobs(*viewer);
    poll.stop();
    // If the scan finished before the timer fired, the file never grew while it was read, and
    // nothing is tested.
    if (!grown)
        GTEST_SKIP() << "every line was found before the file could grow";
    viewer->Text.Replace({0, 0}, {0, 0}, "!");
    const auto before = Snapshot();
    desktop.MsgAnswers = {MsgResult::No};
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    // The growth counts as a change on disk: the save asks, and No writes nothing.
    ASSERT_EQ(desktop.Messages.size(), 1u);
    EXPECT_EQ(desktop.Messages[0].Buttons, MsgButtons::YesNo);
    EXPECT_EQ(Snapshot(), before);
}

} // namespace
} // namespace tarnwick
