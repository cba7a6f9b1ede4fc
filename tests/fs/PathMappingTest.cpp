#include "common/PlatformError.h"
#include "fs/FaultSeam.h"
#include "fs/LocalFileSystem.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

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

// Paths of every shape a caller could hand over: runs of random bytes
// (never a NUL, which no path may hold), "..", ".", both separators doubled
// or not, stand-ins and names too long for any volume.
std::vector<std::string> FuzzedPathsBelow(char drive, unsigned seed, int count)
{
    std::mt19937 random(seed);
    const auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    const std::string pieces[] = {"..", ".", "\\", "/", "\\\\", "//", "...", " ", StandIn, "..\\..", "../.."};
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        std::string path{drive, ':'};
        const unsigned parts = below(12);
        for (unsigned part = 0; part < parts; ++part) {
            switch (below(4)) {
            case 0:
                path += pieces[below(std::size(pieces))];
                break;
            case 1:
                for (unsigned length = 1 + below(8); length > 0; --length)
                    path += static_cast<char>(1 + below(255));
                break;
            case 2:
                path += std::string(1 + below(600), static_cast<char>('a' + below(26)));
                break;
            default:
                path += below(2) ? '\\' : '/';
                break;
            }
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

// The machine path of a Windows path is a mapping of names: it never looks
// at a drive (one that stopped answering would hold the caller), and it
// never leads outside the drive's folder. A drive the table lists without a
// volume (no root at all, or the mount point of a volume not mounted, which
// is a folder of another drive) has no machine path: 71, whatever the path.
TEST(PathMapping, MachinePathsStayOnTheirDrive)
{
    TempTree tree;
    tree.CreateDir("drive");
    tree.CreateDir("mnt/stick");
    DriveTable drives = tree.Drives(); // A: listed, without a root
    for (DriveEntry& drive : drives)
        if (drive.Letter == 'C')
            drive.Root = tree.Disk("drive");
    DriveEntry unmounted;
    unmounted.Letter = 'D';
    unmounted.Root = tree.Disk("mnt/stick");
    unmounted.Mounted = false;
    drives.push_back(unmounted);
    LocalFileSystem fs([&] { return drives; });
    fs.Drives();

    int looks = 0;
    const ScopedFaultHook hook([&](FaultPoint point, std::string_view) {
        looks += point == FaultPoint::Look;
        return 0;
    });
    for (const char drive : {'A', 'D'}) {
        for (const std::string& path : FuzzedPathsBelow(drive, 7, 2000)) {
            try {
                const std::string machine = fs.LocalPath(path);
                ADD_FAILURE() << "mapped on a drive without a volume: " << path << " -> " << machine;
            } catch (const PlatformError& error) {
                EXPECT_EQ(error.Number(), DiskNotReady) << path;
            }
        }
    }
    const std::string root = tree.Disk("drive");
    for (const std::string& path : FuzzedPathsBelow('C', 11, 4000)) {
        const std::string machine = fs.LocalPath(path);
        ASSERT_EQ(machine.compare(0, root.size(), root), 0) << path << " -> " << machine;
        // Below the root name by name: no name that climbs, none empty.
        const std::string rest = machine.substr(root.size());
        if (rest.empty())
            continue;
        ASSERT_TRUE(rest.front() == '/' && rest.back() != '/') << path << " -> " << machine;
        std::istringstream names(rest.substr(1));
        for (std::string name; std::getline(names, name, '/');)
            ASSERT_TRUE(!name.empty() && name != "." && name != "..") << path << " -> " << machine;
    }
    EXPECT_EQ(looks, 0) << "a machine path looked at a drive";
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
