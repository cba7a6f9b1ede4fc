#include "tests/fswrite/WriteFixture.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <random>

namespace tarnwick::test {
namespace {

// Copies of files with holes: the bytes arrive, and the copy takes no more
// room than the source (a block per run of data at most, where the two file
// systems round a run's ends differently).
using SparseCopyTest = AreaTest;

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;

std::string Bytes(std::uint64_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() | 1); // never a zero, so no run looks like a hole
    return bytes;
}

struct Layout {
    const char* what;
    std::uint64_t size;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> runs; // offset and length of data
};

const Layout Layouts[] = {
    {"a hole, data, a hole", 4 * MiB, {{1 * MiB + 4 * KiB, 192 * KiB}}},
    {"all hole", 4 * MiB, {}},
    {"data, a hole, data, a hole", 4 * MiB, {{0, 64 * KiB}, {2 * MiB, 100 * KiB}}},
    {"a hole, then data to the end", 4 * MiB + 100, {{4 * MiB - 64 * KiB, 64 * KiB + 100}}},
    {"an odd size ending in a hole", 3 * MiB + 17, {{8 * KiB + 5, 3}}},
};

struct Way {
    const char* what;
    std::string copied; // where the copy lands, relative to the tree
    std::function<void(LocalFileSystem&)> copy;
    std::string mount;  // a file system to copy onto, mounted at drive/dst
};

std::uint64_t Allocated(const std::string& diskPath)
{
    struct stat info {};
    EXPECT_EQ(stat(diskPath.c_str(), &info), 0) << diskPath;
    return static_cast<std::uint64_t>(info.st_blocks) * 512;
}

TEST_F(SparseCopyTest, CopiesKeepTheHoles)
{
    const Way ways[] = {
        {"CopyFile", "drive/dst/s.img", [](LocalFileSystem& fs) { fs.CopyFile("C:\\src\\s.img", "C:\\dst\\"); }, ""},
        {"CopyFolder", "drive/dst/src/s.img", [](LocalFileSystem& fs) { fs.CopyFolder("C:\\src", "C:\\dst\\"); }, ""},
        // Between two file systems the kernel does not copy: bytes through
        // the program, holes found the same way.
        {"CopyFile onto another file system", "drive/dst/s.img",
         [](LocalFileSystem& fs) { fs.CopyFile("C:\\src\\s.img", "C:\\dst\\"); }, "size=16m"},
    };
    for (const Way& way : ways) {
        for (const Layout& layout : Layouts) {
            SCOPED_TRACE(std::string(way.what) + ": " + layout.what);
            std::filesystem::remove_all(m_tree.Disk("drive"));
            m_tree.CreateFile("outside/o.txt", "outside");
            m_tree.CreateDir("drive/dst");
            std::vector<std::pair<std::uint64_t, std::string>> runs;
            unsigned seed = 1;
            for (const auto& [offset, length] : layout.runs)
                runs.emplace_back(offset, Bytes(length, seed++));
            const std::string source = m_tree.CreateSparseFile("drive/src/s.img", layout.size, runs);
            if (Allocated(source) >= layout.size)
                GTEST_SKIP() << "the file system of " << source << " keeps no holes";
            std::unique_ptr<ScratchMount> mount;
            if (!way.mount.empty()) {
                mount = std::make_unique<ScratchMount>(m_tree.Disk("drive/dst"), "tmpfs", way.mount);
                if (!mount->Mounted()) {
                    std::printf("skipped %s: %s\n", way.what, mount->Why().c_str());
                    break;
                }
            }
            const Snapshot before = Take();

            way.copy(m_fs);

            const Snapshot after = Take();
            std::vector<std::string> expected = {way.copied};
            if (way.copied == "drive/dst/src/s.img")
                expected.insert(expected.begin(), "drive/dst/src");
            EXPECT_EQ(Changes(before, after), expected);
            EXPECT_TRUE(m_tree.ReadFile(way.copied) == m_tree.ReadFile("drive/src/s.img"));
            struct stat copy {};
            ASSERT_EQ(stat(m_tree.Disk(way.copied).c_str(), &copy), 0);
            EXPECT_EQ(static_cast<std::uint64_t>(copy.st_size), layout.size);
            const std::uint64_t slack = layout.runs.size() * static_cast<std::uint64_t>(copy.st_blksize);
            EXPECT_LE(Allocated(m_tree.Disk(way.copied)), Allocated(source) + slack)
                << "source " << Allocated(source) << " bytes allocated";
        }
    }
}

} // namespace
} // namespace tarnwick::test
