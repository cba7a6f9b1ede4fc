/*
 * Tests LocalFileSystem's drives, its folder and file listings and the failures it reports. Each
 * filesystem is built from a function that returns a DriveTable, usually the two drives of a
 * TempTree, A not ready and C ready. The filesystem calls that function again on each listing, so
 * a table changed later is seen. Failures are PlatformError exceptions, and ErrorNumberOf turns
 * them into their numbers so that each expectation fits on one line.
 */
#include "common/PlatformError.h"
#include "fs/LocalFileSystem.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace tarnwick {
namespace {

using test::TempTree;

// Names map to sizes in a std::map, so the result compares equal whatever order the listing
// returned.
std::map<std::string, std::uint64_t> FilesOf(const Folder& folder)
{
    std::map<std::string, std::uint64_t> files;
    for (const auto& file : folder.Files())
        files[file->Name()] = file->Size();
    return files;
}

// A set, so the comparison does not depend on the order SubFolders returns.
std::set<std::string> SubFolderPaths(const Folder& folder)
{
    std::set<std::string> paths;
    for (const auto& sub : folder.SubFolders())
        paths.insert(sub->Path());
    return paths;
}

// Returns 0 when the action does not throw, so a missing failure shows up as 0 against the
// expected number; exceptions other than PlatformError are not caught here.
int ErrorNumberOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const PlatformError& error) {
        return error.Number();
    }
    return 0;
}

TEST(Drives, ReadyAndNotReadyDrivesInLetterOrder)
{
    TempTree tree;
    DriveTable table = tree.Drives();
    DriveEntry gone;
    gone.Letter = 'E';
    gone.Root = tree.Disk("unplugged"); // no such folder: the medium is gone
    table.push_back(gone);
    // Reversed, the table lists E, C, A; the checks below expect A, C, E, so Drives() must sort by
    // letter rather than keep the table's order.
    std::reverse(table.begin(), table.end());
    LocalFileSystem fs([&] { return table; });

    const auto drives = fs.Drives();
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0]->DriveLetter(), "A");
    EXPECT_FALSE(drives[0]->IsReady());
    // A drive that is not ready is still listed, but asking it for its volume name throws
    // DiskNotReady.
    EXPECT_EQ(ErrorNumberOf([&] { drives[0]->VolumeName(); }), DiskNotReady);
    EXPECT_EQ(drives[1]->DriveLetter(), "C");
    EXPECT_TRUE(drives[1]->IsReady());
    EXPECT_EQ(drives[1]->VolumeName(), "System");
    EXPECT_FALSE(drives[2]->IsReady());

    // GetDrive takes a lower-case letter or a whole path and keeps only its drive letter.
    EXPECT_EQ(fs.GetDrive("c")->DriveLetter(), "C");
    EXPECT_EQ(fs.GetDrive("C:\\Dir")->DriveLetter(), "C");
    // A letter missing from the table fails with PathNotFound; a folder on a listed drive that is
    // not ready fails with DiskNotReady instead.
    EXPECT_EQ(ErrorNumberOf([&] { fs.GetDrive("Q"); }), PathNotFound);
    EXPECT_EQ(ErrorNumberOf([&] { fs.GetFolder("A:\\"); }), DiskNotReady);
}

TEST(Drives, TheDriveTableIsReadAgainOnEachListing)
{
    TempTree tree;
    DriveTable table = tree.Drives();
    // The function captures the table by reference, so the push_back below reaches the next
    // Drives() call.
    LocalFileSystem fs([&] { return table; });
    EXPECT_EQ(fs.Drives().size(), 2u);
    DriveEntry stick;
    stick.Letter = 'D';
    stick.Root = tree.CreateDir("stick");
    table.push_back(stick);
    EXPECT_EQ(fs.Drives().size(), 3u);
    EXPECT_TRUE(fs.FolderExists("D:\\"));
}

TEST(Drives, MachineVolumesBecomeLettersInMountPointOrder)
{
    TempTree tree;
    const std::string fstab = tree.CreateFile("fstab",
        "# comment\n"
        "UUID=1 / ext4 defaults 0 1\n"
        "/dev/sr0 /media/cdrom0 udf,iso9660 user,noauto 0 0\n"
        "/dev/sdb1 /mnt/backup/ ext4 noauto 0 0\n"
        "/dev/sdc1 /media/usb ext4 noauto 0 0\n"
        "tmpfs /tmp tmpfs defaults 0 0\n");
    // Only three places come back: the comment, the root entry and the tmpfs entry give none, and
    // "/mnt/backup/" loses its trailing slash.
    const std::vector<std::string> places = FstabPlaces(fstab);
    EXPECT_EQ(places, (std::vector<std::string>{"/media/cdrom0", "/mnt/backup", "/media/usb"}));

    const std::vector<MountedVolume> mounted = {
        {"/", "root", true},
        {"/run/media/ann/CAMERA", "CAMERA", true},
        {"/media/usb", "STICK", true},
        {"/home", "home", true},
        {"/mnt", "bare mnt is no drive", true},
    };
    // C is always "/" and takes the label passed in. The other places get D onward in string order
    // of their mount points: /media/cdrom0, /media/usb, /mnt/backup, /run/media/.... /home and
    // /mnt are mounted but get no letter.
    const DriveTable drives = DrivesFromVolumes("System", mounted, places);
    const struct {
        char letter;
        const char* root;
        bool mounted;
        const char* label;
    } expected[] = {
        {'C', "/", true, "System"},
        {'D', "/media/cdrom0", false, ""},   // named in fstab, no disc: not ready
        {'E', "/media/usb", true, "STICK"},  // mounted and named in fstab: once
        {'F', "/mnt/backup", false, ""},
        {'G', "/run/media/ann/CAMERA", true, "CAMERA"},
    };
    ASSERT_EQ(drives.size(), std::size(expected));
    for (std::size_t i = 0; i < drives.size(); ++i) {
        SCOPED_TRACE(expected[i].root);
        EXPECT_EQ(drives[i].Letter, expected[i].letter);
        EXPECT_EQ(drives[i].Root, expected[i].root);
        EXPECT_EQ(drives[i].Mounted, expected[i].mounted);
        EXPECT_EQ(drives[i].Label, expected[i].label);
    }

    // Letters stop at Z.
    std::vector<MountedVolume> many;
    for (int i = 0; i < 40; ++i)
        many.push_back({"/mnt/v" + std::to_string(100 + i), "", true});
    const DriveTable crowded = DrivesFromVolumes("", many, {});
    EXPECT_EQ(crowded.size(), 24u);
    EXPECT_EQ(crowded.back().Letter, 'Z');
}

TEST(Listing, EachFolderOfTheDesktopsNetworkMountsIsAShare)
{
    TempTree gvfs;
    gvfs.CreateDir("smb-share:server=nas,share=music/Albums");
    gvfs.CreateDir("ftp:host=example.org");
    gvfs.CreateFile("not-a-share.txt", "x");
    // Each directory directly under the root is one share, labelled with its own name: the Albums
    // subfolder adds no share and the plain file is skipped. Shares come back sorted, so the ftp
    // one comes before the smb one.
    const std::vector<MountedVolume> shares = GvfsShares(gvfs.Root());
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_EQ(shares[0].MountPoint, gvfs.Disk("ftp:host=example.org"));
    EXPECT_EQ(shares[0].Label, "ftp:host=example.org");
    EXPECT_EQ(shares[1].Label, "smb-share:server=nas,share=music");
    EXPECT_TRUE(shares[1].Ready);
    // A missing root gives an empty list instead of throwing.
    EXPECT_TRUE(GvfsShares(gvfs.Disk("missing")).empty());
}

TEST(Listing, FoldersAndFilesAreSeparatedAndComplete)
{
    TempTree tree;
    tree.CreateFile("Docs/a.txt", "hello");
    tree.CreateFile("Docs/empty.dat");
    tree.CreateFile("Docs/.hidden", "xy");
    tree.CreateFile("Docs/Sub1/inner.txt", "1");
    tree.CreateDir("Docs/Sub2");
    // A link to a folder is listed as a subfolder. A link to a file is listed as a file with its
    // target's size (5 bytes for a.txt). A dangling link is still listed, as a file.
    tree.CreateLink("Docs/LinkToSub", "Sub1");
    tree.CreateLink("Docs/LinkToFile", "a.txt");
    tree.CreateLink("Docs/Dangling", "nowhere");
    LocalFileSystem fs([&] { return tree.Drives(); });

    // The trailing backslash is dropped from Path.
    const auto docs = fs.GetFolder("C:\\Docs\\");
    EXPECT_EQ(docs->Path(), "C:\\Docs");
    EXPECT_EQ(docs->Name(), "Docs");
    EXPECT_EQ(SubFolderPaths(*docs),
              (std::set<std::string>{"C:\\Docs\\Sub1", "C:\\Docs\\Sub2", "C:\\Docs\\LinkToSub"}));
    const auto files = FilesOf(*docs);
    // Five files: a.txt, empty.dat, .hidden, LinkToFile and Dangling. Hidden names are not
    // filtered out.
    EXPECT_EQ(files.size(), 5u);
    EXPECT_EQ(files.at("a.txt"), 5u);
    EXPECT_EQ(files.at("empty.dat"), 0u);
    EXPECT_EQ(files.at(".hidden"), 2u);
    EXPECT_EQ(files.at("LinkToFile"), 5u);
    EXPECT_TRUE(files.count("Dangling"));

    // A bare "C:" reaches the root, whose path keeps its backslash and whose name is empty.
    const auto root = fs.GetFolder("C:");
    EXPECT_EQ(root->Path(), "C:\\");
    EXPECT_EQ(root->Name(), "");
    EXPECT_EQ(SubFolderPaths(*root), (std::set<std::string>{"C:\\Docs"}));
    EXPECT_TRUE(root->Files().empty());

    for (const auto& file : docs->Files())
        EXPECT_EQ(file->Path(), "C:\\Docs\\" + file->Name());
}

TEST(Listing, OddNamesLeadBackToTheFileThatWasListed)
{
    TempTree tree;
    const std::string invalidUtf8 = "bad\xFF\xFEname";
    tree.CreateFile("Odd/back\\slash.txt", "backslash");
    // A backslash on disk is listed as BackslashStandIn, so the listed path must reach
    // back\slash.txt and not this file.
    tree.CreateFile("Odd/back", "decoy");              // what a careless mapping would reach
    tree.CreateFile("Odd/" + invalidUtf8, "latin");
    tree.CreateFile("Odd/x" + std::string(BackslashStandIn) + "y", "hidden by rule");
    tree.CreateFile("Odd/x\\y", "the real one");
    tree.CreateDir("Odd/dir\\name");
    LocalFileSystem fs([&] { return tree.Drives(); });

    const auto odd = fs.GetFolder("C:\\Odd");
    std::map<std::string, std::string> seen; // listed path -> contents reached through it
    for (const auto& file : odd->Files()) {
        // Each listed path is opened again through GetFile and OpenTextInput, and the first line
        // read shows which file on disk that path really reaches.
        auto reopened = fs.GetFile(file->Path());
        auto input = fs.OpenTextInput(reopened->Path());
        seen[file->Path()] = input->ReadLine();
    }
    const std::string s(BackslashStandIn);
    const std::map<std::string, std::string> expected = {
        {"C:\\Odd\\back" + s + "slash.txt", "backslash"},
        {"C:\\Odd\\back", "decoy"},
        {"C:\\Odd\\" + invalidUtf8, "latin"},
        {"C:\\Odd\\x" + s + "y", "the real one"},
    };
    EXPECT_EQ(seen, expected);

    const auto subs = odd->SubFolders();
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0]->Name(), "dir" + s + "name");
    EXPECT_TRUE(fs.FolderExists(subs[0]->Path()));
}

TEST(Listing, MissingThingsFailWithTheirNumbers)
{
    TempTree tree;
    tree.CreateFile("Dir/file.txt", "x");
    LocalFileSystem fs([&] { return tree.Drives(); });

    EXPECT_EQ(ErrorNumberOf([&] { fs.GetFolder("C:\\Nope"); }), PathNotFound);
    // A path that names a file fails as a folder with PathNotFound. A path that names a folder or
    // a root fails as a file with FileNotFound.
    EXPECT_EQ(ErrorNumberOf([&] { fs.GetFolder("C:\\Dir\\file.txt"); }), PathNotFound);
    EXPECT_EQ(ErrorNumberOf([&] { fs.GetFile("C:\\Dir\\nope.txt"); }), FileNotFound);
    EXPECT_EQ(ErrorNumberOf([&] { fs.GetFile("C:\\Dir"); }), FileNotFound);
    EXPECT_EQ(ErrorNumberOf([&] { fs.GetFile("C:\\"); }), FileNotFound);

    // Letter and name case are ignored and ".." is resolved before the lookup.
    EXPECT_TRUE(fs.FileExists("c:\\dir\\..\\Dir\\file.txt"));
    EXPECT_FALSE(fs.FileExists("C:\\Dir"));
    EXPECT_FALSE(fs.FileExists("A:\\file.txt"));
    EXPECT_TRUE(fs.FolderExists("C:\\Dir\\"));
    EXPECT_FALSE(fs.FolderExists("C:\\Dir\\file.txt"));
    // A path without a drive gives false; it does not throw.
    EXPECT_FALSE(fs.FolderExists("nonsense"));

    // A folder deleted after it was found fails when listed, it doesn't crash.
    const auto dir = fs.GetFolder("C:\\Dir");
    std::filesystem::remove_all(tree.Disk("Dir"));
    EXPECT_EQ(ErrorNumberOf([&] { dir->Files(); }), PathNotFound);
}

TEST(Listing, FileDetails)
{
    TempTree tree;
    tree.CreateFile("notes.txt", "some text\n");
    tree.CreateFile("data.qqzz", "zz");
    LocalFileSystem fs([&] { return tree.Drives(); });

    const auto notes = fs.GetFile("C:\\notes.txt");
    EXPECT_EQ(notes->Size(), 10u);
    // The type of a .txt file is only required to be non-empty.
    EXPECT_FALSE(notes->Type().empty());
    // An unknown extension gives its upper-cased text followed by " File".
    EXPECT_EQ(fs.GetFile("C:\\data.qqzz")->Type(), "QQZZ File");

    // The dates are checked against now with five minutes of slack, since the file was written
    // just before.
    const auto now = std::chrono::system_clock::now();
    EXPECT_LT(std::chrono::abs(notes->DateLastModified() - now), std::chrono::minutes(5));
    EXPECT_LT(std::chrono::abs(notes->DateLastAccessed() - now), std::chrono::minutes(5));
    try {
        EXPECT_LT(std::chrono::abs(notes->DateCreated() - now), std::chrono::minutes(5));
    } catch (const PlatformError& error) {
        // File systems without a birth time fail here; callers show "?".
        EXPECT_EQ(error.Number(), PathFileAccessError);
    }
}

} // namespace
} // namespace tarnwick
