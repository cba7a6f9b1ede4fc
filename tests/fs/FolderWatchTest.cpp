// Folders watched under several keys: keys that reach one folder (a link to
// it, the same folder bind-mounted elsewhere) share one watch, and every key
// hears what happens in it, as it asked.
#include "fs/FolderWatch.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>

namespace tarnwick {
namespace {

class FolderWatchTest : public ::testing::Test {
protected:
    FolderWatchTest()
    {
        m_watch.Changed = [this](const std::vector<FolderChange>& changes) {
            for (const FolderChange& change : changes) {
                FolderChange& heard = m_heard[change.Folder];
                heard.Folder = change.Folder;
                heard.Files = heard.Files || change.Files;
                heard.Folders = heard.Folders || change.Folders;
                heard.Gone = heard.Gone || change.Gone;
            }
        };
    }

    // What each key heard once `key` heard something, or after 5 s.
    std::map<std::string, FolderChange> HeardBy(const std::string& key)
    {
        const QDeadlineTimer deadline(5000);
        while (!m_heard.count(key) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        // Anything of the same batch is in; a later one has had its chance.
        QCoreApplication::processEvents();
        return std::exchange(m_heard, {});
    }

    // Watches these keys, once every drive has answered (5 s at most).
    void WatchOnly(const std::map<std::string, std::string>& keyToDisk,
                   const std::map<std::string, std::string>& foldersOnly = {})
    {
        m_watch.WatchOnly(keyToDisk, foldersOnly);
        const QDeadlineTimer deadline(5000);
        while (!m_watch.Settled() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        EXPECT_TRUE(m_watch.Settled());
    }

    static std::string What(const std::map<std::string, FolderChange>& heard)
    {
        std::string text;
        for (const auto& [key, change] : heard)
            text += key + (change.Files ? " files" : "") + (change.Folders ? " folders" : "") + (change.Gone ? " gone" : "") + "; ";
        return text;
    }

    // The watch's notifier and timer need the application made before them.
    static std::unique_ptr<QCoreApplication> Application()
    {
        static int argc = 1;
        static char name[] = "test_fs";
        static char* argv[] = {name, nullptr};
        return QCoreApplication::instance() ? nullptr : std::make_unique<QCoreApplication>(argc, argv);
    }

    std::unique_ptr<QCoreApplication> m_application = Application();
    test::TempTree m_tree;
    FolderWatch m_watch{20};
    std::map<std::string, FolderChange> m_heard;
};

TEST_F(FolderWatchTest, KeysThatReachOneFolderShareItsWatchAndEachHearsIt)
{
    struct Case {
        const char* what;
        bool bind; // the second place is a bind mount of the folder, else a link to it
    };
    for (const Case& c : {Case{"a link to the folder", false}, Case{"the folder bind-mounted elsewhere", true}}) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_tree.Disk("w"));
        const std::string folder = m_tree.CreateDir("w/stick");
        // A folder made long before it is watched: what it hears is what
        // happens from here on.
        std::filesystem::last_write_time(folder, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        const std::string other = m_tree.Disk("w/drive");
        std::unique_ptr<test::ScratchMount> mount;
        if (c.bind) {
            mount = std::make_unique<test::ScratchMount>(other, "bind", folder);
            if (!mount->Mounted()) {
                std::cout << "skipped: " << mount->Why() << "\n";
                continue;
            }
        } else {
            m_tree.CreateLink("w/drive", folder);
        }
        WatchOnly({{"C:\\media\\stick", folder}, {"D:", other}}, {{"E:", other}});
        EXPECT_EQ(m_watch.Watched(), (std::vector<std::string>{"C:\\media\\stick", "D:", "E:"}));

        // A file: the two keys watched whole hear it; the one watched for
        // its subfolders alone hears a file made, not one written.
        m_tree.CreateFile("w/stick/a.txt", "a");
        EXPECT_EQ(What(HeardBy("D:")), "C:\\media\\stick files; D: files; E: files; ");
        m_tree.CreateFile("w/stick/a.txt", "written again");
        EXPECT_EQ(What(HeardBy("D:")), "C:\\media\\stick files; D: files; ");
        m_tree.CreateDir("w/stick/sub");
        EXPECT_EQ(What(HeardBy("E:")), "C:\\media\\stick folders; D: folders; E: folders; ");

        // One key let go: the other keeps hearing, through the same watch.
        WatchOnly({{"D:", other}});
        EXPECT_EQ(m_watch.Watched(), (std::vector<std::string>{"D:"}));
        m_tree.CreateFile("w/stick/b.txt", "b");
        EXPECT_EQ(What(HeardBy("D:")), "D: files; ");

        WatchOnly({{"C:\\media\\stick", folder}, {"D:", other}});
        mount.reset();
        std::filesystem::remove_all(m_tree.Disk("w"));
        EXPECT_EQ(What(HeardBy("C:\\media\\stick")).find("C:\\media\\stick files folders gone; "), 0u);
        WatchOnly({});
    }
}

} // namespace
} // namespace tarnwick
