#include "tests/copyqueue/QueueFixture.h"
#include "tests/support/WidgetEvents.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QWidget>

namespace tarnwick::test {
namespace {

constexpr std::size_t Block = Copy::BlockSize;

class StripKeysTest : public QueueTest {
protected:
    // Every part of a strip the focus can be put on, by name.
    static std::vector<std::pair<const char*, QWidget*>> Parts(Copy& job)
    {
        return {{"the strip", job.Form.Widget()},
                {"the name", job.FileName.Widget()},
                {"the bar", job.ProgressBar.Widget()},
                {"the stop glyph", job.StopBut.Widget()}};
    }
};

// Space pauses and resumes, Delete stops and the menu key opens the menu,
// wherever in the strip the focus is; none of them presses the stop glyph.
// A waiting job is used so that nothing is copied: the folders stay as they were.
TEST_F(StripKeysTest, TheStripsKeysActOnTheStripWhereverItsFocusIs)
{
    m_tree.CreateFile("drive/src/f.bin", Pattern(3 * Block));
    const auto before = Snapshot();
    Copy job(Factory(), m_desktop);
    job.SourcePath("C:\\src\\f.bin");
    job.DestPath("C:\\dst\\\\");
    job.Form.Show();

    EXPECT_EQ(job.StopBut.Widget()->focusPolicy(), Qt::NoFocus) << "Tab and a click never land on the glyph";
    for (const auto& [part, widget] : Parts(job)) {
        SCOPED_TRACE(part);
        widget->setFocus();
        PressKey(widget, Qt::Key_Space);
        EXPECT_TRUE(job.Paused());
        EXPECT_EQ(job.StopFlag(), 0);
        EXPECT_EQ(job.Form.AccessibleName(), "Paused copying f.bin");
        PressKey(widget, Qt::Key_Space);
        EXPECT_FALSE(job.Paused());
        EXPECT_EQ(job.StopFlag(), 0);

        // The menu key: the system hands the focused widget a keyboard
        // context-menu request.
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(1, 1), widget->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(widget, &request);
        QMenu* menu = job.Menu.OpenMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_FALSE(menu->actions().isEmpty());
        EXPECT_EQ(menu->actions().first()->text(), "Pause");
        menu->close();
        QApplication::processEvents();
        EXPECT_EQ(job.StopFlag(), 0);
    }
    EXPECT_TRUE(Snapshot() == before);

    // Delete stops, from any part; the stopped job then copies nothing.
    for (std::size_t part = 0; part < Parts(job).size(); ++part) {
        Copy other(Factory(), m_desktop);
        other.SourcePath("C:\\src\\f.bin");
        other.DestPath("C:\\dst\\\\");
        other.Form.Show();
        const auto [name, widget] = Parts(other)[part];
        SCOPED_TRACE(name);
        widget->setFocus();
        PressKey(widget, Qt::Key_Delete);
        EXPECT_EQ(other.StopFlag(), 1);
        RunCopy(other);
        EXPECT_EQ(other.Status(), 2);
    }
    EXPECT_TRUE(Snapshot() == before);
    EXPECT_TRUE(m_desktop.Messages.empty());
}

} // namespace
} // namespace tarnwick::test
