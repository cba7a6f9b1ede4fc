// The raw dump through the viewer window: its forms, its windows of about
// five kilobytes, the scroll bar's bounds, the mode buttons and their guard.
#include "tests/viewer/ViewerFixture.h"

#include "tests/support/WidgetEvents.h"

#include <QAccessible>
#include <QScrollBar>

#include <unistd.h>

#include <fstream>
#include <functional>

namespace tarnwick {
namespace {

using test::ExpectedDump;

// The text box shows CR, LF and CR LF alike as line breaks.
std::string AsShown(std::string text)
{
    // Each CR becomes one line break, and an LF right after it is skipped so that CR LF gives one
    // break, not two; for example "a\r\nb\rc" comes out as "a\nb\nc".
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            shown += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            // A lone LF and every other byte are copied as they are.
            shown += text[i];
        }
    }
    return shown;
}

// Bytes whose values tell their place: byte n (1-based) is n mod 251.
std::string Numbered(std::size_t size)
{
    // Because 1024 mod 251 is 20, windows that start on different kilobytes begin with different
    // byte values, so a window read from the wrong place fails the comparison. Byte 251 is 0 and
    // byte 252 is 1 again.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i + 1) % 251);
    return bytes;
}

// The tests use the files and Open() that ViewerFixture provides.
class RawDumpTest : public test::ViewerFixture {};

TEST_F(RawDumpTest, EveryByteValueInEachForm)
{
    std::string every;
    for (int byte = 0; byte < 256; ++byte)
        every += static_cast<char>(byte);
    files.CreateFile("every.bin", every);
    const auto viewer = Open();
    // Methods 0, 1 and 2 go with the Hex, Dec and Text buttons, and `lit` is the button expected
    // to be highlighted for that method.
    const struct {
        std::int16_t method;
        Button& lit;
    } cases[] = {{0, viewer->HexView}, {1, viewer->DecView}, {2, viewer->TextView}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.method);
        // This is a variable rather than a constant because LoadRaw takes the size by a reference
        // it may change; the empty-file row further down shows it doing so.
        std::int32_t size = 256;
        viewer->LoadRaw("C:\\every.bin", size, each.method);
        // The dump is read beside the viewer, so nothing is compared until its jobs have finished.
        test::FinishJobs(*viewer);
        // AsShown is applied in every form. It changes only CR bytes, which the text form can
        // carry raw into the box.
        EXPECT_EQ(viewer->Text.Text(), AsShown(ExpectedDump(every, each.method)));
        EXPECT_EQ(viewer->Loading(), 0);
        EXPECT_EQ(viewer->RawMethod(), each.method);
        for (Button* button : {&viewer->HexView, &viewer->DecView, &viewer->TextView}) {
            EXPECT_TRUE(button->Visible());
            // Only the button for the current method takes the 3D highlight colour; the other two
            // keep the button face colour.
            EXPECT_EQ(button->BackColor(),
                      button == &each.lit ? SystemColour::Highlight3D : SystemColour::ButtonFace);
        }
    }
    EXPECT_TRUE(viewer->Form.IsShown());
    EXPECT_EQ(viewer->Form.Caption(), "C:\\every.bin");
    EXPECT_TRUE(viewer->Text.Locked());
    EXPECT_FALSE(viewer->SaveBut.Visible());
    EXPECT_FALSE(viewer->Image1.Visible());
    EXPECT_FALSE(viewer->Percentlbl.Visible());
    EXPECT_FALSE(viewer->LoadLbl.Visible());
    // 255 is the raw bar's width, as its bounds in the last test show, so the box stops short of
    // the bar.
    EXPECT_EQ(viewer->Text.Width(), viewer->Form.ScaleWidth() - 375 - 255);
}

TEST_F(RawDumpTest, WindowsLabelsAndScrollBarBounds)
{
    const struct {
        const char* name;
        std::size_t size;
        std::int16_t min, max;
        std::size_t shownBytes;
        const char* finish;
    } cases[] = {
        {"empty", 0, 1, 1, 0, "0"},
        {"one byte", 1, 1, 1, 1, "0"},
        {"5125 bytes", 5125, 1, 1, 5125, "5"},
        // Past the first window the bar reaches the file's end.
        {"5126 bytes", 5126, 1, 2, 5125, "5"},
        {"10000 bytes", 10000, 1, 4, 5125, "5"},
        {"20480 bytes", 20480, 1, 14, 5125, "5"},
        {"20481 bytes", 20481, 1, 15, 5125, "5"},
        {"100000 bytes", 100000, 1, 92, 5125, "5"},
        {"3000 bytes", 3000, 1, 1, 3000, "2"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const std::string bytes = Numbered(each.size);
        files.CreateFile("f.bin", bytes);
        const auto viewer = Open();
        std::int32_t size = static_cast<std::int32_t>(each.size);
        viewer->LoadRaw("C:\\f.bin", size, 0);
        test::FinishJobs(*viewer);
        // LoadRaw writes the size back, and a 0-byte file comes back as 1.
        EXPECT_EQ(size, each.size == 0 ? 1 : static_cast<std::int32_t>(each.size)) << "an empty file counts as one byte";
        EXPECT_EQ(viewer->RawBar.Min(), each.min);
        // These rows fit (size - 1) / 1024 - 5. For 100000 bytes, 99999 / 1024 is 97, and 97 less
        // 5 gives 92; for 20481 bytes, 20 less 5 gives 15. The 5126-byte row still expects 2, so
        // its last byte can be reached.
        EXPECT_EQ(viewer->RawBar.Max(), each.max);
        EXPECT_TRUE(viewer->RawBar.Visible());
        EXPECT_EQ(viewer->Text.Text(), ExpectedDump(bytes.substr(0, each.shownBytes), 0));
        EXPECT_EQ(viewer->StartKBLbl.Caption(), "1");
        // The finish label is the last byte's kilobyte: (5125 - 1) / 1024 = 5, (3000 - 1) / 1024 =
        // 2, and an empty or one-byte file gives 0.
        EXPECT_EQ(viewer->FinishKBLbl.Caption(), each.finish);
        EXPECT_EQ(viewer->ToLbl.ToolTipText(), std::string("Currently viewing KB 1 to ") + each.finish);
    }
}

TEST_F(RawDumpTest, ScrollingShowsSixKilobyteGroupsFromTheValue)
{
    const std::string bytes = Numbered(100000);
    files.CreateFile("big.bin", bytes);
    const auto viewer = Open();
    std::int32_t size = 100000;
    viewer->LoadRaw("C:\\big.bin", size, 1);
    test::FinishJobs(*viewer);
    // Method 1 is the decimal form; the first window is the first 5125 bytes.
    EXPECT_EQ(viewer->Text.Text(), ExpectedDump(bytes.substr(0, 5125), 1));

    const struct {
        std::int16_t value;
        std::size_t first, count;
        const char* start;
        const char* finish;
    } cases[] = {
        {2, 2048, 6150, "2", "8"},
        {1, 0, 5125, "1", "5"}, // back at the top: the first window again, from the first byte
        {92, 92 * 1024, 100000 - 92 * 1024, "92", "97"}, // the last window ends with the file
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.value);
        viewer->RawBar.SetValue(each.value);
        test::FinishJobs(*viewer);
        EXPECT_EQ(viewer->Text.Text(), ExpectedDump(bytes.substr(each.first, each.count), 1));
        EXPECT_EQ(viewer->StartKBLbl.Caption(), each.start);
        EXPECT_EQ(viewer->FinishKBLbl.Caption(), each.finish);
        EXPECT_EQ(viewer->ToLbl.ToolTipText(),
                  std::string("Currently viewing KB ") + each.start + " to " + each.finish);
        EXPECT_FALSE(viewer->LoadLbl.Visible());
    }

    // The real scroll bar, moved as the user would, reads the same windows.
    static_cast<QScrollBar*>(viewer->RawBar.Widget())->setValue(3);
    test::FinishJobs(*viewer);
    // Value 3 gives the window at 3 * 1024 = 3072, 6150 bytes long, the same as a SetValue would.
    EXPECT_EQ(viewer->Text.Text(), ExpectedDump(bytes.substr(3072, 6150), 1));
    static_cast<QScrollBar*>(viewer->RawBar.Widget())->setValue(1);
    test::FinishJobs(*viewer);
    EXPECT_EQ(viewer->Text.Text(), ExpectedDump(bytes.substr(0, 5125), 1));

    // A mode button starts again from the first byte.
    test::Click(viewer->TextView.Widget(), viewer->TextView.Widget()->rect().center());
    test::FinishJobs(*viewer);
    EXPECT_EQ(viewer->RawMethod(), 2);
    // The bar itself is put back to 1, not only the text.
    EXPECT_EQ(viewer->RawBar.Value(), 1);
    EXPECT_EQ(viewer->Text.Text(), AsShown(ExpectedDump(bytes.substr(0, 5125), 2)));
}

TEST_F(RawDumpTest, EveryByteOfAFileOfAnySizeIsReachedAndTheTopShowsTheFirstAgain)
{
    const struct {
        const char* name;
        std::int64_t size;
    } cases[] = {
        {"10,000 bytes", 10000},
        {"40 MiB", 40LL * 1024 * 1024},       // 40955 kilobyte steps: past 16 bits
        {"1 GiB less a byte", (1LL << 30) - 1}, // the largest file offered for Raw View
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Sparse, with numbered bytes at both ends.
        const std::string head = Numbered(6000);
        const std::string tail = "the last bytes of the file";
        const std::string path = files.CreateFile("big.bin", head);
        // After the head is written, the file is stretched with a hole to the size less the tail,
        // and then the tail is appended. Even the 1 GiB case stays small on disk.
        ASSERT_EQ(truncate(path.c_str(), each.size - static_cast<std::int64_t>(tail.size())), 0);
        {
            std::ofstream out(path, std::ios::binary | std::ios::app);
            out << tail;
        }
        const auto viewer = Open();
        // 1 GiB less a byte is 2^30 - 1, which still fits the 32-bit size LoadRaw takes.
        std::int32_t size = static_cast<std::int32_t>(each.size);
        viewer->LoadRaw("C:\\big.bin", size, 2);
        test::FinishJobs(*viewer);
        EXPECT_EQ(viewer->Loading(), 0);
        EXPECT_EQ(viewer->Text.Text(), AsShown(ExpectedDump(head.substr(0, 5125), 2)));
        EXPECT_EQ(viewer->RawBar.Min(), 1);
        // Only Max > 1 is checked here; the last window's labels below pin it down.
        EXPECT_GT(viewer->RawBar.Max(), 1);

        // The bar's last value shows the last bytes; the labels stay in kilobytes.
        viewer->RawBar.SetValue(viewer->RawBar.Max());
        test::FinishJobs(*viewer);
        const std::string last = viewer->Text.Text();
        ASSERT_GE(last.size(), tail.size());
        EXPECT_EQ(last.substr(last.size() - tail.size()), tail);
        // For 40 MiB the last byte is in kilobyte (41943040 - 1) / 1024 = 40959, and the start
        // label is 40960 - 5 = 40955.
        EXPECT_EQ(viewer->FinishKBLbl.Caption(), std::to_string((each.size - 1) / 1024));
        EXPECT_EQ(std::stoll(viewer->StartKBLbl.Caption()), each.size / 1024 - 5);

        // Down a step and back to the top: the file from its first byte.
        viewer->RawBar.SetValue(2);
        test::FinishJobs(*viewer);
        viewer->RawBar.SetValue(1);
        test::FinishJobs(*viewer);
        EXPECT_EQ(viewer->Text.Text(), AsShown(ExpectedDump(head.substr(0, 5125), 2)));
        EXPECT_EQ(viewer->StartKBLbl.Caption(), "1");
        EXPECT_EQ(viewer->FinishKBLbl.Caption(), "5");
        EXPECT_EQ(viewer->ToLbl.ToolTipText(), "Currently viewing KB 1 to 5");
    }
}

TEST_F(RawDumpTest, AFailedDumpLeavesNothingOfTheFileShownBefore)
{
    files.CreateFile("shown.bin", Numbered(30000));
    const auto viewer = Open();
    std::int32_t size = 30000;
    viewer->LoadRaw("C:\\shown.bin", size, 0);
    test::FinishJobs(*viewer);
    // Moving to another window makes the viewer show state from more than the first load.
    viewer->RawBar.SetValue(4);
    test::FinishJobs(*viewer);
    ASSERT_EQ(viewer->Form.Caption(), "C:\\shown.bin");
    viewer->LoadRaw("C:\\missing.bin", size, 0);
    test::FinishJobs(*viewer);
    // The error text is compared letter for letter, as the viewer writes it.
    EXPECT_EQ(viewer->Text.Text(), "The file couldn't be loaded beacause of: Error 53 File not found");
    EXPECT_EQ(viewer->Form.Caption(), "C:\\missing.bin");
    // Every raw control is hidden after the failure, so no bar, label or mode button of the
    // earlier file stays in view.
    for (const Control* control : std::initializer_list<const Control*>{
             &viewer->RawBar, &viewer->StartKBLbl, &viewer->ToLbl, &viewer->FinishKBLbl, &viewer->LoadLbl,
             &viewer->HexView, &viewer->DecView, &viewer->TextView, &viewer->Image1, &viewer->SaveBut})
        EXPECT_FALSE(control->Visible());
    EXPECT_TRUE(viewer->Text.Visible());
    // Loading stays -1 after the failure. The mode buttons check it and do nothing, until
    // Form.Close resets it to 0.
    EXPECT_EQ(viewer->Loading(), -1) << "a failed load leaves the mode buttons inert";

    // Inert until the viewer is closed, though the file is there now.
    files.CreateFile("missing.bin", "abc");
    // The click is made now that the file exists, to show that the guard, not the missing file,
    // keeps the dump from running.
    viewer->DecView_Click();
    test::FinishJobs(*viewer);
    EXPECT_EQ(viewer->RawMethod(), 0);
    EXPECT_EQ(viewer->Text.Text(), "The file couldn't be loaded beacause of: Error 53 File not found");
    viewer->Form.Close();
    EXPECT_EQ(viewer->Loading(), 0);
    viewer->DecView_Click();
    test::FinishJobs(*viewer);
    EXPECT_EQ(viewer->RawPath(), "C:\\missing.bin");
    // After the close, a Dec click dumps the remembered path again. Here "abc" is shown as its
    // decimal codes, each followed by a space.
    EXPECT_EQ(viewer->Text.Text(), "97 98 99 ");
}

TEST_F(RawDumpTest, AMissingFileFailsWithItsNumber)
{
    const auto viewer = Open();
    std::int32_t size = 10;
    viewer->LoadRaw("C:\\missing.bin", size, 0);
    test::FinishJobs(*viewer);
    EXPECT_EQ(viewer->Text.Text(), "The file couldn't be loaded beacause of: Error 53 File not found");
    // Closing clears the -1 Loading state that the failure left, so the next LoadRaw is not
    // ignored.
    viewer->Form.Close();

    // A pipe is never read: it could block the viewer for good.
    const std::string pipe = files.Disk("pipe.bin");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    viewer->LoadRaw("C:\\pipe.bin", size, 0);
    test::FinishJobs(*viewer);
    // The rfind at 0 checks only the start of the message, the error number; the rest of the
    // message is not fixed.
    EXPECT_EQ(viewer->Text.Text().rfind("The file couldn't be loaded beacause of: Error 75 ", 0), 0u);
}

TEST_F(RawDumpTest, ModeButtonsAndBarDoNothingWhileLoading)
{
    const std::string bytes = Numbered(60000);
    files.CreateFile("f.bin", bytes);
    const auto viewer = Open();
    // The load returns with its window still being read beside the viewer:
    // a click and a bar move that arrive meanwhile find the load under way.
    std::int32_t size = 60000;
    viewer->LoadRaw("C:\\f.bin", size, 0);
    // Loading is -1 while the read runs, the same value a failed load leaves, so both the buttons
    // and the bar are ignored while it holds.
    ASSERT_EQ(viewer->Loading(), -1) << "the dump is read beside the window";
    EXPECT_TRUE(viewer->Busy());
    // Neither the Dec click nor the bar move is queued for later. After the jobs finish, the hex
    // first window is still shown.
    viewer->DecView_Click();
    viewer->RawBar.SetValue(30);
    test::FinishJobs(*viewer);
    EXPECT_EQ(viewer->Loading(), 0);
    EXPECT_EQ(viewer->RawMethod(), 0);
    EXPECT_EQ(viewer->Text.Text(), ExpectedDump(bytes.substr(0, 5125), 0));
    EXPECT_EQ(viewer->StartKBLbl.Caption(), "1");
}

TEST_F(RawDumpTest, ChangesWhileAWindowIsReadEndWithTheLatestWindowShown)
{
    const std::string bytes = Numbered(100000);
    files.CreateFile("f.bin", bytes);
    const auto viewer = Open();
    std::int32_t size = 100000;
    viewer->LoadRaw("C:\\f.bin", size, 0);
    test::FinishJobs(*viewer);

    const struct {
        const char* name;
        std::function<void()> during;
        std::string text;
        const char* start;
    } cases[] = {
        // The bar moves again: the latest window is the one shown.
        {"bar moved", [&] { viewer->RawBar.SetValue(40); }, ExpectedDump(bytes.substr(40 * 1024, 6150), 0), "40"},
        // A mode button starts a new dump; the window being read gives way to it.
        {"mode clicked", [&] { viewer->DecView_Click(); }, ExpectedDump(bytes.substr(0, 5125), 1), "1"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // It picks 3, or 4 if the bar is already at 3, so the move always changes the value and
        // starts a read.
        viewer->RawBar.SetValue(viewer->RawBar.Value() == 3 ? 4 : 3);
        // The assertion needs the read to still be under way, or `during` would act on a finished
        // window.
        ASSERT_TRUE(viewer->LoadLbl.Visible() && viewer->Busy()) << "the window is read beside the viewer";
        each.during();
        test::FinishJobs(*viewer);
        EXPECT_EQ(viewer->Text.Text(), each.text);
        EXPECT_EQ(viewer->StartKBLbl.Caption(), each.start);
        EXPECT_FALSE(viewer->LoadLbl.Visible());
    }
}

TEST_F(RawDumpTest, ClosingReturnsTheControlsToTheirFirstState)
{
    files.CreateFile("f.bin", Numbered(30000));
    const auto viewer = Open();
    std::int32_t size = 30000;
    viewer->LoadRaw("C:\\f.bin", size, 2);
    test::FinishJobs(*viewer);
    viewer->RawBar.SetValue(3);
    test::FinishJobs(*viewer);
    viewer->Form.Close();
    EXPECT_FALSE(viewer->Form.IsShown());
    EXPECT_EQ(viewer->Loading(), 0);
    // Closing puts back the box's design-time text and bounds, not those of the last dump.
    EXPECT_EQ(viewer->Text.Text(), "Text1");
    EXPECT_FALSE(viewer->Text.Visible());
    EXPECT_TRUE(viewer->Text.Locked());
    EXPECT_EQ(viewer->Text.GetBounds(), (Bounds{0, 0, 6915, 6255}));
    EXPECT_TRUE(viewer->Image1.Visible());
    EXPECT_EQ(viewer->Image1.GetBounds(), (Bounds{0, 0, 7575, 6255}));
    EXPECT_FALSE(viewer->RawBar.Visible());
    // The highlight left by the text method is cleared too.
    for (Button* button : {&viewer->TextView, &viewer->HexView, &viewer->DecView, &viewer->SaveBut}) {
        EXPECT_FALSE(button->Visible()) << button->Caption();
        EXPECT_EQ(button->BackColor(), SystemColour::ButtonFace) << button->Caption();
    }
    // These are each label's first captions. FinishKBLbl goes back to "50" even though the last
    // window said otherwise.
    const std::pair<Label*, const char*> labels[] = {{&viewer->StartKBLbl, "1"},   {&viewer->ToLbl, "to"},
                                                     {&viewer->FinishKBLbl, "50"}, {&viewer->LoadLbl, "Label1"},
                                                     {&viewer->Percentlbl, "100%"}};
    for (const auto& [label, caption] : labels) {
        EXPECT_EQ(label->Caption(), caption);
        EXPECT_EQ(label->Visible(), label == &viewer->Percentlbl) << caption;
        EXPECT_EQ(label->ToolTipText(), "") << caption;
    }
    // The state fields stay for the next use.
    EXPECT_EQ(viewer->RawPath(), "C:\\f.bin");
    EXPECT_EQ(viewer->RawSize(), 30000);
    EXPECT_EQ(viewer->RawMethod(), 2);
}

TEST_F(RawDumpTest, TheWindowAndItsControlsAsTabled)
{
    const auto viewer = Open();
    EXPECT_EQ(viewer->Form.Border(), BorderStyle::FixedToolWindow);
    EXPECT_FALSE(viewer->Form.ShowInTaskbar());
    EXPECT_EQ(viewer->Form.Width(), 7575);
    EXPECT_EQ(viewer->Form.Height(), 6255);
    // The bar sits along the right edge, its height the same as the form's.
    EXPECT_EQ(viewer->RawBar.GetBounds(), (Bounds{6960, 0, 255, 6255}));
    EXPECT_TRUE(viewer->TextView.Graphical());
    EXPECT_FALSE(viewer->SaveBut.Graphical());
    EXPECT_EQ(viewer->Percentlbl.ForeColor(), LightRed);
    EXPECT_EQ(viewer->Percentlbl.GetAlignment(), Alignment::Center);
    EXPECT_EQ(viewer->LoadLbl.GetAlignment(), Alignment::Right);

    // Each control reachable by assistive technology with its caption, the
    // stacked letters read as the words they spell.
    const std::pair<QWidget*, QString> cases[] = {
        {viewer->TextView.Widget(), "Text"}, {viewer->HexView.Widget(), "Hex"},
        {viewer->DecView.Widget(), "Dec"},   {viewer->SaveBut.Widget(), "Save"},
        {viewer->Text.Widget(), "Text"},               {viewer->RawBar.Widget(), "Kilobytes"},
        {viewer->Percentlbl.Widget(), "100%"},
    };
    for (const auto& [widget, name] : cases) {
        SCOPED_TRACE(name.toStdString());
        // Qt may give no interface for a widget, so null stops the case before text() is called.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), name);
    }
}

} // namespace
} // namespace tarnwick
