// The drive table: read without anything shared between two readers, and
// lettered so that a volume keeps its letter for as long as it is mounted.
#include "fs/DriveBook.h"
#include "fs/DriveTable.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tarnwick {
namespace {

DriveEntry Volume(char letter, const std::string& root, std::uint64_t device, bool mounted = true)
{
    DriveEntry entry;
    entry.Letter = letter;
    entry.Root = root;
    entry.Mounted = mounted;
    if (mounted)
        entry.Volume = VolumeId{device, device, 1};
    return entry;
}

std::string Letters(const DriveTable& table)
{
    std::string text;
    for (const DriveEntry& entry : table)
        text += std::string(1, entry.Letter) + "=" + entry.Root + (entry.Mounted ? "" : "(not ready)") + " ";
    return text;
}

TEST(DriveLetters, AVolumeKeepsItsLetterWhileMountedAndANewOneTakesTheFirstFree)
{
    const DriveEntry c = Volume('C', "/", 1);
    struct Case {
        const char* what;
        DriveTable before;
        DriveTable fresh; // lettered in mount point order, as a first read letters it
        std::string kept;
        const char* expected;
    };
    const Case cases[] = {
        {"the first read keeps the mount point order", {},
         {c, Volume('D', "/media/a", 10), Volume('E', "/media/b", 11)}, "", "C=/ D=/media/a E=/media/b "},
        {"the first volume unmounted: the second keeps E:", {c, Volume('D', "/media/a", 10), Volume('E', "/media/b", 11)},
         {c, Volume('D', "/media/b", 11)}, "", "C=/ E=/media/b "},
        {"a new volume takes the first free letter", {c, Volume('E', "/media/b", 11)},
         {c, Volume('D', "/media/a", 12), Volume('E', "/media/b", 11)}, "", "C=/ D=/media/a E=/media/b "},
        {"another volume at a gone volume's place is a new volume", {c, Volume('D', "/media/a", 10), Volume('E', "/media/b", 11)},
         {c, Volume('D', "/media/a", 12), Volume('E', "/media/b", 11)}, "D", "C=/ D=/media/a(not ready) E=/media/b F=/media/a "},
        {"a gone volume still referred to holds its letter, not ready", {c, Volume('D', "/media/a", 10), Volume('E', "/media/b", 11)},
         {c, Volume('D', "/media/b", 11), Volume('E', "/media/c", 13)}, "DE", "C=/ D=/media/a(not ready) E=/media/b F=/media/c "},
        {"no longer referred to, it is free again", {c, Volume('D', "/media/a", 10, true), Volume('E', "/media/b", 11)},
         {c, Volume('D', "/media/b", 11), Volume('E', "/media/c", 13)}, "", "C=/ D=/media/c E=/media/b "},
        {"an fstab place keeps its letter whatever is mounted there", {c, Volume('D', "/mnt/usb", 0, false)},
         {c, Volume('D', "/media/a", 14), Volume('E', "/mnt/usb", 15)}, "", "C=/ D=/mnt/usb E=/media/a "},
        {"and stays when its volume goes", {c, Volume('D', "/mnt/usb", 15)},
         {c, Volume('D', "/mnt/usb", 0, false)}, "D", "C=/ D=/mnt/usb(not ready) "},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        EXPECT_EQ(Letters(FollowLetters(each.before, each.fresh, each.kept)), each.expected);
    }
}

TEST(DriveLetters, MountTableFieldsAreUnescaped)
{
    const std::string table =
        "22 1 0:21 / /sys rw - sysfs sysfs rw\n"
        "90 22 8:17 / /media/ann/My\\040Stick rw,nosuid - vfat /dev/sdb1 rw\n"
        "91 22 8:18 /sub /mnt/back\\134slash rw - ext4 /dev/sdb2 rw\n";
    EXPECT_EQ(MountPointsOf(table), (std::vector<std::string>{"/sys", "/media/ann/My Stick", "/mnt/back\\slash"}));
}

// Two threads reading the tables at once (the window and a worker) each get
// the whole table, never a mix of the two reads: the machine's, and an fstab
// of many places read by two threads at once.
TEST(DriveLetters, TwoThreadsReadingTheTableAtOnceGetTheSameTable)
{
    test::TempTree tree;
    std::string lines;
    std::vector<std::string> places;
    for (int i = 0; i < 300; ++i) {
        places.push_back("/media/volume" + std::to_string(1000 + i * 7));
        lines += "UUID=" + std::to_string(i) + " " + places.back() + " ext4 noauto 0 0\n";
    }
    const std::string fstab = tree.CreateFile("fstab", lines);
    const DriveTable expected = MachineDrives();
    std::atomic<int> wrong{0};
    const auto read = [&] {
        for (int i = 0; i < 100; ++i) {
            if (FstabPlaces(fstab) != places)
                ++wrong;
            if (Letters(MachineDrives()) != Letters(expected))
                ++wrong;
        }
    };
    std::thread other(read);
    read();
    other.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The book reads once, hands the same snapshot to every reader, and reads
// again only when the mounts changed or a listing of the drives asks.
TEST(DriveLetters, TheBookReadsAgainOnlyWhenTheMountsChange)
{
    int reads = 0;
    bool changed = false;
    DriveTable machine = {Volume('C', "/", 1), Volume('D', "/media/a", 10), Volume('E', "/media/b", 11)};
    DriveBook book([&] { ++reads; return machine; }, [&] { return std::exchange(changed, false); });
    const auto first = book.Current();
    EXPECT_EQ(book.Current(), first);
    EXPECT_EQ(reads, 1);

    machine = {Volume('C', "/", 1), Volume('D', "/media/b", 11)};
    book.Keep("D");
    changed = true;
    const auto second = book.Current();
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(Letters(*second), "C=/ D=/media/a(not ready) E=/media/b ");
    // The snapshot handed out before stays as it was.
    EXPECT_EQ(Letters(*first), "C=/ D=/media/a E=/media/b ");

    book.Keep("");
    EXPECT_EQ(Letters(*book.Refresh()), "C=/ E=/media/b ");
    EXPECT_EQ(reads, 3);
}

} // namespace
} // namespace tarnwick
