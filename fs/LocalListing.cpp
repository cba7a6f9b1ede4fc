// The local service's streamed listing: the names are read a block at a time
// (one getdents call each), and each entry is then looked up (its status, for
// its kind and size) by a small pool of threads, so that a drive that takes
// long to answer each call answers several at once.
#include "common/PlatformError.h"
#include "fs/DosAttributes.h"
#include "fs/FaultSeam.h"
#include "fs/LocalFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace tarnwick {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t BlockBytes = 64 * 1024;
// Entries handed over together: a worker's batch, and a caller's.
constexpr std::size_t BatchEntries = 256;
// A worker also hands over what it has after this long, so that entries of a
// slow drive show as they come.
constexpr auto BatchAge = std::chrono::milliseconds(20);
// A look-up slower than this marks a drive that waits on something (a
// network, a disk that spins): the pool then takes as many threads as it may.
constexpr auto SlowCall = std::chrono::milliseconds(1);
// Entries looked up by the caller itself before a pool is worth its threads.
constexpr std::size_t InlineEntries = 32;
constexpr unsigned MostThreads = 8;

// One block of names as getdents gave them.
struct Block {
    std::unique_ptr<char[]> Bytes = std::make_unique<char[]>(BlockBytes);
    std::vector<std::uint32_t> Offsets; // of each record in Bytes
    std::atomic<std::size_t> Next{0};   // the next entry a worker takes
    std::size_t Finished = 0;           // entries done, under the listing's lock

    const dirent64& At(std::size_t i) const { return *reinterpret_cast<const dirent64*>(Bytes.get() + Offsets[i]); }
    std::size_t Size() const { return Offsets.size(); }
};

// Reads the next block of names; null at the end of the folder. A read that
// fails ends the listing there, as readdir does for SubFolders and Files.
std::shared_ptr<Block> ReadBlock(int fd, const std::string& diskPath)
{
    if (InjectedFault(FaultPoint::Look, diskPath) != 0)
        return nullptr;
    auto block = std::make_shared<Block>();
    ssize_t got;
    do {
        got = getdents64(fd, block->Bytes.get(), BlockBytes);
    } while (got < 0 && errno == EINTR);
    if (got <= 0)
        return nullptr;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
        block->Offsets.push_back(static_cast<std::uint32_t>(at));
        at += reinterpret_cast<const dirent64*>(block->Bytes.get() + at)->d_reclen;
    }
    return block;
}

// What the listing's look-ups share; it lives as long as the last of them, so
// a look-up still waiting on the disk after the caller left touches only this.
struct Listing {
    FolderPlace Place;
    Wanted What;
    UniqueFd Fd;
    FaultHook Hook;

    std::mutex Lock;
    std::condition_variable Work;     // a new block, or the end
    std::condition_variable Progress; // entries done
    std::shared_ptr<Block> Current;
    std::size_t Generation = 0;
    bool Closing = false;
    std::vector<ListedEntry> Done;
    std::atomic<bool> Stop{false};

    // The entry `i` of `block` as SubFolders or Files would list it; false
    // for one they skip.
    bool LookUp(const Block& block, std::size_t i, ListedEntry& out) const;
    void Hand(std::vector<ListedEntry>& entries, Block& block, std::size_t finished);
    void Serve();
};

bool Listing::LookUp(const Block& block, std::size_t i, ListedEntry& out) const
{
    const dirent64& record = block.At(i);
    const char* name = record.d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
        return false;
    unsigned char type = record.d_type;
    const bool known = type != DT_LNK && type != DT_UNKNOWN;
    if (known && (type == DT_DIR ? !What.Folders : !What.Files))
        return false;
    auto windowsName = WindowsNameFromDisk(name);
    if (!windowsName)
        return false;

    // The entry's own status: a folder's, to skip one that vanished as
    // SubFolders does; a file's, for its size.
    struct stat own {};
    if (InjectedFault(FaultPoint::Look, Place.DiskPath, name) != 0
        || fstatat(Fd.Get(), name, &own, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    struct stat info = own;
    if (S_ISLNK(own.st_mode)) {
        // A link counts as what it points to; a dangling one as a file.
        if (InjectedFault(FaultPoint::Look, Place.DiskPath, name) != 0 || fstatat(Fd.Get(), name, &info, 0) != 0)
            info = own;
    }
    if (!known)
        type = S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
    const bool folder = type == DT_DIR;
    if (folder ? !What.Folders : !What.Files)
        return false;

    out.IsFolder = folder;
    out.Size = folder ? 0 : static_cast<std::uint64_t>(info.st_size);
    out.Attributes = (folder ? Directory : 0) | (S_ISLNK(own.st_mode) ? Shortcut : 0)
                   | (!S_ISLNK(info.st_mode) && (info.st_mode & S_IWUSR) == 0 ? ReadOnly : 0)
                   | (name[0] == '.' ? Hidden : 0);
    if (What.AllAttributes) {
        try {
            out.Attributes = ReadAttributes(Place.DiskChild(name), name);
        } catch (const PlatformError&) {
        }
    }
    out.Path = Place.WindowsChild(*windowsName);
    out.Name = std::move(*windowsName);
    return true;
}

void Listing::Hand(std::vector<ListedEntry>& entries, Block& block, std::size_t finished)
{
    const std::lock_guard lock(Lock);
    if (Done.empty())
        Done.swap(entries);
    else
        std::move(entries.begin(), entries.end(), std::back_inserter(Done));
    entries.clear();
    block.Finished += finished;
    Progress.notify_all();
}

// A worker: takes the next entry of the block at hand until none is left,
// then waits for the next block.
void Listing::Serve()
{
    const ScopedFaultHook carried(Hook);
    std::size_t seen = 0;
    std::vector<ListedEntry> entries;
    while (true) {
        std::shared_ptr<Block> block;
        {
            std::unique_lock lock(Lock);
            Work.wait(lock, [&] { return Closing || Generation != seen; });
            if (Closing)
                return;
            seen = Generation;
            block = Current;
        }
        std::size_t finished = 0;
        auto handed = Clock::now();
        while (!Stop.load(std::memory_order_relaxed)) {
            const std::size_t i = block->Next.fetch_add(1);
            if (i >= block->Size())
                break;
            ListedEntry entry;
            if (LookUp(*block, i, entry))
                entries.push_back(std::move(entry));
            ++finished;
            if (entries.size() >= BatchEntries || Clock::now() - handed >= BatchAge) {
                Hand(entries, *block, finished);
                finished = 0;
                handed = Clock::now();
            }
        }
        Hand(entries, *block, finished);
    }
}

// The caller's side: starts the pool when it is worth it, hands it each
// block, and passes what it finds on as batches.
class PooledListing {
public:
    PooledListing(std::shared_ptr<Listing> listing, const std::function<bool(EntryBatch&)>& pass)
        : m_listing(std::move(listing)), m_pass(pass)
    {
    }

    ~PooledListing()
    {
        {
            const std::lock_guard lock(m_listing->Lock);
            m_listing->Closing = true;
            m_listing->Stop = true;
        }
        m_listing->Work.notify_all();
        // A pool that did its work is idle and joins at once; one stopped
        // early may wait on the disk, and is left to end by itself.
        for (std::thread& worker : m_workers) {
            if (m_whole)
                worker.join();
            else
                worker.detach();
        }
    }

    PooledListing(const PooledListing&) = delete;
    PooledListing& operator=(const PooledListing&) = delete;

    // Lists the folder; false when the caller stopped it.
    bool Run()
    {
        Listing& listing = *m_listing;
        const std::string& disk = listing.Place.DiskPath;
        // With the names first, every block is read before any look-up.
        std::deque<std::shared_ptr<Block>> read;
        if (listing.What.NamesFirst) {
            while (auto each = ReadBlock(listing.Fd.Get(), disk))
                read.push_back(std::move(each));
            if (!PassNames(read))
                return false;
        }
        const auto nextBlock = [&]() -> std::shared_ptr<Block> {
            if (!listing.What.NamesFirst)
                return ReadBlock(listing.Fd.Get(), disk);
            if (read.empty())
                return nullptr;
            std::shared_ptr<Block> each = std::move(read.front());
            read.pop_front();
            return each;
        };
        std::shared_ptr<Block> block = nextBlock();
        bool slow = false;
        std::size_t inlineDone = 0;
        while (block) {
            if (m_workers.empty()) {
                // Small folders on a fast drive are looked up here, without threads.
                std::size_t i = 0;
                for (; i < block->Size(); ++i) {
                    if (inlineDone >= InlineEntries || slow)
                        break;
                    const auto start = Clock::now();
                    ListedEntry entry;
                    if (listing.LookUp(*block, i, entry))
                        m_batch.Entries.push_back(std::move(entry));
                    slow = Clock::now() - start >= SlowCall;
                    ++inlineDone;
                }
                if (i == block->Size()) {
                    if (m_batch.Entries.size() >= BatchEntries && !Pass())
                        return false;
                    block = nextBlock();
                    continue;
                }
                // The rest goes to the pool, which starts on it before the
                // caller gets what was found here.
                block->Next = i;
                block->Finished = i;
                StartPool(slow);
                Publish(block);
                if (!m_batch.Entries.empty() && !Pass())
                    return false;
            } else {
                Publish(block);
            }
            std::shared_ptr<Block> next = nextBlock();
            if (!AwaitBlock(*block))
                return false;
            block = std::move(next);
        }
        if (!m_batch.Entries.empty() && !Pass())
            return false;
        m_whole = true;
        return true;
    }

private:
    // The entries whose kind the folder's read tells, without sizes, in one batch.
    bool PassNames(const std::deque<std::shared_ptr<Block>>& blocks)
    {
        const Listing& listing = *m_listing;
        EntryBatch names;
        names.Sized = false;
        std::size_t read = 0;
        for (const auto& block : blocks)
            read += block->Size();
        names.Entries.reserve(read);
        for (const auto& block : blocks) {
            for (std::size_t i = 0; i < block->Size(); ++i) {
                const dirent64& record = block->At(i);
                const char* name = record.d_name;
                const unsigned char type = record.d_type;
                if (type == DT_LNK || type == DT_UNKNOWN || (type == DT_DIR ? !listing.What.Folders : !listing.What.Files))
                    continue;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                    continue;
                auto windowsName = WindowsNameFromDisk(name);
                if (!windowsName)
                    continue;
                ListedEntry entry;
                entry.IsFolder = type == DT_DIR;
                entry.Attributes = (entry.IsFolder ? Directory : 0) | (name[0] == '.' ? Hidden : 0);
                entry.Path = listing.Place.WindowsChild(*windowsName);
                entry.Name = std::move(*windowsName);
                names.Entries.push_back(std::move(entry));
            }
        }
        // One batch for them all, before any look-up begins: the receiver
        // has every name at once and the disk to itself while it shows them.
        return names.Entries.empty() || m_pass(names);
    }

    void StartPool(bool slow)
    {
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        const unsigned count = slow ? MostThreads : std::min(MostThreads, cores);
        for (unsigned i = 0; i < count; ++i)
            m_workers.emplace_back([listing = m_listing] { listing->Serve(); });
    }

    void Publish(const std::shared_ptr<Block>& block)
    {
        {
            const std::lock_guard lock(m_listing->Lock);
            m_listing->Current = block;
            ++m_listing->Generation;
        }
        m_listing->Work.notify_all();
    }

    // Passes entries on as the pool finds them, until the block is done.
    bool AwaitBlock(Block& block)
    {
        Listing& listing = *m_listing;
        while (true) {
            bool whole;
            {
                std::unique_lock lock(listing.Lock);
                listing.Progress.wait(lock, [&] { return !listing.Done.empty() || block.Finished >= block.Size(); });
                m_batch.Entries.swap(listing.Done);
                whole = block.Finished >= block.Size();
            }
            if (!m_batch.Entries.empty() && !Pass())
                return false;
            if (whole)
                return true;
        }
    }

    bool Pass()
    {
        if (!m_pass(m_batch)) {
            m_listing->Stop = true;
            return false;
        }
        m_batch.Entries.clear();
        return true;
    }

    std::shared_ptr<Listing> m_listing;
    const std::function<bool(EntryBatch&)>& m_pass;
    EntryBatch m_batch;
    std::vector<std::thread> m_workers;
    bool m_whole = false;
};

} // namespace

void LocalFolder::ReadEntries(Wanted wanted, const std::function<bool(EntryBatch&)>& batch) const
{
    if (!wanted.Folders && !wanted.Files)
        return;
    auto listing = std::make_shared<Listing>();
    listing->Place = *m_place;
    listing->What = wanted;
    listing->Hook = CurrentFaultHook();
    const std::string& disk = listing->Place.DiskPath;
    if (int fault = InjectedFault(FaultPoint::Look, disk))
        throw ErrorFromErrno(fault, PathNotFound);
    listing->Fd.Reset(open(disk.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing->Fd.Valid())
        throw ErrorFromErrno(errno, PathNotFound);
    PooledListing pooled(std::move(listing), batch);
    pooled.Run();
}

} // namespace tarnwick
