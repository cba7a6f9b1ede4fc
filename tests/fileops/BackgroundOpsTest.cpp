// The immediate Paste (a file, a folder) and the folder's Delete run off the
// window's thread: on a slow disk the window goes on answering, shows the
// hourglass, holds the commands that would clash and shows its progress;
// Escape stops the operation, closing the window ends it; what came after
// the operation before (the listing or the tree afresh, the failure
// message) still comes after it.
#include "tests/fileops/BackgroundProbe.h"
#include "tests/fileops/FileOpsFixture.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/WidgetEvents.h"

#include <QWidget>

#include <cerrno>
#include <filesystem>
#include <set>

namespace tarnwick::test {
namespace {

using namespace std::chrono_literals;
constexpr std::size_t MiB = std::size_t{1} << 20;

std::string Pattern(std::size_t size, int seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / MiB * 13 + static_cast<std::size_t>(seed)) & 0xff);
    return bytes;
}

std::map<std::string, std::string> WithCopy(const std::map<std::string, std::string>& before, const std::string& from,
                                            const std::string& to)
{
    auto expected = before;
    for (const auto& [path, contents] : before)
        if (path == from || path.rfind(from + "/", 0) == 0)
            expected[to + path.substr(from.size())] = contents;
    return expected;
}

std::map<std::string, std::string> Without(const std::map<std::string, std::string>& before, const std::string& gone)
{
    auto expected = before;
    std::erase_if(expected, [&](const auto& entry) {
        return entry.first == gone || entry.first.rfind(gone + "/", 0) == 0;
    });
    return expected;
}

// One long operation of the window.
enum class Kind { FilePaste, FolderPaste, FolderDelete };
struct LongOp {
    const char* name;
    Kind kind;
    FaultPoint slowAt;
    std::chrono::milliseconds delay; // per block or per entry: about 1.5 s in all
    const char* progress;            // how its progress in the title begins
};
void PrintTo(const LongOp& op, std::ostream* out)
{
    *out << op.name;
}

const LongOp FilePaste{"file paste", Kind::FilePaste, FaultPoint::WriteData, 60ms, "Pasting: "};
const LongOp FolderPaste{"folder paste", Kind::FolderPaste, FaultPoint::WriteData, 40ms, "Pasting: "};
const LongOp FolderDelete{"folder delete", Kind::FolderDelete, FaultPoint::Remove, 50ms, "Deleting: "};

class BackgroundOpsTest : public FileOpsTest, public ::testing::WithParamInterface<LongOp> {
protected:
    // Makes the drive and the window ready for the operation.
    void Prepare(Kind kind)
    {
        switch (kind) {
        case Kind::FilePaste:
            files.CreateFile("Src/big.bin", Pattern(24 * MiB, 1));
            files.CreateFile("Dst/other.txt", "other");
            Start();
            CopyFileOf("C:\\Src", "C:\\Src\\big.bin");
            Open("C:\\Dst");
            // Selected now, unselected by the listing afresh after the paste.
            Select("C:\\Dst\\other.txt");
            break;
        case Kind::FolderPaste:
            for (int i = 0; i < 12; ++i)
                files.CreateFile("Src/Sub" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".bin",
                                 Pattern(2 * MiB, i));
            files.CreateDir("Dst");
            Start();
            Open("C:\\Src");
            main->FolCopyBut_Click();
            Open("C:\\Dst");
            break;
        case Kind::FolderDelete:
            for (int i = 0; i < 30; ++i)
                files.CreateFile("Docs/f" + std::to_string(i) + ".txt", "file " + std::to_string(i));
            files.CreateFile("Keep/k.txt", "stays");
            Start();
            Open("C:\\Docs");
            desktop.MsgAnswers = {MsgResult::Yes};
            break;
        }
    }
    // Runs the command and, with `finish`, the event loop until its job has ended.
    void Run(Kind kind, bool finish = true)
    {
        if (kind == Kind::FolderDelete)
            main->FolDelBut_Click();
        else
            main->PasteBut_MouseUp(LeftButton, 0);
        if (finish)
            FinishJobs(*main);
    }
    // The drive as the finished operation leaves it.
    std::map<std::string, std::string> Expected(Kind kind) const
    {
        switch (kind) {
        case Kind::FilePaste: return WithCopy(driveBefore, "Src/big.bin", "Dst/big.bin");
        case Kind::FolderPaste: return WithCopy(driveBefore, "Src", "Dst/Src");
        case Kind::FolderDelete: break;
        }
        return Without(driveBefore, "Docs");
    }
    // The question a folder's delete asks comes before it.
    std::size_t Questions(Kind kind) const { return kind == Kind::FolderDelete ? 1u : 0u; }

    bool AnyCommandEnabled()
    {
        for (Button* button : {&main->PasteBut, &main->FolDelBut, &main->DelBut, &main->CreateFol, &main->CopyBut,
                               &main->FolCopyBut, &main->ViewBut, &main->RunBut})
            if (button->Enabled())
                return true;
        return false;
    }
    // True when the tree was rebuilt to its drive roots.
    bool TreeAtRoots() { return main->Tree.Nodes.Count() == 2 && !main->Tree.Nodes.Find("C:\\Src"); }
};

TEST_P(BackgroundOpsTest, TheWindowAnswersWhileTheDiskWorks)
{
    const LongOp& op = GetParam();
    Prepare(op.kind);
    TakeSnapshots();
    SlowDisk slow(op.slowAt, op.delay);

    std::set<int> pointers;
    std::set<std::string> captions;
    bool commandsEnabled = false;
    ResponsivenessProbe probe(main->Form.Widget(), [&] {
        // While the work runs: not before it starts, nor after its
        // completion, which the same turn of the loop may be followed by.
        if (slow.Looks() == 0 || !main->Busy())
            return;
        pointers.insert(main->Form.MousePointer());
        captions.insert(main->Form.Caption());
        commandsEnabled = commandsEnabled || AnyCommandEnabled();
    });
    const auto started = std::chrono::steady_clock::now();
    Run(op.kind);
    probe.Stop();
    const auto took = std::chrono::steady_clock::now() - started;

    // Long enough to matter, and the window served all along.
    RecordProperty("longest_ms", std::to_string(probe.LongestMs()));
    RecordProperty("served", probe.Served());
    EXPECT_GT(took, 1200ms);
    EXPECT_GT(probe.Served(), 20);
    EXPECT_LT(probe.LongestMs(), 100.0);
    EXPECT_TRUE(probe.AllAnswered());

    EXPECT_EQ(pointers, std::set<int>{Hourglass});
    EXPECT_FALSE(commandsEnabled);
    bool progressShown = false;
    for (const std::string& caption : captions)
        progressShown = progressShown || (caption.rfind(op.progress, 0) == 0 && caption.ends_with(" - Tarnwick"));
    EXPECT_TRUE(progressShown) << "a caption beginning " << op.progress;

    // Done, and what follows it as before.
    EXPECT_EQ(DriveNow(), Expected(op.kind));
    ExpectOutsideUnchanged();
    EXPECT_EQ(desktop.Messages.size(), Questions(op.kind));
    EXPECT_EQ(main->Form.MousePointer(), DefaultPointer);
    EXPECT_EQ(main->Form.Caption(), "Tarnwick");
    if (op.kind != Kind::FilePaste) {
        // The tree afresh: Paste waits for the next copy, Create stays.
        EXPECT_TRUE(TreeAtRoots());
        EXPECT_FALSE(main->PasteBut.Enabled());
        EXPECT_FALSE(main->FolDelBut.Enabled());
        EXPECT_TRUE(main->CreateFol.Enabled());
    } else {
        // The list afresh: the selection gone with it, Paste still there.
        EXPECT_FALSE(main->DelBut.Enabled());
        EXPECT_TRUE(main->PasteBut.Enabled());
        EXPECT_NE(main->FileList.ListItems.Find("C:\\Dst\\big.bin"), nullptr);
    }
}

TEST_P(BackgroundOpsTest, EscapeStopsItAtTheNextBlockOrFile)
{
    const LongOp& op = GetParam();
    Prepare(op.kind);
    TakeSnapshots();
    SlowDisk slow(op.slowAt, 1ms, 5);
    bool pressed = false;
    ResponsivenessProbe probe(main->Form.Widget(), [&] {
        if (pressed || !slow.Holding())
            return;
        pressed = true;
        PressKey(main->Tree.Widget(), Qt::Key_Escape); // through the form's key preview
        slow.Release();
    });
    Run(op.kind);
    probe.Stop();
    ASSERT_TRUE(pressed);

    // Stopped by the user: no failure box, and the refresh all the same.
    EXPECT_EQ(desktop.Messages.size(), Questions(op.kind));
    EXPECT_EQ(main->Form.MousePointer(), DefaultPointer);
    ExpectOutsideUnchanged();
    const auto now = DriveNow();
    if (op.kind == Kind::FolderDelete) {
        // The fifth file went, as it was being removed; no other.
        EXPECT_EQ(slow.Looks(), 5);
        int left = 0;
        for (const auto& [path, contents] : driveBefore) {
            if (path.rfind("Docs/", 0) == 0 && now.count(path)) {
                ++left;
                EXPECT_EQ(now.at(path), contents) << path;
            }
        }
        EXPECT_EQ(left, 25);
        EXPECT_EQ(Without(now, "Docs"), Without(driveBefore, "Docs")); // nothing else changed
        EXPECT_EQ(now.count("Docs"), 1u);
        EXPECT_TRUE(TreeAtRoots());
    } else if (op.kind == Kind::FilePaste) {
        EXPECT_EQ(now, driveBefore) << "nothing under the real name, nothing beside it";
        EXPECT_FALSE(main->DelBut.Enabled()) << "listed afresh";
    } else {
        // The files copied whole before the stop stay, as after a failure there;
        // the one being copied does not.
        int copied = 0;
        for (const auto& [path, contents] : now) {
            if (path.rfind("Dst/Src/", 0) == 0 && contents != "<folder>") {
                ++copied;
                EXPECT_EQ(contents, driveBefore.at(path.substr(4))) << path;
            } else if (path.rfind("Dst/Src", 0) != 0) {
                EXPECT_EQ(driveBefore.count(path), 1u) << path;
            }
        }
        EXPECT_LT(copied, 12);
        EXPECT_TRUE(TreeAtRoots());
    }
}

TEST_P(BackgroundOpsTest, TheCommandReturnsAtOnceAndGoesOnWhenItsJobEnds)
{
    // The handler starts the work and returns to the window's own loop; what
    // follows the work (the refresh) comes from the job's completion.
    const LongOp& op = GetParam();
    Prepare(op.kind);
    TakeSnapshots();
    SlowDisk slow(op.slowAt, 0ms, 1);
    Run(op.kind, false);
    // Its checks come from the drive's thread first; then the job runs.
    AwaitDrives(*main);
    EXPECT_TRUE(main->Busy());
    EXPECT_EQ(main->Form.MousePointer(), Hourglass);
    EXPECT_FALSE(AnyCommandEnabled());
    ASSERT_TRUE(YieldUntil([&] { return slow.Holding(); }));
    EXPECT_TRUE(main->Busy()) << "held on the disk, the job still runs";
    slow.Release();
    FinishJobs(*main);
    EXPECT_EQ(DriveNow(), Expected(op.kind));
    ExpectOutsideUnchanged();
    EXPECT_EQ(main->Form.MousePointer(), DefaultPointer);
    EXPECT_EQ(TreeAtRoots(), op.kind != Kind::FilePaste) << "the tree afresh after a folder's paste or delete";
}

INSTANTIATE_TEST_SUITE_P(LongOps, BackgroundOpsTest, ::testing::Values(FilePaste, FolderPaste, FolderDelete),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::erase(name, ' ');
                             return name;
                         });

using BackgroundEndTest = BackgroundOpsTest;

TEST_F(BackgroundEndTest, AFailureOnTheWayShowsItsMessageAfterAsBefore)
{
    Prepare(Kind::FilePaste);
    TakeSnapshots();
    SlowDisk full(FaultPoint::WriteData, 1ms, 0, 4, ENOSPC);
    main->PasteBut_MouseUp(LeftButton, 0);
    FinishJobs(*main);
    ASSERT_EQ(desktop.Messages.size(), 1u);
    EXPECT_EQ(desktop.Messages[0].Prompt,
              "Tarnwick couldn't paste there. Here's ther error: Disk full: C:\\Dst\\big.bin (61)");
    EXPECT_EQ(desktop.Messages[0].Title, "Couldn't Paste");
    EXPECT_EQ(DriveNow(), driveBefore);
    ExpectOutsideUnchanged();
    EXPECT_TRUE(main->DelBut.Enabled()) << "a failed paste lists nothing afresh";
    EXPECT_EQ(main->Form.MousePointer(), DefaultPointer);
}

TEST_F(BackgroundEndTest, ADiskThatFillsUpFailsThePasteAndKeepsNothing)
{
    // A real full disk: a small file system mounted where the paste goes.
    files.CreateFile("Src/big.bin", Pattern(24 * MiB, 2));
    files.CreateDir("Dst");
    ScratchMount small(files.Disk("Dst"), "tmpfs", "size=4m");
    if (!small.Mounted())
        GTEST_SKIP() << small.Why();
    files.CreateFile("Dst/there.txt", "there before");
    Start();
    CopyFileOf("C:\\Src", "C:\\Src\\big.bin");
    Open("C:\\Dst");
    TakeSnapshots();
    main->PasteBut_MouseUp(LeftButton, 0);
    FinishJobs(*main);
    ASSERT_EQ(desktop.Messages.size(), 1u);
    EXPECT_EQ(desktop.Messages[0].Prompt,
              "Tarnwick couldn't paste there. Here's ther error: Disk full: C:\\Dst\\big.bin (61)");
    EXPECT_EQ(DriveNow(), driveBefore);
    ExpectOutsideUnchanged();
    EXPECT_EQ(main->Form.MousePointer(), DefaultPointer);
    EXPECT_TRUE(main->PasteBut.Enabled());
}

TEST_F(BackgroundEndTest, ClosingTheWindowStopsThePasteAndLeavesNoTemporaryFile)
{
    Prepare(Kind::FilePaste);
    TakeSnapshots();
    // No anonymous temporary file: the copy is written under a name of its
    // own beside the destination, which the stop must take away.
    ScopedFaultHook named(
        [](FaultPoint point, std::string_view) { return point == FaultPoint::AnonymousFile ? EOPNOTSUPP : 0; });
    SlowDisk slow(FaultPoint::WriteData, 20ms);
    bool closed = false;
    bool sawTemporary = false;
    ResponsivenessProbe probe(main->Form.Widget(), [&] {
        if (closed || slow.Looks() < 4)
            return;
        for (const auto& entry : std::filesystem::directory_iterator(files.Disk("Dst")))
            sawTemporary = sawTemporary || entry.path().filename().string().rfind(".tarnwick-", 0) == 0;
        closed = true;
        main->Form.Close();
    });
    main->PasteBut_MouseUp(LeftButton, 0);
    FinishJobs(*main);
    probe.Stop();
    ASSERT_TRUE(closed);
    EXPECT_TRUE(sawTemporary);
    EXPECT_EQ(desktop.EndRequests, 1);
    EXPECT_TRUE(desktop.Messages.empty());
    EXPECT_LT(slow.Looks(), 24) << "stopped, not finished";
    EXPECT_EQ(DriveNow(), driveBefore);
    ExpectOutsideUnchanged();
}

TEST_F(BackgroundEndTest, CommandsComeBackAsTheStateSaysAndRenamesThatWouldTouchTheWorkWait)
{
    Prepare(Kind::FilePaste);
    TakeSnapshots();
    SlowDisk slow(FaultPoint::WriteData, 1ms, 3);
    bool acted = false;
    ResponsivenessProbe probe(main->Form.Widget(), [&] {
        if (acted || !slow.Holding())
            return;
        acted = true;
        // Renames of the folder pasted into, and of a file there to the
        // name the copy is to take (which the copy would then replace), are
        // refused; a rename elsewhere in that folder goes ahead. F5 rebuilds
        // the tree, which leaves Paste and the folder commands disabled.
        main->Tree_AfterLabelEdit(main->Tree.Nodes.Find("C:\\Dst"), "Moved");
        AwaitDrives(*main);
        main->FileList_AfterLabelEdit(main->FileList.ListItems.Find("C:\\Dst\\other.txt"), "big.bin");
        AwaitDrives(*main);
        main->FileList_AfterLabelEdit(main->FileList.ListItems.Find("C:\\Dst\\other.txt"), "renamed.txt");
        AwaitDrives(*main);
        main->Form_KeyDown(KeyF5, 0);
        slow.Release();
    });
    main->PasteBut_MouseUp(LeftButton, 0);
    FinishJobs(*main);
    probe.Stop();
    ASSERT_TRUE(acted);
    EXPECT_EQ(desktop.Beeps, 2);
    EXPECT_TRUE(desktop.Messages.empty());
    auto expected = WithCopy(driveBefore, "Src/big.bin", "Dst/big.bin");
    expected["Dst/renamed.txt"] = expected["Dst/other.txt"];
    expected.erase("Dst/other.txt");
    EXPECT_EQ(DriveNow(), expected);
    ExpectOutsideUnchanged();
    EXPECT_FALSE(main->PasteBut.Enabled());
    EXPECT_FALSE(main->FolCopyBut.Enabled());
    EXPECT_FALSE(main->FolDelBut.Enabled());
    EXPECT_TRUE(main->CreateFol.Enabled());
    EXPECT_TRUE(main->CopyBut.Enabled() == main->DelBut.Enabled());
}

} // namespace
} // namespace tarnwick::test
