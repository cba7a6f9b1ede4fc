// The window following the disk while a drive stops answering: setting the
// watches of its folders waits on that drive's own thread, never on the
// window's, and the other drives' changes go on showing.
#include "tests/browsing/BrowsingFixture.h"

#include "fs/FaultSeam.h"
#include "fs/LocalFileSystem.h"
#include "tests/support/QtTestApp.h"

#include <QAccessible>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tarnwick::test {
namespace {

using namespace std::chrono_literals;

class WatchHungDriveTest : public BrowsingTest {
protected:
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> texts;
        for (const auto& item : main->FileList.ListItems)
            texts.push_back(item->Text());
        return texts;
    }
    // The window runs a call posted to it and answers a reader's question
    // about its tree.
    bool Answers()
    {
        bool ran = false;
        QTimer::singleShot(0, [&ran] { ran = true; });
        if (!YieldUntil([&] { return ran; }, 1000))
            return false;
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(main->Tree.Widget());
        return tree && tree->childCount() > 0;
    }

    TempTree share;
};

TEST_F(WatchHungDriveTest, TheWatchOfAFolderOnADriveThatStoppedAnsweringNeverHoldsTheWindow)
{
    files.CreateFile("Docs/doc.txt", "doc");
    share.CreateFile("Reports/r.txt", "r");
    const DriveTable drives{{'C', files.Root(), true, "System"}, {'D', share.Root(), true, "Share"}};
    main = std::make_unique<Main>(LocalFileSystem::Factory([drives] { return drives; }), desktop);
    Open("D:");
    Open("C:\\Docs");
    ASSERT_EQ(Listed(), std::vector<std::string>{"doc.txt"});

    // The share stops answering. Should the window wait for it, it gets its
    // answer after 5 s, and the test fails rather than hangs.
    LookGate held(share.Root());
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock waiting(lock);
        ended.wait_for(waiting, 5s, [&] { return done; });
        held.Release();
    });
    const auto release = [&] {
        {
            const std::lock_guard waiting(lock);
            done = true;
        }
        ended.notify_all();
        watchdog.join();
    };
    {
        const ScopedFaultHook hook(held.Hook());

        // Another program makes a file in C:\Docs: the window lists it and
        // watches what it shows afresh, D:'s folders among them.
        files.CreateFile("Docs/new.txt", "new");
        EXPECT_TRUE(YieldUntil([&] { return Listed() == std::vector<std::string>{"doc.txt", "new.txt"}; }));
        EXPECT_TRUE(held.WaitHeld(1, 5s)) << "D:'s look-up is held, and the window went on meanwhile";
        EXPECT_TRUE(Answers());
        files.CreateFile("Docs/newer.txt", "newer");
        EXPECT_TRUE(YieldUntil([&] {
            return Listed() == std::vector<std::string>{"doc.txt", "new.txt", "newer.txt"};
        }));
        EXPECT_GE(held.Held(), 1);
        release();
    }
    Settle(*main);

    // D: answers again: its folders are followed as C:'s are.
    share.CreateFile("Reports/r2.txt", "r2");
    Open("D:\\Reports");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"r.txt", "r2.txt"}));
    share.CreateFile("Reports/r3.txt", "r3");
    EXPECT_TRUE(YieldUntil([&] { return Listed() == std::vector<std::string>{"r.txt", "r2.txt", "r3.txt"}; }));
}

} // namespace
} // namespace tarnwick::test
