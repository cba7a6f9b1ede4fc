/*
 * Checks that Folder::ReadEntries, which passes entries to a receiver in batches, shows exactly
 * the set that SubFolders and Files show. The check runs on a fixture folder full of awkward
 * entries, on a slow drive, and on a big folder looked up on several threads at once. Fault hooks
 * delay or hold the look-ups, and a receiver that returns false stops the listing. With names
 * first asked, batches not yet Sized bring the names before any entry is looked at. A Folder
 * subclass that only supplies collections gets its listing built from them.
 */
#include "common/PlatformError.h"
#include "fs/FaultSeam.h"
#include "fs/LocalFileSystem.h"
#include "tests/support/TempTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

namespace tarnwick {
namespace {

using test::TempTree;
using namespace std::chrono_literals;

// What a listing shows of an entry: path, name, size and kind.
using Shown = std::set<std::tuple<std::string, std::string, std::uint64_t, bool>>;

// Builds the expected listing from the two collections, with folders at size 0, so that a streamed
// listing can be compared with it as a set whatever its order.
Shown FromCollections(const Folder& folder, const Wanted& wanted)
{
    Shown shown;
    if (wanted.Folders)
        for (const auto& sub : folder.SubFolders())
            shown.emplace(sub->Path(), sub->Name(), 0, true);
    if (wanted.Files)
        for (const auto& file : folder.Files())
            shown.emplace(file->Path(), file->Name(), file->Size(), false);
    return shown;
}

// The streamed listing, checking that no entry comes twice.
Shown Streamed(const Folder& folder, const Wanted& wanted, std::map<std::string, int>* attributes = nullptr)
{
    Shown shown;
    std::size_t count = 0;
    // The receiver returns true after each batch to keep the listing going, and the map keeps, for
    // each name, the attributes last received.
    folder.ReadEntries(wanted, [&](EntryBatch& batch) {
        for (ListedEntry& entry : batch.Entries) {
            shown.emplace(entry.Path, entry.Name, entry.Size, entry.IsFolder);
            if (attributes)
                (*attributes)[entry.Name] = entry.Attributes;
        }
        count += batch.Entries.size();
        return true;
    });
    // Since shown is a set, a total equal to its size means that no entry came twice.
    EXPECT_EQ(count, shown.size());
    return shown;
}

// Fills folder f with hidden names, bytes that are not UTF-8, a backslash in a name, a file and a
// folder with mode 0, a FIFO, links to a file, a folder, nowhere and themselves, and 40 files of 0
// to 39 bytes.
class StreamedListing : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.CreateFile("f/plain.txt", "twelve bytes");
        tree.CreateFile("f/.hidden", "h");
        tree.CreateFile("f/bad\xff\xfe name", "odd bytes");
        tree.CreateFile("f/back\\slash", "12345");
        tree.CreateFile("f/stand\xef\x81\x9cin", "never listed");
        tree.CreateFile("f/sub/inner.txt", "x");
        tree.CreateDir("f/.hidden folder");
        tree.CreateFile("f/locked", "no access");
        // With mode 0 the file is expected to show as ReadOnly in the attribute test.
        chmod(tree.Disk("f/locked").c_str(), 0);
        tree.CreateDir("f/shut");
        chmod(tree.Disk("f/shut").c_str(), 0);
        mkfifo(tree.Disk("f/pipe").c_str(), 0644);
        tree.CreateLink("f/to plain", "plain.txt");
        tree.CreateLink("f/to sub", "sub");
        tree.CreateLink("f/dangling", "nowhere");
        tree.CreateLink("f/loop", "loop");
        for (int i = 0; i < 40; ++i)
            tree.CreateFile("f/n" + std::to_string(i), std::string(static_cast<std::size_t>(i), 'x'));
    }

    TempTree tree;
    // fs reads its drive table through tree, which is declared first and so is built before fs.
    LocalFileSystem fs{[this] { return tree.Drives(); }};
};

TEST_F(StreamedListing, GivesWhatSubFoldersAndFilesGive)
{
    const auto folder = fs.GetFolder("C:\\f");
    // Each case gives Folders, Files and AllAttributes: both kinds, folders only, files only, and
    // both with all attributes.
    const Wanted cases[] = {{true, true, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    for (const Wanted& wanted : cases) {
        SCOPED_TRACE(std::to_string(wanted.Folders) + std::to_string(wanted.Files) + std::to_string(wanted.AllAttributes));
        const Shown expected = FromCollections(*folder, wanted);
        EXPECT_EQ(Streamed(*folder, wanted), expected);
        // The same with a drive that takes its time over every call.
        ScopedFaultHook slow(SlowLooks(tree.Disk("f"), 2ms));
        // While slow is in scope, looks under f are delayed, and the listing must stay the same.
        EXPECT_EQ(Streamed(*folder, wanted), expected);
    }
    // The fixture's odd entries are all there, or not, as the collections say.
    const Shown all = Streamed(*folder, {});
    std::set<std::string> names;
    for (const auto& each : all)
        names.insert(std::get<1>(each));
    // The file with a backslash on disk is listed under the name with these bytes in its place,
    // and a disk name that already holds them is left out.
    for (const char* name : {".hidden", "bad\xff\xfe name", "back\xef\x81\x9cslash", "locked", "shut", "pipe", "to plain",
                             "to sub", "dangling", "loop", "sub", ".hidden folder"})
        EXPECT_EQ(names.count(name), 1u) << name;
    EXPECT_EQ(names.count("stand\xef\x81\x9cin"), 0u);
}

TEST_F(StreamedListing, AttributesFromTheStatusOrWhole)
{
    const auto folder = fs.GetFolder("C:\\f");
    // quick comes from a listing without AllAttributes, and whole from one with it.
    std::map<std::string, int> quick;
    std::map<std::string, int> whole;
    Streamed(*folder, {}, &quick);
    Streamed(*folder, {true, true, true}, &whole);
    const struct {
        const char* name;
        int bits;
    } cases[] = {
        {"plain.txt", 0}, {".hidden", Hidden},        {"sub", Directory}, {".hidden folder", Directory | Hidden},
        {"to plain", Shortcut}, {"to sub", Directory | Shortcut}, {"locked", ReadOnly},
    };
    // whole may carry more bits, so only these four are compared with it, while quick must hold
    // exactly them.
    const int mask = Hidden | Directory | Shortcut | ReadOnly;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quick.at(c.name), c.bits);
        EXPECT_EQ(whole.at(c.name) & mask, c.bits);
        // For a name that is a file, the full attributes must equal what GetFile reports.
        EXPECT_EQ(whole.at(c.name), fs.FolderExists("C:\\f\\" + std::string(c.name))
                                        ? whole.at(c.name)
                                        : fs.GetFile("C:\\f\\" + std::string(c.name))->Attributes());
    }
}

// A folder of several blocks of names on a drive slow to answer: every name
// is looked at, each once, under the folder and nowhere else, on several
// threads at once, and the listing equals the collections.
TEST_F(StreamedListing, ABigFolderOnASlowDriveIsLookedUpSeveralAtOnce)
{
    // 3000 long names make reading the folder take several blocks.
    for (int i = 0; i < 3000; ++i)
        tree.CreateFile("big/a rather long name to fill blocks of names sooner " + std::to_string(i), std::to_string(i));
    const auto folder = fs.GetFolder("C:\\big");
    const Shown expected = FromCollections(*folder, {});

    std::mutex lock;
    std::map<std::string, int> looks;
    // inFlight counts the looks under way, and most records the highest count seen.
    std::atomic<int> inFlight{0};
    std::atomic<int> most{0};
    const std::string disk = tree.Disk("big");
    ScopedFaultHook hook([&](FaultPoint point, std::string_view name) {
        if (point != FaultPoint::Look)
            return 0;
        const int now = ++inFlight;
        int seen = most.load();
        // On failure compare_exchange_weak reloads seen, so the loop ends once another thread has
        // stored a count at least as high or this store succeeds.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Only the looks at entries sleep, so several of them must overlap for most to pass 1,
        // while looks at the folder itself go through at once.
        if (name != disk)
            std::this_thread::sleep_for(200us);
        {
            const std::lock_guard guard(lock);
            ++looks[std::string(name)];
        }
        --inFlight;
        return 0;
    });
    EXPECT_EQ(Streamed(*folder, {}), expected);
    EXPECT_GT(most.load(), 1);
    // The looks at the folder itself count its opening and each block read.
    EXPECT_GT(looks[disk], 2); // the folder opened, and read in more than one block
    looks.erase(disk);
    ASSERT_EQ(looks.size(), 3000u);
    for (const auto& [path, count] : looks) {
        ASSERT_TRUE(PathWithin(path, disk)) << path;
        ASSERT_EQ(count, 1) << path;
    }
}

// A listing no longer wanted ends at once, though some of its look-ups still
// wait on a drive that does not answer; they end by themselves once it does,
// and nothing more reaches the caller.
TEST_F(StreamedListing, AStoppedListingLeavesItsWaitingLookUpsBehind)
{
    // Half of the 200 names start with z and half with a.
    for (int i = 0; i < 200; ++i)
        tree.CreateFile("share/" + std::string(i % 2 ? "z" : "a") + std::to_string(i), "x");
    const auto folder = fs.GetFolder("C:\\share");
    const std::thread::id caller = std::this_thread::get_id();
    LookGate gate(tree.Disk("share"));
    const FaultHook held = gate.Hook();
    const std::string disk = tree.Disk("share");
    ScopedFaultHook hook([caller, held, disk](FaultPoint point, std::string_view name) {
        // Every look is slow; those of the "z" names, away from the caller, never answer.
        if (point == FaultPoint::Look && name != disk)
            std::this_thread::sleep_for(2ms);
        // The slice is the first letter of the entry's name, just past the folder path and its
        // separator.
        if (std::this_thread::get_id() != caller && name.substr(disk.size() + 1, 1) == "z")
            return held(point, name);
        return 0;
    });
    int batches = 0;
    // The receiver waits until a look is held and then returns false, so ReadEntries must return
    // with this one batch while that look still waits.
    folder->ReadEntries({}, [&](EntryBatch& batch) {
        EXPECT_TRUE(gate.WaitHeld(1, 10s));
        ++batches;
        EXPECT_FALSE(batch.Entries.empty());
        return false;
    });
    EXPECT_EQ(batches, 1);
    EXPECT_GT(gate.Held(), 0);
    // Right after the gate opens, no further batch has reached the receiver.
    gate.Release();
    EXPECT_EQ(batches, 1);
}

// Names first: every name whose kind the folder's read tells comes before
// any entry is looked at, then every entry sized as without.
TEST_F(StreamedListing, NamesComeBeforeAnyLookUpWhenAskedFirst)
{
    const auto folder = fs.GetFolder("C:\\f");
    const Shown expected = FromCollections(*folder, {});
    // A link's kind takes a look, so links are not among the names sent first.
    const std::set<std::string> links{"to plain", "to sub", "dangling", "loop"};
    std::set<std::string> named;
    Shown sized;
    bool sizedCame = false;
    // The fourth field asks for names first: batches that are not Sized bring names at size 0, and
    // then Sized batches bring every entry.
    folder->ReadEntries({true, true, false, true}, [&](EntryBatch& batch) {
        for (const ListedEntry& entry : batch.Entries) {
            if (batch.Sized) {
                sized.emplace(entry.Path, entry.Name, entry.Size, entry.IsFolder);
            } else {
                EXPECT_FALSE(sizedCame);
                EXPECT_EQ(entry.Size, 0u);
                // A name may come only once in the unsized batches.
                EXPECT_TRUE(named.insert(entry.Name).second) << entry.Name;
            }
        }
        sizedCame = sizedCame || batch.Sized;
        return true;
    });
    EXPECT_EQ(sized, expected);
    std::set<std::string> unlinked;
    for (const auto& each : expected)
        if (!links.count(std::get<1>(each)))
            unlinked.insert(std::get<1>(each));
    EXPECT_EQ(named, unlinked);

    // On a drive that holds every look at an entry, the names still come.
    LookGate gate(tree.Disk("f"));
    const FaultHook held = gate.Hook();
    const std::string disk = tree.Disk("f");
    // Every look except the one at the folder itself is held, so only the names can come, and
    // returning false ends the listing before any sized batch.
    ScopedFaultHook hook([held, disk](FaultPoint point, std::string_view name) {
        return name == disk ? 0 : held(point, name);
    });
    std::set<std::string> early;
    folder->ReadEntries({true, true, false, true}, [&](EntryBatch& batch) {
        EXPECT_FALSE(batch.Sized);
        for (const ListedEntry& entry : batch.Entries)
            early.insert(entry.Name);
        return false;
    });
    EXPECT_EQ(early, unlinked);
    // No look was held, since the names need none.
    EXPECT_EQ(gate.Held(), 0);
}

TEST_F(StreamedListing, TheNamesOfAFolderOfManyBlocksComeInOneBatch)
{
    for (int i = 0; i < 3000; ++i)
        tree.CreateFile("big/a rather long name to fill blocks of names sooner " + std::to_string(i), "");
    const auto folder = fs.GetFolder("C:\\big");
    int unsized = 0;
    std::size_t names = 0;
    std::size_t sized = 0;
    // With files only and names first, all 3000 names must come in one unsized batch, before any
    // sized one, although the folder is read in several blocks.
    folder->ReadEntries({false, true, false, true}, [&](EntryBatch& batch) {
        if (batch.Sized) {
            sized += batch.Entries.size();
        } else {
            ++unsized;
            names += batch.Entries.size();
            EXPECT_EQ(sized, 0u) << "the names come before any entry looked up";
        }
        return true;
    });
    EXPECT_EQ(unsized, 1) << "the receiver has every name at once";
    EXPECT_EQ(names, 3000u);
    EXPECT_EQ(sized, 3000u);
}

TEST_F(StreamedListing, AFolderThatCannotBeReadFailsAsTheCollectionsDo)
{
    const auto folder = fs.GetFolder("C:\\f\\sub");
    // The folder is removed after GetFolder, so the read itself must fail.
    std::filesystem::remove_all(tree.Disk("f/sub"));
    int number = 0;
    try {
        // If nothing is thrown, number stays 0 and the expectation below fails.
        folder->ReadEntries({}, [](EntryBatch&) { return true; });
    } catch (const PlatformError& error) {
        number = error.Number();
    }
    EXPECT_EQ(number, PathNotFound);
}

} // namespace
} // namespace tarnwick

namespace tarnwick {
namespace {

// A service of its own kind: its listing streams from its collections.
class MadeFile final : public File {
public:
    MadeFile(std::string name, std::uint64_t size) : m_name(std::move(name)), m_size(size) {}
    std::string Path() const override { return "Z:\\" + m_name; }
    std::string Name() const override { return m_name; }
    void SetName(const std::string&) override {}
    int Attributes() const override { return Archive; }
    void SetAttributes(int) override {}
    std::uint64_t Size() const override { return m_size; }
    std::string Type() const override { return "File"; }
    DateTime DateCreated() const override { return {}; }
    DateTime DateLastModified() const override { return {}; }
    DateTime DateLastAccessed() const override { return {}; }

private:
    std::string m_name;
    std::uint64_t m_size;
};

// This folder only supplies collections and counts each call to them, so the test can see what
// ReadEntries reads.
class MadeFolder final : public Folder {
public:
    explicit MadeFolder(std::string name) : m_name(std::move(name)) {}
    std::string Path() const override { return "Z:\\" + m_name; }
    std::string Name() const override { return m_name; }
    void SetName(const std::string&) override {}
    std::vector<std::shared_ptr<Folder>> SubFolders() const override
    {
        // The counters are mutable because the overrides are const.
        ++FolderReads;
        return {std::make_shared<MadeFolder>("one"), std::make_shared<MadeFolder>("two")};
    }
    std::vector<std::shared_ptr<File>> Files() const override
    {
        ++FileReads;
        return {std::make_shared<MadeFile>("a.txt", 3), std::make_shared<MadeFile>("b.txt", 5)};
    }
    mutable int FolderReads = 0;
    mutable int FileReads = 0;

private:
    std::string m_name;
};

TEST(StreamedListingOfOtherServices, ComesFromTheirCollections)
{
    // An empty name gives the folder the path Z:\.
    MadeFolder folder("");
    std::vector<std::tuple<std::string, std::string, std::uint64_t, int, bool>> seen;
    const auto keep = [&](EntryBatch& batch) {
        for (const ListedEntry& entry : batch.Entries)
            seen.emplace_back(entry.Name, entry.Path, entry.Size, entry.Attributes, entry.IsFolder);
        return true;
    };
    // Folders come first, then files, each in collection order; folders get Directory and size 0,
    // and files their own Attributes and Size.
    folder.ReadEntries({true, true, true}, keep);
    EXPECT_EQ(seen, (decltype(seen){{"one", "Z:\\one", 0, Directory, true},
                                     {"two", "Z:\\two", 0, Directory, true},
                                     {"a.txt", "Z:\\a.txt", 3, Archive, false},
                                     {"b.txt", "Z:\\b.txt", 5, Archive, false}}));

    // Stopped after the folders, the files are never read.
    folder.FileReads = 0;
    // The receiver stops after the first batch, which holds the folders, so Files is never called.
    folder.ReadEntries({}, [](EntryBatch&) { return false; });
    EXPECT_EQ(folder.FileReads, 0);
}

} // namespace
} // namespace tarnwick
