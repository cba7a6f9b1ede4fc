// Every command from the keyboard and through the accessible press: Space and
// Return on Paste paste as a left click does (Shift queues), the Delete key in
// the list deletes the selected file as Delete does, the size and attribute
// labels open the properties dialog, and Escape closes the properties dialog
// (writing back as closing does) and the viewer.
#include "fs/LocalFileSystem.h"
#include "tests/fileops/FileOpsFixture.h"
#include "tests/support/QtTestApp.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>

namespace tarnwick::test {
namespace {

class KeyboardTest : public FileOpsTest {
protected:
    static void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }

    // Shows the main window and puts the keyboard focus on `widget`.
    void Focus(QWidget* widget)
    {
        main->Show();
        ASSERT_TRUE(YieldUntil([&] { return main->Form.IsShown(); }));
        widget->activateWindow();
        widget->setFocus();
        ASSERT_TRUE(YieldUntil([&] { return widget->hasFocus(); }));
    }

    // Runs `open`; a modal window that comes up gets `whileShown` and is then
    // closed by the Escape key. Returns whether one came up.
    bool WhileModal(const std::function<void()>& open, const std::function<void(QWidget*)>& whileShown = {})
    {
        bool seen = false;
        closedByEscape = false;
        // The dialog may come up once the disk has answered: it is looked for until then.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || seen)
                return;
            seen = true;
            if (whileShown)
                whileShown(modal);
            QWidget* target = modal->focusWidget() ? modal->focusWidget() : modal;
            Key(target, Qt::Key_Escape);
            closedByEscape = !modal->isVisible();
            if (modal->isVisible())
                modal->close();
        });
        poll.start();
        open();
        FinishJobs(*main);
        YieldNow();
        return seen;
    }

    bool closedByEscape = false;
};

TEST_F(KeyboardTest, SpaceAndReturnOnPastePasteAndWithShiftQueue)
{
    files.CreateFile("Docs/a.txt", "alpha");
    files.CreateDir("Into");
    Start();
    CopyFileOf("C:\\Docs", "C:\\Docs\\a.txt");
    Open("C:\\Into");
    TakeSnapshots();
    QWidget* paste = main->PasteBut.Widget();
    for (const int key : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        std::remove(files.Disk("Into/a.txt").c_str());
        Key(paste, key);
        FinishJobs(*main);
        EXPECT_EQ(files.ReadFile("Into/a.txt"), "alpha");
    }
    // With Shift held the copy is queued, not made at once.
    std::remove(files.Disk("Into/a.txt").c_str());
    const int queued = main->CopyMan.JobCount();
    Key(paste, Qt::Key_Space, Qt::ShiftModifier);
    AwaitDrives(*main);
    EXPECT_EQ(main->CopyMan.JobCount(), queued + 1);
    EXPECT_EQ(DriveNow(), driveBefore);
    ExpectOutsideUnchanged();
}

TEST_F(KeyboardTest, TheDeleteKeyInTheListDeletesTheSelectedFileAfterAsking)
{
    files.CreateFile("Docs/a.txt", "a");
    files.CreateFile("Docs/b.txt", "b");
    Start();
    Open("C:\\Docs");
    Select("C:\\Docs\\a.txt");
    Focus(main->FileList.Widget());
    TakeSnapshots();

    desktop.MsgAnswers = {MsgResult::No};
    Key(main->FileList.Widget(), Qt::Key_Delete);
    ASSERT_EQ(desktop.Messages.size(), 1u);
    EXPECT_EQ(desktop.Messages[0].Title, "Really Delete?");
    EXPECT_EQ(DriveNow(), driveBefore);

    // Elsewhere in the window the key deletes nothing.
    main->Tree.Widget()->setFocus();
    ASSERT_TRUE(YieldUntil([&] { return main->Tree.Widget()->hasFocus(); }));
    Key(main->Tree.Widget(), Qt::Key_Delete);
    EXPECT_EQ(desktop.Messages.size(), 1u);

    main->FileList.Widget()->setFocus();
    ASSERT_TRUE(YieldUntil([&] { return main->FileList.Widget()->hasFocus(); }));
    desktop.MsgAnswers = {MsgResult::Yes};
    Key(main->FileList.Widget(), Qt::Key_Delete);
    FinishJobs(*main);
    EXPECT_EQ(desktop.Messages.size(), 2u);
    auto expected = driveBefore;
    expected.erase("Docs/a.txt");
    EXPECT_EQ(DriveNow(), expected);
    ExpectOutsideUnchanged();
}

TEST_F(KeyboardTest, TheSizeAndAttributeLabelsOpenThePropertiesByKeyAndByPress)
{
    files.CreateFile("report.txt", "twelve bytes");
    Start();
    main->PopulateFileList("C:\\");
    Settle(*main);
    Select("C:\\report.txt");
    for (Label* label : {&main->Sizelbl, &main->Attriblbl}) {
        SCOPED_TRACE(label == &main->Sizelbl ? "Sizelbl" : "Attriblbl");
        QWidget* widget = label->Widget();
        // A label with nothing to say (a file without attributes) is no
        // nameless button that Tab reaches.
        if (label->Caption().empty()) {
            EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus);
            EXPECT_NE(QAccessible::queryAccessibleInterface(widget)->role(), QAccessible::Button);
            continue;
        }
        EXPECT_NE(widget->focusPolicy() & Qt::TabFocus, 0) << "reached with Tab";
        const std::pair<const char*, std::function<void()>> ways[] = {
            {"Space", [&] { Key(widget, Qt::Key_Space); }},
            {"Return", [&] { Key(widget, Qt::Key_Return); }},
            {"accessible press",
             [&] {
                 QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
                 ASSERT_NE(accessible, nullptr);
                 ASSERT_NE(accessible->actionInterface(), nullptr);
                 accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
             }},
        };
        for (const auto& [name, press] : ways) {
            SCOPED_TRACE(name);
            std::string shown;
            EXPECT_TRUE(WhileModal(press, [&](QWidget*) { shown = main->Properties->FilePath.Caption(); }));
            EXPECT_EQ(shown, "C:\\report.txt");
            EXPECT_FALSE(main->Properties->Form.IsShown());
        }
    }
}

TEST_F(KeyboardTest, EscapeClosesThePropertiesWritingBackAndTheViewer)
{
    files.CreateFile("report.txt", "twelve bytes");
    Start();
    main->PopulateFileList("C:\\");
    Settle(*main);
    Select("C:\\report.txt");
    // Read Only checked, then Escape: the change is written as closing writes it.
    EXPECT_TRUE(WhileModal([&] { Key(main->Sizelbl.Widget(), Qt::Key_Return); },
                           [&](QWidget*) { main->Properties->ROChk.SetValue(1); }));
    EXPECT_TRUE(closedByEscape);
    EXPECT_FALSE(main->Properties->Form.IsShown());
    struct stat status {};
    ASSERT_EQ(stat(files.Disk("report.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0222, 0u) << "read-only on disk";
    chmod(files.Disk("report.txt").c_str(), 0644);

    Viewer viewer(LocalFileSystem::Factory([this] { return files.Drives(); }), desktop);
    std::int16_t editable = -1;
    viewer.LoadTextFile("C:\\report.txt", editable);
    viewer.Form.Show();
    ASSERT_TRUE(YieldUntil([&] { return viewer.Form.IsShown(); }));
    Key(viewer.Text.Widget(), Qt::Key_Escape);
    EXPECT_TRUE(YieldUntil([&] { return !viewer.Form.IsShown(); }));
    // Closed as its close does: the controls are back as the window first shows them.
    EXPECT_FALSE(viewer.Text.Visible());
}

} // namespace
} // namespace tarnwick::test
