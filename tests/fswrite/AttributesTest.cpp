/*
 * Checks File::SetAttributes on an ordinary volume, where ReadOnly becomes the owner's write
 * permission and Hidden, System and Archive go into user.DOSATTRIB as text. A change keeps the
 * other bits already stored and fails as a whole when any step fails. A name starting with a dot
 * is always hidden, a volume without extended attributes takes ReadOnly only, and on vfat the
 * flags round-trip.
 */
#include "tests/fswrite/WriteFixture.h"

#include "fs/DosAttributes.h"

#include <sys/xattr.h>
#include <optional>
#include <unistd.h>

namespace tarnwick::test {
namespace {

using AttributesTest = WriteTest;

// These are the only bits SetAttributes changes; any others it is given are ignored.
constexpr int Settable = ReadOnly | Hidden | System | Archive;

// Reads the attribute without following links and gives nullopt when it is absent, or else its raw
// bytes.
std::optional<std::string> DosAttrib(const std::string& diskPath)
{
    char value[64];
    const ssize_t length = lgetxattr(diskPath.c_str(), "user.DOSATTRIB", value, sizeof value);
    if (length < 0)
        return std::nullopt;
    return std::string(value, static_cast<std::size_t>(length));
}

TEST_F(AttributesTest, RoundTripsReadOnlyHiddenSystemAndArchive)
{
    m_tree.CreateFile("f.txt", "x");
    auto file = m_fs.GetFile(Win("f.txt"));
    // The fifth set mixes Hidden with bits that cannot be set, and only Hidden must stick.
    const int sets[] = {ReadOnly, Hidden, Hidden | System | Archive, ReadOnly | Archive,
                        Hidden | Directory | Compressed | Volume | Shortcut, 0};
    for (int wanted : sets) {
        SCOPED_TRACE(wanted);
        file->SetAttributes(wanted);
        EXPECT_EQ(file->Attributes() & ~Archive & Settable, wanted & Settable & ~Archive);
        EXPECT_EQ(file->Attributes() & Archive, wanted & Archive);
        EXPECT_EQ((Stat("f.txt").st_mode & S_IWUSR) == 0, (wanted & ReadOnly) != 0);
        EXPECT_EQ(file->Attributes() & (Directory | Compressed | Volume | Shortcut), 0);
        // The attribute may be absent only when none of Hidden, System or Archive is wanted.
        if (auto value = DosAttrib(m_tree.Disk("f.txt"))) {
            // The plain text form, which Samba and Wine read.
            EXPECT_EQ(value->substr(0, 2), "0x");
            EXPECT_EQ(value->find('\0'), std::string::npos);
            EXPECT_EQ(static_cast<int>(ParseDosAttrib(*value).value_or(-1)) & (Hidden | System | Archive),
                      wanted & (Hidden | System | Archive));
        } else {
            EXPECT_EQ(wanted & (Hidden | System | Archive), 0);
        }
    }
}

TEST_F(AttributesTest, KeepsTheOtherBitsSambaStored)
{
    const std::string path = m_tree.CreateFile("f.txt", "x");
    // The 6 bytes carry no NUL; after Hidden is set, the bits above the four flags stay as stored
    // and the flag bits become those of Hidden alone.
    ASSERT_EQ(lsetxattr(path.c_str(), "user.DOSATTRIB", "0x2020", 6, 0), 0);
    m_fs.GetFile(Win("f.txt"))->SetAttributes(Hidden);
    EXPECT_EQ(DosAttrib(path), "0x2002");
}

// Where the flags cannot be stored, or the permission cannot change, the
// change fails as a whole: the file keeps its old attributes.
TEST_F(AttributesTest, AFailedChangeChangesNothing)
{
    struct Case {
        const char* what;
        FaultPoint point;
        int code;
        int attributes;
        int number;
    };
    const Case cases[] = {
        {"volume without flag store", FaultPoint::StoreFlags, ENOTSUP, ReadOnly | Hidden, PathFileAccessError},
        {"system refuses a flag", FaultPoint::StoreFlags, EPERM, ReadOnly | System, PermissionDenied},
        {"permission change refused", FaultPoint::ChangeMode, EPERM, ReadOnly | Hidden, PermissionDenied},
    };
    const std::string path = m_tree.CreateFile("f.txt", "x");
    auto file = m_fs.GetFile(Win("f.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The hook fails only the chosen step, with that case's error code.
        ScopedFaultHook hook([&](FaultPoint point, std::string_view) { return point == c.point ? c.code : 0; });
        std::string description;
        EXPECT_EQ(ErrorOf([&] { file->SetAttributes(c.attributes); }, &description), c.number);
        // The error's description names the file by its Windows path.
        EXPECT_NE(description.find("C:\\f.txt"), std::string::npos) << description;
        EXPECT_EQ(file->Attributes() & Settable, 0);
        EXPECT_FALSE(DosAttrib(path).has_value());
    }
}

// A real volume that keeps no extended attributes.
TEST_F(AttributesTest, VolumeWithoutExtendedAttributes)
{
    ScratchMount plain(m_tree.Disk("ram"), "ramfs", "");
    if (!plain.Mounted())
        GTEST_SKIP() << plain.Why();
    m_tree.CreateFile("ram/f.txt", "x");
    auto file = m_fs.GetFile(Win("ram/f.txt"));
    if (lsetxattr(m_tree.Disk("ram/f.txt").c_str(), "user.probe", "1", 1, 0) == 0)
        GTEST_SKIP() << "ramfs keeps extended attributes on this kernel";

    // Hidden needs the flag store, so with none the whole change fails.
    EXPECT_EQ(ErrorOf([&] { file->SetAttributes(ReadOnly | Hidden); }), PathFileAccessError);
    EXPECT_EQ(file->Attributes() & Settable, 0);
    file->SetAttributes(ReadOnly); // read-only alone needs no flag store
    EXPECT_EQ(file->Attributes() & Settable, ReadOnly);
}

TEST_F(AttributesTest, ANameStartingWithADotStaysHidden)
{
    m_tree.CreateFile(".dot", "x");
    auto file = m_fs.GetFile(Win(".dot"));
    // Clearing Hidden on a dot name is refused with InvalidCall, since the name alone hides the
    // file.
    EXPECT_EQ(ErrorOf([&] { file->SetAttributes(0); }), InvalidCall);
    file->SetAttributes(Hidden | ReadOnly);
    EXPECT_EQ(file->Attributes() & Settable, Hidden | ReadOnly);
    EXPECT_FALSE(DosAttrib(m_tree.Disk(".dot")).has_value()) << "hidden by its name, nothing to store";
}

// On FAT the flags live in the directory entry, set through the FAT ioctl.
TEST_F(AttributesTest, FatVolumeRoundTrip)
{
    ScratchMount fat(m_tree.Disk("fat"), "vfat", "");
    if (!fat.Mounted())
        GTEST_SKIP() << fat.Why();
    m_tree.CreateFile("fat/f.txt", "x");
    auto file = m_fs.GetFile(Win("fat/f.txt"));

    // int(Archive) keeps every element of the list the same type.
    for (int wanted : {Hidden | Archive, ReadOnly | Hidden, int(Archive), 0}) {
        SCOPED_TRACE(wanted);
        file->SetAttributes(wanted);
        EXPECT_EQ(file->Attributes() & Settable, wanted);
    }
    // System needs CAP_LINUX_IMMUTABLE; without it the change fails whole.
    const int number = ErrorOf([&] { file->SetAttributes(System | Hidden); });
    // The change either succeeds with both flags or fails with PermissionDenied and leaves nothing
    // set.
    if (number == 0) {
        EXPECT_EQ(file->Attributes() & Settable, System | Hidden);
    } else {
        EXPECT_EQ(number, PermissionDenied);
        EXPECT_EQ(file->Attributes() & Settable, 0);
    }
}

} // namespace
} // namespace tarnwick::test
