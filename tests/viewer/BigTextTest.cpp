// Texts too big to read whole, shown from a map of the file: the first
// screen, a jump to the end, an edit and a save of a 3 GB file with holes,
// each checked against the bytes on disk; line ends, encodings and bytes
// that are not text written back as they were; and a save over a file that
// changed on disk asks first, for texts of any size.
#include "tests/viewer/FilePieces.h"
#include "tests/viewer/ViewerFixture.h"

#include "tests/support/ScratchMount.h"
#include "tests/support/WidgetEvents.h"
#include "toolkit/LongTextView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

namespace tarnwick {
namespace {

using test::Differs;
using test::HolesKept;
using test::Piece;
using test::WritePieces;

void Type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, c == QLatin1Char('\r') ? Qt::Key_Return : 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

class BigTextTest : public test::ViewerFixture {
protected:
    std::unique_ptr<Viewer> OpenEditable(const std::string& relative)
    {
        auto viewer = Open();
        std::int16_t editable = -1;
        viewer->LoadTextFile("C:\\" + relative, editable);
        viewer->Text.Widget()->setFocus();
        return viewer;
    }
    static LongTextView& ViewOf(Viewer& viewer) { return *static_cast<LongTextView*>(viewer.Text.Widget()); }

    // The snapshot without the file named, which is compared on its own.
    std::map<std::string, std::string> SnapshotBut(const std::string& relative) const
    {
        auto entries = Snapshot();
        entries.erase("in:" + relative);
        return entries;
    }
};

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

// Files above the size shown from a map, their bytes in a hole's shadow.
constexpr std::uint64_t Mapped = 70ull << 20;

// Bytes of a literal, NULs included.
template <std::size_t N>
std::string Raw(const char (&bytes)[N])
{
    return std::string(bytes, N - 1);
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
        EXPECT_EQ(Differs(files.Disk(name), original), "");
    }
}

TEST_F(BigTextTest, ASaveOverAFileChangedOnDiskAsksAndNoLeavesIt)
{
    const struct {
        const char* name;
        std::uint64_t size; // zeros after the text
    } sizes[] = {{"a small file read whole", 0}, {"a big file shown from a map", Mapped}};
    for (const auto& each : sizes) {
        SCOPED_TRACE(each.name);
        const std::string name = std::string("log") + std::to_string(&each - sizes) + ".txt";
        const std::vector<Piece> original = {{0, "first\nsecond\n"}, {each.size, "last\n"}};
        WritePieces(files.Disk(name), original);
        const auto viewer = OpenEditable(name);
        viewer->Text.SetCaret({0, 5});
        Type(viewer->Text.Widget(), "!");
        // Another program adds a line, as to a growing log.
        {
            std::ofstream log(files.Disk(name), std::ios::binary | std::ios::app);
            log << "added\n";
        }
        std::vector<Piece> grown = original;
        grown[1].Bytes += "added\n";
        const auto before = Snapshot();

        desktop.MsgAnswers = {MsgResult::No};
        viewer->SaveBut_Click();
        ASSERT_EQ(desktop.Messages.size(), 1u);
        EXPECT_EQ(desktop.Messages[0].Buttons, MsgButtons::YesNo);
        EXPECT_EQ(desktop.Messages[0].Title, "Tarnwick");
        EXPECT_NE(desktop.Messages[0].Prompt.find("C:\\" + name), std::string::npos);
        EXPECT_EQ(Snapshot(), before);
        EXPECT_TRUE(viewer->HasUnsavedEdits());
        EXPECT_EQ(Differs(files.Disk(name), grown), "");

        // Yes writes the text as shown over it; a later save does not ask.
        desktop.MsgAnswers = {MsgResult::Yes};
        viewer->SaveBut_Click();
        ASSERT_EQ(desktop.Messages.size(), 2u);
        std::vector<Piece> saved = original;
        saved[0].Bytes = "first!\nsecond\n";
        EXPECT_EQ(Differs(files.Disk(name), saved), "");
        Type(viewer->Text.Widget(), "?");
        viewer->SaveBut_Click();
        EXPECT_EQ(desktop.Messages.size(), 2u);
        saved[0].Bytes = "first!?\nsecond\n";
        EXPECT_EQ(Differs(files.Disk(name), saved), "");
        desktop.Messages.clear();
    }
}

TEST_F(BigTextTest, AFileOfTwoNamesIsSavedUnderBothAndShownFromItsNewBytes)
{
    const std::vector<Piece> original = {{0, "one\ntwo\n"}, {Mapped, "three\n"}};
    WritePieces(files.Disk("a.txt"), original);
    ASSERT_EQ(link(files.Disk("a.txt").c_str(), files.Disk("b.txt").c_str()), 0);
    struct stat before {};
    ASSERT_EQ(stat(files.Disk("a.txt").c_str(), &before), 0);
    files.CreateFile("c.txt", "beside\n");
    auto around = Snapshot();
    around.erase("in:a.txt");
    around.erase("in:b.txt");
    const auto viewer = OpenEditable("a.txt");
    // A line removed: the file gets shorter than the map of it.
    viewer->Text.Replace({0, 0}, {1, 0}, "");
    viewer->SaveBut_Click();
    EXPECT_TRUE(desktop.Messages.empty());
    const std::vector<Piece> saved = {{0, "two\n"}, {Mapped, "three\n"}};
    EXPECT_EQ(Differs(files.Disk("a.txt"), saved), "");
    EXPECT_EQ(Differs(files.Disk("b.txt"), saved), "");
    struct stat after {};
    ASSERT_EQ(stat(files.Disk("a.txt").c_str(), &after), 0);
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
    viewer->Text.Replace({0, 3}, {0, 3}, "!");
    viewer->SaveBut_Click();
    EXPECT_EQ(Differs(files.Disk("b.txt"), {{0, "two!\n"}, {Mapped, "three\n"}}), "");
}

TEST_F(BigTextTest, AFileCutShortWhileShownReadsAsZerosAndIsNotSavedFromWhatIsGone)
{
    const std::vector<Piece> original = {{0, "first\nsecond\n"}, {Mapped / 2, "middle\n"}, {Mapped / 2, "end\n"}};
    WritePieces(files.Disk("rotated.log"), original);
    const auto viewer = OpenEditable("rotated.log");
    ASSERT_EQ(viewer->Text.LineCount(), 5u);
    viewer->Text.Replace({0, 5}, {0, 5}, "!");
    // The log is rotated: cut to its first bytes, as by copytruncate.
    ASSERT_EQ(truncate(files.Disk("rotated.log").c_str(), 4096), 0);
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
    ASSERT_EQ(desktop.Messages.size(), 2u);
    EXPECT_EQ(desktop.Messages[1].Buttons, MsgButtons::OkOnly);
    EXPECT_NE(desktop.Messages[1].Prompt.find("C:\\rotated.log"), std::string::npos);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(viewer->HasUnsavedEdits());
}

TEST_F(BigTextTest, AFullDiskSaysSoAndLeavesTheFileAsItWas)
{
    test::ScratchMount small(files.Disk("small"), "tmpfs", "size=100m");
    if (!small.Mounted())
        GTEST_SKIP() << small.Why();
    // 70 MB of text, no holes: a second copy of it does not fit.
    std::string text;
    for (int i = 0; text.size() < Mapped; ++i)
        text += "line " + std::to_string(i) + " of a text that fills the disk twice over, almost\n";
    files.CreateFile("small/full.txt", text);
    const auto viewer = OpenEditable("small\\full.txt");
    ASSERT_FALSE(viewer->Text.Locked());
    viewer->Text.Replace({0, 0}, {0, 0}, "edited ");
    const auto before = Snapshot();
    viewer->SaveBut_Click();
    ASSERT_EQ(desktop.Messages.size(), 1u);
    EXPECT_EQ(desktop.Messages[0].Buttons, MsgButtons::OkOnly);
    EXPECT_NE(desktop.Messages[0].Prompt.find("(61)"), std::string::npos) << desktop.Messages[0].Prompt;
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(viewer->HasUnsavedEdits());
    EXPECT_FALSE(viewer->Text.Locked());
    EXPECT_TRUE(viewer->SaveBut.Enabled());
}

TEST_F(BigTextTest, ACharacterTheCodePageCannotHoldAsksAndYesWritesTheFileInUtf8)
{
    constexpr std::uint64_t Far = 16ull << 20;
    const std::vector<Piece> original = {{0, "caf\xE9\r\nx\n"}, {Far - 9, "\xE9t\xE9\n"}, {Mapped - Far - 4, "\ntail"}};
    WritePieces(files.Disk("west.txt"), original);
    const auto viewer = OpenEditable("west.txt");
    viewer->Text.SetCaret({0, 4});
    Type(viewer->Text.Widget(), "\xC5\x82"); // not in the Western code page
    const auto before = Snapshot();

    desktop.MsgAnswers = {MsgResult::No};
    viewer->SaveBut_Click();
    ASSERT_EQ(desktop.Messages.size(), 1u);
    EXPECT_EQ(desktop.Messages[0].Buttons, MsgButtons::YesNo);
    EXPECT_NE(desktop.Messages[0].Prompt.find("UTF-8"), std::string::npos);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(viewer->HasUnsavedEdits());

    desktop.MsgAnswers = {MsgResult::Yes};
    viewer->SaveBut_Click();
    ASSERT_EQ(desktop.Messages.size(), 2u);
    std::vector<Piece> utf8 = {
        {0, "caf\xC3\xA9\xC5\x82\r\nx\n"}, {Far - 9, "\xC3\xA9t\xC3\xA9\n"}, {Mapped - Far - 4, "\ntail"}};
    EXPECT_EQ(Differs(files.Disk("west.txt"), utf8), "");
    // Read anew as UTF-8: the next save writes UTF-8 without asking.
    EXPECT_EQ(viewer->Text.Line(0), "caf\xC3\xA9\xC5\x82");
    viewer->Text.SetCaret({0, 5});
    Type(viewer->Text.Widget(), "!");
    viewer->SaveBut_Click();
    EXPECT_EQ(desktop.Messages.size(), 2u);
    utf8[0].Bytes = "caf\xC3\xA9\xC5\x82!\r\nx\n";
    EXPECT_EQ(Differs(files.Disk("west.txt"), utf8), "");
}

} // namespace
} // namespace tarnwick
