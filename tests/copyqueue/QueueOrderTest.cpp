/*
 * Tests reordering a waiting copy job in the manager's queue, and reaching pause, move and stop
 * through the strip's menu, its accessibility tree and its keys. The fixture queues f0 to f3 with
 * the timer off, so nothing runs until a test calls Tick. Order and Tops read the queue from the
 * current job on, so finished jobs drop out. Strip finds a job by the file name shown on its
 * strip.
 */
#include "tests/copyqueue/QueueFixture.h"
#include "tests/support/WidgetEvents.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <stdexcept>

namespace tarnwick::test {
namespace {

constexpr std::size_t Block = Copy::BlockSize;

class QueueOrderTest : public QueueTest {
protected:
    void SetUp() override
    {
        QueueTest::SetUp();
        m_man = std::make_unique<CopyMan>(Factory(), m_desktop);
        // Until a test ticks, the queue stays exactly as queued, so order checks are not disturbed
        // by a copy that has already started.
        m_man->JobTimer.SetEnabled(false);
        for (int i = 0; i < 4; ++i) {
            // Each file is three blocks plus its index long and uses its index as seed, so every
            // destination's contents show which source it came from.
            m_tree.CreateFile("drive/src/f" + std::to_string(i), Pattern(3 * Block + static_cast<std::size_t>(i), i));
            m_man->CopyJob("C:\\src\\f" + std::to_string(i), "C:\\dst\\", 0);
        }
    }

    // The queue from the current job on, by source name, and the strips'
    // tops in that order.
    std::vector<std::string> Order() const
    {
        std::vector<std::string> names;
        // Starting at CurrentJob leaves out finished jobs, so after one tick there are three
        // names.
        for (int i = m_man->CurrentJob(); i < m_man->JobCount(); ++i)
            names.push_back(m_man->Strip(i)->FileName.Caption());
        return names;
    }
    std::vector<int> Tops() const
    {
        std::vector<int> tops;
        for (int i = m_man->CurrentJob(); i < m_man->JobCount(); ++i)
            tops.push_back(m_man->Strip(i)->Form.Top());
        return tops;
    }
    Copy& Strip(const std::string& name)
    {
        for (int i = 0; i < m_man->JobCount(); ++i)
            if (Copy* job = m_man->Strip(i); job && job->FileName.Caption() == name)
                return *job;
        // gtest reports the exception as a failure, so a wrong name fails loudly.
        throw std::runtime_error("no strip " + name);
    }

    std::unique_ptr<CopyMan> m_man;
};

using Names = std::vector<std::string>;

// Each move restacks the strips at once, top to bottom in queue order, and
// the queue then copies in that order.
TEST_F(QueueOrderTest, AWaitingJobMovesUpDownToTheTopAndTheBottom)
{
    // Each step gives the strip, the move, what MoveInQueue should return, and the order after it.
    // A move that can go no further returns false and leaves the order as it was: Up or Top when
    // already first, Down when already last.
    const struct {
        const char* strip;
        Copy::Place place;
        bool moves;
        Names after;
    } steps[] = {
        {"f2", Copy::Place::Up, true, {"f0", "f2", "f1", "f3"}},
        {"f2", Copy::Place::Up, true, {"f2", "f0", "f1", "f3"}},
        {"f2", Copy::Place::Up, false, {"f2", "f0", "f1", "f3"}},
        {"f2", Copy::Place::Top, false, {"f2", "f0", "f1", "f3"}},
        {"f3", Copy::Place::Down, false, {"f2", "f0", "f1", "f3"}},
        {"f3", Copy::Place::Top, true, {"f3", "f2", "f0", "f1"}},
        {"f3", Copy::Place::Bottom, true, {"f2", "f0", "f1", "f3"}},
        {"f0", Copy::Place::Down, true, {"f2", "f1", "f0", "f3"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.strip) + " to " + std::to_string(static_cast<int>(step.place)));
        EXPECT_EQ(Strip(step.strip).MoveInQueue(step.place), step.moves);
        EXPECT_EQ(Order(), step.after);
        // The tops stay 0, 300, 600, 900 after every step, so the strips are restacked at once in
        // the new queue order.
        EXPECT_EQ(Tops(), (std::vector<int>{0, 300, 600, 900}));
    }
    const auto before = Snapshot();
    Names copiedInOrder;
    for (int tick = 0; tick < 4; ++tick) {
        // The name is read before the tick because the finished job drops out of Order afterwards.
        const std::string next = m_man->Strip(m_man->CurrentJob())->FileName.Caption();
        Tick(*m_man);
        copiedInOrder.push_back(next);
        EXPECT_TRUE(std::filesystem::exists(m_tree.Disk("drive/dst/" + next)));
        // Every job still waiting must have no destination file yet, so an out-of-order copy shows
        // at the very tick it happens.
        for (const std::string& later : Order())
            EXPECT_FALSE(std::filesystem::exists(m_tree.Disk("drive/dst/" + later))) << later << " copied before its turn";
        // The fourth tick empties Order, so front() is only read while jobs remain.
        if (tick < 3)
            EXPECT_EQ(Tops().front(), 0);
    }
    EXPECT_EQ(copiedInOrder, (Names{"f2", "f1", "f0", "f3"}));
    Changes changes;
    // The expected files repeat SetUp's sizes and seeds, keyed by source index.
    for (int i = 0; i < 4; ++i)
        changes["drive/dst/f" + std::to_string(i)] = Pattern(3 * Block + static_cast<std::size_t>(i), i);
    EXPECT_TRUE(Snapshot() == With(before, changes));
}

// The job at work stays first: nothing moves above it, and it does not move.
TEST_F(QueueOrderTest, TheJobAtWorkKeepsItsPlace)
{
    Copy& first = *m_man->Strip(0);
    std::vector<bool> results;
    Names orderDuring;
    *m_onDriveLook = [&] {
        // This acts once, at the first drive look while f0 is at work.
        if (!results.empty() || first.Status() != 1)
            return;
        // f0 is at work, so it cannot go down or to the bottom, and f1 cannot move above it. f3
        // sent to the top lands just below f0, giving false, false, false, true.
        results = {first.MoveInQueue(Copy::Place::Down), first.MoveInQueue(Copy::Place::Bottom),
                   Strip("f1").MoveInQueue(Copy::Place::Up), Strip("f3").MoveInQueue(Copy::Place::Top)};
        orderDuring = Order();
    };
    Tick(*m_man);
    EXPECT_EQ(results, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(orderDuring, (Names{"f0", "f3", "f1", "f2"}));
    // Once f0 has finished, the queue from the current job is f3, f1, f2, restacked from the top.
    EXPECT_EQ(Order(), (Names{"f3", "f1", "f2"}));
    EXPECT_EQ(Tops(), (std::vector<int>{0, 300, 600}));
}

// The strip's menu, read and pressed as assistive technology does: its six
// items, enabled as they apply, and each does what it says.
TEST_F(QueueOrderTest, TheStripsMenuOffersEachCommandToAssistiveTechnology)
{
    Copy& strip = Strip("f2");
    strip.Form.Show();
    // Each press opens the menu and lists every item's accessible name, with "(off)" when
    // disabled. It presses the item whose name matches, closes the menu and returns the list. An
    // empty caption matches no item, so it only reads states.
    const auto press = [&](const std::string& caption) {
        strip.Menu.Open();
        QMenu* menu = strip.Menu.OpenMenu();
        if (!menu)
            return std::string("no menu");
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
        std::string seen;
        QAccessibleInterface* chosen = nullptr;
        for (int i = 0; face && i < face->childCount(); ++i) {
            QAccessibleInterface* item = face->child(i);
            const std::string name = item->text(QAccessible::Name).toStdString();
            seen += name + (item->state().disabled ? "(off)" : "") + "|";
            if (name == caption)
                chosen = item;
        }
        if (chosen && chosen->actionInterface())
            chosen->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        menu->close();
        return seen;
    };
    EXPECT_EQ(press("Move Up"), "Pause|Move Up|Move Down|Move to Top|Move to Bottom|Stop|");
    // The press goes through the event loop, so the new order is waited for before it is checked.
    YieldUntil([&] { return Order() == Names{"f0", "f2", "f1", "f3"}; });
    EXPECT_EQ(Order(), (Names{"f0", "f2", "f1", "f3"}));
    press("Move to Top");
    YieldUntil([&] { return Order().front() == "f2"; });
    EXPECT_EQ(Order(), (Names{"f2", "f0", "f1", "f3"}));
    // The list is read before Pause is pressed. With f2 first, Move Up and Move to Top are off.
    EXPECT_EQ(press("Pause"), "Pause|Move Up(off)|Move Down|Move to Top(off)|Move to Bottom|Stop|");
    YieldUntil([&] { return strip.Paused(); });
    EXPECT_TRUE(strip.Paused());
    EXPECT_EQ(strip.Form.AccessibleName(), "Paused copying f2");
    // The pause item is now pressed by the name "Resume".
    press("Resume");
    YieldUntil([&] { return !strip.Paused(); });
    EXPECT_FALSE(strip.Paused());
    press("Move to Bottom");
    YieldUntil([&] { return Order().back() == "f2"; });
    EXPECT_EQ(Order(), (Names{"f0", "f1", "f3", "f2"}));
    press("Stop");
    YieldUntil([&] { return strip.StopFlag() == 1; });
    EXPECT_EQ(strip.StopFlag(), 1);
    // Stopped while it waited, the job has ended at once: its strip is gone
    // and it can no longer be paused, moved or stopped.
    EXPECT_EQ(strip.Status(), 2);
    EXPECT_FALSE(strip.Form.IsShown());
    EXPECT_EQ(press(""), "Pause(off)|Move Up(off)|Move Down(off)|Move to Top(off)|Move to Bottom(off)|Stop(off)|");
}

// A screen reader walking the program from the application finds the
// strip's open menu there, a popup menu with its items, and Pause pressed
// there pauses the job.
TEST_F(QueueOrderTest, TheStripsOpenMenuIsFoundByWalkingTheApplication)
{
    Copy& strip = Strip("f2");
    strip.Form.Show();
    strip.Menu.Open();
    ASSERT_TRUE(YieldUntil([&] { return strip.Menu.OpenMenu() && strip.Menu.OpenMenu()->isVisible(); }));
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(application, nullptr);
    QAccessibleInterface* pause = nullptr;
    // The menu is looked for among the application's top-level accessible children with the
    // popup-menu role, then Pause among that menu's items.
    for (int i = 0; !pause && i < application->childCount(); ++i) {
        QAccessibleInterface* child = application->child(i);
        if (!child || child->role() != QAccessible::PopupMenu)
            continue;
        for (int j = 0; j < child->childCount(); ++j)
            if (child->child(j)->text(QAccessible::Name) == "Pause")
                pause = child->child(j);
    }
    ASSERT_NE(pause, nullptr);
    ASSERT_NE(pause->actionInterface(), nullptr);
    pause->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(YieldUntil([&] { return strip.Paused(); }));
    EXPECT_EQ(strip.Form.AccessibleName(), "Paused copying f2");
    // Chosen there, the item closes the menu as a click does.
    EXPECT_TRUE(YieldUntil([&] { return strip.Menu.OpenMenu() == nullptr; }));
}

// With a strip focused, Space pauses and resumes and Delete stops.
TEST_F(QueueOrderTest, SpacePausesAndResumesAndDeleteStops)
{
    Copy& strip = Strip("f1");
    strip.Form.Show();
    PressKey(strip.Form.Widget(), Qt::Key_Space);
    EXPECT_TRUE(strip.Paused());
    PressKey(strip.Form.Widget(), Qt::Key_Space);
    EXPECT_FALSE(strip.Paused());
    PressKey(strip.Form.Widget(), Qt::Key_Delete);
    EXPECT_EQ(strip.StopFlag(), 1);
    // No moves were made, so index 2 is f2, and Delete on f1 stops only f1.
    EXPECT_EQ(m_man->Strip(2)->StopFlag(), 0);
}

} // namespace
} // namespace tarnwick::test
