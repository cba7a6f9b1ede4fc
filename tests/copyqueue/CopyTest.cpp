#include "tests/copyqueue/QueueFixture.h"
#include "tests/support/WidgetEvents.h"

#include <QAccessible>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <filesystem>

namespace tarnwick::test {
namespace {

constexpr std::size_t Block = Copy::BlockSize;

using CopyTest = QueueTest;

// Counts the times a widget is moved or resized.
class GeometryCounter final : public QObject {
public:
    explicit GeometryCounter(QWidget* widget) { widget->installEventFilter(this); }
    int Resizes = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            ++Resizes;
        return false;
    }
};

TEST_F(CopyTest, CopiesEveryByteIntoTheFolderUnderTheSourcesName)
{
    // Sizes around the block and around the engine's runs of 60 blocks.
    const std::size_t sizes[] = {0, 1, Block - 1, Block, Block + 1, 3 * Block + 17, 60 * Block, 61 * Block + 5,
                                 150 * Block + Block - 1};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string data = Pattern(size, static_cast<unsigned>(size));
        m_tree.CreateFile("drive/src/f.bin", data);
        const auto before = Snapshot();

        Copy job(Factory(), m_desktop);
        job.SourcePath("C:\\src\\f.bin");
        // As the manager passes it: the folder with one separator more.
        job.DestPath("C:\\dst\\\\");
        RunCopy(job);

        EXPECT_EQ(job.Status(), 2);
        EXPECT_EQ(job.CopyPos(), size + 1);
        EXPECT_TRUE(m_desktop.Messages.empty());
        EXPECT_TRUE(Snapshot() == With(before, {{"drive/dst/f.bin", data}}));
        if (size > 0) {
            EXPECT_EQ(job.ProgressBar.Width(), job.Line1.X1()) << "a finished copy fills the bar to the line";
            EXPECT_EQ(job.ProgressBar.AccessibleName(), "Copied 100%");
        } else {
            EXPECT_EQ(job.ProgressBar.Width(), 15) << "no pass through the loop";
        }
        std::filesystem::remove(m_tree.Disk("drive/dst/f.bin"));
    }
}

TEST_F(CopyTest, TheCopyLandsInsideTheFolderWhateverItsClosingSeparators)
{
    // One separator, as a caller other than the manager might pass it, must
    // not put the file beside the folder as "dstf.bin".
    const std::string dests[] = {"C:\\dst\\", "C:\\dst\\\\", "C:\\dst\\\\\\"};
    for (const std::string& dest : dests) {
        SCOPED_TRACE(dest);
        m_tree.CreateFile("drive/src/f.bin", "five!");
        const auto before = Snapshot();
        Copy job(Factory(), m_desktop);
        job.SourcePath("C:\\src\\f.bin");
        job.DestPath(dest);
        RunCopy(job);
        EXPECT_EQ(Snapshot(), With(before, {{"drive/dst/f.bin", "five!"}}));
        std::filesystem::remove(m_tree.Disk("drive/dst/f.bin"));
    }
    // A drive's root as the folder.
    const auto before = Snapshot();
    Copy job(Factory(), m_desktop);
    job.SourcePath("C:\\src\\f.bin");
    job.DestPath("C:\\\\");
    RunCopy(job);
    EXPECT_EQ(Snapshot(), With(before, {{"drive/f.bin", "five!"}}));
}

TEST_F(CopyTest, AnExistingFileOfThatNameIsReplaced)
{
    m_tree.CreateFile("drive/src/f.bin", "new");
    m_tree.CreateFile("drive/dst/f.bin", "an older and longer file");
    const auto before = Snapshot();
    Copy job(Factory(), m_desktop);
    job.SourcePath("C:\\src\\f.bin");
    job.DestPath("C:\\dst\\\\");
    RunCopy(job);
    EXPECT_EQ(Snapshot(), With(before, {{"drive/dst/f.bin", "new"}}));
}

TEST_F(CopyTest, TheStripShowsTheNameOrNoFile)
{
    Copy job(Factory(), m_desktop);
    job.SourcePath("C:\\src\\deeper\\name.txt");
    EXPECT_EQ(job.FileName.Caption(), "name.txt");
    job.SourcePath("");
    EXPECT_EQ(job.FileName.Caption(), "(No File)");
    EXPECT_EQ(job.Form.Width(), 2370);
    EXPECT_EQ(job.Form.Height(), 300);
    EXPECT_EQ(job.Form.Border(), BorderStyle::None);
    EXPECT_FALSE(job.Form.ShowInTaskbar());
    EXPECT_EQ(job.Line1.X1(), 2000);
    EXPECT_EQ(job.StopBut.Caption(), "r");
    EXPECT_EQ(job.StopBut.GetFont().Name, "Marlett");
}

// The stop glyph, clicked as the mouse would while the copy runs (here when
// the job first looks at its drive, after its first block), ends the copy
// at the next block: the copy holds exactly the blocks copied so far.
TEST_F(CopyTest, TheStopGlyphEndsTheCopyKeepingTheBlocksCopied)
{
    const std::string data = Pattern(50 * Block + 3);
    m_tree.CreateFile("drive/src/big.bin", data);
    Copy job(Factory(), m_desktop);
    job.SourcePath("C:\\src\\big.bin");
    job.DestPath("C:\\dst\\\\");
    job.Form.Show();
    *m_onDriveLook = [&] {
        if (job.Status() == 1 && job.StopFlag() == 0)
            Click(job.StopBut.Widget(), job.StopBut.Widget()->rect().center());
    };
    RunCopy(job);

    EXPECT_EQ(job.StopFlag(), 1);
    EXPECT_EQ(job.Status(), 2);
    const std::string partial = m_tree.ReadFile("drive/dst/big.bin");
    EXPECT_EQ(partial.size(), job.CopyPos() - 1);
    EXPECT_EQ(partial.size(), Block);
    EXPECT_TRUE(data.compare(0, partial.size(), partial) == 0) << "the partial copy is a prefix of the source";
    EXPECT_TRUE(m_desktop.Messages.empty());
    EXPECT_TRUE(m_tree.ReadFile("drive/src/big.bin") == data);
}

// A stop never costs the user a file that was there: a job stopped onto a
// name that existed leaves that file exactly as it was and no partial copy;
// a job stopped before its turn creates nothing at all.
TEST_F(CopyTest, AStoppedJobLeavesAnExistingFileAsItWasAndAWaitingOneCreatesNothing)
{
    const std::string data = Pattern(50 * Block + 3);
    m_tree.CreateFile("drive/src/big.bin", data);
    m_tree.CreateFile("drive/dst/big.bin", "eighteen bytes old");
    m_tree.CreateFile("drive/dst/other.txt", "other");
    const auto before = Snapshot();

    const struct {
        const char* what;
        bool stopBeforeItsTurn;
        const char* dest;
    } cases[] = {
        {"stopped while copying onto an existing name", false, "C:\\dst\\\\"},
        {"stopped before its turn, onto an existing name", true, "C:\\dst\\\\"},
        {"stopped before its turn, onto a new name", true, "C:\\empty\\\\"},
    };
    m_tree.CreateDir("drive/empty");
    const auto withEmpty = Snapshot();
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        Copy job(Factory(), m_desktop);
        job.SourcePath("C:\\src\\big.bin");
        job.DestPath(each.dest);
        if (each.stopBeforeItsTurn)
            job.StopBut_Click();
        *m_onDriveLook = [&] {
            if (job.Status() == 1 && job.StopFlag() == 0)
                job.StopBut_Click();
        };
        RunCopy(job);
        *m_onDriveLook = {};
        EXPECT_EQ(job.Status(), 2);
        EXPECT_TRUE(m_desktop.Messages.empty());
        EXPECT_EQ(Snapshot(), withEmpty) << "no file changed, none made, no partial copy left";
    }
    EXPECT_EQ(With(before, {{"drive/empty", "<folder>"}}), withEmpty);
}

// With the destination's drive gone not ready once the copy is under way,
// the copy beeps and waits, then goes on once the drive is back.
TEST_F(CopyTest, WaitsBeepingWhileTheDestinationDriveIsNotReady)
{
    const std::string data = Pattern(40 * Block + 7);
    m_tree.CreateFile("drive/src/f.bin", data);
    Copy job(Factory(), m_desktop);
    job.SourcePath("C:\\src\\f.bin");
    job.DestPath("C:\\dst\\\\");

    // The drive goes at the first look once a block has been copied.
    bool takenOut = false;
    *m_onDriveLook = [&] {
        if (!takenOut && job.Status() == 1 && job.CopyPos() > 1) {
            takenOut = true;
            *m_ready = false;
        }
    };
    std::vector<std::uint64_t> positions;
    m_desktop.OnBeep = [&] {
        positions.push_back(job.CopyPos());
        if (m_desktop.Beeps == 3)
            *m_ready = true;
    };
    RunCopy(job);

    EXPECT_EQ(m_desktop.Beeps, 3);
    for (std::uint64_t position : positions)
        EXPECT_LE(position, data.size()) << "the wait came before the end of the copy";
    EXPECT_EQ(job.Status(), 2);
    EXPECT_TRUE(m_tree.ReadFile("drive/dst/f.bin") == data);
    EXPECT_TRUE(m_desktop.Messages.empty());
}

TEST_F(CopyTest, AStopDuringTheDriveWaitEndsTheJob)
{
    m_tree.CreateFile("drive/src/f.bin", Pattern(5 * Block));
    Copy job(Factory(), m_desktop);
    job.SourcePath("C:\\src\\f.bin");
    job.DestPath("C:\\dst\\\\");
    // The drive goes at the first look once a block has been copied.
    bool takenOut = false;
    *m_onDriveLook = [&] {
        if (!takenOut && job.Status() == 1 && job.CopyPos() > 1) {
            takenOut = true;
            *m_ready = false;
        }
    };
    m_desktop.OnBeep = [&] { job.StopBut_Click(); };
    RunCopy(job);
    EXPECT_EQ(m_desktop.Beeps, 1);
    EXPECT_EQ(job.Status(), 2);
}

// The bar is moved only when its width changes, so a large copy does not
// repaint it once a block.
TEST_F(CopyTest, TheProgressBarChangesOnlyWhenItsWidthDoes)
{
    const std::size_t size = 2000 * Block + 100;
    m_tree.CreateFile("drive/src/f.bin", Pattern(size));
    Copy job(Factory(), m_desktop);
    job.SourcePath("C:\\src\\f.bin");
    job.DestPath("C:\\dst\\\\");
    job.Form.Show();
    GeometryCounter counter(job.ProgressBar.Widget());
    RunCopy(job);
    const int pixels = job.ProgressBar.Widget()->width();
    EXPECT_GT(counter.Resizes, 0);
    EXPECT_LE(counter.Resizes, pixels + 1);
    EXPECT_EQ(job.ProgressBar.Width(), 2000);
}

TEST_F(CopyTest, NothingHappensWhileSourceOrDestIsEmpty)
{
    m_tree.CreateFile("drive/src/f.bin", "data");
    const auto before = Snapshot();
    struct Case {
        const char* Source;
        const char* Dest;
        bool Hidden;
    };
    const Case cases[] = {{"", "C:\\dst\\\\", true}, {"C:\\src\\f.bin", "", false}, {"", "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Source) + " | " + c.Dest);
        Copy job(Factory(), m_desktop);
        job.SourcePath(c.Source);
        job.DestPath(c.Dest);
        job.Form.Show();
        RunCopy(job);
        RunCopy(job);
        EXPECT_EQ(job.Status(), 0);
        EXPECT_EQ(job.Form.IsShown(), !c.Hidden);
    }
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(m_desktop.Messages.empty());
}

// However the destination name reaches the source file, the job never opens
// it for writing: the source stays whole.
TEST_F(CopyTest, NeverCopiesAFileOntoItself)
{
    const std::string data = Pattern(3 * Block + 1);
    m_tree.CreateFile("drive/src/f.bin", data);
    m_tree.CreateLink("drive/linked/f.bin", m_tree.Disk("drive/src/f.bin"));
    std::filesystem::create_directories(m_tree.Disk("drive/hard"));
    std::filesystem::create_hard_link(m_tree.Disk("drive/src/f.bin"), m_tree.Disk("drive/hard/f.bin"));
    const auto before = Snapshot();
    const char* dests[] = {"C:\\src\\\\", "C:\\linked\\\\", "C:\\hard\\\\"};
    for (const char* dest : dests) {
        SCOPED_TRACE(dest);
        m_desktop.Messages.clear();
        Copy job(Factory(), m_desktop);
        job.SourcePath("C:\\src\\f.bin");
        job.DestPath(dest);
        RunCopy(job);
        EXPECT_EQ(job.Status(), 2);
        ASSERT_EQ(m_desktop.Messages.size(), 1u);
        EXPECT_NE(m_desktop.Messages[0].find("C:\\src\\f.bin"), std::string::npos) << m_desktop.Messages[0];
        EXPECT_TRUE(Snapshot() == before);
    }
}

TEST_F(CopyTest, TheStripIsNamedForAssistiveTechnology)
{
    m_tree.CreateFile("drive/src/report.txt", Pattern(Block));
    Copy job(Factory(), m_desktop);
    job.SourcePath("C:\\src\\report.txt");
    job.DestPath("C:\\dst\\\\");
    job.Form.Show();

    QAccessibleInterface* name = QAccessible::queryAccessibleInterface(job.FileName.Widget());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(QAccessible::Name), "report.txt");
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(job.ProgressBar.Widget());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(QAccessible::Name), "Copied 0%");

    QAccessibleInterface* stop = QAccessible::queryAccessibleInterface(job.StopBut.Widget());
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->role(), QAccessible::Button);
    EXPECT_EQ(stop->text(QAccessible::Name), "Stop copying");
    ASSERT_NE(stop->actionInterface(), nullptr);
    EXPECT_TRUE(stop->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    stop->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(job.StopFlag(), 1);

    RunCopy(job);
    EXPECT_EQ(bar->text(QAccessible::Name), "Copied 0%") << "stopped before its first block";
    EXPECT_TRUE(m_tree.ReadFile("drive/dst/report.txt").empty());
}

TEST_F(CopyTest, TheStopGlyphDrawsAsACrossInAFontThisMachineHas)
{
    Copy job(Factory(), m_desktop);
    auto* label = job.StopBut.Widget();
    const QFontMetrics metrics(label->font());
    const QString shown = label->property("text").toString();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_NE(shown, "r");
    EXPECT_TRUE(metrics.inFontUcs4(shown.at(0).unicode())) << label->font().family().toStdString();
}

TEST_F(CopyTest, TheSlideOutReachesItsTargetAndStops)
{
    m_tree.CreateFile("drive/src/f.bin", "x");
    Copy job(Factory(), m_desktop);
    job.SourcePath("C:\\src\\f.bin");
    job.DestPath("C:\\dst\\\\");
    job.Form.Move(0, 600, 2370, 300);
    job.Form.Show();
    RunCopy(job);
    EXPECT_TRUE(job.SlideTimer.Enabled());
    EXPECT_EQ(job.SlideLeft(), -2370);
    EXPECT_EQ(job.SlideTop(), 600);
    job.Form.Move(0, 300, 2370, 300); // moved up a slot meanwhile
    int ticks = 0;
    while (job.SlideTimer.Enabled() && ticks < 100000) {
        job.SlideTimer_Timer();
        ++ticks;
    }
    EXPECT_FALSE(job.SlideTimer.Enabled());
    EXPECT_LE(std::abs(job.Form.Left() - job.SlideLeft()), 15);
    EXPECT_LE(std::abs(job.Form.Top() - job.SlideTop()), 15);

    // Hidden, as the manager leaves it, the strip stops at the first tick.
    job.Form.Move(0, 0, 2370, 300);
    job.Remove();
    job.SlideTimer.SetEnabled(true);
    job.SlideTimer_Timer();
    EXPECT_FALSE(job.SlideTimer.Enabled());
    EXPECT_EQ(job.Form.Left(), job.SlideLeft());
}

// A source that shrinks while it is copied is not passed off as copied: the
// job says that it changed while it was copied and leaves no partial copy.
TEST_F(CopyTest, ASourceThatShrinksDuringTheCopyFailsTheJob)
{
    m_tree.CreateFile("drive/src/f.bin", Pattern(50 * Block));
    Copy job(Factory(), m_desktop);
    job.SourcePath("C:\\src\\f.bin");
    job.DestPath("C:\\dst\\\\");
    *m_onDriveLook = [&] {
        if (job.Status() == 1)
            std::filesystem::resize_file(m_tree.Disk("drive/src/f.bin"), 10 * Block);
    };
    RunCopy(job);
    EXPECT_EQ(job.Status(), 2);
    ASSERT_EQ(m_desktop.Messages.size(), 1u);
    EXPECT_NE(m_desktop.Messages[0].find("C:\\src\\f.bin"), std::string::npos) << m_desktop.Messages[0];
    EXPECT_NE(m_desktop.Messages[0].find("changed while it was copied"), std::string::npos) << m_desktop.Messages[0];
    EXPECT_FALSE(std::filesystem::exists(m_tree.Disk("drive/dst/f.bin")));
}

} // namespace
} // namespace tarnwick::test
