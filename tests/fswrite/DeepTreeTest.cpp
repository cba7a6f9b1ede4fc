/*
 * Builds a folder chain longer than PATH_MAX, copies and deletes it through m_fs, and checks its
 * bottom file. Both helpers descend one level at a time from an open folder descriptor with
 * mkdirat and openat, so no path handed to the kernel is longer than one name.
 */
#include "tests/fswrite/WriteFixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>

namespace tarnwick::test {
namespace {

using DeepTreeTest = WriteTest;

// The static_assert keeps the total past PATH_MAX should Depth be lowered.
constexpr int Depth = 1100;           // "ddd/" per level: 4400 bytes of path
static_assert(Depth * 4 > PATH_MAX);

// Makes top/ddd/ddd/.../leaf.txt, working relative to open folders.
void MakeDeepTree(const std::string& top)
{
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < Depth; ++level) {
        ASSERT_EQ(mkdirat(fd, "ddd", 0755), 0);
        const int next = openat(fd, "ddd", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
    }
    const int leaf = openat(fd, "leaf.txt", O_WRONLY | O_CREAT, 0444);
    ASSERT_EQ(write(leaf, "bottom", 6), 6);
    close(leaf);
    close(fd);
}

// The contents of the leaf file at the bottom, or "" when the chain breaks.
std::string ReadLeaf(const std::string& top)
{
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < Depth && fd >= 0; ++level) {
        // O_NOFOLLOW makes a link in place of a folder break the chain rather than be followed.
        const int next = openat(fd, "ddd", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        close(fd);
        fd = next;
    }
    if (fd < 0)
        return {};
    char buffer[16] = {};
    const int leaf = openat(fd, "leaf.txt", O_RDONLY);
    const ssize_t length = leaf >= 0 ? read(leaf, buffer, sizeof buffer) : -1;
    close(leaf);
    close(fd);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

TEST_F(DeepTreeTest, CopiesAndDeletesBeyondTheLongestPath)
{
    MakeDeepTree(m_tree.Disk("deep"));
    m_tree.CreateDir("copy");

    m_fs.CopyFolder(Win("deep"), Win("copy/"));
    EXPECT_EQ(ReadLeaf(m_tree.Disk("copy/deep")), "bottom");

    m_fs.DeleteFolder(Win("copy"));
    m_fs.DeleteFolder(Win("deep"));
    // With both trees gone the temporary top is empty.
    EXPECT_TRUE(Names("").empty());
}

} // namespace
} // namespace tarnwick::test
