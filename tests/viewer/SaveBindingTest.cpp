// A save goes only where the user's file still is, for texts read whole and
// texts shown from a map alike: a link another program puts at the name is
// never followed, another program's write or file that comes while the save
// runs stays and is asked about, and a file the user may write in a folder
// they may not is saved in place.
#include "tests/viewer/BigTextFixture.h"

#include "fs/FaultSeam.h"
#include "tests/support/ScopedNobody.h"
#include "tests/support/WidgetEvents.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <fstream>
#include <functional>
#include <vector>

namespace tarnwick {
namespace {

using test::Differs;
using test::Mapped;
using test::Piece;
using test::Type;
using test::WritePieces;

// The fixture's file roots, desktop message log and snapshots are shared by every test below.
class SaveBindingTest : public test::BigTextFixture {
protected:
    // The text of `name` shown editable, its first line edited to "first!".
    std::unique_ptr<Viewer> OpenEdited(const std::string& name)
    {
        auto viewer = OpenEditable(name);
        viewer->Text.SetCaret({0, 5});
        Type(viewer->Text.Widget(), "!");
        return viewer;
    }

    // The prompts of every message shown, for a failure's report.
    std::string Prompts() const
    {
        std::string all;
        for (const auto& message : desktop.Messages)
            all += "[" + message.Prompt + "] ";
        return all;
    }

    // The target of a symbolic link, or an empty string if `disk` is not a link, since readlink
    // then returns -1. readlink does not end its result with a NUL, so the string is cut to the
    // length it returns.
    static std::string LinkOf(const std::string& disk)
    {
        std::string target(PATH_MAX, '\0');
        const ssize_t length = readlink(disk.c_str(), target.data(), target.size());
        target.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
        return target;
    }
};

// Both ways the viewer shows a text: read whole, and from a map.
const struct {
    // The zeros field is the count of zero bytes before the last line. With 0 the three lines sit
    // back to back and the text is read whole; Mapped puts "last" far enough out that the viewer
    // maps the file.
    const char* name;
    std::uint64_t zeros; // before the last line
} Sizes[] = {{"a text read whole", 0}, {"a big text shown from a map", Mapped}};

std::vector<Piece> Original(std::uint64_t zeros)
{
    return {{0, "first\nsecond\n"}, {zeros, "last\n"}};
}

std::vector<Piece> Edited(std::uint64_t zeros)
{
    return {{0, "first!\nsecond\n"}, {zeros, "last\n"}};
}

// A hook that acts once, at the step where the save puts its file in
// place, and where asked plays a file system that cannot trade places.
FaultHook OnceAtPutInPlace(std::function<void()> act, bool trades = true)
{
    // The flag is shared by every copy of the hook, and the atomic exchange lets only the first
    // PutInPlace call run `act`.
    auto done = std::make_shared<std::atomic<bool>>(false);
    return [act = std::move(act), trades, done](FaultPoint point, std::string_view) {
        // When `trades` is false, refusing the exchange flag plays a file system without place
        // trading, so the save takes its other path.
        if (point == FaultPoint::ExchangeFlag && !trades)
            return EINVAL;
        if (point == FaultPoint::PutInPlace && act && !done->exchange(true))
            act();
        return 0;
    };
}

TEST_F(SaveBindingTest, ALinkPutAtItsNameIsNeverFollowed)
{
    const struct {
        const char* name;
        bool whileSaving; // else before Save is clicked
    } whens[] = {{"put before Save", false}, {"put while the save runs", true}};
    // Each round uses new names, so a link or file left by an earlier round cannot meet a later
    // one.
    int round = 0;
    for (const auto& size : Sizes) {
        for (const auto& when : whens) {
            SCOPED_TRACE(std::string(size.name) + ", " + when.name);
            const std::string name = "t" + std::to_string(round) + ".txt";
            const std::string other = "o" + std::to_string(round++) + ".txt";
            WritePieces(files.Disk(name), Original(size.zeros));
            outside.CreateFile(other, "another file, never to be written\n");
            const auto viewer = OpenEdited(name);
            // The file is replaced by a link at the same name that points outside the test root.
            const auto putLink = [&] {
                unlink(files.Disk(name).c_str());
                symlink(outside.Disk(other).c_str(), files.Disk(name).c_str());
            };
            if (!when.whileSaving)
                putLink();
            // The snapshot leaves out the saved name and covers everything else, including the
            // file outside.
            const auto before = SnapshotBut(name);

            desktop.Messages.clear();
            // Three Yes answers are queued so that any question would be agreed to. Since a single
            // OkOnly message is expected, the save refuses the link rather than asking about it.
            desktop.MsgAnswers = {MsgResult::Yes, MsgResult::Yes, MsgResult::Yes};
            {
                // A null act makes the hook do nothing at PutInPlace. The scope removes the hook
                // before anything is checked.
                const ScopedFaultHook hook(OnceAtPutInPlace(when.whileSaving ? std::function<void()>(putLink) : nullptr));
                viewer->SaveBut_Click();
                test::FinishJobs(*viewer);
            }
            EXPECT_EQ(SnapshotBut(name), before) << "the file outside, and all else, as it was";
            EXPECT_EQ(LinkOf(files.Disk(name)), outside.Disk(other)) << "the link stays as it was put";
            ASSERT_EQ(desktop.Messages.size(), 1u) << Prompts();
            const auto& message = desktop.Messages[0];
            EXPECT_EQ(message.Buttons, MsgButtons::OkOnly) << "refused, not asked";
            EXPECT_NE(message.Prompt.find("C:\\" + name), std::string::npos) << message.Prompt;
            EXPECT_NE(message.Prompt.find("symbolic link to " + outside.Disk(other)), std::string::npos)
                << message.Prompt;
            // The refused save keeps the edit in the viewer, so nothing typed is lost.
            EXPECT_TRUE(viewer->HasUnsavedEdits());
            EXPECT_EQ(viewer->Text.Line(0), "first!");
        }
    }
}

TEST_F(SaveBindingTest, AnotherProgramsWriteWhileTheSaveRunsStaysAndIsAskedAbout)
{
    const struct {
        const char* name;
        std::function<void(const std::string& disk)> act;
        // What the file holds after the other program, from its original.
        std::function<std::vector<Piece>(std::vector<Piece>)> left;
    } changes[] = {
        {"appended to",
         [](const std::string& disk) { std::ofstream(disk, std::ios::binary | std::ios::app) << "added\n"; },
         [](std::vector<Piece> pieces) {
             // Appending adds to the last piece, so the file left is the original plus "added".
             pieces.back().Bytes += "added\n";
             return pieces;
         }},
        {"a new file renamed over it",
         [](const std::string& disk) {
             std::ofstream(disk + ".new", std::ios::binary) << "the other program's own\n";
             rename((disk + ".new").c_str(), disk.c_str());
         },
         [](std::vector<Piece>) { return std::vector<Piece>{{0, "the other program's own\n"}}; }},
    };
    const struct {
        const char* name;
        bool trades;
    } ways[] = {{"trading places", true}, {"kept aside where places cannot be traded", false}};
    int round = 0;
    for (const auto& size : Sizes) {
        for (const auto& change : changes) {
            for (const auto& way : ways) {
                // Each change is tried with both answers, in both sizes and in both save paths.
                for (const MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
                    SCOPED_TRACE(std::string(size.name) + ", " + change.name + ", " + way.name +
                                 (answer == MsgResult::Yes ? ", Yes" : ", No"));
                    const std::string name = "t" + std::to_string(round++) + ".txt";
                    const std::string disk = files.Disk(name);
                    WritePieces(disk, Original(size.zeros));
                    outside.CreateFile("elsewhere.txt", "keep\n");
                    const auto viewer = OpenEdited(name);
                    const auto before = SnapshotBut(name);

                    desktop.Messages.clear();
                    // Only one answer is queued because exactly one question is expected.
                    desktop.MsgAnswers = {answer};
                    {
                        const ScopedFaultHook hook(OnceAtPutInPlace([&] { change.act(disk); }, way.trades));
                        viewer->SaveBut_Click();
                        test::FinishJobs(*viewer);
                    }
                    // Whatever the answer, neither path may leave a temporary or kept-aside file
                    // next to the text.
                    EXPECT_EQ(SnapshotBut(name), before) << "nothing left beside it, nothing else written";
                    ASSERT_EQ(desktop.Messages.size(), 1u) << Prompts();
                    const auto& question = desktop.Messages[0];
                    EXPECT_EQ(question.Buttons, MsgButtons::YesNo);
                    EXPECT_NE(question.Prompt.find("C:\\" + name + " was "), std::string::npos) << question.Prompt;
                    EXPECT_NE(question.Prompt.find("Save the text of the viewer over it anyway?"), std::string::npos);
                    if (answer == MsgResult::No) {
                        // On No, the other program's bytes must be on disk exactly as it left
                        // them, and the edit stays unsaved in the viewer.
                        EXPECT_EQ(Differs(disk, change.left(Original(size.zeros))), "") << "the other program's bytes";
                        EXPECT_TRUE(viewer->HasUnsavedEdits());
                        EXPECT_EQ(viewer->Text.Line(0), "first!");
                    } else {
                        // On Yes, the viewer's text replaces the other program's change in full.
                        EXPECT_EQ(Differs(disk, Edited(size.zeros)), "") << "saved over it, as agreed";
                        EXPECT_FALSE(viewer->HasUnsavedEdits());
                    }
                }
            }
        }
    }
}

TEST_F(SaveBindingTest, AWritableFileInAFolderTheUserMayNotWriteIsSavedInPlace)
{
    // The root is made 0755 so the nobody user can reach the folder inside it.
    ASSERT_EQ(chmod(files.Root().c_str(), 0755), 0);
    files.CreateDir("locked");
    outside.CreateFile("elsewhere.txt", "keep\n");
    int round = 0;
    for (const auto& size : Sizes) {
        SCOPED_TRACE(size.name);
        const std::string name = "locked/t" + std::to_string(round++) + ".txt";
        // The folder is made writable again so each round's file can be created, because the round
        // before ended by setting it to 0555.
        ASSERT_EQ(chmod(files.Disk("locked").c_str(), 0755), 0);
        WritePieces(files.Disk(name), Original(size.zeros));
        // The file belongs to nobody, with mode 0644, so nobody may write the file but not the
        // folder.
        ASSERT_EQ(chown(files.Disk(name).c_str(), test::ScopedNobody::User, test::ScopedNobody::Group), 0);
        ASSERT_EQ(chmod(files.Disk(name).c_str(), 0644), 0);
        // The folder stays root's, and no one else may make a file in it.
        ASSERT_EQ(chmod(files.Disk("locked").c_str(), 0555), 0);
        // The inode is recorded so it can be compared after the save.
        struct stat was {};
        ASSERT_EQ(stat(files.Disk(name).c_str(), &was), 0);
        const auto before = SnapshotBut(name);

        desktop.Messages.clear();
        {
            const test::ScopedNobody nobody;
            // Where the test cannot run as nobody, it is skipped with the reason that ScopedNobody
            // gives.
            if (!nobody.Active())
                GTEST_SKIP() << nobody.Why();
            std::string windows = name;
            // The viewer takes Windows paths, so "locked/t0.txt" becomes "locked\t0.txt".
            windows[windows.find('/')] = '\\';
            const auto viewer = OpenEdited(windows);
            // The file is writable by this user, so the box is editable even though the folder is
            // not.
            ASSERT_FALSE(viewer->Text.Locked());
            viewer->SaveBut_Click();
            test::FinishJobs(*viewer);
            // No message may be shown: an in-place save needs no question.
            EXPECT_TRUE(desktop.Messages.empty()) << Prompts();
            EXPECT_FALSE(viewer->HasUnsavedEdits());
            EXPECT_EQ(viewer->Text.Line(0), "first!");
        }
        EXPECT_EQ(Differs(files.Disk(name), Edited(size.zeros)), "");
        struct stat now {};
        ASSERT_EQ(stat(files.Disk(name).c_str(), &now), 0);
        // The same inode shows the bytes were written into the existing file, not into a new file
        // renamed over it, which the folder would forbid.
        EXPECT_EQ(now.st_ino, was.st_ino) << "written in place";
        EXPECT_EQ(now.st_uid, test::ScopedNobody::User);
        // Owner and mode survive, because the file itself was never replaced.
        EXPECT_EQ(now.st_mode & 07777, 0644u);
        EXPECT_EQ(SnapshotBut(name), before) << "nothing left beside it, nothing else written";
    }
}

} // namespace
} // namespace tarnwick
