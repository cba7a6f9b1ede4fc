#include "tests/copyqueue/QueueFixture.h"
#include "toolkit/Twips.h"

#include <QWidget>

#include <filesystem>

namespace tarnwick::test {
namespace {

// A long queue costs in proportion: only the strips that fit on the screen
// are shown, one strip below them says how many more wait, and a job that
// ends hands on to the next at once while the manager's timer runs.
class ManyJobsTest : public QueueTest {
protected:
    int Slots() const { return std::max(2, ScreenHeightTwips() / CopyMan::SlotHeight); }
};

TEST_F(ManyJobsTest, OnlyTheStripsThatFitAreShownAndOneSaysHowManyMoreWait)
{
    CopyMan man(Factory(), m_desktop);
    man.JobTimer.SetEnabled(false);
    const int fit = Slots();
    const int count = fit + 5;
    for (int i = 0; i < count; ++i) {
        m_tree.CreateFile("drive/src/f" + std::to_string(i), std::to_string(i));
        man.CopyJob("C:\\src\\f" + std::to_string(i), "C:\\dst", 0);
    }
    const auto shown = [&] {
        int number = 0;
        for (int i = man.CurrentJob(); i < man.JobCount(); ++i)
            number += man.Strip(i)->Form.IsShown() ? 1 : 0;
        return number;
    };
    EXPECT_EQ(shown(), fit - 1);
    EXPECT_TRUE(man.More.IsShown());
    EXPECT_EQ(man.MoreLbl.Caption(), "6 more copies waiting");
    EXPECT_EQ(man.More.Top(), (fit - 1) * CopyMan::SlotHeight);
    for (int i = 0; i < fit - 1; ++i)
        EXPECT_EQ(man.Strip(i)->Form.Top(), i * CopyMan::SlotHeight);
    // Strips stay above the main window wherever the window manager puts them.
    EXPECT_TRUE(man.Strip(0)->Form.Widget()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(man.More.Widget()->windowFlags() & Qt::WindowStaysOnTopHint);

    // A job ends: the first strip out of sight comes into the last slot.
    Tick(man);
    ASSERT_EQ(man.CurrentJob(), 1);
    EXPECT_EQ(shown(), fit - 1);
    EXPECT_TRUE(man.Strip(fit - 1)->Form.IsShown());
    EXPECT_EQ(man.Strip(fit - 1)->Form.Top(), (fit - 2) * CopyMan::SlotHeight);
    EXPECT_EQ(man.MoreLbl.Caption(), "5 more copies waiting");

    // Down to what fits, the last strip takes the place of the count.
    while (man.JobCount() - man.CurrentJob() > fit)
        Tick(man);
    EXPECT_FALSE(man.More.IsShown());
    EXPECT_EQ(shown(), fit);
    while (man.CurrentJob() < man.JobCount())
        Tick(man);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(m_tree.ReadFile("drive/dst/f" + std::to_string(i)), std::to_string(i));
    EXPECT_TRUE(m_desktop.Messages.empty());
}

// A job stopped while it waits ends at once: its strip goes, the strips
// below close up, the count of those out of sight follows, and the queue
// passes over it when its turn comes, copying nothing of it.
TEST_F(ManyJobsTest, AJobStoppedWhileItWaitsEndsAtOnceAndTheStripsCloseUp)
{
    CopyMan man(Factory(), m_desktop);
    man.JobTimer.SetEnabled(false);
    const int fit = Slots();
    const int count = fit + 2;
    for (int i = 0; i < count; ++i) {
        m_tree.CreateFile("drive/src/f" + std::to_string(i), std::to_string(i));
        man.CopyJob("C:\\src\\f" + std::to_string(i), "C:\\dst", 0);
    }
    const auto before = Snapshot();
    ASSERT_EQ(man.MoreLbl.Caption(), "3 more copies waiting");
    man.Strip(1)->StopBut_Click();
    EXPECT_EQ(man.Strip(1)->Status(), 2);
    EXPECT_FALSE(man.Strip(1)->Form.IsShown());
    EXPECT_TRUE(Snapshot() == before) << "a job stopped before its turn writes nothing";
    EXPECT_EQ(man.Strip(2)->Form.Top(), CopyMan::SlotHeight);
    EXPECT_TRUE(man.Strip(fit - 1)->Form.IsShown());
    EXPECT_EQ(man.Strip(fit - 1)->Form.Top(), (fit - 2) * CopyMan::SlotHeight);
    EXPECT_EQ(man.MoreLbl.Caption(), "2 more copies waiting");
    while (man.CurrentJob() < man.JobCount())
        Tick(man);
    EXPECT_FALSE(std::filesystem::exists(m_tree.Disk("drive/dst/f1")));
    EXPECT_EQ(m_tree.ReadFile("drive/dst/f2"), "2");
    EXPECT_TRUE(m_desktop.Messages.empty());
}

// With the manager's timer running, a job that ends starts the next one at
// once, in its copy's completion, without waiting for the next tick: the
// first moment the first job is seen done, the second has begun.
TEST_F(ManyJobsTest, AJobThatEndsHandsOnToTheNextAtOnce)
{
    CopyMan man(Factory(), m_desktop);
    for (int i = 0; i < 3; ++i) {
        m_tree.CreateFile("drive/src/f" + std::to_string(i), std::to_string(i));
        man.CopyJob("C:\\src\\f" + std::to_string(i), "C:\\dst", 0);
    }
    man.JobTimer_Timer();
    ASSERT_TRUE(YieldUntil([&] { return man.CurrentJob() >= 1; }));
    EXPECT_TRUE(man.CurrentJob() > 1 || man.StatusOf(1) != 0) << "the second job waited for a tick";
    EXPECT_TRUE(YieldUntil([&] { return man.CurrentJob() == 3; }));
    EXPECT_FALSE(man.NextTimer.Enabled());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_tree.ReadFile("drive/dst/f" + std::to_string(i)), std::to_string(i));
}

// A screen reader tells a waiting job, a paused one and the one at work apart.
TEST_F(ManyJobsTest, EachStripSaysWhetherItsJobWaitsIsPausedOrCopies)
{
    m_tree.CreateFile("drive/src/a.bin", Pattern(3 * Copy::BlockSize));
    CopyMan man(Factory(), m_desktop);
    man.JobTimer.SetEnabled(false);
    man.CopyJob("C:\\src\\a.bin", "C:\\dst", 0);
    Copy& job = *man.Strip(0);
    EXPECT_EQ(job.Form.AccessibleName(), "Waiting to copy a.bin");
    job.Pause(true);
    EXPECT_EQ(job.Form.AccessibleName(), "Paused copying a.bin");
    job.Pause(false);
    EXPECT_EQ(job.Form.AccessibleName(), "Waiting to copy a.bin");
    std::string atWork;
    *m_onDriveLook = [&] {
        if (job.Status() == 1 && atWork.empty())
            atWork = job.Form.AccessibleName();
    };
    Tick(man);
    EXPECT_EQ(atWork, "Copying a.bin");
}

} // namespace
} // namespace tarnwick::test
