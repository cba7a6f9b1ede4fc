#include "common/PlatformError.h"
#include "fs/FaultSeam.h"
#include "fs/LocalFileSystem.h"
#include "fs/MappedFile.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwick {
namespace {

using test::TempTree;
using namespace std::chrono_literals;

TEST(LookSeam, AFolderHoldsThePathsBelowItAndNoOthers)
{
    const struct {
        const char* path;
        const char* folder;
        bool within;
    } cases[] = {
        {"/mnt/share", "/mnt/share", true},
        {"/mnt/share/docs/a.txt", "/mnt/share", true},
        {"/mnt/share/docs", "/mnt/share/", true},
        {"/mnt/shared/a.txt", "/mnt/share", false},
        {"/mnt", "/mnt/share", false},
        {"/home/a", "/", true},
        {"/mnt/sh", "/mnt/share", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
        EXPECT_EQ(PathWithin(c.path, c.folder), c.within);
    }
}

// Every look under the folder a slow hook names is slowed, once per call,
// and every other call goes on to the next hook.
TEST(LookSeam, ASlowFolderSlowsEachLookUnderItAndNothingElse)
{
    TempTree tree;
    tree.CreateFile("share/a.txt", "a");
    tree.CreateFile("share/docs/b.txt", "b");
    tree.CreateFile("local/c.txt", "c");
    LocalFileSystem fs([&] { return tree.Drives(); });

    std::vector<std::string> passedOn;
    ScopedFaultHook hook(SlowLooks(tree.Disk("share"), 1ms, [&](FaultPoint point, std::string_view name) {
        if (point == FaultPoint::Look)
            passedOn.emplace_back(name);
        return 0;
    }));
    // Opening to read, reading the attributes and mapping each look once.
    const auto look = [&](const std::string& path) {
        fs.OpenBinary(path, BinaryAccess::Read)->Close();
        fs.OpenTextInput(path)->Close();
        fs.GetFile(path)->Attributes();
        fs.MapFile(path);
    };
    // The drive's root is looked at too (is the drive ready?): it lies outside the share.
    const auto outsideTheShare = [&] {
        return std::none_of(passedOn.begin(), passedOn.end(),
                            [&](const std::string& path) { return PathWithin(path, tree.Disk("share")); });
    };
    look("C:\\share\\a.txt");
    look("C:\\share\\docs\\b.txt");
    EXPECT_TRUE(outsideTheShare());
    passedOn.clear();
    look("C:\\local\\c.txt");
    EXPECT_TRUE(outsideTheShare());
    EXPECT_GE(std::count(passedOn.begin(), passedOn.end(), tree.Disk("local/c.txt")), 4);
    for (const std::string& path : passedOn)
        EXPECT_TRUE(path == tree.Disk("local/c.txt") || path == tree.Root()) << path;
}

// A share that stopped answering: a read under it waits until released,
// while the same read elsewhere goes through; released with an errno, the
// held call fails with it.
TEST(LookSeam, AHeldShareHoldsItsReadsUntilReleased)
{
    TempTree tree;
    tree.CreateFile("share/a.txt", "a");
    tree.CreateFile("local/c.txt", "c");
    LocalFileSystem fs([&] { return tree.Drives(); });

    for (const int code : {0, EIO}) {
        SCOPED_TRACE(code);
        LookGate gate(tree.Disk("share"));
        ScopedSharedFaultHook hook(gate.Hook());
        std::vector<int> failures;
        std::mutex lock;
        std::vector<std::thread> readers;
        for (int i = 0; i < 2; ++i) {
            readers.emplace_back([&] {
                LocalFileSystem own([&] { return tree.Drives(); });
                int number = 0;
                try {
                    own.OpenBinary("C:\\share\\a.txt", BinaryAccess::Read)->Close();
                } catch (const PlatformError& error) {
                    number = error.Number();
                }
                const std::lock_guard guard(lock);
                failures.push_back(number);
            });
        }
        ASSERT_TRUE(gate.WaitHeld(2, 10s));
        fs.OpenBinary("C:\\local\\c.txt", BinaryAccess::Read)->Close();
        EXPECT_EQ(gate.Held(), 2);
        EXPECT_TRUE(failures.empty());
        gate.Release(code);
        for (std::thread& reader : readers)
            reader.join();
        const int expected = code == 0 ? 0 : ErrorFromErrno(code).Number();
        EXPECT_EQ(failures, (std::vector<int>{expected, expected}));
    }
}

} // namespace
} // namespace tarnwick
