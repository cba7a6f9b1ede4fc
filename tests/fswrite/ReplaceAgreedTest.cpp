#include "tests/fswrite/WriteFixture.h"

#include <cstdio>
#include <fstream>

namespace tarnwick::test {
namespace {

// A copy limited to the files the user agreed to replace replaces those and
// nothing else: a file another program saves at the name at the last
// moment, just before the copy takes its place, stays, and the copy fails
// with 58 leaving nothing of its own behind.
using ReplaceAgreedTest = AreaTest;

TEST_F(ReplaceAgreedTest, AFileSavedAtTheLastMomentIsNotReplaced)
{
    struct Case {
        const char* what;
        bool otherProgramSaves;
        int error;
        const char* left; // the destination's contents after the copy
    };
    const Case cases[] = {
        {"the agreed file is replaced", false, 0, "new"},
        {"a file saved just before the copy's place is taken stays", true, FileAlreadyExists, "saved by another"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_tree.CreateFile("drive/a/f.txt", "new");
        m_tree.CreateFile("drive/b/f.txt", "old, agreed to lose");
        m_fs.LimitReplacing({Win("b/f.txt")});
        const std::string destination = m_tree.Disk("drive/b/f.txt");
        ScopedFaultHook hook([&](FaultPoint point, std::string_view name) {
            if (point == FaultPoint::PutInPlace && name == "f.txt" && c.otherProgramSaves) {
                std::ofstream(destination + ".saving") << "saved by another";
                std::rename((destination + ".saving").c_str(), destination.c_str());
            }
            return 0;
        });
        EXPECT_EQ(ErrorOf([&] { m_fs.CopyFile(Win("a/f.txt"), Win("b/"), true); }), c.error);
        EXPECT_EQ(m_tree.ReadFile("drive/b/f.txt"), c.left);
        EXPECT_EQ(Names("drive/b"), std::vector<std::string>{"f.txt"});
    }
}

} // namespace
} // namespace tarnwick::test
