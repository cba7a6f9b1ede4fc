#include "tests/fswrite/WriteFixture.h"

#include <unistd.h>

#include <filesystem>

namespace tarnwick::test {
namespace {

// Saving through a link writes the file the link points to and keeps the
// link, also where that file does not exist yet: it is created (76 where its
// folder is missing), never put in the link's place.
using SaveThroughLinkTest = AreaTest;

TEST_F(SaveThroughLinkTest, ADanglingLinkLeadsTheSaveToItsFile)
{
    struct Case {
        const char* what;
        const char* target;  // of drive/save.txt
        int number;
        const char* written; // relative to the tree, where the text lands
        std::vector<std::string> changed;
    };
    const std::string absolute = m_tree.Disk("drive/abs.txt");
    const Case cases[] = {
        {"a file beside the link", "new.txt", 0, "drive/new.txt", {"drive/new.txt"}},
        {"a file in a subfolder", "sub/new.txt", 0, "drive/sub/new.txt", {"drive/sub/new.txt"}},
        {"an absolute target", absolute.c_str(), 0, "drive/abs.txt", {"drive/abs.txt"}},
        {"a chain of links", "hop.txt", 0, "drive/end.txt", {"drive/end.txt"}},
        {"an existing file", "existing.txt", 0, "drive/existing.txt", {"drive/existing.txt"}},
        {"a missing folder", "nofolder/new.txt", PathNotFound, nullptr, {}},
        {"a missing folder through a chain", "hop2.txt", PathNotFound, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_tree.Disk("drive"));
        std::filesystem::remove_all(m_tree.Disk("outside"));
        m_tree.CreateFile("outside/o.txt", "o");
        m_tree.CreateDir("drive/sub");
        m_tree.CreateFile("drive/existing.txt", "old");
        m_tree.CreateLink("drive/hop.txt", "end.txt");
        m_tree.CreateLink("drive/hop2.txt", "gone/end.txt");
        m_tree.CreateLink("drive/save.txt", c.target);
        const Snapshot before = Take();

        const int number = ErrorOf([&] {
            auto output = m_fs.OpenTextOutput("C:\\save.txt");
            output->Write("saved\r\n");
            output->Commit();
        });
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(Changes(before, Take()), c.changed);
        if (c.written) {
            EXPECT_EQ(m_tree.ReadFile(c.written), "saved\r\n");
        }
        const struct stat link = Stat("drive/save.txt");
        EXPECT_TRUE(S_ISLNK(link.st_mode));
    }
}

} // namespace
} // namespace tarnwick::test
