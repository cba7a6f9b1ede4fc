// The copy manager as the main window starts it, and the end of the program
// while a queued copy runs.
#include "app/Main.h"
#include "fs/FaultSeam.h"
#include "fs/LocalFileSystem.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/TempTree.h"
#include "toolkit/QtDesktop.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace tarnwick {
namespace {

using test::ScriptedDesktop;
using test::TempTree;

class CopyManagerTest : public ::testing::Test {
protected:
    void SetUp() override { test::EnsureQtApplication(); }

    FileSystemFactory Files()
    {
        return LocalFileSystem::Factory([this] { return files.Drives(); });
    }

    TempTree files;
};

TEST_F(CopyManagerTest, StartUpShowsTheManagerWhichHidesItself)
{
    ScriptedDesktop desktop;
    Main main(Files(), desktop);
    EXPECT_TRUE(main.CopyMan.Form.IsShown());
    EXPECT_FALSE(main.CopyMan.Form.ShowInTaskbar());
    EXPECT_EQ(main.CopyMan.JobCount(), 0);
    EXPECT_TRUE(test::YieldUntil([&] { return !main.CopyMan.Form.IsShown(); }));
    EXPECT_TRUE(main.CopyMan.JobTimer.Enabled());
}

// Closing the main window while a queued copy runs ends the program: the
// event loop returns, and nothing of the copy is left in the destination.
TEST_F(CopyManagerTest, ClosingTheMainWindowDuringACopyEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    files.CreateFile("src/big.bin", std::string(40 * 4352, 'x'));
    files.CreateDir("dst");
    const auto run = [&] {
        // The copy's blocks wait until the window is closing, so the window
        // closes while the copy is at work however slow the machine is (a
        // thread checker's build included). Writes on the window's thread
        // go on.
        const std::thread::id window = std::this_thread::get_id();
        std::atomic<bool> closing{false};
        ScopedSharedFaultHook slow([&](FaultPoint point, std::string_view) {
            if (point == FaultPoint::WriteData && std::this_thread::get_id() != window) {
                while (!closing.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return 0;
        });
        QtDesktop desktop;
        Main main(Files(), desktop);
        main.CopyMan.JobTimer.SetEnabled(false);
        main.CopyMan.CopyJob("C:\\src\\big.bin", "C:\\dst\\", 0);
        QTimer close;
        close.setInterval(0);
        QObject::connect(&close, &QTimer::timeout, [&] {
            if (main.CopyMan.Strip(0)->Status() == 1) {
                closing = true;
                main.Form.Close();
            }
        });
        close.start();
        main.CopyMan.JobTimer_Timer();
        const int code = QCoreApplication::exec();
        std::fprintf(stderr, "the event loop returned %d\n", code);
        std::_Exit(code == 0 && main.CopyMan.Strip(0)->Status() == 1 ? 0 : 3);
    };
    files.CreateFile("dst/big.bin", "an older file the copy was to replace");
    const auto before = test::SnapshotOf(files.Root());
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    // The copy did not run to its end, and its partial copy is not left
    // behind: the folder is as it was.
    EXPECT_EQ(test::SnapshotOf(files.Root()), before);
}

} // namespace
} // namespace tarnwick
