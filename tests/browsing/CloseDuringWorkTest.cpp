// The window closed while a drive's thread is still inside its work: the
// work ends on its own and never reaches the window, its panes or its state
// (a run under AddressSanitizer shows any that does).
#include "tests/browsing/BrowsingFixture.h"

#include "fs/FaultSeam.h"
#include "fs/LocalFileSystem.h"
#include "tests/support/QtTestApp.h"

#include <filesystem>

namespace tarnwick::test {
namespace {

// The threads this process runs now.
int ThreadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

class CloseDuringWorkTest : public BrowsingTest {
protected:
    void StartStreaming()
    {
        const DriveTable drives = files.Drives();
        main = std::make_unique<Main>(LocalFileSystem::Factory([drives] { return drives; }), desktop);
    }
};

TEST_F(CloseDuringWorkTest, AListingWhoseWindowClosedMeanwhileEndsWithoutTouchingIt)
{
    // More names than a screenful, so that the listing makes items of the
    // list on the drive's thread, both the first screen and the rest.
    for (int i = 0; i < 600; ++i)
        files.CreateFile("Many/f" + std::to_string(i) + ".txt", "x");
    StartStreaming();
    Open("C:\\Many");
    const std::string disk = files.Disk("Many");

    // The folder's next read is held, as a share that stopped answering
    // holds it, while the window closes.
    LookGate gate(disk);
    ScopedFaultHook hook(gate.Hook());
    main->PopulateFileList("C:\\Many\\");
    ASSERT_TRUE(gate.WaitHeld(1, std::chrono::seconds(5)));
    const int threads = ThreadCount();
    main.reset();

    // The read answers: the drive's thread sorts the names and makes their
    // items, finds the window gone and ends.
    gate.Release();
    EXPECT_TRUE(YieldUntil([&] { return ThreadCount() < threads; }, 10000))
        << "the drive's thread ends once its work is done";
    EXPECT_TRUE(desktop.Messages.empty());
}

} // namespace
} // namespace tarnwick::test
