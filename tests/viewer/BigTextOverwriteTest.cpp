// Saving a text shown from a map when the file under the map changes: a save
// the file takes in place (its owner cannot go to a new file) is read anew,
// so the next save starts from the file's new bytes; and "Save over it
// anyway?" writes the lines not edited as they were read, or nothing when
// another program wrote over them in place; a part of the map that could not
// be read, though the file was not cut short, refuses the save.
#include "tests/viewer/BigTextFixture.h"

#include "fs/FaultSeam.h"
#include "tests/support/WidgetEvents.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

class BigTextOverwriteTest : public test::BigTextFixture {};

TEST_F(BigTextOverwriteTest, TwoSavesInARowOfAFileWrittenInPlaceEachWriteTheTextShown)
{
    // A user saving another user's file they may write: the new file
    // cannot take the owner, so the content goes over the file in place.
    const ScopedFaultHook cannotTakeOwner(
        [](FaultPoint point, std::string_view) { return point == FaultPoint::ChangeOwner ? EPERM : 0; });
    std::string head;
    for (int i = 0; i < 3000; ++i)
        head += "line " + std::to_string(i) + "\n";
    const std::vector<Piece> original = {{0, head}, {Mapped, "middle\n"}, {4096, "last line"}};
    WritePieces(files.Disk("shared.txt"), original);
    files.CreateFile("beside.txt", "beside\n");
    struct stat before {};
    ASSERT_EQ(stat(files.Disk("shared.txt").c_str(), &before), 0);
    const auto around = SnapshotBut("shared.txt");
    const auto viewer = OpenEditable("shared.txt");
    ASSERT_FALSE(viewer->Text.Locked());

    // The first save: two lines removed near the start, so every later line
    // moves in the file.
    viewer->Text.Replace({1, 0}, {3, 0}, "");
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    EXPECT_TRUE(desktop.Messages.empty()) << desktop.Messages.front().Prompt;
    std::vector<Piece> saved = original;
    saved[0].Bytes.erase(7, 14); // "line 1\nline 2\n"
    ASSERT_EQ(Differs(files.Disk("shared.txt"), saved), "");
    struct stat after {};
    ASSERT_EQ(stat(files.Disk("shared.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
    // What is shown is read from the file as it is now.
    EXPECT_FALSE(viewer->HasUnsavedEdits());
    ASSERT_EQ(viewer->Text.LineCount(), 3000u);
    EXPECT_EQ(viewer->Text.Line(1), "line 3");
    EXPECT_EQ(viewer->Text.Line(2997), "line 2999");
    EXPECT_TRUE(viewer->Text.Line(2998).ends_with("middle"));
    EXPECT_TRUE(viewer->Text.Line(2999).ends_with("last line"));

    // The second save: one character added at the end; every other byte as it was.
    viewer->Text.SetCaret({2999, viewer->Text.Store().ColumnCount(2999)});
    Type(viewer->Text.Widget(), "!");
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    EXPECT_TRUE(desktop.Messages.empty()) << desktop.Messages.front().Prompt;
    saved[2].Bytes = "last line!";
    EXPECT_EQ(Differs(files.Disk("shared.txt"), saved), "");
    EXPECT_TRUE(viewer->Text.Line(2999).ends_with("last line!"));
    EXPECT_FALSE(viewer->HasUnsavedEdits());
    EXPECT_EQ(SnapshotBut("shared.txt"), around);
}

TEST_F(BigTextOverwriteTest, YesToTheChangeQuestionWritesTheLinesAsReadOrRefusesWhenTheyChangedUnderTheMap)
{
    const std::vector<Piece> original = {{0, "first\nsecond\n"}, {Mapped, "middle line\n"}, {4096, "last\n"}};
    // What another program does while the text is shown.
    const auto writeOver = [](const std::string& path, std::uint64_t at, const std::string& bytes) {
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(at));
        file << bytes;
    };
    const std::uint64_t middleAt = 13 + Mapped;
    const struct {
        const char* name;
        std::function<void(const std::string& path)> change;
        bool written;               // the save writes the text shown
        std::vector<Piece> refused; // the file as the other program left it, when not written
    } cases[] = {
        {"a line not edited written over in place, the size kept",
         [&](const std::string& path) { writeOver(path, middleAt, "MIDDLE"); }, false,
         {{0, "first\nsecond\n"}, {Mapped, "MIDDLE line\n"}, {4096, "last\n"}}},
        {"replaced by a new file of other bytes",
         [&](const std::string& path) {
             WritePieces(path + ".new", {{0, "other\nbytes\n"}, {Mapped, "other line!\n"}, {4096, "last\n"}});
             std::rename((path + ".new").c_str(), path.c_str());
         },
         true, {}},
        {"lines added at its end", [&](const std::string& path) { std::ofstream(path, std::ios::app) << "more\n"; },
         true, {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const std::string name = "c" + std::to_string(&each - cases) + ".txt";
        WritePieces(files.Disk(name), original);
        const auto viewer = OpenEditable(name);
        viewer->Text.SetCaret({0, 5});
        Type(viewer->Text.Widget(), "!");
        each.change(files.Disk(name));
        const auto before = Snapshot();
        desktop.MsgAnswers = {MsgResult::Yes};
        viewer->SaveBut_Click();
        test::FinishJobs(*viewer);
        ASSERT_GE(desktop.Messages.size(), 1u);
        EXPECT_EQ(desktop.Messages[0].Buttons, MsgButtons::YesNo);
        if (each.written) {
            EXPECT_EQ(desktop.Messages.size(), 1u) << desktop.Messages.back().Prompt;
            std::vector<Piece> saved = original;
            saved[0].Bytes = "first!\nsecond\n";
            EXPECT_EQ(Differs(files.Disk(name), saved), "");
            EXPECT_FALSE(viewer->HasUnsavedEdits());
        } else {
            // Refused with a message; the file as the other program left it, the edit kept.
            ASSERT_EQ(desktop.Messages.size(), 2u);
            EXPECT_EQ(desktop.Messages[1].Buttons, MsgButtons::OkOnly);
            EXPECT_NE(desktop.Messages[1].Prompt.find("open the file again"), std::string::npos)
                << desktop.Messages[1].Prompt;
            EXPECT_EQ(Snapshot(), before);
            EXPECT_EQ(Differs(files.Disk(name), each.refused), "");
            EXPECT_TRUE(viewer->HasUnsavedEdits());
            EXPECT_FALSE(viewer->Text.Locked());
            EXPECT_EQ(viewer->Text.Line(0), "first!");
        }
        desktop.Messages.clear();
    }
}

TEST_F(BigTextOverwriteTest, APartOfTheMapThatCouldNotBeReadRefusesTheSaveThoughTheSizeIsAsItWas)
{
    const std::vector<Piece> original = {{0, "first\nsecond\n"}, {Mapped / 2, "middle\n"}, {Mapped / 2, "end\n"}};
    WritePieces(files.Disk("faulty.log"), original);
    const std::uint64_t size = test::SizeOf(original);
    const auto viewer = OpenEditable("faulty.log");
    ASSERT_EQ(viewer->Text.LineCount(), 5u);
    viewer->Text.Replace({0, 5}, {0, 5}, "!");
    // Reading the end of the map fails while the file is short; by the save
    // its size is back, so the failure was no file cut short: its pages
    // read as zeros that are not the file's.
    ASSERT_EQ(truncate(files.Disk("faulty.log").c_str(), 4096), 0);
    EXPECT_EQ(viewer->Text.Line(3).find_first_not_of('\0'), std::string_view::npos);
    ASSERT_EQ(truncate(files.Disk("faulty.log").c_str(), static_cast<off_t>(size)), 0);
    const auto before = Snapshot();
    desktop.MsgAnswers = {MsgResult::Yes};
    viewer->SaveBut_Click();
    test::FinishJobs(*viewer);
    ASSERT_EQ(desktop.Messages.size(), 2u);
    EXPECT_EQ(desktop.Messages[1].Buttons, MsgButtons::OkOnly);
    EXPECT_NE(desktop.Messages[1].Prompt.find("could not be read"), std::string::npos) << desktop.Messages[1].Prompt;
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(viewer->HasUnsavedEdits());
    EXPECT_FALSE(viewer->Text.Locked());
}

} // namespace
} // namespace tarnwick
