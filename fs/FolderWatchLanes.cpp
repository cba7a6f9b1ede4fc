#include "fs/FolderWatchLanes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include <system_error>
#include <thread>
#include <utility>

namespace tarnwick {

WatchLanes::WatchLanes(int fd, Delivery deliver) : m_fd(fd), m_deliver(std::move(deliver)) {}

WatchLanes::~WatchLanes()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void WatchLanes::Post(const std::shared_ptr<WatchLanes>& lanes, WatchJob job)
{
    const std::string drive = job.Drive;
    {
        const std::lock_guard lock(lanes->m_lock);
        if (!lanes->m_deliver)
            return;
        Lane& lane = lanes->m_lanes[drive];
        lane.Latest = job.Generation;
        lane.Next = std::move(job);
        if (lane.Running)
            return;
        lane.Running = true;
    }
    // A thread per drive while it has work: it holds the lanes (and so the
    // descriptor) for as long as it runs, and nothing of the FolderWatch.
    try {
        std::thread(&WatchLanes::Run, lanes, drive).detach();
    } catch (const std::system_error&) {
        // No thread to be had now: the job waits for the drive's next one.
        const std::lock_guard lock(lanes->m_lock);
        lanes->m_lanes[drive].Running = false;
    }
}

void WatchLanes::Cancel(const std::string& drive, unsigned generation)
{
    const std::lock_guard lock(m_lock);
    const auto found = m_lanes.find(drive);
    if (found == m_lanes.end())
        return;
    found->second.Next.reset();
    found->second.Latest = generation;
}

void WatchLanes::Stop()
{
    const std::lock_guard lock(m_lock);
    m_deliver = nullptr;
    for (auto& [drive, lane] : m_lanes)
        lane.Next.reset();
}

bool WatchLanes::Superseded(const WatchJob& job)
{
    const std::lock_guard lock(m_lock);
    return !m_deliver || m_lanes[job.Drive].Latest != job.Generation;
}

void WatchLanes::Run(std::shared_ptr<WatchLanes> lanes, std::string drive)
{
    for (;;) {
        WatchJob job;
        std::unique_ptr<FileSystemService> service;
        {
            const std::lock_guard lock(lanes->m_lock);
            Lane& lane = lanes->m_lanes[drive];
            if (!lane.Next || !lanes->m_deliver) {
                lane.Running = false;
                return;
            }
            job = std::move(*lane.Next);
            lane.Next.reset();
            service = std::move(lane.Service);
        }
        WatchResult result = lanes->Work(job, service);
        const std::lock_guard lock(lanes->m_lock);
        lanes->m_lanes[drive].Service = std::move(service);
        // Delivered under the lock, so the owner's Stop() waits for a
        // delivery under way and none starts after it.
        if (lanes->m_deliver)
            lanes->m_deliver(std::move(result));
    }
}

WatchResult WatchLanes::Work(const WatchJob& job, std::unique_ptr<FileSystemService>& service)
{
    const ScopedFaultHook hook(job.Hook);
    WatchResult result{job.Drive, job.Generation, {}};
    // The drive's own service finds the folders given by path: finding one
    // asks whether its drive is ready, which waits for the drive.
    // The exact ones first, so that one set exactly never takes away
    // what another key of the same folder adds.
    std::vector<const WatchWish*> order;
    for (const WatchWish& given : job.Wishes)
        if (given.Exact)
            order.push_back(&given);
    for (const WatchWish& given : job.Wishes)
        if (!given.Exact)
            order.push_back(&given);
    for (const WatchWish* each : order) {
        const WatchWish& given = *each;
        if (Superseded(job))
            break;
        WatchAnswer& answer = result.Answers.emplace_back(WatchAnswer{given});
        WatchWish& wish = answer.Wish;
        if (wish.Disk.empty()) {
            try {
                if (!service && job.Services)
                    service = job.Services();
                if (service)
                    wish.Disk = service->LocalPath(wish.Path);
            } catch (const std::exception&) {
            }
            if (wish.Disk.empty())
                continue;
        }
        // Keys that reach one folder get its one watch: the system hands
        // back the descriptor it gave, and each key hears what it asked for.
        const std::uint32_t mask = wish.Mask | (wish.Exact ? 0 : IN_MASK_ADD);
        int fault = InjectedFault(FaultPoint::Look, wish.Disk);
        if (fault == 0) {
            answer.Descriptor = inotify_add_watch(m_fd, wish.Disk.c_str(), mask);
            fault = answer.Descriptor < 0 ? errno : 0;
        }
        if (!wish.Fresh)
            continue;
        if (fault != 0) {
            answer.Descriptor = -1;
            answer.Gone = fault == ENOENT || fault == ENOTDIR;
            continue;
        }
        // Entries made, removed or renamed between the wish and the watch
        // left their mark on the folder's time; later ones come as events.
        // The file system stamps times from the same coarse clock as the
        // wish's, so a change after the wish is never stamped before it; a
        // time ahead of that clock (a server's clock that runs fast) tells
        // nothing.
        struct stat info {};
        if (InjectedFault(FaultPoint::Look, wish.Disk) == 0 && ::stat(wish.Disk.c_str(), &info) == 0) {
            constexpr std::int64_t tick = 10'000'000;
            const std::int64_t changed = info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec;
            answer.Changed = changed >= job.Since && changed <= WatchClockNow() + tick;
        }
    }
    return result;
}

std::int64_t WatchClockNow()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

} // namespace tarnwick
