// A text that is one line of a gigabyte, shown from a map of the file: shown,
// taken to its end and saved while the process's memory stays small; a long
// line of characters of every width is counted and edited as a short one.
#include "tests/viewer/BigTextFixture.h"

#include "tests/support/WidgetEvents.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

using test::Differs;
using test::HolesKept;
using test::Piece;
using test::Type;
using test::WritePieces;

class BigTextLongLineTest : public test::BigTextFixture {};

// A figure of /proc/self/status, in bytes.
std::int64_t Status(const std::string& name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name + ":", 0) == 0)
            return std::stoll(line.substr(name.size() + 1)) * 1024;
    return -1;
}

// Starts the peak of the resident memory again from what is resident now.
bool ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    return clear.good();
}

TEST_F(BigTextLongLineTest, AGigabyteOfOneLineIsShownTakenToItsEndAndSavedInLittleMemory)
{
    constexpr std::uint64_t Size = 1ull << 30;
    const struct {
        const char* name;
        std::string head;
    } cases[] = {{"ASCII", "cafe "}, {"Latin-1", "caf\xE9 "}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const std::string tail = "the end";
        const std::vector<Piece> original = {{0, each.head}, {Size - each.head.size() - tail.size(), tail}};
        WritePieces(files.Disk("one.txt"), original);
        if (std::string why; !HolesKept(files.Disk("one.txt"), why))
            GTEST_SKIP() << why;
        const auto before = SnapshotBut("one.txt");
        const std::int64_t resident = Status("VmRSS");
        ASSERT_TRUE(ResetPeak()) << "the peak of the memory cannot be started again";
        {
            const auto viewer = OpenEditable("one.txt");
            ASSERT_TRUE(viewer->SaveBut.Visible());
            ASSERT_EQ(viewer->Text.LineCount(), 1u);
            LongTextView& view = ViewOf(*viewer);
            EXPECT_FALSE(view.grab().isNull());
            EXPECT_EQ(view.Layout().Text(0).mid(0, 4), QString::fromLatin1(each.head.substr(0, 4)));

            // Every byte is one character, in either encoding.
            test::PressKey(&view, Qt::Key_End, Qt::ControlModifier);
            EXPECT_EQ(viewer->Text.Caret(), (TextPlace{0, Size}));
            EXPECT_GT(view.Top().Row, 1'000'000u);
            EXPECT_FALSE(view.grab().isNull());
            EXPECT_EQ(view.Layout().Text(0).mid(Size - tail.size(), 7), QString::fromStdString(tail));
            const auto last = view.Layout().RowColumns(0, view.Layout().RowOfColumn(0, Size));
            EXPECT_EQ(last.End, Size);

            viewer->SaveBut_Click();
            EXPECT_TRUE(desktop.Messages.empty()) << desktop.Messages.front().Prompt;
            EXPECT_FALSE(viewer->Text.Locked());
            const std::int64_t peak = Status("VmHWM");
            EXPECT_LT(peak - resident, 200ll << 20) << "resident before: " << resident << ", peak: " << peak;
            std::printf("%s: the memory rose by %lld MB at most\n", each.name,
                        static_cast<long long>((peak - resident) >> 20));
        }
        EXPECT_EQ(Differs(files.Disk("one.txt"), original), "");
        EXPECT_EQ(SnapshotBut("one.txt"), before);
    }
}

TEST_F(BigTextLongLineTest, ALongLineOfCharactersOfEveryWidthCountsItsColumnsAndSavesAnEditExactly)
{
    // Over 70 MB so it is shown from a map; its one long line has ASCII,
    // two-, three- and four-byte characters and, past the part the encoding
    // is judged from, a byte that is not UTF-8, across the places the line
    // is read in parts.
    std::string unit = "ab \xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80 xyz";
    std::string line;
    while (line.size() < (5u << 20))
        line += unit;
    line += "\xFF";
    line += unit;
    const std::string first = "first\n";
    const std::vector<Piece> original = {{0, first + line + "\n"}, {70ull << 20, "last\n"}};
    WritePieces(files.Disk("wide.txt"), original);
    const auto viewer = OpenEditable("wide.txt");
    ASSERT_EQ(viewer->Text.LineCount(), 4u);
    LongTextView& view = ViewOf(*viewer);
    const std::int64_t columns = viewer->Text.Store().LongColumns(1);
    ASSERT_GE(columns, 0) << "the line is read whole";
    // The columns as the whole line decoded counts them.
    const QString whole = QString::fromUtf8(viewer->Text.Line(1));
    EXPECT_EQ(columns, whole.size());
    for (const qsizetype at : {qsizetype{0}, whole.size() / 3, whole.size() / 2 + 1, whole.size() - 20})
        EXPECT_EQ(view.Layout().Text(1).mid(at, 20), whole.mid(at, 20)) << at;
    test::PressKey(&view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_FALSE(view.grab().isNull());

    // An edit in the middle of the long line changes only what was typed.
    std::size_t column = static_cast<std::size_t>(whole.size() / 2);
    if (whole.at(static_cast<qsizetype>(column)).isLowSurrogate())
        ++column;
    viewer->Text.SetCaret({1, column});
    Type(&view, "!");
    viewer->SaveBut_Click();
    EXPECT_TRUE(desktop.Messages.empty()) << desktop.Messages.front().Prompt;
    std::vector<Piece> edited = original;
    // The bytes of the line before the caret: its characters up to the column.
    std::size_t bytes = 0;
    for (std::size_t counted = 0; counted < column;) {
        const auto byte = static_cast<unsigned char>(line[bytes]);
        counted += byte >= 0xF0 ? 2 : 1; // four bytes, or the byte that is not UTF-8: two units
        ++bytes;
        while (bytes < line.size() && (static_cast<unsigned char>(line[bytes]) & 0xC0) == 0x80)
            ++bytes;
    }
    edited[0].Bytes.insert(first.size() + bytes, "!");
    EXPECT_EQ(Differs(files.Disk("wide.txt"), edited), "");
}

} // namespace
} // namespace tarnwick
