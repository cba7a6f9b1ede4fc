// Folder watches on a real share whose server answers each call after a long
// wait (a FUSE file system in a mount namespace of the test's own): the
// other drive's watches and a later call go on meanwhile, and the watch goes
// without waiting for the share. Skipped where FUSE, python3-fusepy or a
// private mount namespace cannot be had.
#include "tests/fs/FolderWatchFixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

// Set in the child that runs in its own mount namespace.
constexpr const char* NamespaceVariable = "TARNWICK_TEST_SHARE_NAMESPACE";

// A read-only share of SOURCE at MOUNTPOINT whose every look below its root
// is answered after DELAY_MS milliseconds.
constexpr const char* ShareServer = R"(
import os, sys, time
import fusepy

class SlowShare(fusepy.Operations):
    def __init__(self, source, delay):
        self.source, self.delay = source, delay
    def _path(self, path):
        if path != "/":
            time.sleep(self.delay)
        return os.path.join(self.source, path.lstrip("/"))
    def getattr(self, path, fh=None):
        info = os.lstat(self._path(path))
        return {key: getattr(info, key) for key in (
            "st_mode", "st_size", "st_nlink", "st_uid", "st_gid", "st_atime", "st_mtime", "st_ctime")}
    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._path(path))

fusepy.FUSE(SlowShare(sys.argv[1], int(sys.argv[3]) / 1000.0), sys.argv[2], foreground=True, ro=True,
            nothreads=False, attr_timeout=0, entry_timeout=0)
)";

bool Succeeds(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The descriptors of inotify this process has open.
int InotifyDescriptors()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        count += std::filesystem::read_symlink(entry.path(), error).string() == "anon_inode:inotify" ? 1 : 0;
    }
    return count;
}

using FolderWatchShareTest = test::FolderWatchFixture;

TEST_F(FolderWatchShareTest, AShareThatDoesNotAnswerHoldsOnlyItsOwnWatches)
{
    if (!std::getenv(NamespaceVariable)) {
        // Here: the same test again, in a mount namespace of its own.
        if (!std::filesystem::exists("/dev/fuse") || !Succeeds("/usr/bin/python3 -c 'import fusepy'")
            || !Succeeds("unshare -m --propagation private true"))
            GTEST_SKIP() << "needs /dev/fuse, python3-fusepy and unshare -m";
        const std::string self = std::filesystem::read_symlink("/proc/self/exe");
        const std::string command = std::string(NamespaceVariable) + "=1 unshare -m --propagation private '" + self
            + "' --gtest_filter=FolderWatchShareTest.AShareThatDoesNotAnswerHoldsOnlyItsOwnWatches";
        EXPECT_EQ(std::system(command.c_str()), 0) << "the share's run failed: see its output above";
        return;
    }

    const std::string local = OldDir("local");
    const std::string other = OldDir("other");
    OldDir("source/docs");
    const std::string share = m_tree.CreateDir("share");
    std::ofstream(m_tree.Disk("server.py")) << ShareServer;
    const std::string script = m_tree.Disk("server.py");
    const std::string source = m_tree.Disk("source");
    const char* argv[] = {"/usr/bin/python3", script.c_str(), source.c_str(), share.c_str(), "3000", nullptr};
    pid_t server = 0;
    ASSERT_EQ(posix_spawn(&server, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    struct stat before {};
    ASSERT_EQ(::stat(m_tree.Root().c_str(), &before), 0);
    const auto mounted = [&] {
        struct stat info {};
        return ::stat(share.c_str(), &info) == 0 && info.st_dev != before.st_dev;
    };
    for (int tries = 0; tries < 2000 && !mounted(); ++tries)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(mounted()) << "the share was not mounted";

    const int descriptors = InotifyDescriptors();
    auto watch = std::make_unique<FolderWatch>(20);
    Hear(*watch);
    // D:'s folder takes the share's seconds; C:'s is watched meanwhile.
    watch->WatchOnly({{"C:\\local", local}, {"D:\\docs", share + "/docs"}});
    EXPECT_TRUE(YieldUntil([&] { return watch->Watched() == std::vector<std::string>{"C:\\local"}; }));
    EXPECT_FALSE(watch->Settled());
    watch->WatchOnly({{"C:\\local", local}, {"C:\\other", other}, {"D:\\docs", share + "/docs"}});
    EXPECT_TRUE(YieldUntil([&] { return watch->Watched() == std::vector<std::string>{"C:\\local", "C:\\other"}; }));
    m_tree.CreateFile("other/a.txt", "a");
    EXPECT_EQ(What(HeardBy("C:\\other")), "C:\\other files; ");
    EXPECT_FALSE(watch->Settled());

    // The watch goes while the share still has not answered: its worker
    // keeps the descriptor until it does.
    watch.reset();
    EXPECT_EQ(InotifyDescriptors(), descriptors + 1);
    for (int tries = 0; tries < 4000 && InotifyDescriptors() != descriptors; ++tries)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(InotifyDescriptors(), descriptors);

    ::kill(server, SIGTERM);
    ::umount2(share.c_str(), MNT_DETACH);
    int status = 0;
    ::waitpid(server, &status, 0);
}

} // namespace
} // namespace tarnwick
