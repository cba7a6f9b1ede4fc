// Saving edited text: only the edited lines change, an encoding change is
// asked first, a failed save says why and keeps the edits, closing or
// loading over unsaved edits asks, and nothing reaches a file during a load.
#include "tests/viewer/ViewerFixture.h"

#include "tests/support/ScratchMount.h"
#include "tests/support/WidgetEvents.h"
#include "fs/FaultSeam.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <fstream>

namespace tarnwick {
namespace {

using test::Type;

class TextSaveTest : public test::ViewerFixture {
protected:
    // Loads `relative` editable and puts the caret at the end of `line`.
    std::unique_ptr<Viewer> OpenEditable(const std::string& relative, std::size_t line = 0)
    {
        auto viewer = Open();
        std::int16_t editable = -1;
        viewer->LoadTextFile("C:\\" + relative, editable);
        test::FinishJobs(*viewer);
        viewer->Text.Widget()->setFocus();
        viewer->Text.SetCaret({line, viewer->Text.Line(line).size()});
        return viewer;
    }
};

// Each case types at the end of one line and saves twice; the other lines and their own line ends
// must come back byte for byte, and the second save must write the same bytes again.
TEST_F(TextSaveTest, AnEditChangesOnlyItsLineWhateverTheOtherLinesEndWith)
{
    const struct {
        const char* name;
        std::string bytes;
        std::size_t line;
        QString typed;
        std::string saved;
    } cases[] = {
        {"mixed ends, middle line", "first\nsecond\r\nthird\rfourth\n", 1, "!", "first\nsecond!\r\nthird\rfourth\n"},
        {"a line typed after a CR line", "a\rb\nc", 0, "\rnew", "a\rnew\rb\nc"},
        {"no final end, last line", "a\r\nb\nlast", 2, " more", "a\r\nb\nlast more"},
        {"UTF-16, CR LF", std::string("\xFF\xFEx\0\r\0\n\0y\0", 10), 0, "\xC5\x82",
         std::string("\xFF\xFEx\0\x42\x01\r\0\n\0y\0", 12)},
        {"Western, a character it holds", "caf\xE9\r\n", 0, "\xE2\x82\xAC", "caf\xE9\x80\r\n"},
    };
    // A file outside the viewed folder and a neighbour inside it are made once, before the loop,
    // so every snapshot checks that neither is touched.
    outside.CreateFile("elsewhere.txt", "keep");
    files.CreateFile("neighbour.txt", "stays");
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // t.txt is rewritten at the start of each case, so a case never sees what the previous
        // case saved.
        files.CreateFile("t.txt", each.bytes);
        auto expected = Snapshot();
        // Only the t.txt entry is expected to change: it keeps everything up to and including its
        // first LF and ends with the saved bytes instead.
        expected["in:t.txt"] = expected["in:t.txt"].substr(0, expected["in:t.txt"].find('\n') + 1) + each.saved;
        const auto viewer = OpenEditable("t.txt", each.line);
        Type(viewer->Text.Widget(), QString::fromUtf8(each.typed.toUtf8()));
        EXPECT_TRUE(viewer->HasUnsavedEdits());
        // The first save goes through a real click on the button; the second calls the handler
        // directly.
        test::Click(viewer->SaveBut.Widget(), viewer->SaveBut.Widget()->rect().center());
        test::FinishJobs(*viewer);
        // None of these cases may ask about the encoding or report an error.
        EXPECT_TRUE(desktop.Messages.empty());
        EXPECT_EQ(files.ReadFile("t.txt"), each.saved);
        EXPECT_EQ(Snapshot(), expected) << "nothing else changes";
        EXPECT_FALSE(viewer->HasUnsavedEdits()) << "saved";
        // Saved again, the same bytes.
        viewer->SaveBut_Click();
        test::FinishJobs(*viewer);
        EXPECT_EQ(files.ReadFile("t.txt"), each.saved);
    }
}

// The text holds a character that the file's own encoding cannot store, so Save has to ask before
// it rewrites the file in UTF-8.
TEST_F(TextSaveTest, AskedBeforeTheTextIsWrittenInAnotherEncoding)
{
    files.CreateFile("west.txt", "caf\xE9\r\nna\x95ve\n");
    const auto before = Snapshot();
    const auto viewer = OpenEditable("west.txt");
    Type(viewer->Text.Widget(), QString::fromUtf8(" \xC5\x82"));

    // No: nothing is written and the edits stay.
    desktop.MsgAnswers = {MsgResult::No};
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    ASSERT_EQ(desktop.Messages.size(), 1u);
    const auto& question = desktop.Messages[0];
    EXPECT_EQ(question.Buttons, MsgButtons::YesNo);
    EXPECT_EQ(question.Title, "Tarnwick");
    EXPECT_NE(question.Prompt.find("Western (Windows-1252)"), std::string::npos) << question.Prompt;
    EXPECT_NE(question.Prompt.find("UTF-8"), std::string::npos) << question.Prompt;
    EXPECT_NE(question.Prompt.find("C:\\west.txt"), std::string::npos) << question.Prompt;
    // Answering No leaves every file as it was and keeps the typed text in the box.
    EXPECT_EQ(Snapshot(), before);
    // The box shows the loaded bytes as UTF-8, with the typed text after them.
    EXPECT_EQ(viewer->Text.Line(0), "caf\xC3\xA9 \xC5\x82");
    EXPECT_TRUE(viewer->HasUnsavedEdits());

    // Yes: the whole text in UTF-8, each line keeping its end.
    desktop.MsgAnswers = {MsgResult::Yes};
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    // The converted file holds every line in UTF-8, and both the CR LF and the LF line ends are
    // kept.
    EXPECT_EQ(files.ReadFile("west.txt"), "caf\xC3\xA9 \xC5\x82\r\nna\xE2\x80\xA2ve\n");
    // From now on the file is UTF-8: no more questions.
    Type(viewer->Text.Widget(), "!");
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    // Two messages in total means this third save asked nothing new.
    EXPECT_EQ(desktop.Messages.size(), 2u);
    EXPECT_EQ(files.ReadFile("west.txt"), "caf\xC3\xA9 \xC5\x82!\r\nna\xE2\x80\xA2ve\n");
}

// A save that fails must leave the text and the unsaved flag as they were. Closing still asks
// about the edits, and a Yes whose save fails again keeps the window open.
TEST_F(TextSaveTest, AFailedSaveSaysWhyKeepsTheEditsAndClosingAsksAgain)
{
    files.CreateFile("gone.txt", "original\n");
    const auto viewer = OpenEditable("gone.txt");
    Type(viewer->Text.Widget(), " edited");
    // The file becomes a folder: it cannot be written.
    ASSERT_EQ(unlink(files.Disk("gone.txt").c_str()), 0);
    files.CreateDir("gone.txt");
    // The snapshot is taken after the folder exists, so every later comparison checks that the
    // failures wrote nothing at all.
    const auto before = Snapshot();
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    ASSERT_EQ(desktop.Messages.size(), 1u);
    EXPECT_EQ(desktop.Messages[0].Buttons, MsgButtons::OkOnly);
    EXPECT_EQ(desktop.Messages[0].Title, "Tarnwick");
    EXPECT_NE(desktop.Messages[0].Prompt.find("C:\\gone.txt"), std::string::npos) << desktop.Messages[0].Prompt;
    EXPECT_NE(desktop.Messages[0].Prompt.find("("), std::string::npos) << "the reason's number";
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(viewer->Text.Text(), "original edited\n");
    EXPECT_TRUE(viewer->HasUnsavedEdits());

    // Closing asks: Yes saves, which fails again, so the viewer stays open.
    desktop.MsgAnswers = {MsgResult::Yes};
    viewer->Form.Close();
    test::FinishJobs(*viewer);
    // There are three messages: the first failure, the question asked on close, and a second
    // failure after the answer Yes.
    ASSERT_EQ(desktop.Messages.size(), 3u);
    EXPECT_EQ(desktop.Messages[1].Buttons, MsgButtons::YesNoCancel);
    EXPECT_NE(desktop.Messages[1].Prompt.find("C:\\gone.txt"), std::string::npos);
    EXPECT_EQ(desktop.Messages[2].Buttons, MsgButtons::OkOnly);
    EXPECT_TRUE(viewer->Form.IsShown());
    EXPECT_EQ(viewer->Text.Text(), "original edited\n");
    // Cancel keeps it open; No closes it and writes nothing.
    desktop.MsgAnswers = {MsgResult::Cancel};
    viewer->Form.Close();
    test::FinishJobs(*viewer);
    EXPECT_TRUE(viewer->Form.IsShown());
    EXPECT_EQ(viewer->Text.Text(), "original edited\n");
    desktop.MsgAnswers = {MsgResult::No};
    viewer->Form.Close();
    test::FinishJobs(*viewer);
    EXPECT_FALSE(viewer->Form.IsShown());
    EXPECT_EQ(Snapshot(), before);
}

// The save fails because the volume is full, not because the path is wrong, and the message must
// give that reason.
TEST_F(TextSaveTest, AFullDiskSaysSoAndLeavesTheFileAsItWas)
{
    // A small tmpfs is mounted over the folder; if it cannot be mounted, the test is skipped with
    // the reason the mount gives.
    test::ScratchMount small(files.Disk("small"), "tmpfs", "size=64k");
    if (!small.Mounted())
        GTEST_SKIP() << small.Why();
    files.CreateFile("small/t.txt", "short\n");
    const auto viewer = OpenEditable("small\\t.txt");
    {
        std::ofstream filler(files.Disk("small/filler"), std::ios::binary);
        const std::string block(4096, 'f');
        // Blocks are written until the stream fails, which fills the volume, so the larger save
        // that follows cannot fit.
        while (filler.write(block.data(), block.size()))
            ;
    }
    const auto before = Snapshot();
    viewer->Text.Replace({1, 0}, {1, 0}, std::string(100000, 'x'));
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    ASSERT_EQ(desktop.Messages.size(), 1u);
    EXPECT_NE(desktop.Messages[0].Prompt.find("C:\\small\\t.txt"), std::string::npos);
    EXPECT_NE(desktop.Messages[0].Prompt.find("Disk full (61)"), std::string::npos) << desktop.Messages[0].Prompt;
    // The original file and the filler are unchanged, and no partial or temporary file is left in
    // the folder.
    EXPECT_EQ(Snapshot(), before) << "the file and its folder are as they were";
    EXPECT_EQ(viewer->Text.Text(), "short\n" + std::string(100000, 'x')) << "the text stays in the viewer";
}

// Each case types "!" and then either closes the viewer or loads another file; the answer decides
// whether t.txt is saved and whether the text stays on screen.
TEST_F(TextSaveTest, ClosingOrLoadingOverUnsavedEditsAsks)
{
    const struct {
        const char* name;
        bool close; // else another file is loaded
        MsgResult answer;
        bool saved;
        bool stays;
    } cases[] = {
        {"close, Yes", true, MsgResult::Yes, true, false},
        {"close, No", true, MsgResult::No, false, false},
        {"close, Cancel", true, MsgResult::Cancel, false, true},
        {"load, Yes", false, MsgResult::Yes, true, false},
        {"load, No", false, MsgResult::No, false, false},
        {"load, Cancel", false, MsgResult::Cancel, false, true},
    };
    outside.CreateFile("elsewhere.txt", "keep");
    files.CreateFile("other.txt", "other\n");
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // The file uses CR LF. The box shows it as "text\n", and a Yes must write "text!\r\n",
        // keeping the CR LF.
        files.CreateFile("t.txt", "text\r\n");
        auto expected = Snapshot();
        if (each.saved)
            expected["in:t.txt"] = expected["in:t.txt"].substr(0, expected["in:t.txt"].find('\n') + 1) + "text!\r\n";
        // Messages from the previous case are cleared so that the count of exactly one question is
        // checked for each case.
        desktop.Messages.clear();
        const auto viewer = OpenEditable("t.txt");
        Type(viewer->Text.Widget(), "!");
        desktop.MsgAnswers = {each.answer};
        // -1 asks for an editable load, as OpenEditable does.
        std::int16_t editable = -1;
        if (each.close)
            viewer->Form.Close();
        else
            viewer->LoadTextFile("C:\\other.txt", editable);
        test::FinishJobs(*viewer);
        ASSERT_EQ(desktop.Messages.size(), 1u);
        EXPECT_EQ(desktop.Messages[0].Buttons, MsgButtons::YesNoCancel);
        EXPECT_EQ(desktop.Messages[0].Title, "Tarnwick");
        EXPECT_NE(desktop.Messages[0].Prompt.find("C:\\t.txt"), std::string::npos);
        EXPECT_EQ(Snapshot(), expected);
        if (each.stays) {
            EXPECT_TRUE(viewer->Form.IsShown());
            EXPECT_EQ(viewer->Text.Text(), "text!\n");
            // After Cancel the window still shows t.txt, not the file that was asked for.
            EXPECT_EQ(viewer->Form.Caption(), "C:\\t.txt");
        } else if (each.close) {
            EXPECT_FALSE(viewer->Form.IsShown());
        } else {
            EXPECT_EQ(viewer->Text.Text(), "other\n");
        }
    }

    // No edits, or edits undone: no question.
    desktop.Messages.clear();
    const auto viewer = OpenEditable("other.txt");
    Type(viewer->Text.Widget(), "x");
    test::PressKey(viewer->Text.Widget(), Qt::Key_Backspace);
    viewer->Form.Close();
    test::FinishJobs(*viewer);
    EXPECT_FALSE(viewer->Form.IsShown());
    EXPECT_TRUE(desktop.Messages.empty());
}

// A save or typed key that arrives while a long text is still loading must not write the file
// shown before it, nor any other file.
TEST_F(TextSaveTest, NothingClickedOrTypedDuringALoadReachesAFile)
{
    std::string lines;
    // The 300000 lines make the load long enough to still be running when the clicks and keys
    // arrive.
    for (int i = 0; i < 300000; ++i)
        lines += "line " + std::to_string(i) + "\n";
    files.CreateFile("long.txt", lines);
    files.CreateFile("shown.txt", "the file shown before\n");
    outside.CreateFile("elsewhere.txt", "keep");
    const auto viewer = OpenEditable("shown.txt");
    const auto before = Snapshot();
    // While the next text loads beside the window: a click on Save, the
    // button pressed as the user would, and keys typed into the box.
    std::int16_t editable = -1;
    viewer->LoadTextFile("C:\\long.txt", editable);
    ASSERT_TRUE(viewer->Busy()) << "the load runs beside the window";
    // Loading() already reads -1, the value an editable text load keeps.
    ASSERT_EQ(viewer->Loading(), -1);
    ASSERT_EQ(viewer->Text.Text(), "Loading...");
    EXPECT_FALSE(viewer->SaveBut.Visible()) << "Save hidden while loading";
    EXPECT_TRUE(viewer->Text.Locked()) << "the box locked while loading";
    // Save is tried through the handler, through a click on its widget, and again after typing.
    viewer->SaveBut_Click();
    test::Click(viewer->SaveBut.Widget(), viewer->SaveBut.Widget()->rect().center());
    Type(viewer->Text.Widget(), "typed");
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    // Compared whole, not printed: the long text would bury the report.
    EXPECT_TRUE(Snapshot() == before) << "the file shown before, or another, was written: "
                                      << files.ReadFile("shown.txt").substr(0, 80);
    EXPECT_EQ(viewer->Text.LineCount(), 300001u);
    EXPECT_EQ(viewer->Text.Line(0), "line 0");
    EXPECT_FALSE(viewer->HasUnsavedEdits());
}

} // namespace
} // namespace tarnwick

namespace tarnwick {
namespace {

// The text is encoded and written beside the window: while the file is put
// in place the window serves events, with Save disabled, the text locked
// and the hourglass shown; afterwards all is as before and the file holds
// the edit, nothing else changed.
TEST_F(TextSaveTest, TheWindowRunsOnWhileATextIsSaved)
{
    files.CreateFile("t.txt", "one\r\ntwo\r\n");
    outside.CreateFile("elsewhere.txt", "keep");
    auto expected = Snapshot();
    expected["in:t.txt"] = expected["in:t.txt"].substr(0, expected["in:t.txt"].find('\n') + 1) + "one!\r\ntwo\r\n";
    const auto viewer = OpenEditable("t.txt", 0);
    Type(viewer->Text.Widget(), "!");

    // The flag is atomic because the fault hook reads it while the save runs beside the window and
    // the window sets it.
    std::atomic<bool> served{false};
    bool saveDisabled = false, textLocked = false, hourglass = false;
    // The file is put in place only once the window has served an event.
    const ScopedFaultHook hold([&](FaultPoint point, std::string_view) {
        // At the put-in-place step the hook waits up to 500 times 10 ms, about five seconds, for
        // the window to serve the timer; at every other step it returns at once.
        for (int waited = 0; point == FaultPoint::PutInPlace && !served && waited < 500; ++waited)
            usleep(10000);
        // It returns 0 for every point, so the save carries on and is expected to succeed.
        return 0;
    });
    // A zero-delay timer only runs when the event loop turns, so it records the window's state
    // during the save only if the window keeps serving events.
    QTimer::singleShot(0, [&] {
        saveDisabled = !viewer->SaveBut.Enabled();
        textLocked = viewer->Text.Locked();
        hourglass = viewer->Form.MousePointer() == Hourglass;
        served = true;
    });
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    // If the window served nothing, the hook gave up waiting after about five seconds and the save
    // finished without the timer ever running.
    EXPECT_TRUE(served) << "the window served nothing during the save";
    EXPECT_TRUE(saveDisabled);
    EXPECT_TRUE(textLocked);
    EXPECT_TRUE(hourglass);
    // Once the save is over, the button, the box and the pointer are back as they were before it.
    EXPECT_TRUE(viewer->SaveBut.Enabled());
    EXPECT_FALSE(viewer->Text.Locked());
    EXPECT_NE(viewer->Form.MousePointer(), Hourglass);
    EXPECT_TRUE(desktop.Messages.empty());
    EXPECT_EQ(Snapshot(), expected);
    EXPECT_FALSE(viewer->HasUnsavedEdits());
}

// When the unsaved-edits question is cancelled, the viewer window becomes active again and the box
// gets the focus back, even if another window was active before.
TEST_F(TextSaveTest, CancelOnTheUnsavedEditsQuestionGivesTheFocusBackToTheViewer)
{
    files.CreateFile("t.txt", "text\n");
    files.CreateFile("other.txt", "other\n");
    const auto viewer = OpenEditable("t.txt");
    Type(viewer->Text.Widget(), "!");
    // Another window is active when the question comes, as the main window
    // is after a click on its View.
    QWidget other;
    other.show();
    other.activateWindow();
    other.setFocus();
    // The loop polls up to 500 times, processing events and sleeping 10 ms between failed checks,
    // and returns the last result, so a condition that never holds fails after about five seconds.
    const auto waitFor = [](const std::function<bool()>& condition) {
        for (int i = 0; i < 500 && !condition(); ++i) {
            QApplication::processEvents();
            if (!condition())
                usleep(10000);
        }
        return condition();
    };
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &other; }));
    const struct {
        const char* name;
        std::function<void()> ask;
    } cases[] = {
        {"another file asked for", [&] {
             std::int16_t editable = -1;
             viewer->LoadTextFile("C:\\other.txt", editable);
         }},
        {"the viewer closed", [&] { viewer->Form.Close(); }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // The previous case left the viewer active, so the other window is activated again and
        // checked before each question.
        other.activateWindow();
        ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &other; }));
        desktop.MsgAnswers = {MsgResult::Cancel};
        each.ask();
        // Cancel keeps the edited text and the window, and it does not load other.txt.
        EXPECT_EQ(viewer->Text.Text(), "text!\n");
        EXPECT_TRUE(viewer->Form.IsShown());
        EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == viewer->Form.Widget(); }));
        EXPECT_TRUE(waitFor([&] { return viewer->Text.HasFocus(); }));
    }
}

} // namespace
} // namespace tarnwick
