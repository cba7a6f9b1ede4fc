// A big text read by a screen reader: the lines the scan finds are announced
// as they come, counted once, and let go again, so the text in memory stays
// what the view shows; the character count is the whole text's.
#include "tests/viewer/BigTextFixture.h"

#include <QAccessible>
#include <QAccessibleEvent>

#include <cstdio>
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
    const std::int64_t grown = Resident() - before;
    ASSERT_FALSE(viewer->Text.Locked());
    EXPECT_GT(inserts, 0);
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
