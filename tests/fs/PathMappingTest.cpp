#include "common/PlatformError.h"
#include "fs/LocalFileSystem.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using test::TempTree;

struct MappingCase {
    const char* windows;      // what the program asks for
    const char* disk;         // where it must land, relative to the drive's folder
    const char* normalized;   // the path the service reports back
};

const std::string StandIn(BackslashStandIn);

TEST(PathMapping, WindowsPathsLandOnTheFileTheyName)
{
    TempTree tree;
    LocalFileSystem fs([&] { return tree.Drives(); });
    const std::string invalidUtf8 = "caf\xE9";
    const MappingCase cases[] = {
        {"C:", "", "C:\\"},
        {"C:\\", "", "C:\\"},
        {"c:\\Dir\\file.txt", "Dir/file.txt", "C:\\Dir\\file.txt"},
        {"C:\\A\\\\B", "A/B", "C:\\A\\B"},
        {"C:\\\\\\A\\", "A", "C:\\A"},
        {"C:\\A/B", "A/B", "C:\\A\\B"},
        {"C:\\A\\.\\B\\..\\C", "A/C", "C:\\A\\C"},
        {"C:\\..", "", "C:\\"},
        {"C:\\..\\..\\etc\\passwd", "etc/passwd", "C:\\etc\\passwd"},
        {"C:\\A\\..\\..\\..\\B", "B", "C:\\B"},
        {"C:Dir", "Dir", "C:\\Dir"},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.windows);
        const DiskLocation location = fs.Locate(c.windows);
        EXPECT_EQ(location.DiskPath, tree.Disk(c.disk));
        EXPECT_EQ(location.Windows.Text(), c.normalized);
    }

    // Names that are not plain: a stand-in maps to a backslash on disk, and
    // bytes that are not UTF-8 pass through unchanged.
    EXPECT_EQ(fs.Locate("C:\\a" + StandIn + "b").DiskPath, tree.Disk("a\\b"));
    EXPECT_EQ(fs.Locate("C:\\" + invalidUtf8 + "\\x").DiskPath, tree.Disk(invalidUtf8 + "/x"));

    // Launched programs get the same place, in the machine's own form.
    EXPECT_EQ(fs.LocalPath("c:\\Dir\\..\\a" + StandIn + "b"), tree.Disk("a\\b"));
}

TEST(PathMapping, MalformedPathsAndDrivesFail)
{
    TempTree tree;
    LocalFileSystem fs([&] { return tree.Drives(); });
    const struct {
        std::string path;
        int number;
    } cases[] = {
        {"", BadFileName},
        {"Dir\\file.txt", BadFileName},
        {"\\Dir", BadFileName},
        {"1:\\Dir", BadFileName},
        {std::string("C:\\a\0b", 6), BadFileName},
        {"Q:\\", PathNotFound},
        {"A:\\", DiskNotReady},
        {"a:\\file.txt", DiskNotReady},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            fs.Locate(c.path);
            ADD_FAILURE() << "no error";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.Number(), c.number);
            EXPECT_EQ(error.Description(), ErrorDescription(c.number));
        }
    }
}

TEST(PathMapping, DiskNamesRoundTripThroughWindowsNames)
{
    const std::string names[] = {"plain.txt", "a\\b", "\\", "caf\xE9", "\xFF\xFE", "tab\tname", "x:y"};
    for (const std::string& disk : names) {
        SCOPED_TRACE(disk);
        const auto windows = WindowsNameFromDisk(disk);
        ASSERT_TRUE(windows.has_value());
        EXPECT_EQ(windows->find('\\'), std::string::npos);
        EXPECT_EQ(DiskNameFromWindows(*windows), disk);
    }
    // A name that already holds the stand-in has no Windows name: it would map
    // back to a different file.
    EXPECT_FALSE(WindowsNameFromDisk("odd" + StandIn + "name").has_value());
}

TEST(PathMapping, ValidNames)
{
    for (const char* good : {"a", "a b", "...", ".hidden", "x.txt"})
        EXPECT_TRUE(IsValidName(good)) << good;
    for (const std::string& bad : {std::string(), std::string("."), std::string(".."), std::string("a\\b"),
                                  std::string("a/b"), std::string("a\0b", 3)})
        EXPECT_FALSE(IsValidName(bad)) << bad;
}

} // namespace
} // namespace tarnwick
