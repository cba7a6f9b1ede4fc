// Texts that cannot be read to their end: a block the disk fails to read
// (EIO, through the fault seam), or a file cut short while it is read.
// Either is said with the byte where reading stopped, and what could be
// read is never saved as if it were the whole file; a big text cut short
// under the viewer is looked up without going through the pages it lost.
#include "tests/viewer/BigTextFixture.h"

#include "fs/FaultSeam.h"
#include "tests/support/WidgetEvents.h"
#include "viewer/MappedText.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

using test::Mapped;
using test::Piece;
using test::Type;
using test::WritePieces;

class ReadFailureTest : public test::BigTextFixture {
protected:
    // Lines "line N" up to at least `bytes` bytes.
    static std::string Lines(std::size_t bytes)
    {
        std::string text;
        for (int i = 0; text.size() < bytes; ++i)
            text += "line " + std::to_string(i) + "\n";
        return text;
    }

    // Neither Save nor the box lets the text shown reach the file.
    void ExpectNothingSaved(Viewer& viewer, const std::map<std::string, std::string>& before)
    {
        EXPECT_FALSE(viewer.SaveBut.Visible());
        EXPECT_TRUE(viewer.Text.Locked());
        Type(viewer.Text.Widget(), "typed");
        viewer.SaveBut_Click();
        test::FinishJobs(viewer);
        EXPECT_FALSE(viewer.HasUnsavedEdits());
        EXPECT_EQ(Snapshot(), before);
    }
};

TEST_F(ReadFailureTest, ATextReadWholeThatCannotBeReadToItsEndSaysWhereAndCannotBeSaved)
{
    const std::string text = Lines(3 << 20);
    const std::string disk = files.Disk("bad.txt");
    const struct {
        const char* name;
        bool cut; // cut short while read, rather than a block the disk fails to read
        const char* why;
    } cases[] = {
        {"a block the disk fails to read", false, "(75)"},
        {"a file cut short while it is read", true, "it ended there, before the "},
    };
    outside.CreateFile("elsewhere.txt", "keep");
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        files.CreateFile("bad.txt", text);
        // Reading the third mebibyte fails, or finds the file cut short there.
        const ScopedFaultHook hook([&](FaultPoint point, std::string_view name) {
            if (point != FaultPoint::ReadData || name != ReadFaultName(disk, 2 << 20))
                return 0;
            if (each.cut)
                return truncate(disk.c_str(), 2 << 20) == 0 ? 0 : errno;
            return EIO;
        });
        const auto viewer = Open();
        std::int16_t editable = -1;
        viewer->LoadTextFile("C:\\bad.txt", editable);
        test::FinishJobs(*viewer);
        const std::string shown = viewer->Text.Text();
        EXPECT_EQ(shown.rfind("The 'text' file couldn't be loaded. Sorry.", 0), 0u) << shown;
        EXPECT_NE(shown.find("byte 2097152"), std::string::npos) << shown;
        EXPECT_NE(shown.find(each.why), std::string::npos) << shown;
        ExpectNothingSaved(*viewer, Snapshot());
    }
}

TEST_F(ReadFailureTest, ABigTextWhoseDiskFailsAtLoadSaysWhereAndIsShownReadOnly)
{
    const std::string text = Lines(3 << 20);
    std::size_t lines = 0; // whole lines before the block that fails
    for (std::size_t at = text.find('\n'); at < (2u << 20); at = text.find('\n', at + 1))
        ++lines;
    WritePieces(files.Disk("big.log"), {{0, text}, {Mapped, "tail\n"}});
    outside.CreateFile("elsewhere.txt", "keep");
    const auto before = Snapshot();
    const std::string disk = files.Disk("big.log");
    const ScopedFaultHook hook([&](FaultPoint point, std::string_view name) {
        return point == FaultPoint::ReadData && name == ReadFaultName(disk, 2 << 20) ? EIO : 0;
    });
    const auto viewer = OpenEditable("big.log");

    // Said once, with the byte and the line; the lines before it shown.
    ASSERT_EQ(desktop.Messages.size(), 1u);
    const auto& said = desktop.Messages[0];
    EXPECT_EQ(said.Buttons, MsgButtons::OkOnly);
    EXPECT_NE(said.Prompt.find("C:\\big.log"), std::string::npos) << said.Prompt;
    EXPECT_NE(said.Prompt.find("byte 2097152"), std::string::npos) << said.Prompt;
    EXPECT_NE(said.Prompt.find("line " + std::to_string(lines + 1)), std::string::npos) << said.Prompt;
    EXPECT_EQ(viewer->Text.LineCount(), lines + 1);
    EXPECT_EQ(viewer->Text.Line(0), "line 0");
    EXPECT_EQ(std::string(viewer->Text.Line(lines - 1)), "line " + std::to_string(lines - 1));
    ExpectNothingSaved(*viewer, before);
    EXPECT_EQ(desktop.Messages.size(), 1u);
}

TEST_F(ReadFailureTest, ABigTextCutShortUnderTheViewerLooksUpItsLinesWithoutGoingThroughWhatIsGone)
{
    // Lines through the whole file, so a line's search would go on and on.
    const std::string text = Lines(Mapped + (4 << 20));
    WritePieces(files.Disk("cut.log"), {{0, text}});
    const auto viewer = OpenEditable("cut.log");
    const auto* source = dynamic_cast<const MappedText*>(viewer->Text.Store().Source());
    ASSERT_NE(source, nullptr);
    ASSERT_GT(viewer->Text.LineCount(), 3000u);
    ASSERT_EQ(truncate(files.Disk("cut.log").c_str(), 0), 0);

    // A line far into a block of lines, and an edit there: each reads at
    // most a step of the pages that are gone, not every page after them.
    const std::size_t line = viewer->Text.LineCount() / 2 / 1024 * 1024 + 1000;
    EXPECT_EQ(viewer->Text.Line(line), "");
    const std::uint64_t looked = source->File().FaultedPages();
    EXPECT_GT(looked, 0u) << "the pages that are gone were read as zeros";
    EXPECT_LE(looked, 2u * 256) << "a look-up went through every page after the first it could not read";
    viewer->Text.SetCaret({line - 300, 0});
    Type(viewer->Text.Widget(), "!");
    EXPECT_LE(source->File().FaultedPages(), looked + 2 * 256);
}

} // namespace
} // namespace tarnwick
