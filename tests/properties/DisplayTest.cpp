// The properties dialog over a file double: its controls, the attributes as
// boxes and words, size, type and dates, the write-back on close, and every
// failure with its message.
#include "common/DateText.h"
#include "properties/PropertiesF.h"
#include "tests/properties/DialogRun.h"
#include "tests/properties/FakeFile.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/WidgetEvents.h"

#include <QAccessible>
#include <QWidget>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using test::DisplayAndClose;
using test::FakeFile;
using namespace std::chrono_literals;

// What the dialog showed while it was up.
struct Shown {
    std::string Path, Words, Size, Type, Created, Modified, Accessed;
    int Boxes = 0; // read-only 1, hidden 2, system 4, archive 32
    // The dialog's KeptBits, the attribute bits that have no box; for attributes 129 this is 128.
    int Kept = 0;
    // Whether the dialog still holds a file; it is false again once the dialog has closed.
    bool FileHeld = false;
};

// One dialog serves every case of a loop, so each case also shows that closing puts it back to its
// first state.
class DisplayTest : public ::testing::Test {
protected:
    // The Qt application has to exist before the fixture builds any widget of the dialog.
    static void SetUpTestSuite() { test::EnsureQtApplication(); }

    Shown Capture() const
    {
        Shown seen;
        seen.Path = dialog.FilePath.Caption();
        seen.Words = dialog.AttributeLbl.Caption();
        seen.Size = dialog.Sizelbl.Caption();
        seen.Type = dialog.Typelbl.Caption();
        seen.Created = dialog.Createdlbl.Caption();
        seen.Modified = dialog.Modifiedlbl.Caption();
        seen.Accessed = dialog.Accessedlbl.Caption();
        // Each checked box adds its own attribute bit, so Boxes reads as the attribute value the
        // boxes show: Read Only and Archive checked give 1 + 32 = 33.
        seen.Boxes = dialog.ROChk.Value() * 1 + dialog.HiddenChk.Value() * 2 + dialog.SystemChk.Value() * 4
            + dialog.ArchiveChk.Value() * 32;
        seen.Kept = dialog.KeptBits;
        seen.FileHeld = dialog.PropFile != nullptr;
        return seen;
    }

    // Any bit other than the first three, Archive included, gives the Archive box.
    CheckBox& BoxFor(int bit)
    {
        switch (bit) {
        case ReadOnly: return dialog.ROChk;
        case Hidden: return dialog.HiddenChk;
        case System: return dialog.SystemChk;
        default: return dialog.ArchiveChk;
        }
    }

    // The dialog in the state it has before it is first shown.
    void ExpectInitialState()
    {
        // Checked after each Display returns, whether the dialog closed or never came up: the
        // captions are back to their design text and no file or kept bits remain.
        const Shown seen = Capture();
        EXPECT_EQ(seen.Path, "");
        EXPECT_EQ(seen.Words, "");
        EXPECT_EQ(seen.Boxes, 0);
        EXPECT_EQ(seen.Size, "Size");
        EXPECT_EQ(seen.Type, "Type");
        EXPECT_EQ(seen.Created, "Created");
        EXPECT_EQ(seen.Modified, "Modified");
        EXPECT_EQ(seen.Accessed, "Accessed");
        EXPECT_EQ(seen.Kept, 0);
        EXPECT_FALSE(seen.FileHeld);
        EXPECT_FALSE(dialog.Form.IsShown());
    }

    // Declared before the dialog, which is built with it; members are constructed in declaration
    // order.
    test::ScriptedDesktop desktop;
    PropertiesF dialog{desktop};
};

TEST_F(DisplayTest, ControlsStartWithTheirCaptionsAndPlaces)
{
    EXPECT_EQ(dialog.Form.Caption(), "Properties");
    EXPECT_EQ(dialog.Form.Border(), BorderStyle::FixedDialog);
    EXPECT_FALSE(dialog.Form.ShowInTaskbar());
    EXPECT_EQ(dialog.Form.Width(), 5415);
    EXPECT_EQ(dialog.Form.Height(), 2850);
    const auto flags = dialog.Form.Widget()->windowFlags();
    // A fixed dialog border leaves neither minimize nor maximize in the title bar.
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(dialog.Frame1.Caption(), "Attributes");
    EXPECT_EQ(dialog.Frame1.GetBounds(), (Bounds{60, 660, 5295, 1095}));

    struct ControlCase {
        const Control& control;
        std::string caption;
        Bounds bounds;
        bool inFrame;
    };
    const ControlCase controls[] = {
        {dialog.FilePath, dialog.FilePath.Caption(), {60, 60, 5355, 555}, false},
        {dialog.ROChk, dialog.ROChk.Caption(), {180, 300, 1695, 255}, true},
        {dialog.HiddenChk, dialog.HiddenChk.Caption(), {1740, 300, 1635, 255}, true},
        {dialog.SystemChk, dialog.SystemChk.Caption(), {3000, 300, 1695, 255}, true},
        {dialog.ArchiveChk, dialog.ArchiveChk.Caption(), {4140, 300, 975, 255}, true},
        {dialog.AttributeLbl, dialog.AttributeLbl.Caption(), {120, 720, 4935, 255}, true},
        {dialog.Sizelbl, dialog.Sizelbl.Caption(), {60, 1800, 1875, 255}, false},
        {dialog.Typelbl, dialog.Typelbl.Caption(), {60, 2160, 1875, 615}, false},
        {dialog.Label1, dialog.Label1.Caption(), {2040, 1800, 1095, 255}, false},
        {dialog.Label2, dialog.Label2.Caption(), {2040, 2160, 1095, 255}, false},
        {dialog.Label3, dialog.Label3.Caption(), {2040, 2520, 1095, 255}, false},
        {dialog.Createdlbl, dialog.Createdlbl.Caption(), {3180, 1800, 2115, 255}, false},
        {dialog.Modifiedlbl, dialog.Modifiedlbl.Caption(), {3180, 2160, 2115, 255}, false},
        {dialog.Accessedlbl, dialog.Accessedlbl.Caption(), {3180, 2520, 2115, 255}, false},
    };
    // captions[i] goes with controls[i]; each.caption was read from the control itself, so a
    // mismatch means that control starts with the wrong caption.
    const char* captions[] = {"", "Read Only", "Hidden", "System", "Archive", "",
                              "Size", "Type", "Date Created:", "Last Modified:", "Last Accessed:",
                              "Created", "Modified", "Accessed"};
    for (std::size_t i = 0; i < std::size(controls); ++i) {
        const ControlCase& each = controls[i];
        SCOPED_TRACE(captions[i]);
        EXPECT_EQ(each.caption, captions[i]);
        EXPECT_EQ(each.control.GetBounds(), each.bounds);
        // The four boxes and the attribute words belong to Frame1, every other control directly to
        // the form.
        EXPECT_EQ(each.control.Widget()->parentWidget(), each.inFrame ? dialog.Frame1.Widget() : dialog.Form.Widget());
        // A control with an empty caption has no name to expose, so only captioned controls are
        // checked for their accessible name.
        if (!each.caption.empty()) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(each.control.Widget());
            ASSERT_NE(accessible, nullptr);
            EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), each.caption);
        }
    }
    ExpectInitialState();
}

// Attribute values as boxes, words and kept bits, what the user changes, and
// what closing then writes.
TEST_F(DisplayTest, AttributesShowAsBoxesAndWordsAndOnlyTheUsersChangesAreWritten)
{
    struct Case {
        const char* what;
        int attributes;
        int boxes;
        const char* words;
        int kept;
        std::vector<int> clicks; // boxes the user toggles, by their bit, in order
        std::vector<int> writes;
    };
    // Worked values: 35 is 32 + 2 + 1, all settable, so the boxes show 35 with no words and
    // nothing kept. 220 is 128 + 64 + 16 + 8 + 4, so only System shows and 216 is kept and given
    // as words. A write is the kept bits plus the checked boxes: 8 with Hidden and Archive checked
    // writes 8 + 2 + 32 = 42, and 0x4101 with System checked writes 0x4105. No toggle, or one
    // undone, writes nothing.
    const Case cases[] = {
        {"hidden, read-only, archive; closed unchanged", 35, 35, "", 0, {}, {}},
        {"compressed read-only; Read Only unchecked", 129, 1, "Compressed", 128, {ReadOnly}, {128}},
        {"every word; closed unchanged", 220, 4, "Compressed, Shortcut, Directory, Volume", 216, {}, {}},
        {"shortcut volume; closed unchanged", 72, 0, "Shortcut, Volume", 72, {}, {}},
        {"volume; Hidden and Archive checked", 8, 0, "Volume", 8, {Hidden, Archive}, {42}},
        {"directory; System checked", 16, 0, "Directory", 16, {System}, {20}},
        {"nothing set; all four checked", 0, 0, "", 0, {ReadOnly, Hidden, System, Archive}, {39}},
        {"a box checked and unchecked again", 32, 32, "", 0, {ReadOnly, ReadOnly}, {}},
        {"a bit above 255; closed unchanged", 0x2000 | Hidden, 2, "", 0x2000, {}, {}},
        {"bits above 255 kept; System checked", 0x0100 | 0x4000 | ReadOnly, 1, "", 0x4100, {System}, {0x4105}},
        {"bit 15 (a negative value); Archive unchecked", -32768 + 32, 32, "", -32768, {Archive}, {-32768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The desktop and dialog outlive each iteration, so messages from an earlier case are
        // dropped first.
        desktop.Messages.clear();
        auto file = std::make_shared<FakeFile>();
        file->Attrs = c.attributes;
        Shown seen;
        // The capture and the clicks run inside the dialog's modal loop; by the time
        // DisplayAndClose returns, the close handler has already written back.
        const bool shown = DisplayAndClose(dialog, file, [&] {
            seen = Capture();
            // Each click flips the box from its current value, so a bit listed twice leaves the
            // box as it was.
            for (int bit : c.clicks)
                BoxFor(bit).SetValue(1 - BoxFor(bit).Value());
        });
        ASSERT_TRUE(shown);
        EXPECT_EQ(seen.Path, "C:\\Docs\\report.txt");
        EXPECT_EQ(seen.Boxes, c.boxes);
        EXPECT_EQ(seen.Words, c.words);
        EXPECT_EQ(seen.Kept, c.kept);
        EXPECT_EQ(seen.Size, "Size: 1536 Bytes");
        EXPECT_EQ(seen.Type, "Type: Text Document");
        EXPECT_TRUE(seen.FileHeld);
        // Writes only collects successful calls, so an empty list here means SetAttributes was not
        // called at all.
        EXPECT_EQ(file->Writes, c.writes);
        EXPECT_TRUE(desktop.Messages.empty());
        ExpectInitialState();
    }
}

TEST_F(DisplayTest, TheNextFileStartsFromNothing)
{
    auto compressed = std::make_shared<FakeFile>();
    // 128 + 16 + 1 + 4 = 149: the first file keeps 144 and shows boxes 5.
    compressed->Attrs = Compressed | Directory | ReadOnly | System;
    auto plain = std::make_shared<FakeFile>();
    plain->FilePath = "C:\\Docs\\plain.txt";
    plain->Bytes = 0;
    plain->TypeName = "";
    Shown first, second;
    ASSERT_TRUE(DisplayAndClose(dialog, compressed, [&] { first = Capture(); }));
    ASSERT_TRUE(DisplayAndClose(dialog, plain, [&] {
        second = Capture();
        dialog.HiddenChk.SetValue(1);
    }));
    EXPECT_EQ(first.Kept, 144);
    EXPECT_EQ(first.Boxes, 5);
    EXPECT_EQ(second.Kept, 0);
    EXPECT_EQ(second.Boxes, 0) << "the boxes start unchecked";
    EXPECT_EQ(second.Words, "");
    EXPECT_EQ(second.Path, "C:\\Docs\\plain.txt");
    // A zero size and an empty type name still keep their "Size: " and "Type: " prefixes.
    EXPECT_EQ(second.Size, "Size: 0 Bytes");
    EXPECT_EQ(second.Type, "Type: ");
    EXPECT_TRUE(compressed->Writes.empty());
    // A write of Hidden alone, 2, shows that the first file's 144 kept bits did not reach the
    // second file's write.
    EXPECT_EQ(plain->Writes, std::vector<int>{Hidden}) << "nothing of the first file is carried over";
}

TEST_F(DisplayTest, EachDateIsShownOrQuestionMarkedOnItsOwn)
{
    const DateTime created = DateTime(1073826300s);  // 11 January 2004
    const DateTime modified = DateTime(1700000000s); // 14 November 2023
    const DateTime accessed = DateTime(1765500000s); // 12 December 2025
    struct Case {
        const char* what;
        bool created, modified, accessed;
    };
    const Case cases[] = {
        {"creation date unreadable", false, true, true},
        {"modification date unreadable", true, false, true},
        {"none readable", false, false, false},
        {"all readable", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = std::make_shared<FakeFile>();
        // An unset date makes FakeFile throw 75 for that date only; the dialog shows "?" in that
        // label and still opens with no message.
        if (c.created)
            file->Created = created;
        if (c.modified)
            file->Modified = modified;
        if (c.accessed)
            file->Accessed = accessed;
        Shown seen;
        ASSERT_TRUE(DisplayAndClose(dialog, file, [&] { seen = Capture(); }));
        EXPECT_EQ(seen.Created, c.created ? GeneralDateText(created) : "?");
        EXPECT_EQ(seen.Modified, c.modified ? GeneralDateText(modified) : "?");
        EXPECT_EQ(seen.Accessed, c.accessed ? GeneralDateText(accessed) : "?");
        // The created and modified texts differ, so a date put in the wrong label would be caught.
        EXPECT_NE(GeneralDateText(created), GeneralDateText(modified));
        EXPECT_TRUE(desktop.Messages.empty());
    }
}

TEST_F(DisplayTest, AFileThatCannotBeReadShowsItsMessageAndNoDialog)
{
    struct Case {
        const char* what;
        void (*spoil)(FakeFile&);
        const char* reason;
    };
    // 40000 and -40000 lie outside -32768 to 32767, the signed 16-bit range, and fail as Overflow
    // (6), while -32768 itself is accepted in the attributes test. Each failure is reported before
    // any dialog is shown.
    const Case cases[] = {
        {"gone before its path is read", [](FakeFile& f) { f.PathFailure = FileNotFound; }, "File not found (53)"},
        {"attributes unreadable", [](FakeFile& f) { f.ReadFailure = PermissionDenied; }, "Permission denied (70)"},
        {"attributes beyond 16 bits", [](FakeFile& f) { f.Attrs = 40000; }, "Overflow (6)"},
        {"attributes below 16 bits", [](FakeFile& f) { f.Attrs = -40000; }, "Overflow (6)"},
        {"size unreadable", [](FakeFile& f) { f.SizeFailure = DiskNotReady; }, "Disk not ready (71)"},
        {"type unreadable", [](FakeFile& f) { f.TypeFailure = PathFileAccessError; }, "Path/File access error (75)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        desktop.Messages.clear();
        auto file = std::make_shared<FakeFile>();
        file->Attrs = ReadOnly | Archive;
        c.spoil(*file);
        // False means the dialog never came up and the queued callback did nothing.
        EXPECT_FALSE(DisplayAndClose(dialog, file));
        ASSERT_EQ(desktop.Messages.size(), 1u);
        EXPECT_EQ(desktop.Messages[0].Prompt,
                  std::string("The file attributes could not be read. The reason is: ") + c.reason);
        EXPECT_EQ(desktop.Messages[0].Buttons, MsgButtons::OkOnly);
        EXPECT_EQ(desktop.Messages[0].Title, "Tarnwick");
        // A file that could not be read is never written.
        EXPECT_EQ(file->WriteCalls, 0);
        ExpectInitialState();
    }
}

TEST_F(DisplayTest, AFailedWriteBackShowsItsMessageAndLeavesTheFileAsItWas)
{
    auto file = std::make_shared<FakeFile>();
    file->Attrs = Compressed | ReadOnly;
    // FakeFile counts this write, then throws before touching Attrs or Writes.
    file->WriteFailure = PermissionDenied;
    ASSERT_TRUE(DisplayAndClose(dialog, file, [&] { dialog.ROChk.SetValue(0); }));
    ASSERT_EQ(desktop.Messages.size(), 1u);
    EXPECT_EQ(desktop.Messages[0].Prompt,
              "The file attributes could not be set. The reason for this is: Permission denied (70)");
    EXPECT_EQ(desktop.Messages[0].Buttons, MsgButtons::OkOnly);
    EXPECT_EQ(desktop.Messages[0].Title, "Tarnwick");
    EXPECT_EQ(file->WriteCalls, 1);
    // Still 129, since the refused write changed nothing.
    EXPECT_EQ(file->Attrs, Compressed | ReadOnly);
    ExpectInitialState();

    // The dialog is whole again for the next file.
    file->WriteFailure = 0;
    // Messages are not cleared, so a count still at one after this close means no new message.
    ASSERT_TRUE(DisplayAndClose(dialog, file, [&] { dialog.ROChk.SetValue(0); }));
    // Unchecking Read Only on 129 writes 128: the kept compressed bit goes into the value written.
    EXPECT_EQ(file->Writes, std::vector<int>{Compressed});
    EXPECT_EQ(desktop.Messages.size(), 1u);
}

// Another program may change the file while the dialog is open: only the
// boxes the user changed are applied, onto the attributes as they now stand.
TEST_F(DisplayTest, ChangesMadeElsewhereWhileOpenAreKept)
{
    struct Case {
        const char* what;
        int elsewhere;        // the file's attributes once the dialog is up
        std::vector<int> clicks;
        std::vector<int> writes;
        int after;
    };
    // The write is worked out at close from the attributes read again then, with only the toggled
    // boxes applied: 3 with Read Only cleared writes 2; 0 with Read Only cleared is already right,
    // so nothing is written; 33 with System set writes 37.
    const Case cases[] = {
        {"hidden elsewhere, nothing changed here", ReadOnly | Hidden, {}, {}, ReadOnly | Hidden},
        {"hidden elsewhere, Read Only unchecked here", ReadOnly | Hidden, {ReadOnly}, {Hidden}, Hidden},
        {"unlocked elsewhere, Read Only unchecked here too", 0, {ReadOnly}, {}, 0},
        {"archived elsewhere, System checked here", ReadOnly | Archive, {System}, {ReadOnly | System | Archive},
         ReadOnly | System | Archive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = std::make_shared<FakeFile>();
        file->Attrs = ReadOnly;
        ASSERT_TRUE(DisplayAndClose(dialog, file, [&] {
            // Setting Attrs here stands for another program changing the file after the dialog
            // first read it.
            file->Attrs = c.elsewhere;
            for (int bit : c.clicks)
                BoxFor(bit).SetValue(1 - BoxFor(bit).Value());
        }));
        EXPECT_EQ(file->Writes, c.writes);
        EXPECT_EQ(file->Attrs, c.after);
    }
    EXPECT_TRUE(desktop.Messages.empty());
}

TEST_F(DisplayTest, AFileGoneWhileOpenFailsItsWriteBackWithTheMessage)
{
    auto file = std::make_shared<FakeFile>();
    file->Attrs = Hidden;
    ASSERT_TRUE(DisplayAndClose(dialog, file, [&] {
        // The read at close now fails, so the change is reported with the could-not-be-set message
        // and SetAttributes is never called.
        file->ReadFailure = FileNotFound;
        dialog.HiddenChk.SetValue(0);
    }));
    ASSERT_EQ(desktop.Messages.size(), 1u);
    EXPECT_EQ(desktop.Messages[0].Prompt,
              "The file attributes could not be set. The reason for this is: File not found (53)");
    EXPECT_EQ(file->WriteCalls, 0);
}

TEST_F(DisplayTest, RealClicksOnTheBoxesAndTheWindowsCloseWriteBack)
{
    auto file = std::make_shared<FakeFile>();
    // 128 + 2 + 1: clicking Read Only clears 1 and clicking Archive adds 32, so closing writes 128
    // + 2 + 32 = 162.
    file->Attrs = Compressed | Hidden | ReadOnly;
    int seenRO = -1;
    ASSERT_TRUE(DisplayAndClose(dialog, file, [&] {
        for (CheckBox* box : {&dialog.ROChk, &dialog.ArchiveChk}) {
            QWidget* widget = box->Widget();
            // The clicks go through Qt mouse events, so each box changes the way it would under a
            // user's click.
            test::Click(widget, widget->rect().center());
        }
        seenRO = dialog.ROChk.Value();
        // The title bar's close button, as the desktop delivers it.
        dialog.Form.Widget()->close();
    }));
    EXPECT_EQ(seenRO, 0);
    EXPECT_EQ(file->Writes, std::vector<int>{Compressed | Hidden | Archive});
}

TEST_F(DisplayTest, ASecondDisplayWhileOpenLeavesTheFileShown)
{
    auto first = std::make_shared<FakeFile>();
    first->Attrs = ReadOnly;
    auto second = std::make_shared<FakeFile>();
    second->FilePath = "C:\\Docs\\other.txt";
    std::string path;
    ASSERT_TRUE(DisplayAndClose(dialog, first, [&] {
        dialog.ROChk.SetValue(0);
        // A Display call while the dialog is up leaves it on the first file: the caption keeps the
        // first path and the second file is never written.
        dialog.Display(second);
        path = dialog.FilePath.Caption();
    }));
    EXPECT_EQ(path, "C:\\Docs\\report.txt");
    // Read Only unchecked on attributes 1 writes 0 to the first file.
    EXPECT_EQ(first->Writes, std::vector<int>{0});
    EXPECT_EQ(second->WriteCalls, 0);
}

TEST_F(DisplayTest, NoFileShowsNothing)
{
    // A null file returns at once, with no dialog, no message and the dialog's state untouched.
    EXPECT_FALSE(DisplayAndClose(dialog, nullptr));
    EXPECT_TRUE(desktop.Messages.empty());
    ExpectInitialState();
}

} // namespace
} // namespace tarnwick
