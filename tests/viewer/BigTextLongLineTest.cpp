// A text that is one line of a gigabyte, shown from a map of the file: shown,
// taken to its end and saved while the process's memory stays small; a long
// line of characters of every width is counted and edited as a short one.
#include "tests/viewer/BigTextFixture.h"

#include "tests/support/WidgetEvents.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QAccessibleEvent>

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
            test::FinishJobs(*viewer);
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

TEST_F(BigTextLongLineTest, AReaderAsksForTheEndOfAGigabyteLineAndHearsAnEditInItThatSavesInLittleMemory)
{
    constexpr std::uint64_t Size = 1ull << 30;
    constexpr int Window = 1 << 16; // the characters of a long line a reader gets as a paragraph
    const struct {
        const char* name;
        std::string head;
    } cases[] = {{"ASCII", "cafe "}, {"Latin-1", "caf\xE9 "}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // One line of a gigabyte, ending "the end", then a short line.
        const std::string tail = "the end\nshort";
        WritePieces(files.Disk("one.txt"), {{0, each.head}, {Size - each.head.size() - tail.size(), tail}});
        if (std::string why; !HolesKept(files.Disk("one.txt"), why))
            GTEST_SKIP() << why;
        const int columns = static_cast<int>(Size - 6); // the long line's characters, one a byte
        const std::int64_t resident = Status("VmRSS");
        ASSERT_TRUE(ResetPeak()) << "the peak of the memory cannot be started again";
        {
            const auto viewer = Open();
            std::vector<std::pair<int, std::string>> inserted;
            std::vector<std::pair<int, qsizetype>> removed; // where, and how many characters were told
            viewer->Text.Announced = [&](QAccessibleEvent& event) {
                if (event.type() == QAccessible::TextInserted) {
                    const auto& insert = static_cast<QAccessibleTextInsertEvent&>(event);
                    inserted.emplace_back(insert.changePosition(), insert.textInserted().toStdString());
                }
                if (event.type() == QAccessible::TextRemoved) {
                    const auto& remove = static_cast<QAccessibleTextRemoveEvent&>(event);
                    removed.emplace_back(remove.changePosition(), remove.textRemoved().size());
                }
            };
            std::int16_t editable = -1;
            viewer->LoadTextFile("C:\\one.txt", editable);
            test::FinishJobs(*viewer);
            ASSERT_EQ(viewer->Text.LineCount(), 2u);
            QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(viewer->Text.Widget());
            ASSERT_NE(reader, nullptr);
            QAccessibleTextInterface* text = reader->textInterface();
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->characterCount(), static_cast<int>(Size));

            // Near the end of the long line, by every boundary a reader asks for.
            const int at = columns - 3; // the "e" of "end"
            int start = 0, end = 0;
            EXPECT_EQ(text->textAtOffset(at, QAccessible::CharBoundary, &start, &end).toStdString(), "e");
            EXPECT_EQ(start, at);
            EXPECT_EQ(text->textAtOffset(at, QAccessible::WordBoundary, &start, &end).toStdString(), "end");
            EXPECT_EQ(start, at);
            EXPECT_EQ(end, columns);
            const QString row = text->textAtOffset(at, QAccessible::LineBoundary, &start, &end);
            EXPECT_TRUE(row.endsWith(QStringLiteral("the end\n"))) << row.right(20).toStdString();
            EXPECT_EQ(end, columns + 1);
            const QString paragraph = text->textAtOffset(at, QAccessible::ParagraphBoundary, &start, &end);
            EXPECT_TRUE(paragraph.endsWith(QStringLiteral("the end\n")));
            EXPECT_EQ(start, columns / Window * Window);
            EXPECT_EQ(end, columns + 1);
            const QString before = text->textBeforeOffset(at, QAccessible::ParagraphBoundary, &start, &end);
            EXPECT_EQ(before.size(), Window);
            EXPECT_EQ(before, QString(Window, QChar(0)));
            EXPECT_EQ(end, columns / Window * Window);
            EXPECT_EQ(text->text(columns - 7, columns + 6).toStdString(), "the end\nshort");
            // The whole text is given a bounded part at a time.
            const QString whole = text->text(0, text->characterCount());
            EXPECT_LE(whole.size(), 1 << 20);
            EXPECT_EQ(whole.left(4), QString::fromLatin1(each.head.substr(0, 4)));

            // An edit in the middle of the long line and one after it are
            // announced where they are, and alone, and read back.
            LongTextView& view = ViewOf(*viewer);
            viewer->Text.Widget()->setFocus();
            const int middle = columns / 2;
            viewer->Text.SetCaret({0, static_cast<std::size_t>(middle)});
            Type(&view, "!");
            ASSERT_FALSE(inserted.empty());
            EXPECT_EQ(inserted.back(), (std::pair<int, std::string>{middle, "!"}));
            EXPECT_EQ(text->textAtOffset(middle, QAccessible::CharBoundary, &start, &end).toStdString(), "!");
            EXPECT_EQ(text->text(middle - 1, middle + 2), QString::fromStdString(std::string("\0!\0", 3)));
            EXPECT_EQ(text->text(columns + 1 - 7, columns + 1 + 6).toStdString(), "the end\nshort");
            EXPECT_EQ(viewer->Text.Store().LongColumns(0), columns + 1);
            // Undone, the line is the file's again; done again, the edit is back.
            test::PressKey(&view, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(viewer->Text.Store().LongColumns(0), columns);
            EXPECT_TRUE(viewer->Text.Store().SameAsSource());
            test::PressKey(&view, Qt::Key_Y, Qt::ControlModifier);
            EXPECT_EQ(text->text(middle - 1, middle + 2), QString::fromStdString(std::string("\0!\0", 3)));
            // A copy across the long line's end takes what is selected alone.
            viewer->Text.SetCaret({0, static_cast<std::size_t>(columns) - 2});
            viewer->Text.SetCaret({1, 2}, true);
            test::PressKey(&view, Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "end\nsh");
            // Nearly all of the line deleted, and the deletion undone.
            viewer->Text.SetCaret({0, 3});
            viewer->Text.SetCaret({0, static_cast<std::size_t>(columns) - 3}, true);
            test::PressKey(&view, Qt::Key_Delete);
            EXPECT_EQ(viewer->Text.Line(0), each.head.substr(0, 3) + " end"); // the "!" typed moved the end on
            ASSERT_FALSE(removed.empty());
            EXPECT_EQ(removed.back().first, 3);
            EXPECT_EQ(removed.back().second, 1 << 20) << "a reader is told the first million characters";
            test::PressKey(&view, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(viewer->Text.Store().LongColumns(0), columns + 1);
            EXPECT_EQ(text->text(middle - 1, middle + 2), QString::fromStdString(std::string("\0!\0", 3)));
            EXPECT_EQ(text->text(0, 5), QString::fromLatin1(each.head));
            viewer->Text.SetCaret({1, 5});
            Type(&view, "!");
            EXPECT_EQ(inserted.back(), (std::pair<int, std::string>{static_cast<int>(Size) + 1, "!"}));
            EXPECT_EQ(text->textAtOffset(static_cast<int>(Size) - 1, QAccessible::ParagraphBoundary, &start, &end)
                          .toStdString(),
                      "short!");

            // Saved, the line keeps its bytes around the edit.
            viewer->SaveBut_Click();
            test::FinishJobs(*viewer);
            EXPECT_TRUE(desktop.Messages.empty()) << desktop.Messages.front().Prompt;
            const std::int64_t peak = Status("VmHWM");
            EXPECT_LT(peak - resident, 200ll << 20) << "resident before: " << resident << ", peak: " << peak;
            std::printf("%s: a reader's questions, edits, a deletion undone and a save raised the memory by %lld MB at most\n",
                        each.name, static_cast<long long>((peak - resident) >> 20));
            const std::uint64_t zeros = Size - each.head.size() - tail.size();
            const std::uint64_t lead = static_cast<std::uint64_t>(middle) - each.head.size();
            const std::vector<Piece> saved = {{0, each.head}, {lead, "!"}, {zeros - lead, tail + "!"}};
            EXPECT_EQ(Differs(files.Disk("one.txt"), saved), "");
        }
    }
}

TEST_F(BigTextLongLineTest, ALongLineSplitAndJoinedToTheLineBeforeSavesItsPartsExactly)
{
    // A line of megabytes between a short one and a hole: Enter in its
    // middle, then a selection from the short line into it deleted.
    std::string line = "x\xC3\xA9";
    while (line.size() < (4u << 20))
        line += "abc def ";
    const std::vector<Piece> original = {{0, "first\n" + line + "\n"}, {test::Mapped, "last\n"}};
    WritePieces(files.Disk("split.txt"), original);
    const auto viewer = OpenEditable("split.txt");
    ASSERT_EQ(viewer->Text.LineCount(), 4u);
    ASSERT_GE(viewer->Text.Store().LongColumns(1), 0) << "the line is read whole";
    LongTextView& view = ViewOf(*viewer);
    constexpr std::size_t Split = 1'000'001; // a column; the line's bytes are one more from the third on
    viewer->Text.SetCaret({1, Split});
    test::PressKey(&view, Qt::Key_Return);
    ASSERT_EQ(viewer->Text.LineCount(), 5u);
    EXPECT_EQ(viewer->Text.Caret(), (TextPlace{2, 0}));
    EXPECT_EQ(view.Layout().Text(2).mid(0, 8), QString::fromStdString(line.substr(Split + 1, 8)));
    viewer->Text.SetCaret({0, 2});
    viewer->Text.SetCaret({1, 5}, true);
    test::PressKey(&view, Qt::Key_Delete);
    ASSERT_EQ(viewer->Text.LineCount(), 4u);
    EXPECT_EQ(view.Layout().Text(0).mid(0, 6), QString::fromStdString("fi" + line.substr(6, 4)));
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    EXPECT_TRUE(desktop.Messages.empty()) << desktop.Messages.front().Prompt;
    const std::string kept = "fi" + line.substr(6, Split + 1 - 6) + "\n" + line.substr(Split + 1) + "\n";
    EXPECT_EQ(Differs(files.Disk("split.txt"), {{0, kept}, {test::Mapped, "last\n"}}), "");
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
    test::FinishJobs(*viewer);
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
