// Finding the lines of a text shown from a map: lines that end in CR alone
// are found as fast as lines that end in LF, and the search for the end of a
// line of gigabytes stops as soon as the viewer is closed or another file is
// asked for.
#include "tests/viewer/BigTextFixture.h"

#include "tests/support/WidgetEvents.h"

#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace tarnwick {
namespace {

using test::Differs;
using test::HolesKept;
using test::Mapped;
using test::Piece;
using test::WritePieces;

using Clock = std::chrono::steady_clock;

class BigTextScanTest : public test::BigTextFixture {};

std::string Numbered(const char* format, int count)
{
    std::string text;
    char line[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, format, i);
        text += line;
    }
    return text;
}

TEST_F(BigTextScanTest, LinesEndingInCrAloneBecomeEditableAndSaveAsTheyWere)
{
    // Short lines first, then tens of megabytes without a line end: a search
    // for LF that looked through the rest before looking for CR would cost
    // the whole hole for every line, and never end.
    const struct {
        const char* name;
        std::string head;
        std::size_t lines; // lines of the head, the hole's line not counted
        std::string lastOfHead;
    } cases[] = {
        {"CR alone", Numbered("line %05d\r", 20000), 20000, "line 19999"},
        {"CR LF", Numbered("line %05d\r\n", 20000), 20000, "line 19999"},
        {"LF", Numbered("line %05d\n", 20000), 20000, "line 19999"},
        {"a CR LF cut by the first megabyte", std::string((1 << 20) - 1, 'a') + "\r\nb\rc\n", 3, "c"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const std::string name = "t" + std::to_string(&each - cases) + ".txt";
        const std::vector<Piece> original = {{0, each.head}, {Mapped, "tail\rend"}};
        WritePieces(files.Disk(name), original);
        const auto before = SnapshotBut(name);
        const auto viewer = OpenEditable(name);
        ASSERT_TRUE(viewer->SaveBut.Visible());
        ASSERT_FALSE(viewer->Text.Locked());
        // The head's lines, the hole ending in "tail", and "end".
        ASSERT_EQ(viewer->Text.LineCount(), each.lines + 2);
        EXPECT_EQ(viewer->Text.Line(each.lines - 1), each.lastOfHead);
        EXPECT_TRUE(viewer->Text.Line(each.lines).ends_with("tail"));
        EXPECT_EQ(viewer->Text.Line(each.lines + 1), "end");
        // A line far in is found from the nearest start kept, the ends as they were.
        if (each.lines == 20000) {
            EXPECT_EQ(viewer->Text.Line(12345), "line 12345");
        }

        // An edit of the last line: every other line written back as it was.
        viewer->Text.SetCaret({each.lines + 1, 3});
        test::Type(viewer->Text.Widget(), "!");
        viewer->SaveBut_Click();
        test::FinishJobs(*viewer);
        EXPECT_TRUE(desktop.Messages.empty());
        desktop.Messages.clear();
        std::vector<Piece> saved = original;
        saved[1].Bytes = "tail\rend!";
        EXPECT_EQ(Differs(files.Disk(name), saved), "");
        EXPECT_EQ(SnapshotBut(name), before);
    }
}

TEST_F(BigTextScanTest, ALineOfGigabytesStopsBeingScannedWhenTheViewerClosesOrAnotherFileIsAsked)
{
    // 5 GB that is one hole: one line, whose end the scan looks for until
    // the file's end.
    constexpr std::uint64_t Size = 5ull << 30;
    WritePieces(files.Disk("hole.txt"), {{Size - 1, "x"}});
    files.CreateFile("small.txt", "small\n");
    if (std::string why; !HolesKept(files.Disk("hole.txt"), why))
        GTEST_SKIP() << why;
    const struct {
        const char* name;
        std::function<void(Viewer&)> interrupt;
        bool shown; // a text is shown afterwards
    } cases[] = {
        {"the viewer closes", [](Viewer& viewer) { viewer.Form.Close(); }, false},
        {"another file is asked for",
         [](Viewer& viewer) {
             std::int16_t editable = -1;
             viewer.LoadTextFile("C:\\small.txt", editable);
         },
         true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto viewer = Open();
        Clock::time_point interrupted{};
        bool done = false;
        // Once the scan is well into the line.
        QTimer::singleShot(150, [&] {
            interrupted = Clock::now();
            each.interrupt(*viewer);
            done = true;
        });
        std::int16_t editable = -1;
        viewer->LoadTextFile("C:\\hole.txt", editable);
        test::FinishJobs(*viewer);
        const auto returned = Clock::now();
        ASSERT_TRUE(done) << "the load returned before it was interrupted";
        // Within a fraction of what finding the line's end takes (seconds);
        // the bound is loose for a loaded machine.
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(returned - interrupted).count(), 1000);
        if (each.shown) {
            EXPECT_EQ(viewer->SavePath(), "C:\\small.txt");
            EXPECT_EQ(viewer->Text.Line(0), "small");
        } else {
            EXPECT_FALSE(viewer->Form.IsShown());
            EXPECT_EQ(viewer->Loading(), 0);
        }
    }
}

} // namespace
} // namespace tarnwick
