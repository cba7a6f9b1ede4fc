// The properties dialog over the real file system: what closing it writes is
// seen by other programs, and nothing but the file shown ever changes.
#include "common/DateText.h"
#include "fs/FaultSeam.h"
#include "fs/LocalFileSystem.h"
#include "properties/PropertiesF.h"
#include "tests/properties/DialogRun.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/TempTree.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace tarnwick {
namespace {

// Every entry below `root` (links not followed) with its kind, permissions,
// size, contents and extended attributes.
std::map<std::string, std::string> Snapshot(const std::string& root)
{
    // Keys are paths with the root cut off, so they start with "/", as in "/drive/plain.txt"; two
    // snapshots are equal only when every entry's mode, size, contents and extended attributes
    // match.
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        struct stat info {};
        // lstat describes a link itself rather than its target; an entry that can no longer be
        // read is skipped.
        if (lstat(path.c_str(), &info) != 0)
            continue;
        std::string description = std::to_string(info.st_mode) + " " + std::to_string(info.st_size);
        if (S_ISREG(info.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            // Contents are recorded for regular files only, so any change to a file's bytes shows.
            description += " [" + std::string(std::istreambuf_iterator<char>(in), {}) + "]";
        }
        char names[1024];
        // The names come back null-separated; on failure llistxattr returns -1 and the loop adds
        // nothing.
        const ssize_t length = llistxattr(path.c_str(), names, sizeof names);
        for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
            char value[256];
            // A value that cannot be read into the buffer is recorded as "?".
            const ssize_t size = lgetxattr(path.c_str(), names + at, value, sizeof value);
            description += std::string(" ") + (names + at) + "="
                + (size >= 0 ? std::string(value, static_cast<std::size_t>(size)) : "?");
        }
        entries[path.substr(root.size())] = description;
    }
    return entries;
}

// The user.DOSATTRIB value of `diskPath` as another program reads it, or
// nothing when the file has none.
std::optional<unsigned> DosAttribByGetfattr(const std::string& diskPath)
{
    // A separate process reads the stored value, so the check does not go through LocalFileSystem.
    QProcess getfattr;
    getfattr.start("getfattr", {"--only-values", "-n", "user.DOSATTRIB", "--", QString::fromStdString(diskPath)});
    // A tool that does not finish within 10 seconds, or that crashes, fails the test.
    if (!getfattr.waitForFinished(10000) || getfattr.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "getfattr did not run (package attr, installed by tools/setup)";
        return std::nullopt;
    }
    // A nonzero exit, as when the file has no such attribute, counts as nothing stored.
    if (getfattr.exitCode() != 0)
        return std::nullopt;
    const std::string value = getfattr.readAllStandardOutput().toStdString();
    // The value is read as hexadecimal text; std::stoul throws on text that is not a number.
    return static_cast<unsigned>(std::stoul(value, nullptr, 16));
}

class RealFilesTest : public ::testing::Test {
protected:
    // The dialog is a member: the application must come first.
    static void SetUpTestSuite() { test::EnsureQtApplication(); }

    // secret.txt lies outside the drive root, so it can only change through a link; drive C maps
    // onto the "drive" directory.
    void SetUp() override
    {
        tree.CreateFile("outside/secret.txt", "not on any drive");
        tree.CreateDir("drive");
        DriveEntry c;
        c.Letter = 'C';
        c.Root = tree.Disk("drive");
        c.Label = "System";
        drives = {c};
        fs.Drives(); // the service reads its drive table afresh
    }

    test::TempTree tree;
    DriveTable drives;
    // drives is declared before fs, whose function returns it each time the table is read.
    LocalFileSystem fs{[this] { return drives; }};
    test::ScriptedDesktop desktop;
    // The desktop comes before the dialog, which is built with it.
    PropertiesF dialog{desktop};
};

TEST_F(RealFilesTest, ClosingWritesOnlyWhatTheUserChangedToTheFileShown)
{
    struct Case {
        const char* what;
        const char* name;
        bool readOnly;     // the file starts read-only
        int clicks;        // the boxes the user toggles
        int shownBoxes;    // read-only 1, hidden 2, system 4, archive 32
        bool readOnlyAfter;
        bool hiddenAfter;  // as another program reads it
        std::optional<FaultPoint> fault; // where the system refuses, with EPERM
        int failure;       // the number the message gives, 0 for none
    };
    constexpr auto none = std::nullopt;
    // The dialog shows the ".profile" file as Hidden because of its name; unchecking Hidden fails
    // with InvalidCall and stores nothing. In the two refused cases the mode or stored flags stay
    // as they started.
    const Case cases[] = {
        {"read-only file, Read Only unchecked", "locked.txt", true, ReadOnly, ReadOnly, false, false, none, 0},
        {"plain file, Hidden checked", "plain.txt", false, Hidden, 0, false, true, none, 0},
        {"read-only file, Hidden and System checked", "locked.txt", true, Hidden | System, ReadOnly, true, true,
         none, 0},
        {"plain file, closed unchanged", "plain.txt", false, 0, 0, false, false, none, 0},
        {"read-only file, the permission change refused", "locked.txt", true, ReadOnly, ReadOnly, true, false,
         FaultPoint::ChangeMode, PermissionDenied},
        {"plain file, the flag store refuses", "plain.txt", false, Hidden, 0, false, false, FaultPoint::StoreFlags,
         PermissionDenied},
        {"a name starting with a dot stays hidden", ".profile", false, Hidden, Hidden, false, false, none,
         InvalidCall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        desktop.Messages.clear();
        const std::string disk = tree.CreateFile(std::string("drive/") + c.name, "contents");
        // Mode 0444 takes away every write bit and 0644 keeps the owner's; this is what shows as
        // Read Only.
        chmod(disk.c_str(), c.readOnly ? 0444 : 0644);
        // Starting with no stored flags means hidden and system come only from this case.
        removexattr(disk.c_str(), "user.DOSATTRIB");
        const auto before = Snapshot(tree.Root());

        // The hook answers EPERM only at the case's fault point; with no fault, comparing against
        // an empty optional never matches, so every operation goes through.
        ScopedFaultHook hook([&](FaultPoint point, std::string_view) { return point == c.fault ? EPERM : 0; });
        const std::pair<CheckBox*, int> boxes[] = {
            {&dialog.ROChk, ReadOnly}, {&dialog.HiddenChk, Hidden}, {&dialog.SystemChk, System}, {&dialog.ArchiveChk, Archive}};
        int shownBoxes = -1;
        std::string modified;
        // The boxes and the modified date are read inside the modal loop before any click, then
        // the listed boxes are toggled.
        ASSERT_TRUE(test::DisplayAndClose(dialog, fs.GetFile(std::string("C:\\") + c.name), [&] {
            shownBoxes = 0;
            for (const auto& [box, bit] : boxes)
                shownBoxes += box->Value() * bit;
            modified = dialog.Modifiedlbl.Caption();
            for (const auto& [box, bit] : boxes)
                if (c.clicks & bit)
                    box->SetValue(1 - box->Value());
        }));
        EXPECT_EQ(shownBoxes, c.shownBoxes);
        // The file is looked up afresh after close; the date shown must match what the service
        // reports.
        EXPECT_EQ(modified, GeneralDateText(fs.GetFile(std::string("C:\\") + c.name)->DateLastModified()));

        struct stat info {};
        ASSERT_EQ(stat(disk.c_str(), &info), 0);
        // Read Only after close is checked both as the owner write bit on disk and as the
        // attribute the service reports.
        EXPECT_EQ((info.st_mode & S_IWUSR) == 0, c.readOnlyAfter);
        EXPECT_EQ((fs.GetFile(std::string("C:\\") + c.name)->Attributes() & ReadOnly) != 0, c.readOnlyAfter);
        const std::optional<unsigned> stored = DosAttribByGetfattr(disk);
        // A file with no stored attribute counts as not hidden.
        EXPECT_EQ(stored && (*stored & Hidden) != 0, c.hiddenAfter);

        if (c.failure) {
            ASSERT_EQ(desktop.Messages.size(), 1u);
            const std::string& prompt = desktop.Messages[0].Prompt;
            const std::string prefix = "The file attributes could not be set. The reason for this is: ";
            const std::string suffix = " (" + std::to_string(c.failure) + ")";
            // The message starts with the fixed prefix, names the file by its drive path and ends
            // with the error number in parentheses.
            EXPECT_EQ(prompt.substr(0, prefix.size()), prefix) << prompt;
            EXPECT_NE(prompt.find(std::string("C:\\") + c.name), std::string::npos) << prompt;
            EXPECT_EQ(prompt.substr(prompt.size() - suffix.size()), suffix) << prompt;
            EXPECT_EQ(desktop.Messages[0].Title, "Tarnwick");
        } else {
            EXPECT_TRUE(desktop.Messages.empty());
        }

        // Nothing but the file shown changed, and that one only when the user
        // changed a box and the system let it.
        auto after = Snapshot(tree.Root());
        const std::string key = std::string("/drive/") + c.name;
        // No toggles, or a refused write, leave even the shown file's entry exactly as it was.
        if (c.clicks == 0 || c.failure) {
            EXPECT_EQ(after[key], before.at(key));
        }
        // Putting back the shown file's old entry lets the map comparison check that every other
        // entry, outside/secret.txt included, is untouched.
        after[key] = before.at(key);
        EXPECT_EQ(after, before);
        // Removed so that a later case with the same name starts from a new file.
        std::filesystem::remove(disk);
    }
}

// A link stands for another file: changing its attributes would change that
// file, wherever it lies, so the change is refused and nothing is touched.
TEST_F(RealFilesTest, ALinksAttributesAreNeverWrittenThroughToItsTarget)
{
    // One link points outside the drive by an absolute path, the other at a file beside it by a
    // relative one.
    tree.CreateLink("drive/link.txt", tree.Disk("outside/secret.txt"));
    tree.CreateFile("drive/inside.txt", "on the drive");
    tree.CreateLink("drive/inner-link.txt", "inside.txt");
    for (const char* name : {"link.txt", "inner-link.txt"}) {
        SCOPED_TRACE(name);
        desktop.Messages.clear();
        const auto before = Snapshot(tree.Root());
        std::string words;
        ASSERT_TRUE(test::DisplayAndClose(dialog, fs.GetFile(std::string("C:\\") + name), [&] {
            words = dialog.AttributeLbl.Caption();
            dialog.HiddenChk.SetValue(1);
            dialog.ROChk.SetValue(1);
        }));
        // The dialog describes a link as "Shortcut".
        EXPECT_EQ(words, "Shortcut");
        ASSERT_EQ(desktop.Messages.size(), 1u);
        const std::string& prompt = desktop.Messages[0].Prompt;
        // rfind with position 0 only matches at the start, so this is a starts-with test.
        EXPECT_EQ(prompt.rfind("The file attributes could not be set. The reason for this is: ", 0), 0u) << prompt;
        // Both refusals give error number 75.
        EXPECT_EQ(prompt.substr(prompt.size() - 5), " (75)") << prompt;
        // The link entries and their targets are all compared, since the snapshot describes links
        // without following them.
        EXPECT_EQ(Snapshot(tree.Root()), before);
    }
}

} // namespace
} // namespace tarnwick
