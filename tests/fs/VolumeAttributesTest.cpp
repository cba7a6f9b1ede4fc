#include "common/PlatformError.h"
#include "fs/LocalFileSystem.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>

namespace tarnwick {
namespace {

using test::ScratchMount;
using test::TempTree;

constexpr int Flags = ReadOnly | Hidden | System | Archive;

std::uint32_t NtfsAttrib(const std::string& diskPath)
{
    std::uint8_t value[4] = {};
    if (getxattr(diskPath.c_str(), "system.ntfs_attrib", value, sizeof value) != 4)
        return 0xFFFFFFFF;
    return value[0] | (value[1] << 8) | (value[2] << 16) | (std::uint32_t(value[3]) << 24);
}

void SetNtfsAttrib(const std::string& diskPath, std::uint32_t attributes)
{
    const std::uint8_t value[4] = {std::uint8_t(attributes), std::uint8_t(attributes >> 8),
                                   std::uint8_t(attributes >> 16), std::uint8_t(attributes >> 24)};
    ASSERT_EQ(setxattr(diskPath.c_str(), "system.ntfs_attrib", value, sizeof value, 0), 0);
}

// A stick written on Windows: its hidden and system files show as such, read
// from the NTFS attributes rather than from anything of this machine's.
TEST(VolumeAttributes, NtfsVolumesShowTheirOwnFlags)
{
    TempTree tree;
    ScratchMount ntfs(tree.Disk("stick"), "ntfs", "");
    if (!ntfs.Mounted())
        GTEST_SKIP() << ntfs.Why();
    DriveTable drives = tree.Drives();
    drives.push_back({'D', tree.Disk("stick"), true, "STICK"});
    LocalFileSystem fs([&] { return drives; });

    const std::string disk = tree.CreateFile("stick/boot.ini", "[boot]");
    SetNtfsAttrib(disk, 0x26); // hidden, system, archive
    EXPECT_EQ(fs.GetFile("D:\\boot.ini")->Attributes() & Flags, Hidden | System | Archive);
    // No user.DOSATTRIB is consulted on NTFS, even where one could be stored.
    EXPECT_EQ(getxattr(disk.c_str(), "user.DOSATTRIB", nullptr, 0), -1);

    // Changes go back into the NTFS attributes.
    auto file = fs.GetFile("D:\\boot.ini");
    file->SetAttributes(Archive);
    EXPECT_EQ(NtfsAttrib(disk) & 0x27u, 0x20u);
    EXPECT_EQ(file->Attributes() & Flags, Archive);
    file->SetAttributes(Hidden | ReadOnly);
    EXPECT_EQ(file->Attributes() & Flags, Hidden | ReadOnly);
    EXPECT_EQ(NtfsAttrib(disk) & 0x07u, 0x03u);

    // A file read-only by its NTFS attribute is kept by a delete without force.
    try {
        fs.DeleteFile("D:\\boot.ini", false);
        ADD_FAILURE() << "deleted a read-only file";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.Number(), PermissionDenied);
    }
    EXPECT_TRUE(fs.FileExists("D:\\boot.ini"));
    fs.DeleteFile("D:\\boot.ini", true);
    EXPECT_FALSE(fs.FileExists("D:\\boot.ini"));
}

// Attribute 128 is the file system's own compression flag.
TEST(VolumeAttributes, CompressedFilesOnBtrfs)
{
    TempTree tree;
    ScratchMount btrfs(tree.Disk("vol"), "btrfs", "");
    if (!btrfs.Mounted())
        GTEST_SKIP() << btrfs.Why();
    LocalFileSystem fs([&] { return tree.Drives(); });

    const std::string packed = tree.CreateFile("vol/packed.txt");
    tree.CreateFile("vol/plain.txt", "x");
    const int fd = open(packed.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    ASSERT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
    flags |= FS_COMPR_FL;
    ASSERT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
    close(fd);

    EXPECT_EQ(fs.GetFile("C:\\vol\\packed.txt")->Attributes(), Compressed);
    EXPECT_EQ(fs.GetFile("C:\\vol\\plain.txt")->Attributes(), 0);
}

} // namespace
} // namespace tarnwick
