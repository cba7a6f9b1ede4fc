/*
 * Checks how file attributes are derived on a local disk and how stored attribute values are
 * decoded. The file tests build a TempTree and a LocalFileSystem over its drives, then read
 * attributes through GetFile: a file without write permission reads as ReadOnly, a leading dot as
 * Hidden, and any symbolic link, dangling or not, as Shortcut. Hidden, system and archive also
 * come from the user.DOSATTRIB extended attribute, given either as hex text or in Samba's binary
 * form built by SambaBlob, and ParseDosAttrib is checked on such forms directly. AttributeCascade
 * is checked to decode values in the signed 16-bit range into flags and to throw an Overflow
 * PlatformError beyond that range.
 */
#include "common/AttributeCascade.h"
#include "common/PlatformError.h"
#include "fs/DosAttributes.h"
#include "fs/LocalFileSystem.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace tarnwick {
namespace {

using test::TempTree;

// Writes the user.DOSATTRIB extended attribute; an assertion failure returns only from this
// helper.
void SetDosAttrib(const std::string& diskPath, const std::string& value)
{
    ASSERT_EQ(setxattr(diskPath.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0), 0)
        << "user extended attributes are not supported here";
}

// Samba's binary form: hex string with its NUL, aligned version and level
// words, then (aligned to 4) the info record.
std::string SambaBlob(const std::string& hex, std::uint16_t version, std::uint32_t attrib)
{
    // For an empty hex string and version 4: the NUL makes 1 byte, padding makes 2, the two
    // version words make 6, padding makes 8, and then the flags word, the attribute, a zero word
    // and 16 zero bytes bring the total to 36.
    std::string blob = hex;
    blob += '\0';
    while (blob.size() % 2)
        blob += '\0';
    auto put16 = [&](std::uint16_t v) { blob += char(v & 0xFF); blob += char(v >> 8); };
    auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) blob += char((v >> (8 * i)) & 0xFF); };
    put16(version);
    put16(version);
    while (blob.size() % 4)
        blob += '\0';
    // Versions below 2 get no flags word, so their attribute follows the aligned offset directly.
    if (version >= 2)
        put32(version >= 3 ? 0x1 : 0); // valid flags: the attribute is valid
    put32(attrib);
    put32(0);
    blob.append(16, '\0');
    return blob;
}

TEST(Attributes, ReadFromPermissionsNamesLinksAndKinds)
{
    TempTree tree;
    tree.CreateFile("plain.txt", "x");
    // Mode 0444 removes every write bit, which reads as ReadOnly.
    chmod(tree.CreateFile("locked.txt", "x").c_str(), 0444);
    tree.CreateFile(".profile", "x");
    tree.CreateDir("Folder");
    tree.CreateLink("link.txt", "plain.txt");
    // A link whose target does not exist is still a Shortcut.
    tree.CreateLink("dangling", "nowhere");
    LocalFileSystem fs([&] { return tree.Drives(); });

    const struct {
        const char* path;
        int attributes;
    } cases[] = {
        {"C:\\plain.txt", 0},
        {"C:\\locked.txt", ReadOnly},
        {"C:\\.profile", Hidden},
        {"C:\\link.txt", Shortcut},
        {"C:\\dangling", Shortcut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fs.GetFile(c.path)->Attributes(), c.attributes);
    }
    // ReadAttributes is called directly on the folder's disk path and gives only Directory.
    EXPECT_EQ(ReadAttributes(tree.Disk("Folder"), "Folder"), Directory);
}

TEST(Attributes, StoredFlagsComeFromTheDosAttribText)
{
    TempTree tree;
    const std::string hiddenArchive = tree.CreateFile("flagged.txt", "x");
    SetDosAttrib(hiddenArchive, "0x22");
    const std::string systemFile = tree.CreateFile("system.sys", "x");
    // The text may carry its trailing NUL and still parse.
    SetDosAttrib(systemFile, std::string("0x4\0", 4));
    const std::string everything = tree.CreateFile("noisy.txt", "x");
    SetDosAttrib(everything, "0xFFFF"); // only hidden, system and archive are taken from it
    LocalFileSystem fs([&] { return tree.Drives(); });

    EXPECT_EQ(fs.GetFile("C:\\flagged.txt")->Attributes(), Hidden | Archive);
    EXPECT_EQ(fs.GetFile("C:\\system.sys")->Attributes(), System);
    EXPECT_EQ(fs.GetFile("C:\\noisy.txt")->Attributes(), Hidden | System | Archive);
}

TEST(Attributes, StoredFlagsComeFromSambasBinaryForm)
{
    TempTree tree;
    const std::string file = tree.CreateFile("samba.txt", "x");
    // Attribute 0x26 in a version 4 blob yields Hidden, System and Archive, the same flags the
    // texts 0x22 and 0x4 give above.
    SetDosAttrib(file, SambaBlob("", 4, 0x26));
    LocalFileSystem fs([&] { return tree.Drives(); });
    EXPECT_EQ(fs.GetFile("C:\\samba.txt")->Attributes(), Hidden | System | Archive);
}

TEST(Attributes, DosAttribForms)
{
    const struct {
        const char* name;
        std::string value;
        std::optional<std::uint32_t> attributes;
    } cases[] = {
        {"plain text", "0x22", 0x22},
        {"text with terminator", std::string("0x20\0", 5), 0x20},
        {"upper-case digits", "0X2A", 0x2A},
        {"version 1", SambaBlob("", 1, 0x02), 0x02},
        {"version 2", SambaBlob("", 2, 0x04), 0x04},
        {"version 3", SambaBlob("0x20", 3, 0x20), 0x20},
        {"version 4", SambaBlob("", 4, 0x06), 0x06},
        {"version 5 after a hex string", SambaBlob("0x2", 5, 0x22), 0x22},
        {"garbage", "hello", std::nullopt},
        {"empty", "", std::nullopt},
        {"truncated blob falls back to its string", std::string("0x2\0\x04\0", 6), 0x2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Garbage and empty input give no value at all, not zero.
        EXPECT_EQ(ParseDosAttrib(c.value), c.attributes);
    }
}

TEST(AttributeCascade, DecodesTheSixteenBitValue)
{
    const struct {
        std::int64_t value;
        CascadedAttributes bits;
    } cases[] = {
        {0, {}},
        {1, {.ReadOnly = true}},
        {34, {.Archive = true, .Hidden = true}},
        {16, {.Directory = true}},
        {255, {true, true, true, true, true, true, true, true}},
        // Values above 255 still count each threshold once, from the top.
        {256, {.Compressed = true, .Shortcut = true, .Archive = true, .Directory = true, .Volume = true,
               .System = true, .Hidden = true, .ReadOnly = true}},
        {-1, {}},
        {32767, {true, true, true, true, true, true, true, true}},
    };
    // -1 decodes to no flags, while 32767, the largest value accepted, sets all eight flags just
    // as 255 does.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(AttributeCascade(c.value), c.bits);
    }
}

TEST(AttributeCascade, ValuesBeyondSixteenBitsOverflow)
{
    // 32768 and -32769 are one past each end of the signed 16-bit range, and 65536 and 2^40 lie
    // far beyond it.
    for (std::int64_t value : {32768LL, -32769LL, 65536LL, 1LL << 40}) {
        SCOPED_TRACE(value);
        try {
            AttributeCascade(value);
            ADD_FAILURE() << "no error";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.Number(), Overflow);
            EXPECT_EQ(error.Description(), "Overflow");
        }
    }
    // -32768, the lowest signed 16-bit value, is accepted.
    EXPECT_NO_THROW(AttributeCascade(-32768));
}

} // namespace
} // namespace tarnwick
