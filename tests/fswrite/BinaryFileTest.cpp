#include "tests/fswrite/WriteFixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace tarnwick::test {
namespace {

using BinaryFileTest = WriteTest;

std::string Bytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::uint32_t state = seed;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

const std::uint8_t* Data(const std::string& bytes)
{
    return reinterpret_cast<const std::uint8_t*>(bytes.data());
}

// Large reads and writes go straight to the file, small ones through the
// window and the pending run; mixed in any order, the file and what is read
// back agree with a plain model of it.
TEST_F(BinaryFileTest, LargeAndSmallAccessMixAndAgree)
{
    const std::string large = Bytes(300000, 1);
    const std::string small = Bytes(5000, 2);
    auto file = m_fs.OpenBinary(Win("f.bin"), BinaryAccess::ReadWrite);
    std::string model(400000, '\0');
    const auto write = [&](std::uint64_t position, const std::string& bytes) {
        file->Write(position, Data(bytes), bytes.size());
        model.replace(position - 1, bytes.size(), bytes);
    };
    write(1, small);              // pending
    write(5001, large);           // follows the pending run, goes straight out
    write(100, small);            // pending again, inside what was written
    std::uint8_t byte = 0;
    ASSERT_TRUE(file->ReadByte(200000, byte)); // fills the window
    EXPECT_EQ(byte, static_cast<std::uint8_t>(model[199999]));
    write(199000, large.substr(0, 70000)); // large write over the window
    ASSERT_TRUE(file->ReadByte(200000, byte));
    EXPECT_EQ(byte, static_cast<std::uint8_t>(model[199999])) << "the window saw the write over it";

    const std::size_t length = 5000 + 300000;
    std::string back(length, '\0');
    EXPECT_EQ(file->Read(1, reinterpret_cast<std::uint8_t*>(back.data()), length), length);
    EXPECT_TRUE(back == model.substr(0, length));
    std::string past(100000, '\0');
    EXPECT_EQ(file->Read(length - 99, reinterpret_cast<std::uint8_t*>(past.data()), past.size()), 100u);
    EXPECT_TRUE(file->Eof());
    file->Close();
    EXPECT_TRUE(m_tree.ReadFile("f.bin") == model.substr(0, length));
}

// A replacing write leaves the file it names as it was until it closes: a
// write that is dropped (a failed or abandoned copy) changes nothing and
// leaves no temporary file; one that closes puts the new bytes in place,
// with the old file's permissions, through a link to the file it points to.
TEST_F(BinaryFileTest, AReplacingWriteTakesEffectOnlyWhenItCloses)
{
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_tree.Disk("")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    m_tree.CreateFile("f.bin", "old contents");
    ASSERT_EQ(chmod(m_tree.Disk("f.bin").c_str(), 0640), 0);
    m_tree.CreateLink("link.bin", "f.bin");
    const auto before = entries();
    const std::string data = Bytes(200000, 3);

    for (const char* name : {"f.bin", "link.bin"}) {
        SCOPED_TRACE(name);
        {
            auto file = m_fs.OpenBinary(Win(name), BinaryAccess::Replace);
            file->Write(1, Data(data), data.size());
            EXPECT_EQ(m_tree.ReadFile("f.bin"), "old contents") << "changed before closing";
        }
        EXPECT_EQ(m_tree.ReadFile("f.bin"), "old contents") << "a dropped write changed the file";
        EXPECT_EQ(entries(), before) << "a dropped write left something behind";
    }

    auto file = m_fs.OpenBinary(Win("link.bin"), BinaryAccess::Replace);
    file->Write(1, Data(data), data.size());
    file->Close();
    EXPECT_TRUE(m_tree.ReadFile("f.bin") == data);
    EXPECT_TRUE(std::filesystem::is_symlink(m_tree.Disk("link.bin")));
    struct stat info {};
    ASSERT_EQ(stat(m_tree.Disk("f.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), before);

    // A new file is made where none was.
    auto fresh = m_fs.OpenBinary(Win("new.bin"), BinaryAccess::Replace);
    fresh->Write(1, Data(data), 10);
    fresh->Close();
    EXPECT_EQ(m_tree.ReadFile("new.bin"), data.substr(0, 10));
}

// CopyTo copies a range to the same place of another file, inside the system
// on one file system and by reading and writing between two; at the end of
// the source it copies what there is.
TEST_F(BinaryFileTest, CopyToCopiesARangeToTheSamePlace)
{
    ScratchMount other(m_tree.Disk("other"), "tmpfs", "size=4m");
    const std::string data = Bytes(1000003, 3);
    m_tree.CreateFile("src.bin", data);
    struct Case {
        const char* Name;
        std::string Target;
        std::string Disk;
    };
    std::vector<Case> cases = {{"same file system", Win("dst.bin"), "dst.bin"}};
    if (other.Mounted())
        cases.push_back({"another file system", Win("other/dst.bin"), "other/dst.bin"});
    else
        std::printf("skipping the second file system: %s\n", other.Why().c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto input = m_fs.OpenBinary(Win("src.bin"), BinaryAccess::Read);
        auto output = m_fs.OpenBinary(c.Target, BinaryAccess::WriteNew);
        output->Write(1, Data(std::string("ab")), 2); // pending before the copy
        EXPECT_EQ(input->CopyTo(*output, 3, 600000), 600000u);
        EXPECT_EQ(input->CopyTo(*output, 600003, 1000000), data.size() - 600002);
        EXPECT_TRUE(input->Eof());
        output->Close();
        EXPECT_TRUE(m_tree.ReadFile(c.Disk) == "ab" + data.substr(2));
    }
    // Any file can copy to any other through reads and writes.
    auto input = m_fs.OpenBinary(Win("src.bin"), BinaryAccess::Read);
    auto output = m_fs.OpenBinary(Win("dst.bin"), BinaryAccess::WriteNew);
    EXPECT_EQ(input->BinaryFile::CopyTo(*output, 1, data.size()), data.size());
    output->Close();
    EXPECT_TRUE(m_tree.ReadFile("dst.bin") == data);
}

TEST_F(BinaryFileTest, CopyToAFullDiskFails)
{
    ScratchMount small(m_tree.Disk("small"), "tmpfs", "size=64k");
    if (!small.Mounted())
        GTEST_SKIP() << small.Why();
    m_tree.CreateFile("src.bin", Bytes(300000, 4));
    auto input = m_fs.OpenBinary(Win("src.bin"), BinaryAccess::Read);
    auto output = m_fs.OpenBinary(Win("small/dst.bin"), BinaryAccess::WriteNew);
    try {
        input->CopyTo(*output, 1, 300000);
        output->Close();
        ADD_FAILURE() << "no error";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.Number(), DiskFull);
    }
}

} // namespace
} // namespace tarnwick::test
