// The machine's drive book: the table is read once per change of what it is
// made of, shared by every service and thread that asks meanwhile, and
// never served stale once a change is made. The mount table, the fstab and
// the label links here are files and folders of the test's own.
#include "fs/DriveBook.h"
#include "fs/LocalFileSystem.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwick {
namespace {

class DriveBookTest : public ::testing::Test {
protected:
    DriveBookTest()
    {
        m_places.MountTable = m_tree.CreateFile("mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
        m_places.Fstab = m_tree.CreateFile("fstab", "");
        m_places.Labels = m_tree.CreateDir("by-label");
        m_places.Gvfs = m_tree.CreateDir("gvfs");
    }

    // The fstab names these places, not mounted: each a drive not ready.
    // It is replaced whole, as editors and package tools replace it.
    void Fstab(const std::vector<std::string>& places)
    {
        std::string text;
        for (const std::string& place : places)
            text += "UUID=1 " + place + " ext4 noauto 0 0\n";
        m_tree.CreateFile("fstab.new", text);
        std::filesystem::rename(m_tree.Disk("fstab.new"), m_places.Fstab);
    }

    static std::string Roots(const std::vector<std::shared_ptr<Drive>>& drives)
    {
        std::string text;
        for (const auto& drive : drives)
            text += drive->DriveLetter() + (drive->IsReady() ? " " : "(not ready) ");
        return text;
    }

    test::TempTree m_tree;
    DrivePlaces m_places;
};

// Every kind of question a window and its workers ask, from several
// services of one factory: one read, one snapshot.
TEST_F(DriveBookTest, EveryQuestionOfOneMomentSharesOneRead)
{
    Fstab({"/media/tarnwick-absent"});
    auto book = std::make_shared<DriveBook>(m_places);
    const FileSystemFactory factory = LocalFileSystem::Factory(book);
    auto window = factory();
    auto worker = factory();
    EXPECT_EQ(Roots(window->Drives()), "C D(not ready) ");
    EXPECT_TRUE(window->GetDrive("C")->IsReady());
    EXPECT_FALSE(worker->GetDrive("D:")->IsReady());
    EXPECT_TRUE(worker->VolumeOf("C:\\").Known());
    EXPECT_TRUE(worker->FolderExists("C:\\"));
    EXPECT_EQ(Roots(worker->Drives()), "C D(not ready) ");
    EXPECT_EQ(book->Current(), book->Refresh());
    EXPECT_EQ(book->Reads(), 1u);
}

// A change to any part of the table is seen at the next question, by a
// service made before it, and read once.
TEST_F(DriveBookTest, AChangedTableIsReadOnceAndNeverServedStale)
{
    auto book = std::make_shared<DriveBook>(m_places);
    auto fs = LocalFileSystem::Factory(book)();
    EXPECT_EQ(Roots(fs->Drives()), "C ");
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* roots;
    };
    const Step steps[] = {
        {"a place named in the fstab", [&] { Fstab({"/media/tarnwick-one"}); }, "C D(not ready) "},
        {"another one", [&] { Fstab({"/media/tarnwick-one", "/mnt/tarnwick-two"}); }, "C D(not ready) E(not ready) "},
        {"a network mount",
         [&] { m_tree.CreateDir("gvfs/smb-share:server=nas,share=docs"); },
         "C D(not ready) E(not ready) F "},
        {"the network mount gone", [&] { std::filesystem::remove(m_tree.Disk("gvfs/smb-share:server=nas,share=docs")); },
         "C D(not ready) E(not ready) "},
        {"the mount table (a file here)",
         [&] { m_tree.CreateFile("mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                              "23 22 0:5 / /proc rw - proc proc rw\n"); },
         "C D(not ready) E(not ready) "},
        {"a place taken out of the fstab: the other keeps its letter", [&] { Fstab({"/mnt/tarnwick-two"}); },
         "C E(not ready) "},
    };
    unsigned reads = book->Reads();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(Roots(fs->Drives()), step.roots);
        EXPECT_EQ(book->Reads(), reads + 1);
        EXPECT_EQ(Roots(fs->Drives()), step.roots);
        fs->GetDrive("C:");
        EXPECT_EQ(book->Reads(), reads + 1);
        reads = book->Reads();
    }
}

// Threads asking at once while the table changes each get a whole table,
// one of those the machine had, and after the last change the last one.
TEST_F(DriveBookTest, ThreadsAskingAtOnceGetWholeTablesAndTheLastOne)
{
    const std::vector<std::string> one{"/media/tarnwick-a"};
    const std::vector<std::string> two{"/media/tarnwick-a", "/media/tarnwick-b", "/media/tarnwick-c"};
    Fstab(one);
    auto book = std::make_shared<DriveBook>(m_places);
    const FileSystemFactory factory = LocalFileSystem::Factory(book);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> askers;
    for (int i = 0; i < 4; ++i) {
        askers.emplace_back([&, i] {
            auto fs = factory();
            while (!done) {
                const std::size_t count = i % 2 ? fs->Drives().size() : book->Current()->size();
                if (count != 2 && count != 4)
                    ++wrong;
            }
        });
    }
    for (int flip = 1; flip <= 200; ++flip)
        Fstab(flip % 2 ? two : one);
    done = true;
    for (std::thread& asker : askers)
        asker.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(factory()->Drives().size(), 2u);
    EXPECT_LE(book->Reads(), 2u * 200 + 1);
}

// A volume whose look-up does not return (a share whose server stopped
// answering) shows as not ready instead of holding the read, and everyone
// waiting for the table with it; it is not asked again while its look-up is
// out, and shows once it answers, with that answer.
TEST_F(DriveBookTest, AVolumeThatDoesNotAnswerHoldsNoRead)
{
    m_tree.CreateFile("mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                   "23 22 8:2 / /media/tarnwick-fine rw - ext4 /dev/sdb1 rw\n"
                                   "24 22 0:50 / /media/tarnwick-hung rw - fuse.share share rw\n");
    struct Share {
        std::mutex Mutex;
        std::condition_variable Changed;
        bool Answers = false;
        int Asked = 0;
        int Returned = 0;
    };
    auto share = std::make_shared<Share>();
    m_places.Patience = std::chrono::milliseconds(50);
    m_places.Identify = [share](const std::string& root) {
        if (root != "/media/tarnwick-hung")
            return VolumeId{1, 1, root.size()};
        std::unique_lock lock(share->Mutex);
        ++share->Asked;
        share->Changed.wait(lock, [&] { return share->Answers; });
        ++share->Returned;
        share->Changed.notify_all();
        return VolumeId{2, 2, 2};
    };
    const auto ready = [](const DriveTable& table) {
        std::string text;
        for (const DriveEntry& drive : table)
            text += drive.Root + (drive.Mounted ? " " : "(not ready) ");
        return text;
    };
    {
        DriveBook book(m_places);
        EXPECT_EQ(ready(*book.Refresh()), "/ /media/tarnwick-fine /media/tarnwick-hung(not ready) ");
        // Read again at the next listing, without asking the share again.
        EXPECT_EQ(ready(*book.Refresh()), "/ /media/tarnwick-fine /media/tarnwick-hung(not ready) ");
        EXPECT_EQ(book.Reads(), 2u);
        {
            std::unique_lock lock(share->Mutex);
            EXPECT_EQ(share->Asked, 1);
            share->Answers = true;
            share->Changed.notify_all();
            share->Changed.wait(lock, [&] { return share->Returned == 1; });
        }
        // Once the look-up is back, the next listing takes its answer.
        DriveTable table = *book.Refresh();
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ready(table).find("(not ready)") != std::string::npos && std::chrono::steady_clock::now() < bound) {
            std::this_thread::yield();
            table = *book.Refresh();
        }
        std::lock_guard lock(share->Mutex);
        EXPECT_EQ(share->Asked, 1);
        EXPECT_EQ(ready(table), "/ /media/tarnwick-fine /media/tarnwick-hung ");
    }
}

// A share slower than the read's patience is not dead: the look-up asked by
// one read is taken by the next once it answers, rather than asked afresh
// each time (and never answered in time), and the same mount stays ready
// when a later read's look-up is slow again. Another mount at the place is
// asked afresh.
TEST_F(DriveBookTest, AVolumeSlowerThanThePatienceIsReadyOnceItAnswers)
{
    const auto mounts = [this](const std::string& slowMount) {
        m_tree.CreateFile("mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                       "23 22 8:2 / /media/tarnwick-other rw - ext4 /dev/sdb1 rw\n" + slowMount);
    };
    mounts("24 22 0:50 / /media/tarnwick-slow rw - fuse.share share rw\n");
    struct Share {
        std::mutex Mutex;
        int Asked = 0;
        std::uint64_t Mount = 2;
    };
    auto share = std::make_shared<Share>();
    m_places.Patience = std::chrono::milliseconds(20);
    m_places.Identify = [share](const std::string& root) {
        if (root != "/media/tarnwick-slow")
            return VolumeId{1, 1, root.size()};
        std::uint64_t mount = 0;
        {
            std::lock_guard lock(share->Mutex);
            ++share->Asked;
            mount = share->Mount;
        }
        // Ten times the patience, every time.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return VolumeId{mount, 2, 2};
    };
    const auto slowDrive = [](const DriveTable& table) {
        for (const DriveEntry& drive : table)
            if (drive.Root == "/media/tarnwick-slow")
                return drive;
        return DriveEntry{};
    };
    const auto askedTimes = [&] {
        std::lock_guard lock(share->Mutex);
        return share->Asked;
    };
    DriveBook book(m_places);
    EXPECT_FALSE(slowDrive(*book.Refresh()).Mounted);
    // Listed again and again, it becomes ready once its one look-up answers.
    DriveEntry drive;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(drive = slowDrive(*book.Refresh())).Mounted && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(drive.Mounted);
    EXPECT_EQ(drive.Volume, (VolumeId{2, 2, 2}));
    EXPECT_EQ(askedTimes(), 1);

    // Another volume mounted elsewhere: the table is read again, the slow
    // share's new look-up is late again, and the same mount stays ready.
    mounts("24 22 0:50 / /media/tarnwick-slow rw - fuse.share share rw\n"
           "25 22 8:3 / /media/tarnwick-stick rw - ext4 /dev/sdc1 rw\n");
    drive = slowDrive(*book.Refresh());
    EXPECT_TRUE(drive.Mounted);
    EXPECT_EQ(drive.Volume, (VolumeId{2, 2, 2}));

    // Another mount at its place is not the share that answered before.
    {
        std::lock_guard lock(share->Mutex);
        share->Mount = 3;
    }
    mounts("26 22 0:51 / /media/tarnwick-slow rw - fuse.share share rw\n");
    EXPECT_FALSE(slowDrive(*book.Refresh()).Mounted);
    const auto again = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(drive = slowDrive(*book.Refresh())).Mounted && std::chrono::steady_clock::now() < again)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(drive.Volume, (VolumeId{3, 2, 2}));
}

} // namespace
} // namespace tarnwick
