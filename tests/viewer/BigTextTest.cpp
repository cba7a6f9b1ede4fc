// Texts too big to read whole, shown from a map of the file: the first
// screen, a jump to the end, an edit and a save of a 3 GB file with holes,
// each checked against the bytes on disk; line ends, encodings and bytes
// that are not text written back as they were.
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

class BigTextTest : public test::BigTextFixture {};

std::string Lines(const char* format, int count, int from = 0)
{
    std::string text;
    char line[64];
    for (int i = from; i < from + count; ++i) {
        std::snprintf(line, sizeof line, format, i);
        text += line;
    }
    return text;
}

TEST_F(BigTextTest, AThreeGigabyteFileWithHolesShowsJumpsToItsEndAndSavesOneEdit)
{
    constexpr std::uint64_t Size = 3ull << 30;
    constexpr std::uint64_t Middle = Size / 2;
    const std::string start = Lines("start %04d \xC3\xBCn\xC3\xAF" "code\r\n", 2000);
    const std::string middle = Lines("middle %04d\n", 2000);
    const std::string end = Lines("end %04d\n", 1999) + "the end";
    const std::vector<Piece> original = {
        {0, start},
        {Middle - start.size(), middle},
        {Size - end.size() - Middle - middle.size(), end},
    };
    files.CreateFile("logs/other.txt", "stays\n");
    WritePieces(files.Disk("logs/big.log"), original);
    if (std::string why; !HolesKept(files.Disk("logs/big.log"), why))
        GTEST_SKIP() << why;
    const auto before = SnapshotBut("logs/big.log");

    const auto viewer = OpenEditable("logs\\big.log");
    ASSERT_TRUE(viewer->SaveBut.Visible());
    ASSERT_FALSE(viewer->Text.Locked());
    // Lines: 2000 of the start, a hole ending in the middle's first, the rest
    // of the middle, a hole ending in the end's first, the rest of the end.
    ASSERT_EQ(viewer->Text.LineCount(), 6000u);
    EXPECT_EQ(viewer->Text.Line(0), "start 0000 \xC3\xBCn\xC3\xAF" "code");
    EXPECT_EQ(viewer->Text.Line(1999), "start 1999 \xC3\xBCn\xC3\xAF" "code");
    {
        // The hole reads as NUL characters, as the viewer shows NUL anywhere.
        const std::string_view holeLine = viewer->Text.Line(2000);
        ASSERT_EQ(holeLine.size(), Middle - start.size() + 11);
        EXPECT_TRUE(holeLine.ends_with("middle 0000"));
        EXPECT_EQ(holeLine.find_first_not_of('\0'), holeLine.size() - 11);
    }
    EXPECT_EQ(viewer->Text.Line(2500), "middle 0500");
    EXPECT_EQ(viewer->Text.Line(5999), "the end");

    // The first screen: the start's lines, painted.
    LongTextView& view = ViewOf(*viewer);
    EXPECT_EQ(view.Top().Line, 0u);
    EXPECT_FALSE(view.grab().isNull());

    // Ctrl+End: the caret after the last character, the last rows in sight.
    test::PressKey(&view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(viewer->Text.Caret(), (TextPlace{5999, 7}));
    EXPECT_GE(view.Top().Line + static_cast<std::size_t>(view.VisibleRows()), 5999u);
    EXPECT_GT(view.Top().Line, 5000u);
    EXPECT_FALSE(view.grab().isNull());

    // An edit in the middle splits a line there.
    viewer->Text.SetCaret({2500, 3});
    Type(&view, "XYZ\r");
    EXPECT_EQ(viewer->Text.Line(2500), "midXYZ");
    EXPECT_EQ(viewer->Text.Line(2501), "dle 0500");
    EXPECT_EQ(viewer->Text.LineCount(), 6001u);
    EXPECT_TRUE(viewer->HasUnsavedEdits());

    // The window runs on while the file is written: Save disabled, the
    // text locked, the hourglass shown; all as before once it is written.
    bool ranDuringSave = false, saveDisabled = false, textLocked = false, hourglass = false;
    QTimer::singleShot(0, [&] {
        ranDuringSave = true;
        saveDisabled = !viewer->SaveBut.Enabled();
        textLocked = viewer->Text.Locked();
        hourglass = viewer->Form.MousePointer() == Hourglass;
    });
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    EXPECT_TRUE(desktop.Messages.empty()) << desktop.Messages.front().Prompt;
    EXPECT_TRUE(ranDuringSave);
    EXPECT_TRUE(saveDisabled);
    EXPECT_TRUE(textLocked);
    EXPECT_TRUE(hourglass);
    EXPECT_TRUE(viewer->SaveBut.Enabled());
    EXPECT_FALSE(viewer->Text.Locked());
    EXPECT_EQ(viewer->Form.MousePointer(), DefaultPointer);
    EXPECT_FALSE(viewer->HasUnsavedEdits());
    std::vector<Piece> edited = original;
    edited[1].Bytes.insert(12 * 500 + 3, "XYZ\n");
    EXPECT_EQ(Differs(files.Disk("logs/big.log"), edited), "");
    // The holes stay holes.
    struct stat info {};
    ASSERT_EQ(stat(files.Disk("logs/big.log").c_str(), &info), 0);
    EXPECT_LT(static_cast<std::uint64_t>(info.st_blocks) * 512, 256ull << 20);
    EXPECT_EQ(SnapshotBut("logs/big.log"), before);
    // The text shown is still the file's.
    EXPECT_EQ(viewer->Text.Line(2501), "dle 0500");
    EXPECT_EQ(viewer->Text.Line(6000), "the end");
}

TEST_F(BigTextTest, LinesNotEditedKeepTheirBytesAndEditedLinesTheirEnds)
{
    // The encoding is decided from the first megabytes; bytes far past them
    // are read as that encoding allows.
    constexpr std::uint64_t Far = 16ull << 20;
    const struct {
        const char* name;
        std::string head;     // the file's first bytes
        std::string far;      // bytes at Far; zeros between, and to Mapped bytes, then "\ntail"
        std::size_t line;     // the line edited: its end is typed at
        QString typed;
        std::string shown;    // the line as shown after the edit
        std::string savedHead;
        std::string savedFar;
    } cases[] = {
        {"UTF-8, mixed line ends", "a\r\nb\nc\rd\r\n", "", 1, "\xC3\xA9", "b\xC3\xA9", "a\r\nb\xC3\xA9\nc\rd\r\n", ""},
        {"UTF-8 byte order mark", "\xEF\xBB\xBFone\r\ntwo\r\n", "", 0, "!", "one!", "\xEF\xBB\xBFone!\r\ntwo\r\n", ""},
        {"a byte not UTF-8 far in a UTF-8 text", "ok\n", "\nbad \xFF here\r\n", 2, "!",
         "bad \xF4\x8F\xBB\xBF here!", "ok\n", "\nbad \xFF here!\r\n"},
        {"an escape character of the file's own", "ok\n", "\n\xF4\x8F\xB9\x81 own\n", 2, "!",
         "\xF4\x8F\xBB\xB4\xF4\x8F\xBA\x8F\xF4\x8F\xBA\xB9\xF4\x8F\xBA\x81 own!", "ok\n", "\n\xF4\x8F\xB9\x81 own!\n"},
        {"a byte not UTF-8 at the start: the Western code page", "ok\nbad \xFF here\n", "", 1, "!", "bad \xC3\xBF here!",
         "ok\nbad \xFF here!\n", ""},
        {"Western code page", "caf\xE9\r\nna\xEFve\r\n", "", 0, "\xE2\x82\xAC", "caf\xC3\xA9\xE2\x82\xAC",
         "caf\xE9\x80\r\nna\xEFve\r\n", ""},
        {"UTF-16 little-endian, CR LF", Raw("\xFF\xFE" "a\0\r\0\n\0b\0\n\0"), "", 1, "\xC3\xA9", "b\xC3\xA9",
         Raw("\xFF\xFE" "a\0\r\0\n\0b\0\xE9\0\n\0"), ""},
        {"UTF-16 big-endian, a lone surrogate and a character beyond 16 bits", Raw("\xFE\xFF\0o\0\n"),
         Raw("\0\n\xD8\x00\0x\xD8\x3D\xDE\x00\0\r"), 2, "!", "\xF4\x8E\xA0\x80x\xF0\x9F\x98\x80!",
         Raw("\xFE\xFF\0o\0\n"), Raw("\0\n\xD8\x00\0x\xD8\x3D\xDE\x00\0!\0\r")},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const std::string name = std::string("t") + std::to_string(&each - cases) + ".txt";
        const std::vector<Piece> original = {
            {0, each.head}, {Far - each.head.size(), each.far}, {Mapped - Far - each.far.size(), "\ntail"}};
        WritePieces(files.Disk(name), original);
        const auto before = SnapshotBut(name);
        const auto viewer = OpenEditable(name);
        ASSERT_FALSE(viewer->Text.Locked());
        viewer->Text.SetCaret({each.line, viewer->Text.Store().ColumnCount(each.line)});
        Type(viewer->Text.Widget(), each.typed);
        EXPECT_EQ(viewer->Text.Line(each.line), each.shown);
        viewer->SaveBut_Click();
        test::FinishJobs(*viewer);
        EXPECT_TRUE(desktop.Messages.empty());
        desktop.Messages.clear();
        std::vector<Piece> saved = original;
        saved[0].Bytes = each.savedHead;
        saved[1].Bytes = each.savedFar;
        EXPECT_EQ(Differs(files.Disk(name), saved), "");
        EXPECT_EQ(SnapshotBut(name), before);
        // Undone and saved again: the file as it was.
        viewer->Text.Undo();
        viewer->SaveBut_Click();
        test::FinishJobs(*viewer);
        EXPECT_EQ(Differs(files.Disk(name), original), "");
    }
}

TEST_F(BigTextTest, AnotherFileAskedForWhileLinesAreFoundTakesOver)
{
    // 2 GB whose lines after the first screen take a while to find.
    WritePieces(files.Disk("first.log"), {{0, Lines("first %04d\n", 2000)}, {2ull << 30, "last\n"}});
    WritePieces(files.Disk("second.log"), {{0, "second\n"}, {Mapped, "end\n"}});
    if (std::string why; !HolesKept(files.Disk("first.log"), why))
        GTEST_SKIP() << why;
    const auto viewer = Open();
    // Once the first file shows and its lines are still being found, the second is asked for.
    bool asked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const LongTextSource* source = viewer->Text.Store().Source();
        if (asked || !source || source->Complete())
            return;
        asked = true;
        std::int16_t editable = -1;
        viewer->LoadTextFile("C:\\second.log", editable);
        test::FinishJobs(*viewer);
    });
    poll.start(5);
    std::int16_t editable = -1;
    viewer->LoadTextFile("C:\\first.log", editable);
    test::FinishJobs(*viewer);
    poll.stop();
    if (!asked)
        GTEST_SKIP() << "every line of the first file was found before the second could be asked for";
    EXPECT_EQ(viewer->SavePath(), "C:\\second.log");
    ASSERT_EQ(viewer->Text.LineCount(), 3u);
    EXPECT_EQ(viewer->Text.Line(0), "second");
    EXPECT_FALSE(viewer->Text.Locked());
}

TEST_F(BigTextTest, ADeletionOfThousandsOfLinesUndoneLeavesTheFileAsItWas)
{
    // Lines with CR LF and LF ends, so an undo that gave them other ends would show.
    const std::string head = Lines("line %05d\r\n", 3000) + Lines("line %05d\n", 3000, 3000);
    const std::vector<Piece> original = {{0, head}, {Mapped, "tail\n"}};
    WritePieces(files.Disk("many.txt"), original);
    const auto viewer = OpenEditable("many.txt");
    LongTextView& view = ViewOf(*viewer);
    viewer->Text.SetCaret({10, 2});
    viewer->Text.SetCaret({4010, 1}, true);
    test::PressKey(&view, Qt::Key_Delete);
    EXPECT_EQ(viewer->Text.Line(10), "liine 04010");
    test::PressKey(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(viewer->Text.Line(10), "line 00010");
    EXPECT_EQ(viewer->Text.Line(4010), "line 04010");
    EXPECT_TRUE(viewer->Text.Store().SameAsSource());
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    EXPECT_TRUE(desktop.Messages.empty()) << desktop.Messages.front().Prompt;
    EXPECT_EQ(Differs(files.Disk("many.txt"), original), "");
}

} // namespace
} // namespace tarnwick
