#include "tests/fswrite/WriteFixture.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>

namespace tarnwick::test {
namespace {

// A text output bound to the file its name led to when the text was read
// puts its content only there: whatever another program did at the name
// before the commit, or while it runs, is found, left as it is and told
// (Changed, with what stands there now), a link put at the name is never
// followed, and a second commit bound to the file as it is now writes it.
// A file the user may write in a folder they may not is written in place.
using BoundSaveTest = AreaTest;

// What another program does to drive/f.txt.
struct Change {
    const char* what;
    std::function<void(AreaTest&)> act;
    Committed first;                    // what the commit answers
    std::vector<std::string> changed;   // what differs afterwards, the text not written
    std::vector<std::string> links;     // the links Found goes through, relative to the tree
};

void Append(const std::string& disk)
{
    std::ofstream(disk, std::ios::binary | std::ios::app) << " and more";
}

TEST_F(BoundSaveTest, ACommitWritesOnlyTheFileItIsBoundTo)
{
    const auto disk = [this](const char* relative) { return m_tree.Disk(relative); };
    const Change changes[] = {
        {"nothing", [](AreaTest&) {}, Committed::Replaced, {"drive/f.txt"}, {}},
        {"appended to", [&](AreaTest&) { Append(disk("drive/f.txt")); }, Committed::Changed, {"drive/f.txt"}, {}},
        {"a new file renamed over it",
         [&](AreaTest&) {
             std::ofstream(disk("drive/new"), std::ios::binary) << "theirs";
             std::filesystem::rename(disk("drive/new"), disk("drive/f.txt"));
         },
         Committed::Changed, {"drive/f.txt"}, {}},
        {"a link put in its place",
         [&](AreaTest&) {
             std::filesystem::remove(disk("drive/f.txt"));
             std::filesystem::create_symlink(disk("outside/o.txt"), disk("drive/f.txt"));
         },
         Committed::Changed, {"drive/f.txt"}, {"outside/o.txt"}},
        {"removed", [&](AreaTest&) { std::filesystem::remove(disk("drive/f.txt")); }, Committed::Replaced,
         {"drive/f.txt"}, {}},
    };
    const struct {
        const char* what;
        bool whileCommitting; // else before the commit
        bool trades;          // the file system trades places (RENAME_EXCHANGE)
    } whens[] = {
        {"before the commit", false, true},
        {"while it commits", true, true},
        {"while it commits, places not traded", true, false},
    };
    for (const Change& change : changes) {
        for (const auto& when : whens) {
            SCOPED_TRACE(std::string(change.what) + ", " + when.what);
            std::filesystem::remove_all(disk("drive"));
            std::filesystem::remove_all(disk("outside"));
            m_tree.CreateFile("drive/f.txt", "the file read");
            m_tree.CreateFile("drive/g.txt", "beside");
            m_tree.CreateFile("outside/o.txt", "outside");
            auto output = m_fs.OpenTextOutput("C:\\f.txt");
            output->BindTo(m_fs.StampOf("C:\\f.txt"));
            output->Write("the text saved");
            if (!when.whileCommitting)
                change.act(*this);
            const Snapshot before = Take();
            auto done = std::make_shared<std::atomic<bool>>(false);
            Committed how = Committed::NotYet;
            {
                const ScopedFaultHook hook([&](FaultPoint point, std::string_view) {
                    if (point == FaultPoint::ExchangeFlag && !when.trades)
                        return EINVAL;
                    if (point == FaultPoint::PutInPlace && when.whileCommitting && !done->exchange(true))
                        change.act(*this);
                    return 0;
                });
                how = output->CommitTelling(true);
            }
            EXPECT_EQ(how, change.first);
            const Snapshot after = Take();
            if (how == Committed::Changed) {
                // Nothing written: what the other program left stays as it left it.
                if (!when.whileCommitting) {
                    EXPECT_EQ(Changes(before, after), std::vector<std::string>{});
                }
                EXPECT_EQ(m_tree.ReadFile("outside/o.txt"), "outside");
                EXPECT_NE(m_tree.ReadFile("drive/f.txt"), "the text saved");
                std::vector<std::string> links;
                for (const std::string& link : output->Found().Links)
                    links.push_back(link.substr(m_tree.Root().size() + 1));
                EXPECT_EQ(links, change.links);
                if (!change.links.empty())
                    continue;
                // Bound to the file as it is now, the next commit writes it.
                output->BindTo(output->Found());
                EXPECT_EQ(output->CommitTelling(true), Committed::Replaced);
            }
            EXPECT_EQ(m_tree.ReadFile("drive/f.txt"), "the text saved");
            EXPECT_EQ(output->Found(), m_fs.StampOf("C:\\f.txt")) << "the file as the save left it";
            EXPECT_EQ(Changes(before, Take()), change.changed);
        }
    }
}

TEST_F(BoundSaveTest, AFileOpenedThroughALinkIsBoundToTheLinkAndItsFile)
{
    const struct {
        const char* what;
        const char* relink; // where drive/save.txt points at the commit, relative to drive/
        Committed how;
    } cases[] = {
        {"the same link", "real.txt", Committed::Replaced},
        {"the link pointed at another file", "other.txt", Committed::Changed},
        {"the link pointed outside", nullptr, Committed::Changed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_tree.Disk("drive"));
        std::filesystem::remove_all(m_tree.Disk("outside"));
        m_tree.CreateFile("drive/real.txt", "real");
        m_tree.CreateFile("drive/other.txt", "other");
        m_tree.CreateFile("outside/o.txt", "outside");
        m_tree.CreateLink("drive/save.txt", "real.txt");
        auto output = m_fs.OpenTextOutput("C:\\save.txt");
        output->BindTo(m_fs.StampOf("C:\\save.txt"));
        output->Write("saved");
        std::filesystem::remove(m_tree.Disk("drive/save.txt"));
        m_tree.CreateLink("drive/save.txt", c.relink ? c.relink : m_tree.Disk("outside/o.txt"));
        const Snapshot before = Take();
        EXPECT_EQ(output->CommitTelling(true), c.how);
        if (c.how == Committed::Replaced) {
            EXPECT_EQ(Changes(before, Take()), std::vector<std::string>{"drive/real.txt"});
            EXPECT_EQ(m_tree.ReadFile("drive/real.txt"), "saved");
        } else {
            EXPECT_EQ(Changes(before, Take()), std::vector<std::string>{});
            EXPECT_EQ(ChangeBetween(m_fs.StampOf("C:\\save.txt"), output->Found()), FileChange::None);
        }
    }
}

// A service that cannot tell a file's identity stamps its size and time
// alone: the save is bound by those, through the link it was opened by too.
TEST_F(BoundSaveTest, AStampOfSizeAndTimeAloneBindsByThem)
{
    for (const bool appended : {false, true}) {
        SCOPED_TRACE(appended ? "appended to before the commit" : "as it was");
        std::filesystem::remove_all(m_tree.Disk("drive"));
        m_tree.CreateFile("drive/real.txt", "real");
        m_tree.CreateLink("drive/save.txt", "real.txt");
        FileStamp sizeAndTime;
        const FileStamp full = m_fs.StampOf("C:\\save.txt");
        sizeAndTime.Known = full.Known;
        sizeAndTime.Size = full.Size;
        sizeAndTime.Time = full.Time;
        auto output = m_fs.OpenTextOutput("C:\\save.txt");
        output->BindTo(sizeAndTime);
        output->Write("saved");
        if (appended)
            Append(m_tree.Disk("drive/real.txt"));
        const Snapshot before = Take();
        EXPECT_EQ(output->CommitTelling(true), appended ? Committed::Changed : Committed::Replaced);
        if (appended) {
            EXPECT_EQ(Changes(before, Take()), std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(Changes(before, Take()), std::vector<std::string>{"drive/real.txt"});
        EXPECT_EQ(m_tree.ReadFile("drive/real.txt"), "saved");
        EXPECT_EQ(output->Found(), m_fs.StampOf("C:\\save.txt")) << "the file as the save left it, links and all";
    }
}

TEST_F(BoundSaveTest, AWritableFileInAFolderTheUserMayNotWriteIsWrittenInPlace)
{
    for (const bool bound : {false, true}) {
        SCOPED_TRACE(bound ? "bound" : "not bound");
        std::filesystem::remove_all(m_tree.Disk("drive"));
        m_tree.CreateFile("drive/locked/f.txt", "the old text, longer than the new");
        m_tree.CreateFile("drive/locked/g.txt", "beside");
        m_tree.CreateFile("outside/o.txt", "outside");
        OpenFoldersToAll();
        ASSERT_EQ(chown(m_tree.Disk("drive/locked/f.txt").c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(m_tree.Disk("drive/locked/f.txt").c_str(), 0640), 0);
        ASSERT_EQ(chmod(m_tree.Disk("drive/locked").c_str(), 0555), 0);
        const struct stat was = Stat("drive/locked/f.txt");
        const Snapshot before = Take();

        const int number = ErrorInChildWithoutRoot([&] {
            auto output = m_fs.OpenTextOutput("C:\\locked\\f.txt");
            if (bound)
                output->BindTo(m_fs.StampOf("C:\\locked\\f.txt"));
            output->Write("the new text");
            output->Commit();
        });
        if (number == -1)
            GTEST_SKIP() << "root could not be given up";
        EXPECT_EQ(number, 0);
        EXPECT_EQ(m_tree.ReadFile("drive/locked/f.txt"), "the new text");
        const struct stat now = Stat("drive/locked/f.txt");
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(now.st_uid, 65534u);
        EXPECT_EQ(now.st_mode & 07777, 0640u);
        EXPECT_EQ(Changes(before, Take()), std::vector<std::string>{"drive/locked/f.txt"});
    }
}

} // namespace
} // namespace tarnwick::test
