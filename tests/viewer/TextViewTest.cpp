// Text files in the viewer: loading, the editable view and Save, which writes
// back exactly the bytes it read unless the user changed the text.
#include "tests/viewer/ViewerFixture.h"

#include "tests/support/ScratchMount.h"
#include "tests/support/WidgetEvents.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>

namespace tarnwick {
namespace {

// A key with the character it types, as a keyboard delivers it.
void TypeKey(QWidget* widget, int key, const QString& text)
{
    // Only a key press is sent. It carries the text, so the box inserts that character as if it
    // came from a keyboard.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
}

class TextViewTest : public test::ViewerFixture {
protected:
    // The result of stat is ignored; if stat fails, the zeroed struct gives a mode of 0. The mask
    // keeps the permission, setuid, setgid and sticky bits.
    mode_t Mode(const std::string& relative) const
    {
        struct stat info {};
        stat(files.Disk(relative).c_str(), &info);
        return info.st_mode & 07777;
    }
};

// Loading a file and saving it without an edit must give back the same bytes, whatever the
// encoding or line ends, with the same permissions and no leftover file.
TEST_F(TextViewTest, UnchangedTextSavesTheSameBytes)
{
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte)
        everyByte += static_cast<char>(byte);
    // A 6 MB line followed by CR LF and a short last line.
    const std::string longLine = std::string(6 * 1024 * 1024, 'w') + "\r\nend";
    const struct {
        const char* name;
        std::string bytes;
        // When shown is empty, the displayed text is not checked; only the bytes written back are
        // compared.
        std::optional<std::string> shown;
    } cases[] = {
        {"CR LF", "one\r\ntwo\r\n", "one\ntwo\n"},
        {"LF", "one\ntwo\n", "one\ntwo\n"},
        {"CR", "one\rtwo\r", "one\ntwo\n"},
        {"mixed ends", "a\nb\r\nc\rd\n\r\ne", "a\nb\nc\nd\n\ne"},
        {"mostly LF, a few CR LF", "1\n2\n3\r\n4\n5\r\n6\n", "1\n2\n3\n4\n5\n6\n"},
        {"no final line end", "one\r\ntwo", "one\ntwo"},
        {"empty", "", ""},
        {"empty lines", "\r\n\r\n", "\n\n"},
        {"UTF-8", "na\xC3\xAFve \xE2\x82\xAC\n", "na\xC3\xAFve \xE2\x82\xAC\n"},
        {"byte order mark", "\xEF\xBB\xBFna\xC3\xAFve\n", "na\xC3\xAFve\n"},
        {"byte order mark and a byte not UTF-8", "\xEF\xBB\xBFna\xEFve\r\n", std::nullopt},
        {"UTF-16 little-endian, CR LF", std::string("\xFF\xFEh\0i\0\r\0\n\0\xAC\x20\r\0\n\0", 16), "hi\n\xE2\x82\xAC\n"},
        {"UTF-16 big-endian, CR LF", std::string("\xFE\xFF\0h\0i\0\r\0\n\x20\xAC", 12), "hi\n\xE2\x82\xAC"},
        {"UTF-16 with a lone surrogate and an odd byte", std::string("\xFF\xFE\x00\xDCx\0\r\0\n\0!", 11), std::nullopt},
        {"Western code page", "na\xEFve \x93quoted\x94\r\n", "na\xC3\xAFve \xE2\x80\x9Cquoted\xE2\x80\x9D\n"},
        {"Latin-1", "caf\xE9 \xA3 \xFF\n", "caf\xC3\xA9 \xC2\xA3 \xC3\xBF\n"},
        {"invalid UTF-8", "ok \xC3\x28 \xE2\x82 \xF0\x9F\x98\n", std::nullopt},
        {"every byte value", everyByte, std::nullopt},
        {"tabs and NUL", std::string("a\tb\0c\n", 6), std::string("a\tb\0c\n", 6)},
        {"NULs only", std::string(100, '\0'), std::string(100, '\0')},
        {"a PNG signature", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), std::nullopt},
        {"a 6 MB line", longLine, std::nullopt},
    };
    outside.CreateFile("elsewhere.txt", "keep");
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        files.CreateFile("t.txt", each.bytes);
        // Permission 0640 is set on each case's file, so the save must keep it and not replace it
        // with a default.
        ASSERT_EQ(chmod(files.Disk("t.txt").c_str(), 0640), 0);
        // other.txt is made again in each case and must be unchanged by the save.
        files.CreateFile("other.txt", "untouched");
        const auto before = Snapshot();
        const auto viewer = Open();
        std::int16_t editable = -1;
        viewer->LoadTextFile("C:\\t.txt", editable);
        test::FinishJobs(*viewer);
        if (each.shown)
            EXPECT_EQ(viewer->Text.Text(), *each.shown);
        viewer->SaveBut_Click();
        test::FinishJobs(*viewer);
        EXPECT_EQ(desktop.Beeps, 0);
        EXPECT_EQ(files.ReadFile("t.txt"), each.bytes);
        EXPECT_EQ(Mode("t.txt"), 0640u) << "the file keeps its permissions";
        EXPECT_EQ(Snapshot(), before) << "nothing else changes, no temporary file is left";
    }
}

TEST_F(TextViewTest, AnEditableLoadShowsSaveAndWritesTheEditsInTheFilesOwnForm)
{
    files.CreateFile("notes.txt", "alpha\nbeta\ngamma\n");
    const auto viewer = Open();
    std::int16_t editable = -1;
    viewer->LoadTextFile("C:\\notes.txt", editable);
    test::FinishJobs(*viewer);
    EXPECT_EQ(viewer->Loading(), -1) << "stays set after a text load";
    EXPECT_TRUE(viewer->Form.IsShown());
    EXPECT_EQ(viewer->Form.Caption(), "C:\\notes.txt");
    EXPECT_TRUE(viewer->SaveBut.Visible());
    EXPECT_FALSE(viewer->Text.Locked());
    EXPECT_TRUE(viewer->Text.Visible());
    // With Save shown, the box is narrower than the form's scale width by a fixed amount; a locked
    // load uses the full width.
    EXPECT_EQ(viewer->Text.Width(), viewer->Form.ScaleWidth() - 375);
    EXPECT_EQ(viewer->SavePath(), "C:\\notes.txt");
    // None of the raw, hex or progress controls stay visible after a text load.
    for (const Control* control : std::initializer_list<const Control*>{
             &viewer->Percentlbl, &viewer->Image1, &viewer->TextView, &viewer->HexView, &viewer->DecView,
             &viewer->LoadLbl, &viewer->StartKBLbl, &viewer->FinishKBLbl, &viewer->ToLbl, &viewer->RawBar})
        EXPECT_FALSE(control->Visible());

    // "beta" becomes "BETA\nnew", then typed keys add to the end.
    viewer->Text.Replace({1, 0}, {1, 4}, "BETA\nnew");
    QWidget* box = viewer->Text.Widget();
    box->setFocus();
    // Ctrl+End moves the caret to the empty line after "gamma\n". Then "z", Return and "y" are
    // typed and Backspace removes the "y", which leaves "z\n" at the end.
    test::PressKey(box, Qt::Key_End, Qt::ControlModifier);
    TypeKey(box, Qt::Key_Z, "z");
    TypeKey(box, Qt::Key_Return, "\r");
    TypeKey(box, Qt::Key_Y, "y");
    test::PressKey(box, Qt::Key_Backspace);
    // The Return key inserts an LF in the text, just as the LF in the Replace text does.
    EXPECT_EQ(viewer->Text.Text(), "alpha\nBETA\nnew\ngamma\nz\n");
    test::Click(viewer->SaveBut.Widget(), viewer->SaveBut.Widget()->rect().center());
    test::FinishJobs(*viewer);
    EXPECT_EQ(files.ReadFile("notes.txt"), "alpha\nBETA\nnew\ngamma\nz\n");
}

TEST_F(TextViewTest, AReadOnlyLoadIsLockedWithoutSave)
{
    files.CreateFile("ro.txt", "fixed\r\n");
    files.CreateFile("editable.txt", "before\r\n");
    const auto viewer = Open();
    std::int16_t editable = -1;
    viewer->LoadTextFile("C:\\editable.txt", editable);
    test::FinishJobs(*viewer);
    // 0 asks for a read-only load, which locks the box and hides Save.
    std::int16_t locked = 0;
    viewer->LoadTextFile("C:\\ro.txt", locked);
    test::FinishJobs(*viewer);
    EXPECT_EQ(viewer->Text.Text(), "fixed\n");
    EXPECT_TRUE(viewer->Text.Locked());
    EXPECT_FALSE(viewer->SaveBut.Visible());
    EXPECT_EQ(viewer->Text.Width(), viewer->Form.ScaleWidth());
    // The locked load does not change SavePath, which still names the last editable file.
    EXPECT_EQ(viewer->SavePath(), "C:\\editable.txt") << "keeps the last editable file";

    // Keys typed into the locked box change nothing.
    viewer->Text.Widget()->setFocus();
    TypeKey(viewer->Text.Widget(), Qt::Key_X, "x");
    test::PressKey(viewer->Text.Widget(), Qt::Key_Delete);
    EXPECT_EQ(viewer->Text.Text(), "fixed\n");
    // The locked box ignores both the typed character and Delete, so it is not marked modified.
    EXPECT_FALSE(viewer->Text.Modified());
}

TEST_F(TextViewTest, AFailedLoadShowsItsMessageAndNothingSaveCouldWrite)
{
    files.CreateFile("a.txt", "precious\n");
    const auto viewer = Open();
    std::int16_t editable = -1;
    viewer->LoadTextFile("C:\\a.txt", editable);
    test::FinishJobs(*viewer);
    // A failed load puts its message in the box, locks it and hides Save, so Save cannot write
    // that message over the file loaded before.
    viewer->LoadTextFile("C:\\missing.txt", editable);
    test::FinishJobs(*viewer);
    EXPECT_EQ(viewer->Text.Text(), "The 'text' file couldn't be loaded. Sorry.");
    EXPECT_TRUE(viewer->Text.Visible());
    EXPECT_TRUE(viewer->Form.IsShown());
    EXPECT_FALSE(viewer->SaveBut.Visible());
    EXPECT_TRUE(viewer->Text.Locked());

    // So does a raw load that fails after an editable text.
    viewer->LoadTextFile("C:\\a.txt", editable);
    test::FinishJobs(*viewer);
    std::int32_t size = 5;
    viewer->LoadRaw("C:\\missing.bin", size, 0);
    test::FinishJobs(*viewer);
    EXPECT_FALSE(viewer->SaveBut.Visible());
    EXPECT_TRUE(viewer->Text.Locked());
    EXPECT_EQ(files.ReadFile("a.txt"), "precious\n");
}

TEST_F(TextViewTest, SavingThroughALinkWritesItsTargetAndKeepsTheLink)
{
    outside.CreateFile("real.txt", "linked\n");
    // The link inside the folder points to a file outside it.
    files.CreateLink("link.txt", outside.Disk("real.txt"));
    const auto viewer = Open();
    std::int16_t editable = -1;
    viewer->LoadTextFile("C:\\link.txt", editable);
    test::FinishJobs(*viewer);
    viewer->Text.Replace({0, 0}, {0, 6}, "changed");
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    EXPECT_EQ(desktop.Beeps, 0);
    EXPECT_EQ(outside.ReadFile("real.txt"), "changed\n");
    // The buffer is zeroed and readlink is given one byte less than its size, so the link target
    // read back stays NUL-terminated.
    char target[4096] = {};
    ASSERT_GT(readlink(files.Disk("link.txt").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), outside.Disk("real.txt"));
}

TEST_F(TextViewTest, ClosingDuringALoadStopsItChangingNothingElse)
{
    std::string lines;
    for (int i = 0; i < 400000; ++i)
        lines += "line " + std::to_string(i) + "\n";
    files.CreateFile("long.txt", lines);
    files.CreateFile("short.txt", "short\n");
    const auto viewer = Open();
    std::int16_t editable = -1;
    viewer->LoadTextFile("C:\\short.txt", editable);
    test::FinishJobs(*viewer);
    bool closed = false;
    // The timer runs once the load lets the event loop turn, so it closes the viewer while the
    // long text is still loading.
    QTimer::singleShot(0, [&] {
        closed = true;
        viewer->Form.Close();
    });
    viewer->LoadTextFile("C:\\long.txt", editable);
    test::FinishJobs(*viewer);
    ASSERT_TRUE(closed) << "the event loop runs while the text loads";
    EXPECT_EQ(viewer->Loading(), 0);
    EXPECT_FALSE(viewer->Form.IsShown());
    // After the close, the box holds "Text1" again instead of any of the long text, and it is
    // hidden.
    EXPECT_EQ(viewer->Text.Text(), "Text1");
    EXPECT_FALSE(viewer->Text.Visible());
    EXPECT_FALSE(viewer->SaveBut.Visible());
    // The stopped load leaves SavePath naming the short file loaded before it.
    EXPECT_EQ(viewer->SavePath(), "C:\\short.txt");

    // The next load works as ever.
    viewer->LoadTextFile("C:\\long.txt", editable);
    test::FinishJobs(*viewer);
    // 400000 lines ending in LF give 400001 lines, the last one empty, so the second load read the
    // whole file.
    EXPECT_EQ(viewer->Text.LineCount(), 400001u);
    EXPECT_EQ(viewer->Text.Line(399999), "line 399999");
}

} // namespace
} // namespace tarnwick
