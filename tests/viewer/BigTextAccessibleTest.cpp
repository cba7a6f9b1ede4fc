// A big text read by a screen reader: the lines the scan finds are announced
// as they come, counted once, and let go again, so the text in memory stays
// what the view shows; the character count is the whole text's.
#include "tests/viewer/BigTextFixture.h"

#include <QAccessible>
#include <QAccessibleEvent>

#include <cstdio>
#include <functional>
#include <fstream>
#include <string>

namespace tarnwick {
namespace {

class BigTextAccessibleTest : public test::BigTextFixture {
protected:
    // Shows 72 MB of lines ending in `ending` with a reader listening, and checks what it is told.
    void CheckRead(const std::string& ending);
};

// The memory the process holds now (its resident set), in bytes.
std::int64_t Resident()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return 0;
}

TEST_F(BigTextAccessibleTest, ALineAnnouncedCountsOnceAndTheTextIsNotKeptInMemory)
{
    for (const std::string end : {"\n", "\r\n"}) {
        SCOPED_TRACE(end.size() == 1 ? "LF" : "CR LF");
        CheckRead(end);
    }
}

TEST_F(BigTextAccessibleTest, TheScanCountsTheCharactersOfLinesInEveryEncoding)
{
    // Over 64 MiB of lines of characters of every width, two of them of
    // megabytes; past the sample the encoding is judged from, bytes that are
    // no character of it (read as escapes of two units each).
    const auto utf16 = [](const std::u16string& text) {
        std::string bytes;
        for (const char16_t unit : text) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        return bytes;
    };
    const struct {
        const char* name;
        std::string start;
        std::function<std::string(int)> body;
        std::string end;
    } cases[] = {
        {"UTF-8", "",
         [](int i) {
             return "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 " + std::to_string(i)
                    + (i > 200000 && i % 7 == 0 ? "\xFF\xF4\x8F\xB9\x81" : "");
         },
         "\n"},
        {"Western", "", [](int i) { return "caf\xE9 \x80\x81 " + std::to_string(i); }, "\r\n"},
        {"UTF-16", "\xFF\xFE",
         [&](int i) {
             std::u16string text = u"caf\u00E9 \U0001F600 " + std::u16string(u"0123456789").substr(0, 1 + i % 9);
             if (i % 5 == 0)
                 text += char16_t(0xD800); // a lone surrogate
             return utf16(text);
         },
         utf16(u"\n")},
    };
    // Two lines of a few megabytes among them, counted by the part.
    const auto lineOf = [](const auto& each, int i) {
        std::string body = each.body(i);
        if (i == 10 || i == 1500) {
            const std::string one = body;
            while (body.size() < (3u << 20))
                body += one;
        }
        return body + each.end;
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        {
            std::ofstream out(files.Disk("coded.txt"), std::ios::binary | std::ios::trunc);
            std::string block = each.start;
            std::int64_t size = 0;
            for (int i = 0; size < (66ll << 20); ++i) {
                block += lineOf(each, i);
                if (block.size() > (1 << 20)) {
                    size += static_cast<std::int64_t>(block.size());
                    out << block;
                    block.clear();
                }
            }
            out << block;
        }
        const auto viewer = Open();
        viewer->Text.Announced = [](QAccessibleEvent&) {};
        std::int16_t editable = -1;
        viewer->LoadTextFile("C:\\coded.txt", editable);
        test::FinishJobs(*viewer);
        ASSERT_FALSE(viewer->Text.Locked());
        const LongTextStore& store = viewer->Text.Store();
        ASSERT_NE(store.Source(), nullptr);
        ASSERT_TRUE(store.Source()->Complete());
        const std::size_t lines = store.LineCount();
        ASSERT_GT(lines, 3 * 1024u);
        // Whole blocks of lines, told by the scan as the lines decode.
        std::int64_t total = 0;
        std::size_t counted = 0;
        for (std::size_t first = 0; first + 1024 <= lines; first += 1024) {
            std::int64_t units = 0;
            for (std::size_t line = first; line < first + 1024; ++line)
                units += static_cast<std::int64_t>(Utf16Length(store.Line(line))) + 1;
            const std::int64_t told = store.Source()->Units(first, 1024);
            EXPECT_EQ(told, units) << "lines from " << first;
            if (told != units && ++counted > 3)
                break;
            total += units;
        }
        for (std::size_t line = lines / 1024 * 1024; line < lines; ++line)
            total += static_cast<std::int64_t>(Utf16Length(store.Line(line))) + (line + 1 < lines ? 1 : 0);
        for (const std::size_t line : {10u, 1500u})
            EXPECT_EQ(store.LongColumns(line), static_cast<std::int64_t>(Utf16Length(store.Line(line)))) << line;
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(viewer->Text.Widget());
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->textInterface()->characterCount(), total);
    }
}

void BigTextAccessibleTest::CheckRead(const std::string& ending)
{
    // 72 MB of lines, every byte on disk (no holes): every page the reader's
    // count touched and kept would show in the memory.
    std::int64_t size = 0;
    std::int64_t lines = 0;
    {
        std::ofstream out(files.Disk("read.txt"), std::ios::binary);
        char line[80];
        std::string block;
        for (int i = 0; size < (72ll << 20); ++i) {
            const int length = std::snprintf(line, sizeof line, "line %07d of a text a screen reader reads%s", i, ending.c_str());
            block.append(line, static_cast<std::size_t>(length));
            size += length;
            ++lines;
            if (block.size() > (1 << 20)) {
                out << block;
                block.clear();
            }
        }
        out << block;
    }
    const auto viewer = Open();
    // A reader listens: every change is worked out in offsets and announced.
    std::int64_t lastInsert = -1;
    int inserts = 0;
    bool ordered = true;
    viewer->Text.Announced = [&](QAccessibleEvent& event) {
        if (event.type() != QAccessible::TextInserted)
            return;
        const int at = static_cast<QAccessibleTextInsertEvent&>(event).changePosition();
        ordered = ordered && at > lastInsert;
        lastInsert = at;
        ++inserts;
    };
    const std::int64_t before = Resident();
    std::int16_t editable = -1;
    viewer->LoadTextFile("C:\\read.txt", editable);
    test::FinishJobs(*viewer);
    const std::int64_t grown = Resident() - before;
    ASSERT_FALSE(viewer->Text.Locked());
    // The lines found after the first screen are announced as they come, in
    // order; a scan that wins the race and ends before the text shows (a
    // warm cache, a busy window thread) has none left to announce.
    RecordProperty("inserts", inserts);
    EXPECT_TRUE(ordered);
    EXPECT_LT(lastInsert, size);
    // Far less than the file: the lines counted were let go.
    EXPECT_LT(grown, size / 2) << "the process grew by " << grown / (1 << 20) << " MB";

    // The whole text's characters: ASCII, each line end one.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(viewer->Text.Widget());
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(reader->textInterface(), nullptr);
    EXPECT_EQ(reader->textInterface()->characterCount(), size - lines * static_cast<std::int64_t>(ending.size() - 1));
    // A line far in, read by its offset.
    const std::int64_t lineUnits = 45; // "line nnnnnnn of a text a screen reader reads" and LF
    int start = 0, end = 0;
    const QString line = reader->textInterface()->textAtOffset(static_cast<int>(lineUnits * 1000000 + 3),
                                                               QAccessible::ParagraphBoundary, &start, &end);
    EXPECT_EQ(line.toStdString(), "line 1000000 of a text a screen reader reads\n");
    EXPECT_EQ(start, lineUnits * 1000000);
}

} // namespace
} // namespace tarnwick
